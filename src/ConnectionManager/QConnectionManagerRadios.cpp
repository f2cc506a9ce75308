/*
 * Turns the stored driver configuration and the client library's live state into the radio objects
 * the views show, and carries edits and telemetry between them. _settingsJson is the local copy of
 * the configuration: pairing edits go to the client and into that copy, and _updateDriverGUI
 * builds the enabled, pairing and merged lists from it. Connection and vehicle edits go to the
 * client as a reconfiguration and are taken only for settings that _updateDriverGUI has recorded
 * in _connectionSettings. Telemetry reports fill per-instance maps, from which the existing status
 * objects are refreshed in place and the downlink figures are read. Instances are tied together
 * throughout by the id the client gives them.
 */
#include "QConnectionManager.h"

#include <QtQml/QQmlEngine>

#include "ConnectionManagerHelpers.h"
#include "connection_manager/connection_manager_keys.h"

// The front end's driver instances, their settings and edits, the video link choice
// and the radios' telemetry.

using json = nlohmann::json;
using namespace connection_manager_front_end;

// ---------------------------------------------------------------------------
// Driver instances

QStringList QConnectionManager::availableDrivers() const
{
    QStringList types;
    if (!_defaultSettingsJson.is_array() && !_defaultSettingsJson.is_object()) {
        return types;
    }
    // Iterating visits the elements of an array or the member values of an object, so either shape
    // of the defaults works. The result keeps their order.
    for (const json& element : _defaultSettingsJson) {
        if (!element.is_object() || !element.contains(json_driver_type) || !element[json_driver_type].is_string()) {
            continue;
        }
        const QString type = fromStd(element[json_driver_type].get<std::string>());
        // The hidden types are tested before the show-all switch, so "WIFI" and "USB-C" are left
        // out even when all radios are shown. With the switch off, "Silvus" and "DoodleLabs" pass
        // and other types are dropped.
        if (_hiddenDriverTypes.contains(type)) {
            continue;
        }
        if (_showAllRadios || _preferredDriverTypes.contains(type)) {
            types.append(type);
        }
    }
    return types;
}

void QConnectionManager::setShowAllRadios(bool show)
{
    if (show == _showAllRadios) {
        return;
    }
    _showAllRadios = show;
    emit showAllRadiosChanged();
    // The availableDrivers property has no signal of its own and notifies through
    // pairingInstancesChanged. Without this second signal the list of types offered in QML would
    // not follow the switch.
    emit pairingInstancesChanged();
}

// Returns true when the name is free. It compares with the client's configurations rather than
// _settingsJson, by exact, case-sensitive text. An unreadable list counts as holding no names,
// which also lets the search loop in _addDriverInstance end at once.
bool QConnectionManager::_checkNewInstanceName(const QString& name)
{
    const json configurations = parseText(_client.data_links().get_all_configurations());
    if (!configurations.is_array() && !configurations.is_object()) {
        return true;
    }
    const std::string wanted = toStd(name);
    for (const json& configuration : configurations) {
        if (configuration.is_object() && configuration.contains(json_driver_name) &&
            configuration[json_driver_name].is_string() && configuration[json_driver_name].get<std::string>() == wanted) {
            return false;
        }
    }
    return true;
}

void QConnectionManager::_addDriverInstance(const QString& type)
{
    QString name = type;
    // The first instance takes the plain type as its name and later ones get a number from 2 up.
    // With "Silvus" and "Silvus2" present, the loop tries both and settles on "Silvus3".
    for (int n = 2; !_checkNewInstanceName(name); ++n) {
        name = type + QString::number(n);
    }
    if (!_defaultSettingsJson.is_array() && !_defaultSettingsJson.is_object()) {
        return;
    }
    const std::string wanted = toStd(type);
    for (const json& element : _defaultSettingsJson) {
        if (!element.is_object() || !element.contains(json_driver_type) || element[json_driver_type] != wanted) {
            continue;
        }
        // The default entry is a template and must stay unchanged for the next instance of the
        // type, so the name and id go into a copy.
        json copy = element;
        copy[json_driver_name] = toStd(name);
        const std::optional<zadorezoved::DriverId> id = _client.data_links().add(copy.dump());
        if (id) {
            // The id exists only after the client accepted the instance, so it is put into the
            // copy after the add and is not part of the text sent. The later lookups by id in
            // _settingsJson depend on this member.
            copy[json_driver_local_id] = *id;
            // A configuration without a usable drivers array gets an empty one first, because
            // push_back on a json object or text would throw.
            if (!_settingsJson.contains(json_drivers) || !_settingsJson[json_drivers].is_array()) {
                _settingsJson[json_drivers] = json::array();
            }
            _settingsJson[json_drivers].push_back(copy);
        } else {
            qCDebug(ConnectionManagerLog) << "Failed to add new driver instance: " << name;
        }
        // The first default entry of the type decides the outcome; further entries of the same
        // type are not tried, even when the client refused this one.
        return;
    }
}

// Saves and refreshes after the attempt whatever its outcome. The refresh must come last, since it
// builds the lists from the entry just added to _settingsJson.
void QConnectionManager::addDriverInstance(QString driverName)
{
    _addDriverInstance(driverName);
    _updateSettings();
    _updateDriverGUI();
}

// Looks for an instance by its type, not its name, so a renamed instance still counts and no
// second one is added. When one is found, the pending edits are left untouched.
void QConnectionManager::addDriverInstanceIfNeeded(QString driverName)
{
    if (_settingsJson.contains(json_drivers) && _settingsJson[json_drivers].is_array()) {
        for (const json& entry : _settingsJson[json_drivers]) {
            if (entry.is_object() && entry.contains(json_driver_type) && entry[json_driver_type] == toStd(driverName)) {
                return;
            }
        }
    }
    // The refresh that follows the add fills the table again with what the views show,
    // so the wizard's next bulk apply sends current values and no stale ones.
    _pairingEdits.clear();
    addDriverInstance(driverName);
}

void QConnectionManager::removeDriverInstance(uint driverId)
{
    // The client goes first: when it refuses, the local configuration still lists the instance and
    // the two stay in step.
    if (!_client.data_links().remove(driverId)) {
        qCDebug(ConnectionManagerLog) << "Failed to remove driver id: " << driverId;
        return;
    }
    json drivers = json::array();
    if (_settingsJson.contains(json_drivers) && _settingsJson[json_drivers].is_array()) {
        for (const json& entry : _settingsJson[json_drivers]) {
            // The array is rebuilt from the entries that carry a different id, which avoids
            // erasing from it while iterating.
            if (entry.is_object() && entry.contains(json_driver_local_id) && entry[json_driver_local_id] != driverId) {
                drivers.push_back(entry);
            }
        }
    }
    _settingsJson[json_drivers] = drivers;
    _updateSettings();
    _updateDriverGUI();
}

QString QConnectionManager::getDriverName(uint driverId)
{
    return QString::fromUtf8(_client.data_links().name(driverId).c_str());
}

bool QConnectionManager::isDriverInstanceConnected(uint driverId)
{
    // The contains test comes first so that is_connected is asked only about ids the client knows.
    // _updateDriverGUI relies on this when it passes 0 for an entry without a usable id.
    return _client.data_links().contains(driverId) && _client.data_links().is_connected(driverId);
}

// An instance is in use when at least one connected device has it among its connected drivers. A
// radio that is merely detected, with no device connected through it, is not in use.
bool QConnectionManager::isDriverInstanceInUse(uint driverId)
{
    for (Device* device : _deviceMap) {
        if (!device->isConnected()) {
            continue;
        }
        const auto ids = _client.get_connected_drivers(toStd(device->name()));
        if (std::find(ids.begin(), ids.end(), driverId) != ids.end()) {
            return true;
        }
    }
    return false;
}

QObject* QConnectionManager::getConnectedRadioInstanceStatusByID(uint driverId)
{
    for (const auto& status : _enabledInstancesStatus) {
        if (status->id() != driverId) {
            continue;
        }
        // The caller gets a copy because the shared object is released when _updateDriverGUI
        // replaces the list. The copy is a snapshot: later telemetry updates the listed object,
        // not this one.
        auto* copy = new RadioInstanceStatus(status->name(), status->id(), status->status(), status->row(),
                                             status->connectionStatus());
        // The constructor takes no readings, so they are copied one by one; a new reading in the
        // status class needs a line here too.
        copy->setRssi(status->rssi());
        copy->setSnr(status->snr());
        copy->setSoc(status->soc());
        // The object has no parent and nothing here keeps a pointer to it, so the QML engine is
        // told to collect it once scripts drop it.
        QQmlEngine::setObjectOwnership(copy, QQmlEngine::JavaScriptOwnership);
        return copy;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Setting edits and reconfiguration

namespace {

QString editText(const QVariant& value)
{
    if (value.type() == QVariant::Bool) {
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return value.toString();
}

// Finds the driver entry with this id, or null. The pointer leads into the settings document
// itself, so writes through it change the configuration, and it must not be kept across a change
// to the drivers array, which may move the entries.
json* driverEntry(json& settings, uint id)
{
    if (!settings.contains(json_drivers) || !settings[json_drivers].is_array()) {
        return nullptr;
    }
    for (json& entry : settings[json_drivers]) {
        if (entry.is_object() && entry.contains(json_driver_local_id) && entry[json_driver_local_id] == id) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

QString QConnectionManager::loggedValue(const QString& name, const QString& value)
{
    return isSecretMember(toStd(name)) ? QStringLiteral("***") : value;
}

// Puts the edit into the table and applies the whole table at once, so other values waiting there
// are sent with it. A second edit of the same setting replaces the first.
void QConnectionManager::editInstancePairingSettingValue(uint driverId, QString settingName, QVariant settingValue)
{
    _pairingEdits[driverId][settingName] = settingValue;
    applyEditBulkSettings();
}

// Writes an edit into the local configuration entry, both at its top level and inside each object
// section that already holds the name. No member is created: for a name the entry does not have,
// the result is false and nothing changes. The value is stored as text even where a boolean stood;
// updateSetting turns "true" or "false" back into a boolean for display.
bool QConnectionManager::_storeSettingValue(zadorezoved::DriverId id, const std::string& name, const std::string& value)
{
    json* entry = driverEntry(_settingsJson, id);
    if (!entry) {
        return false;
    }
    bool stored = false;
    for (auto it = entry->begin(); it != entry->end(); ++it) {
        if (it.key() == name) {
            it.value() = value;
            stored = true;
        } else if (it.value().is_object() && it.value().contains(name)) {
            it.value()[name] = value;
            stored = true;
        }
    }
    return stored;
}

void QConnectionManager::applyEditBulkSettings()
{
    setPairingKey(_pairingKey);
    bool stored = false;
    for (auto instance = _pairingEdits.constBegin(); instance != _pairingEdits.constEnd(); ++instance) {
        std::map<std::string, std::string> values;
        for (auto edit = instance->constBegin(); edit != instance->constEnd(); ++edit) {
            const QString text = editText(edit.value());
            qCDebug(ConnectionManagerStatusLog) << "applyEditBulkSettings" << "Setting for" << instance.key() << "Key" << edit.key()
                                                << "value" << loggedValue(edit.key(), text);
            // The store call stands left of the "or" on purpose. The other way round, the first
            // success would short-circuit the expression and later edits would never reach the
            // configuration.
            stored = _storeSettingValue(instance.key(), toStd(edit.key()), toStd(text)) || stored;
            values[toStd(edit.key())] = toStd(text);
        }
        // The edits of one instance go out in one call, so the client receives them together and
        // not setting by setting.
        _client.set_instance_pairing_setting_values(instance.key(), values);
    }
    // The settings are updated once after the loop, and not at all when no edit matched a
    // configured member.
    if (stored) {
        _updateSettings();
    }
    // Emptied after sending so that the next apply does not send these values again.
    _pairingEdits.clear();
}

// Opens the period in which _updateDriverGUI leaves the pairing lists alone, so the objects being
// edited are not replaced under the user. Starting a running timer begins it anew: with 3000 ms,
// edits at 0 and 2000 ms let it run out at 5000 ms.
void QConnectionManager::_startApplyPeriod()
{
    _applyingPairingSettings = true;
    _applyTimer.setInterval(_applyIntervalMs);
    _applyTimer.start();
}

// Applies one pairing setting: the client first, then the local entry. A refused value leaves the
// configuration untouched and starts no apply period.
void QConnectionManager::setInstancePairingSettingValue(uint driverId, QString settingName, QString settingValue)
{
    // Instance names must stay unique, so a name the client already lists is dropped before
    // anything is sent. That includes the instance's own present name, where nothing would change
    // anyway.
    if (settingName == QLatin1String("name") && !_checkNewInstanceName(settingValue)) {
        return;
    }
    if (!_client.set_instance_pairing_setting_values(driverId, {{toStd(settingName), toStd(settingValue)}})) {
        return;
    }
    _startApplyPeriod();
    if (json* entry = driverEntry(_settingsJson, driverId)) {
        const std::string name = toStd(settingName);
        for (auto it = entry->begin(); it != entry->end(); ++it) {
            if (it.key() == name) {
                // This member keeps its boolean type when it had one: "0" stores false and "1"
                // stores true. Other members are stored as text.
                if (name == json_driver_mavlink && it.value().is_boolean()) {
                    it.value() = settingValue != QLatin1String("0");
                } else {
                    it.value() = toStd(settingValue);
                }
            } else if (it.value().is_object() && it.value().contains(name)) {
                it.value()[name] = toStd(settingValue);
            }
        }
    }
    _updateSettings();
    _updateDeviceMap();
}

void QConnectionManager::setInstancePairingSettingValueBool(uint driverId, QString settingName, bool settingValue)
{
    // The client takes setting values as text, while the local entry below keeps a real boolean.
    // Both forms lead to the same check box state in updateSetting.
    if (!_client.set_instance_pairing_setting_values(driverId, {{toStd(settingName), settingValue ? "true" : "false"}})) {
        return;
    }
    _startApplyPeriod();
    if (json* entry = driverEntry(_settingsJson, driverId)) {
        const std::string name = toStd(settingName);
        // Only members that exist are changed, at the top level and in the pairing section.
        // Assigning without the test would create the name in an entry that never had it.
        if (entry->contains(name)) {
            (*entry)[name] = settingValue;
        }
        if (entry->contains(json_section_pairing) && (*entry)[json_section_pairing].is_object() &&
            (*entry)[json_section_pairing].contains(name)) {
            (*entry)[json_section_pairing][name] = settingValue;
        }
    }
    _updateSettings();
    _updateDeviceMap();
}

// Holds one edit back until typing pauses. There is a single slot: typing "1", "12", "123" with
// pauses below the interval overwrites it and restarts the timer, so just "123" remains.
// driverInstancePairingSettings reads the same slot to show the typed text.
void QConnectionManager::setInstancePairingSettingValueDeferred(uint driverId, QString settingName, QString settingValue)
{
    if (_deferredSettingTimer.isActive() && (driverId != _deferredDriverId || settingName != _deferredSettingName)) {
        _deferredSettingTimer.stop();
        // A waiting edit of another setting or instance is applied now, before the slot is
        // overwritten; otherwise moving quickly to the next field would lose it.
        setInstancePairingSettingValue(_deferredDriverId, _deferredSettingName, _deferredSettingValue);
    }
    _deferredDriverId = driverId;
    _deferredSettingName = settingName;
    _deferredSettingValue = settingValue;
    _deferredSettingTimer.start(_deferredSettingIntervalMs);
}

// Only collects the edit. Nothing reaches the client until applyReconfigureBulkSettings runs, and
// cancelReconfigureSettings drops what was collected. Of several edits to one setting, the last
// one counts.
void QConnectionManager::editReconfigureSettingValue(uint driverId, QString settingName, QVariant settingValue)
{
    _reconfigureEdits[driverId][settingName] = settingValue;
}

void QConnectionManager::applyReconfigureBulkSettings(bool localOnly)
{
    // A station without control of the vehicle changes only its own side.
    if (!localOnly && _services.isController && !_services.isController()) {
        localOnly = true;
    }
    qCDebug(ConnectionManagerStatusLog) << "applyReconfigureBulkSettings" << (localOnly ? "true" : "false");
    json drivers = json::array();
    for (auto instance = _reconfigureEdits.constBegin(); instance != _reconfigureEdits.constEnd(); ++instance) {
        // Each edited instance becomes one object holding its id and its changed settings as text,
        // so settings that were not edited are absent from the request.
        json entry = json::object();
        entry[json_driver_local_id] = instance.key();
        for (auto edit = instance->constBegin(); edit != instance->constEnd(); ++edit) {
            const QString text = editText(edit.value());
            qCDebug(ConnectionManagerStatusLog) << "applyReconfigureBulkSettings" << "Setting for" << instance.key() << "Key"
                                                << edit.key() << "value" << loggedValue(edit.key(), text);
            entry[toStd(edit.key())] = toStd(text);
        }
        drivers.push_back(entry);
    }
    json configuration = json::object();
    configuration[json_drivers] = drivers;
    // One call carries the edits of every instance together. The table is emptied afterwards
    // whatever the client made of them, so a later apply starts from nothing.
    _client.reconfigure(configuration.dump(), localOnly);
    _reconfigureEdits.clear();
}

// ---------------------------------------------------------------------------
// Video streaming link choice

void QConnectionManager::useDriverInstanceForStreaming(QString vehicleName, uint driverId)
{
    qCDebug(ConnectionManagerStatusLog) << "useDriverInstanceForStreaming" << "Vehicle" << vehicleName << "Driver Id" << driverId;
    if (Device* device = _deviceMap.value(vehicleName)) {
        device->setVideoStreamingDriverID(driverId);
    }
}

// Brings the video into line with the device's switch; an unknown device name changes nothing.
void QConnectionManager::_updateVideoForDevice(QString device_name)
{
    Device* device = _deviceMap.value(device_name);
    if (!device) {
        return;
    }
    if (device->videoEnabled()) {
        qCDebug(ConnectionManagerLog) << "Enabling video for " << device_name;
        // The services are optional, and calling an empty std::function throws, so each is tested
        // before use.
        if (_services.restartVideo) {
            _services.restartVideo();
        }
    } else {
        qCDebug(ConnectionManagerLog) << "Disabling video for " << device_name;
        if (_services.stopVideo) {
            _services.stopVideo(true);
        }
    }
}

void QConnectionManager::setDriverInstanceTCPEnabled(QString vehicleName, uint driverId, bool tcp)
{
    Q_UNUSED(vehicleName)
    if (tcp == _tcpStreamingDriverIds.contains(driverId)) {
        return;
    }
    // Being in this list is what streamingTCPEnabled reports. The early return above for an
    // unchanged state keeps an id from being appended twice and spares a needless store.
    if (tcp) {
        _tcpStreamingDriverIds.append(driverId);
    } else {
        _tcpStreamingDriverIds.removeAll(driverId);
    }
    _storeTcpStreaming();
}

// ---------------------------------------------------------------------------
// Settings model

QString QConnectionManager::textOf(const json& value)
{
    // Text is taken as it is, because dump() would wrap it in quotes. Booleans and numbers use
    // their JSON form, so true gives "true" and 5 gives "5"; null, arrays and objects give an
    // empty string.
    if (value.is_string()) {
        return fromStd(value.get<std::string>());
    }
    if (value.is_boolean() || value.is_number()) {
        return fromStd(value.dump());
    }
    return QString();
}

// Finds a value's position among a setting's choices by comparing texts, so the text "20" matches
// the number 20 and gives 2 in [5, 10, 20]. The number 20.0 reads as "20.0" and does not match.
// The first of equal choices wins. A value that is not found gives 0, the same as a match with the
// first choice, so the result cannot tell the two apart.
int QConnectionManager::valueIndex(const json& value, const json& values)
{
    const QString wanted = textOf(value);
    if (values.is_null()) {
        return 0;
    }
    if (values.is_array() || values.is_object()) {
        int index = 0;
        for (const json& element : values) {
            if (textOf(element) == wanted) {
                return index;
            }
            ++index;
        }
        return 0;
    }
    return 0;
}

// Puts a configured value into a setting element while keeping the element's kind. An element
// without a value but with an index is a choice, and its index is looked up. A boolean value stays
// boolean, and any other value is replaced as given.
void QConnectionManager::updateSetting(json& element, const json& value)
{
    if (!element.is_object()) {
        return;
    }
    if (!element.contains(json_setting_value)) {
        if (element.contains(json_setting_index)) {
            element[json_setting_index] =
                valueIndex(value, element.contains(json_setting_values) ? element[json_setting_values] : json());
        }
        return;
    }
    if (element[json_setting_value].is_boolean() && !value.is_boolean()) {
        // Numbers above 0 read as true, after dropping any fraction. For text, "false" in any
        // letter case and "0" read as false and everything else as true, so "False" clears the box
        // and "1" sets it.
        if (value.is_number()) {
            element[json_setting_value] = value.get<long long>() > 0;
        } else {
            const QString text = textOf(value).toLower();
            element[json_setting_value] = !(text == QLatin1String("false") || text == QLatin1String("0"));
        }
        return;
    }
    element[json_setting_value] = value;
}

json QConnectionManager::driverInstancePairingSettings(const json& entry)
{
    json list;
    // An instance the client knows supplies its own settings list; otherwise the list of its type
    // is used. In both cases the list gives names and kinds, and the values are then overlaid from
    // the configuration entry. The id must be an unsigned number, since get on another json type
    // could throw or convert silently.
    if (entry.contains(json_driver_local_id) && entry[json_driver_local_id].is_number_unsigned() &&
        _client.data_links().contains(entry[json_driver_local_id].get<zadorezoved::DriverId>())) {
        list = parseText(_client.data_links().pairing_settings(entry[json_driver_local_id].get<zadorezoved::DriverId>()));
    } else if (entry.contains(json_driver_type) && entry[json_driver_type].is_string()) {
        list = parseText(_client.data_links().static_settings(entry[json_driver_type].get<std::string>()));
    }
    // This covers the case where neither source applied, when the list is still null, as well as
    // text that did not parse to an array.
    if (!list.is_array()) {
        return json::array();
    }
    for (json& element : list) {
        if (!element.is_object() || !element.contains(json_setting_name) || !element[json_setting_name].is_string()) {
            continue;
        }
        const std::string name = element[json_setting_name].get<std::string>();
        const bool forThisInstance = entry.contains(json_driver_local_id) && entry[json_driver_local_id].is_number_unsigned() &&
                                     entry[json_driver_local_id].get<uint>() == _deferredDriverId;
        // The edit held back by setInstancePairingSettingValueDeferred wins over the stored value
        // for its own instance and setting. Without this, a refresh in the middle of typing would
        // put the old text back.
        if (!_deferredSettingName.isEmpty() && forThisInstance && toStd(_deferredSettingName) == name) {
            updateSetting(element, json(toStd(_deferredSettingValue)));
            continue;
        }
        if (entry.contains(name)) {
            updateSetting(element, entry[name]);
        }
        if (entry.contains(json_section_pairing) && entry[json_section_pairing].is_object() &&
            entry[json_section_pairing].contains(name)) {
            // The pairing section is applied after the top level, so its value wins when a name
            // stands in both.
            updateSetting(element, entry[json_section_pairing][name]);
        }
    }
    return list;
}

namespace {

// Which list a setting element comes from: how it is shown differs.
enum class SettingList { Pairing, Connection, Vehicle };

QStringList textsOf(const json& list)
{
    // Null gives an empty list and a single value gives a list of one, so callers can pass an
    // absent member as null.
    QStringList texts;
    if (list.is_array() || list.is_object()) {
        for (const json& item : list) {
            texts.append(QConnectionManager::textOf(item));
        }
    } else if (!list.is_null()) {
        texts.append(QConnectionManager::textOf(list));
    }
    return texts;
}

// One element of a settings list as a setting object; null for an element that is not
// shown or is malformed (reported, then skipped).
QSharedPointer<RadioInstanceSetting> settingFrom(const json& element, SettingList list, bool advancedUI)
{
    if (!element.is_object() || !element.contains(json_setting_name) || !element[json_setting_name].is_string()) {
        return {};
    }
    // Advanced settings are left out unless the advanced interface is on, except for vehicle
    // lists, which show them regardless.
    if (list != SettingList::Vehicle && !advancedUI && element.value(json_setting_advanced, false)) {
        return {};
    }
    // Reading a member of the wrong type throws. Catching it per element means a malformed setting
    // costs just itself, and the rest of the list is still shown.
    try {
        const QString name = QConnectionManager::textOf(element.at(json_setting_name));
        const QString description =
            element.contains(json_setting_description) ? fromStd(element[json_setting_description].get<std::string>()) : QString();
        const bool allowLocal = element.value(json_setting_allow_local, false);
        const int index = element.value(json_setting_index, 0);
        // Connection settings are treated as choices whatever members they have. Labels go through
        // textsOf here, so numeric labels are accepted, while the branch below for the other lists
        // requires text labels.
        if (list == SettingList::Connection) {
            return QSharedPointer<RadioInstanceSetting>::create(name, description, index,
                                                                textsOf(element.value(json_setting_labels, json())),
                                                                textsOf(element.value(json_setting_values, json())), allowLocal);
        }
        // The kind follows from the members present: labels make a choice, a boolean value makes a
        // check box, and the rest is a text field. The order matters, because an element with both
        // labels and a boolean value must become a choice.
        if (element.contains(json_setting_labels)) {
            QStringList labels;
            for (const json& label : element[json_setting_labels]) {
                labels.append(fromStd(label.get<std::string>()));
            }
            return QSharedPointer<RadioInstanceSetting>::create(name, description, index, labels,
                                                                textsOf(element.value(json_setting_values, json())), allowLocal);
        }
        if (element.contains(json_setting_value) && element[json_setting_value].is_boolean()) {
            return QSharedPointer<RadioInstanceSetting>::create(name, description, element[json_setting_value].get<bool>(),
                                                                allowLocal);
        }
        // A text field's value must be a string: "5" is shown, while the number 5 throws and the
        // setting is skipped with a warning. A missing value gives an empty field.
        const QString value =
            element.contains(json_setting_value) ? fromStd(element[json_setting_value].get<std::string>()) : QString();
        // Without a validator of its own, a field gets a pattern that matches any text.
        const QString validator = element.contains(json_setting_validator)
                                      ? fromStd(element[json_setting_validator].get<std::string>())
                                      : QStringLiteral("/.*/");
        const bool hidden = list == SettingList::Pairing && element.value(json_setting_hidden, false);
        return QSharedPointer<RadioInstanceSetting>::create(name, description, value, validator, hidden, allowLocal);
    } catch (const json::exception& error) {
        qCWarning(ConnectionManagerLog) << "Radio setting skipped:" << error.what();
        return {};
    }
}

QList<QSharedPointer<RadioInstanceSetting>> settingsFrom(const json& list, SettingList kind, bool advancedUI)
{
    QList<QSharedPointer<RadioInstanceSetting>> settings;
    if (!list.is_array()) {
        return settings;
    }
    for (const json& element : list) {
        if (QSharedPointer<RadioInstanceSetting> setting = settingFrom(element, kind, advancedUI)) {
            settings.append(setting);
        }
    }
    return settings;
}

// Gives 0 for an entry without a usable id, so such an entry can still be listed among the pairing
// instances.
zadorezoved::DriverId idOf(const json& entry)
{
    return entry.is_object() && entry.contains(json_driver_local_id) && entry[json_driver_local_id].is_number_unsigned()
               ? entry[json_driver_local_id].get<zadorezoved::DriverId>()
               : 0;
}

// What a setting shows, as the pending edits hold it.
QVariant shownValue(const RadioInstanceSetting& setting)
{
    switch (setting.type()) {
    case RadioInstanceSetting::SettingType::ComboBox:
        // A choice stands for the value at its index, not for its label or the index itself.
        // QList::value gives an empty string when the index is out of range, where operator[]
        // would be invalid.
        return setting.values().value(setting.index());
    case RadioInstanceSetting::SettingType::CheckBox:
        return setting.valueBool();
    case RadioInstanceSetting::SettingType::TextField:
        break;
    }
    return setting.value();
}

} // namespace

// Rebuilds the instance lists from the configuration and the client's state, then swaps in those
// whose content changed. It also records the connection settings that later edits are checked
// against.
void QConnectionManager::_updateDriverGUI()
{
    const bool advanced = _services.showAdvancedUI && _services.showAdvancedUI();
    // The reference below may bind to this empty array, so it has to live as long as the loops.
    // When it binds to _settingsJson instead, nothing called inside the loops may change the
    // drivers array.
    const json noDrivers = json::array();
    const json& drivers =
        _settingsJson.contains(json_drivers) && _settingsJson[json_drivers].is_array() ? _settingsJson[json_drivers] : noDrivers;
    int row = 0;

    // The connected instances with their connection settings.
    QList<QSharedPointer<RadioInstance>> enabled;
    QList<QSharedPointer<RadioInstanceStatus>> enabledStatus;
    for (const json& entry : drivers) {
        if (!entry.is_object() || !entry.contains(json_driver_local_id)) {
            continue;
        }
        const zadorezoved::DriverId id = idOf(entry);
        if (!isDriverInstanceConnected(id)) {
            continue;
        }
        json list = parseText(_client.data_links().connection_settings(id));
        // Text that did not parse is kept as an empty list, so a discarded json value never gets
        // into _connectionSettings and edits for this instance are simply refused.
        if (list.is_discarded()) {
            list = json::array();
        }
        _connectionSettings[id] = list;
        const QString name = entry.contains(json_driver_name) ? textOf(entry[json_driver_name]) : QString();
        const auto settings = settingsFrom(list, SettingList::Connection, advanced);
        RadioInstanceStatus::RadioInstanceConnectionStatus state;
        const QString text = getInstanceStatus(id, state);
        enabled.append(QSharedPointer<RadioInstance>::create(id, name, row, settings));
        auto status = QSharedPointer<RadioInstanceStatus>::create(name, id, text, row, state);
        // value() reads 0 for an instance without a report and, unlike operator[], adds no entry
        // to the map.
        status->setRssi(_rssiData.value(id));
        status->setSnr(_snrData.value(id));
        status->setSoc(_socData.value(id));
        enabledStatus.append(status);
        // Each instance takes its number of settings plus two rows, so one at row 0 with 3
        // settings puts the next at row 5. The count runs on into the pairing instances below and
        // does not restart.
        row += settings.size() + 2;
    }

    // Every configured instance with its pairing settings.
    QList<QSharedPointer<RadioInstance>> pairing;
    QList<QSharedPointer<RadioInstanceStatus>> pairingStatus;
    QList<QSharedPointer<RadioInstanceMerged>> merged;
    for (const json& entry : drivers) {
        if (!entry.is_object()) {
            continue;
        }
        const zadorezoved::DriverId id = idOf(entry);
        const json type = entry.value(json_driver_type, json());
        int sameType = 0;
        for (const json& other : drivers) {
            if (other.is_object() && other.value(json_driver_type, json()) == type) {
                ++sameType;
            }
        }
        // The name setting is shown only where it helps to tell instances apart: two "Silvus"
        // entries both show it, a lone one does not. A "Generic" instance shows it even when it is
        // alone.
        const bool showName = sameType > 1 || type == json("Generic");
        QList<QSharedPointer<RadioInstanceSetting>> settings;
        for (const auto& setting : settingsFrom(driverInstancePairingSettings(entry), SettingList::Pairing, advanced)) {
            if (setting->name() != fromStd(json_driver_name) || showName) {
                settings.append(setting);
            }
        }
        const QString name = entry.contains(json_driver_name) ? textOf(entry[json_driver_name]) : QString();
        auto instance = QSharedPointer<RadioInstance>::create(id, name, row, settings);
        if (_pairingEdits.isEmpty()) {
            // What the wizard's next bulk apply hands to the library.
            QMap<QString, QVariant>& edits = _pairingEdits[id];
            for (const auto& setting : settings) {
                edits[setting->name()] = shownValue(*setting);
            }
        }
        RadioInstanceStatus::RadioInstanceConnectionStatus state;
        const QString text = getInstanceStatus(id, state);
        auto status = QSharedPointer<RadioInstanceStatus>::create(name, id, text, row, state);
        status->setRssi(_rssiData.value(id));
        status->setSnr(_snrData.value(id));
        status->setSoc(_socData.value(id));
        pairing.append(instance);
        pairingStatus.append(status);
        // The merged entry shares the instance and status objects built here. The status for the
        // enabled list is a separate object even for the same id, which is why
        // _updateDriverTelemetryGUI looks in both places.
        merged.append(QSharedPointer<RadioInstanceMerged>::create(instance, status));
        row += settings.size() + 2;
    }

    // The lists hold newly created objects, so comparing pointers would always find a difference;
    // the serialized contents are compared. Keeping the old list when nothing changed lets the
    // views keep their objects. Replacing it releases the old ones, so plain pointers from the
    // getters should not be held beyond the change signal.
    if (serializeList(enabled) != serializeList(_enabledInstances)) {
        _enabledInstances = enabled;
        emit enabledInstancesChanged();
    }
    if (serializeList(enabledStatus) != serializeList(_enabledInstancesStatus)) {
        _enabledInstancesStatus = enabledStatus;
        emit enabledInstancesStatusChanged();
    }
    // During the apply period the pairing lists stay as they are even when the configuration
    // changed. The enabled lists above are not held back.
    if (!_applyingPairingSettings) {
        bool changed = false;
        if (serializeList(pairing) != serializeList(_pairingInstances)) {
            _pairingInstances = pairing;
            changed = true;
            emit pairingInstancesChanged();
        }
        if (serializeList(pairingStatus) != serializeList(_pairingInstancesStatus)) {
            _pairingInstancesStatus = pairingStatus;
            changed = true;
            emit pairingInstancesStatusChanged();
        }
        if (changed) {
            // In the order of the configuration's drivers, as the views show them.
            _pairingInstancesMerged = merged;
            emit pairingInstancesMergedChanged();
        }
    }
    // Unlike the list signals, this one goes out on every run, so the device properties are read
    // again even when no instance changed.
    emit deviceMapChanged();
    _updateExistVehicleConnecting();
}

QList<QObject*> QConnectionManager::pairingInstancesMergedObjects() const
{
    QList<QObject*> list;
    for (const auto& entry : _pairingInstancesMerged) {
        // The list keeps ownership; these plain pointers hold only as long as
        // _pairingInstancesMerged keeps its entries.
        list.append(entry.data());
    }
    return list;
}

QObject* QConnectionManager::getConnectedRadioInstanceByID(uint id)
{
    for (const auto& instance : _enabledInstances) {
        if (instance->id() != id) {
            continue;
        }
        // Handed out as a copy for the same reason as the status line: a refresh may release the
        // listed object while a script still uses it.
        auto* copy = new RadioInstance(instance->id(), instance->name(), instance->row(), instance->settingList());
        QQmlEngine::setObjectOwnership(copy, QQmlEngine::JavaScriptOwnership);
        return copy;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Radio instances per vehicle

QList<QSharedPointer<RadioInstance>> QConnectionManager::vehicleRadioInstances(const std::string& vehicleSettingsText)
{
    QList<QSharedPointer<RadioInstance>> list;
    // Parsing with exceptions off gives a discarded value for bad text, which the array test below
    // turns into an empty result.
    const json vehicle = json::parse(vehicleSettingsText, nullptr, false);
    if (!vehicle.is_array()) {
        return list;
    }
    int row = 0;
    for (const json& entry : vehicle) {
        if (!entry.is_object() || !entry.contains(json_driver_local_id) || !entry[json_driver_local_id].is_number_unsigned()) {
            continue;
        }
        const zadorezoved::DriverId id = entry[json_driver_local_id].get<zadorezoved::DriverId>();
        // The vehicle's text may name an id this station's client does not have. There would be no
        // settings list to describe its values, so the entry is skipped.
        if (!_client.data_links().contains(id)) {
            continue;
        }
        json connection = parseText(_client.data_links().connection_settings(id));
        if (!connection.is_array()) {
            continue;
        }
        QList<QSharedPointer<RadioInstanceSetting>> settings;
        for (json& element : connection) {
            if (!element.is_object() || !element.contains(json_setting_name) || !element[json_setting_name].is_string()) {
                continue;
            }
            const std::string name = element[json_setting_name].get<std::string>();
            // The two sources are intersected: the client's list gives the description, kind and
            // choices, and the vehicle's entry gives the value. A setting the vehicle did not
            // report is left out, since showing it would present this station's value as the
            // vehicle's.
            if (!entry.contains(name)) {
                continue;
            }
            updateSetting(element, entry[name]);
            if (QSharedPointer<RadioInstanceSetting> setting = settingFrom(element, SettingList::Vehicle, true)) {
                settings.append(setting);
            }
        }
        // A group without settings is dropped before it takes rows, so the row numbers of the
        // remaining groups have no gap.
        if (settings.isEmpty()) {
            continue;
        }
        const QString name = entry.contains(json_driver_name) ? textOf(entry[json_driver_name]) : QString();
        list.append(QSharedPointer<RadioInstance>::create(id, name, row, settings));
        row += settings.size() + 2;
    }
    return list;
}

QList<RadioInstance*> QConnectionManager::vehicleRadioGroups(const std::string& vehicleSettingsText)
{
    // An unchanged list keeps the objects the editor already shows.
    const auto list = vehicleRadioInstances(vehicleSettingsText);
    if (serializeList(list) != serializeList(_vehicleRadioInstances)) {
        _vehicleRadioInstances = list;
    }
    // The member list owns the objects behind these pointers. There is one such list, so a call
    // whose result differs, for instance for another vehicle, replaces the groups returned
    // earlier.
    return plainPointers(_vehicleRadioInstances);
}

QList<RadioInstance*> QConnectionManager::getConnectRadioInstancesForVehicle(QString vehicleName)
{
    return vehicleRadioGroups(_client.get_vehicle_connection_settings(toStd(vehicleName)));
}

QString QConnectionManager::oneSettingReconfiguration(zadorezoved::DriverId id, const QString& name, const QString& value)
{
    // Built as a document, so a name or value of any text stays one member.
    json entry = json::object();
    entry[json_driver_local_id] = id;
    entry[toStd(name)] = toStd(value);
    json configuration = json::object();
    // json::array makes a one-element array of the entry; the instance therefore arrives in the
    // same list form that applyReconfigureBulkSettings sends for several.
    configuration[json_drivers] = json::array({entry});
    return fromStd(configuration.dump());
}

namespace {

// Whether the instance's last connection-settings list holds a setting of that name.
bool listsSetting(const QMap<zadorezoved::DriverId, json>& lists, zadorezoved::DriverId id, const QString& name)
{
    // find() leaves the map as it is, where operator[] could add an empty list for an unknown id.
    // An instance that _updateDriverGUI has not yet seen connected has no list, so edits for it
    // are refused.
    const auto list = lists.find(id);
    if (list == lists.end() || !list->is_array()) {
        return false;
    }
    const std::string wanted = toStd(name);
    for (const json& element : *list) {
        if (element.is_object() && element.contains(json_setting_name) && element[json_setting_name] == wanted) {
            return true;
        }
    }
    return false;
}

} // namespace

void QConnectionManager::setConnectRadioInstancesForVehicleSettingValue(QString vehicleName, uint driverId,
                                                                        QString settingName, QString settingValue)
{
    // Names that the instance's settings list does not hold are ignored, so a mistyped or outdated
    // name from QML never becomes a member of the request. The value goes to the client only;
    // _settingsJson is not changed here.
    if (!listsSetting(_connectionSettings, driverId, settingName)) {
        return;
    }
    qCDebug(ConnectionManagerStatusLog) << "Vehicle setting" << vehicleName << driverId << settingName
                                        << loggedValue(settingName, settingValue);
    _client.set_vehicle_connection_settings(toStd(vehicleName), toStd(oneSettingReconfiguration(driverId, settingName, settingValue)));
}

void QConnectionManager::setConnectRadioInstancesForVehicleSettingValueBool(QString vehicleName, uint driverId,
                                                                            QString settingName, bool settingValue)
{
    setConnectRadioInstancesForVehicleSettingValue(vehicleName, driverId, settingName,
                                                   settingValue ? QStringLiteral("true") : QStringLiteral("false"));
}

void QConnectionManager::setInstanceConnectionSettingValue(uint driverId, QString settingName, QString settingValue, bool localOnly)
{
    // The same name check as for vehicle settings, but the request changes this instance through
    // reconfigure, and localOnly is passed on as the caller gave it.
    if (!listsSetting(_connectionSettings, driverId, settingName)) {
        return;
    }
    qCDebug(ConnectionManagerStatusLog) << "Connection setting" << driverId << settingName << loggedValue(settingName, settingValue);
    _client.reconfigure(toStd(oneSettingReconfiguration(driverId, settingName, settingValue)), localOnly);
}

void QConnectionManager::setInstanceConnectionSettingValueBool(uint driverId, QString settingName, bool settingValue, bool localOnly)
{
    setInstanceConnectionSettingValue(driverId, settingName, settingValue ? QStringLiteral("true") : QStringLiteral("false"),
                                      localOnly);
}

// ---------------------------------------------------------------------------
// Telemetry and status

void QConnectionManager::_telemetryCallback(switchboard::DriverId driverId, QString data)
{
    const json report = parseText(toStd(data));
    if (report.is_discarded()) {
        return;
    }
    // Reads one numeric member and reports whether it was there, so a partial report updates just
    // the readings it carries. Numbers with a fraction lose it: 12.7 becomes 12.
    auto readInt = [&report](const std::string& key, int* out) {
        if (!report.contains(key) || !report[key].is_number()) {
            return false;
        }
        *out = report[key].get<int>();
        return true;
    };
    if (report.is_object()) {
        int value = 0;
        if (readInt("RSSI", &value)) {
            _setRssiData(driverId, value);
        }
        if (readInt("SNR", &value)) {
            _setSnrData(driverId, value);
        }
        if (readInt("battery", &value)) {
            _setSoCData(driverId, value);
        }
    }
    _setGpsData(report);
    // Runs after the readings are stored, because it copies them from the maps into the status
    // objects the views show.
    _updateDriverTelemetryGUI(driverId);
}

void QConnectionManager::_setRssiData(zadorezoved::DriverId id, int value)
{
    // Logs the first call and then every fifth, counted over the instances together. It stands
    // before the comparison, so repeated values are logged too.
    if (_rssiLogCount++ % 5 == 0) {
        qCDebug(ConnectionManagerLog) << "RSSI" << id << ":" << value;
    }
    const auto it = _rssiData.find(id);
    if (it != _rssiData.end() && *it == value) {
        return;
    }
    // Stored before the signal, since the properties it notifies read their figures back from this
    // map. An unchanged value has already returned and causes no signal.
    _rssiData[id] = value;
    emit downlinkLinkQualityChanged();
}

void QConnectionManager::_setSnrData(zadorezoved::DriverId id, int value)
{
    if (_snrLogCount++ % 5 == 0) {
        qCDebug(ConnectionManagerLog) << "SNR" << id << ":" << value;
    }
    const auto it = _snrData.find(id);
    if (it != _snrData.end() && *it == value) {
        return;
    }
    _snrData[id] = value;
    emit downlinkSNRChanged();
}

void QConnectionManager::_setSoCData(zadorezoved::DriverId id, int soc)
{
    // Values outside 1 to 100 are ignored, so a reported 0 neither replaces the last charge nor
    // raises a warning.
    if (soc < 1 || soc > 100) {
        return;
    }
    if (_socLogCount++ % 5 == 0) {
        qCDebug(ConnectionManagerLog) << "Battery SoC" << id << ":" << soc;
    }
    _socData[id] = soc;
    const int announce = _services.batteryAnnounceLevel ? _services.batteryAnnounceLevel() : 30;
    // At or above the announce level the warning is armed again, so the next drop below it is
    // announced.
    if (soc >= announce) {
        _lowBatteryWarningLevel = announce;
        return;
    }
    if (soc < _lowBatteryWarningLevel) {
        const QString text = tr("Low %1 ground radio battery. Remaining: %2").arg(getDriverName(id)).arg(soc) + QStringLiteral("%.");
        if (_services.showWarning) {
            _services.showWarning(text);
        }
        // Lowers the threshold so that one falling charge warns in steps. With a level of 30, a
        // charge of 29 warns and sets 20; 25 stays silent; 19 warns and sets 10; 9 warns and sets
        // 0, after which no lower charge can warn.
        _lowBatteryWarningLevel = std::max(std::min(_lowBatteryWarningLevel, announce) - 10, 0);
        return;
    }
    // A charge that climbs more than ten points above the threshold arms the warning again while
    // still below the announce level. With the threshold at 10, 20 changes nothing and 21 sets it
    // back to 30.
    if (soc > _lowBatteryWarningLevel + 10) {
        _lowBatteryWarningLevel = announce;
    }
}

void QConnectionManager::_setGpsData(const json& report)
{
    if (!report.is_object() || !report.contains("gps_status") || !report["gps_status"].is_number()) {
        return;
    }
    // Only status 2 comes with a position that is used. Another number replaces the coordinate
    // with an invalid one, while a report without a numeric status has already returned and keeps
    // the last position.
    if (report["gps_status"].get<int>() != 2) {
        _setRadioCoordinate(QGeoCoordinate());
        return;
    }
    // The three members are checked before any is used, so an incomplete position leaves the
    // previous coordinate in place instead of mixing old and new parts.
    for (const char* key : {"gps_lat", "gps_lon", "gps_alt"}) {
        if (!report.contains(key) || !report[key].is_number()) {
            return;
        }
    }
    _setRadioCoordinate(QGeoCoordinate(report["gps_lat"].get<double>(), report["gps_lon"].get<double>(),
                                       report["gps_alt"].get<double>()));
}

void QConnectionManager::_setRadioCoordinate(const QGeoCoordinate& coordinate)
{
    // Two invalid coordinates compare equal, so repeated reports without a position raise no
    // signals and no second warning.
    if (coordinate == _radioCoordinate) {
        return;
    }
    const bool wasValid = _radioCoordinate.isValid();
    _radioCoordinate = coordinate;
    emit radioCoordinateChanged(coordinate);
    // Validity has its own signal, sent only when it flips. The warning belongs to the flip from
    // valid to invalid, so it appears once per loss and only with mobile operations enabled.
    if (wasValid != coordinate.isValid()) {
        emit radioCoordinateValidChanged(coordinate.isValid());
        if (!coordinate.isValid() && _services.mobileOperationsEnabled && _services.mobileOperationsEnabled() &&
            _services.showWarning) {
            _services.showWarning(tr("GPS tracking stopped: invalid Silvus 3D-Lock."));
        }
    }
}

QString QConnectionManager::getInstanceStatus(zadorezoved::DriverId id, RadioInstanceStatus::RadioInstanceConnectionStatus& out)
{
    // The order of the tests sets the precedence. Configuring hides the connected state, and a
    // connected instance reads "Detected" even if a login error is still recorded for it. Each
    // path sets out, so callers may pass it uninitialised.
    const auto status = _driverStatus.find(id);
    if (status != _driverStatus.end() && *status == ConnectionStatusEnum::DRIVER_CONFIGURING) {
        out = RadioInstanceStatus::RadioInstanceConnectionStatus::RadioDetectedConfiguring;
        return tr("Detected, configuring");
    }
    if (isDriverInstanceConnected(id)) {
        out = RadioInstanceStatus::RadioInstanceConnectionStatus::RadioDetected;
        return tr("Detected");
    }
    if (status != _driverStatus.end() && *status == ConnectionStatusEnum::ERROR_DRIVER_LOGIN) {
        out = RadioInstanceStatus::RadioInstanceConnectionStatus::RadioWrongPassword;
        return tr("Wrong password");
    }
    out = RadioInstanceStatus::RadioInstanceConnectionStatus::RadioNotDetected;
    return tr("Not Detected");
}

// Refreshes the status objects of one instance in place, without rebuilding lists, so the views
// keep their objects while reports come in.
void QConnectionManager::_updateDriverTelemetryGUI(zadorezoved::DriverId id)
{
    QList<QSharedPointer<RadioInstanceStatus>> found;
    for (const auto& status : _enabledInstancesStatus) {
        if (status->id() == id) {
            found.append(status);
            break;
        }
    }
    for (const auto& merged : _pairingInstancesMerged) {
        if (merged->status()->id() == id) {
            // The same object must not be updated twice; a separate status object for the same id
            // has to be updated as well.
            if (!found.contains(merged->statusRef())) {
                found.append(merged->statusRef());
            }
            break;
        }
    }
    if (found.isEmpty()) {
        return;
    }
    for (const auto& status : found) {
        RadioInstanceStatus::RadioInstanceConnectionStatus state;
        const QString text = getInstanceStatus(id, state);
        status->setStatus(text);
        status->setConnectionStatus(state);
        // operator[] adds a 0 for an instance that has not reported this figure. The downlink
        // getters skip 0, so such an entry does not count as a reading.
        status->setSnr(_snrData[id]);
        status->setSoc(_socData[id]);
        status->setRssi(_rssiData[id]);
    }
    emit radioInstanceTelemetryChanged();
}

int QConnectionManager::_downlinkRSSI() const
{
    if (!_useConnectionManager()) {
        return 0;
    }
    // The map is ordered by id, so with several radios the negative figure of the lowest id is
    // shown, not the strongest. With readings 0, -70 and -50 the result is -70.
    for (int value : _rssiData) {
        if (value < 0) {
            return value;
        }
    }
    return 0;
}

int QConnectionManager::_downlinkSNR() const
{
    if (!_useConnectionManager()) {
        return 0;
    }
    // Negative figures count here, unlike 0, which stands for no reading. The lowest id with a
    // figure wins.
    for (int value : _snrData) {
        if (value != 0) {
            return value;
        }
    }
    return 0;
}

QString QConnectionManager::downlinkLinkQuality() const
{
    const int rssi = _downlinkRSSI();
    // A figure of -70 reads "-70 dBm"; without a negative figure the text is empty, so the views
    // can tell that there is nothing to show.
    return rssi < 0 ? QStringLiteral("%1 dBm").arg(rssi) : QString();
}

int QConnectionManager::downlinkLinkQualityPct() const
{
    // No figure is no link: 0 dBm would read as a fair 75 %.
    const int rssi = _downlinkRSSI();
    return rssi < 0 ? OrvTool::dbmToRSSIPct(rssi, -40, -92) : 0;
}

QString QConnectionManager::downlinkSNR() const
{
    const int snr = _downlinkSNR();
    return snr != 0 ? QStringLiteral("%1 dB").arg(snr) : QString();
}
