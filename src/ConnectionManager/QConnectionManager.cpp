/*
 * Runs the radio connection library as an application tool. setToolbox gathers the collaborators,
 * start reads the pairing key and radio passwords from the secret store, and _continueStart merges
 * them with the settings file and switches the library on. Library callbacks become signals queued
 * to this object's thread, where they update the device map, driver status and UDP links.
 * _settingsJson holds the whole configuration in memory, driver ids and secrets included;
 * _updateSettings splits it before anything is written. Addresses are rewritten once start has run
 * through.
 */
#include "QConnectionManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtQml/QQmlEngine>

#include "AppSettings.h"
#include "CredentialStore.h"
#include "Fact.h"
#include "FactEnvironment.h"
#include "FlyViewSettings.h"
#include "LinkInterface.h"
#include "LinkManager.h"
#include "MultiGCSManager.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvCorePlugin.h"
#include "OrvLoggingCategory.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VehicleAddress.h"
#include "VideoManager.h"
#include "connection_manager/connection_manager_keys.h"
#include "connection_manager/logging.h"
#include "ConnectionManagerHelpers.h"

ORV_LOGGING_CATEGORY(ConnectionManagerLog, "ConnectionManagerLog")
ORV_LOGGING_CATEGORY(ConnectionManagerStatusLog, "ConnectionManagerStatusLog")

using json = nlohmann::json;
using namespace connection_manager_front_end;

namespace {

const char* const kGroup = kSettingsGroup;
const char kEncryptionKeyKey[] = "EncryptionKey";
const char kVehicleConnectionInfoKey[] = "VehicleConnectionInfo";
const char kSettingsKey[] = "ConnectionManagerSettings";

// Period of the per-link timers that _createUDPLink starts to reset a link's MAVLink message
// timers.
constexpr int kKeepAliveMs = 2500;
// Period at which the stored vehicle connection info is handed to the library again while pairing
// runs.
constexpr int kPairingRepeatMs = 1000;

// Set when the application clears all settings; the next set-up then starts from the
// front end's defaults.
bool resetSettings = false;

// Moves every secret member of `object` (at any depth) into the returned object.
json extractSecrets(json& object)
{
    // The result mirrors the nesting: {"name":"A","wifi":{"password":"x","band":5}} returns
    // {"wifi":{"password":"x"}} and leaves {"name":"A","wifi":{"band":5}}. mergeInto can therefore
    // put the secrets back in place.
    json secrets = json::object();
    if (!object.is_object()) {
        return secrets;
    }
    for (auto it = object.begin(); it != object.end();) {
        if (isSecretMember(it.key())) {
            secrets[it.key()] = it.value();
            // erase returns the iterator to the following member, so the increment at the end of
            // the loop must be skipped.
            it = object.erase(it);
            continue;
        }
        if (it.value().is_object()) {
            // it.value() is a reference, so the recursion strips the nested object in place.
            json inner = extractSecrets(it.value());
            if (!inner.empty()) {
                secrets[it.key()] = inner;
            }
        }
        ++it;
    }
    return secrets;
}

// Read-only counterpart of extractSecrets: it tells _continueStart that a stored entry still
// carries a secret and the file has to be rewritten.
bool containsSecrets(const json& object)
{
    if (!object.is_object()) {
        return false;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (isSecretMember(it.key()) || containsSecrets(it.value())) {
            return true;
        }
    }
    return false;
}

// Copies the members of source into target, where source wins for plain values. Objects on both
// sides are merged member by member, so {"wifi":{"band":5}} and {"wifi":{"password":"x"}} give
// both members. An object in source does not replace a plain value in target.
void mergeInto(json& target, const json& source)
{
    if (!target.is_object() || !source.is_object()) {
        return;
    }
    for (auto it = source.begin(); it != source.end(); ++it) {
        if (it.value().is_object() && target.contains(it.key()) && target[it.key()].is_object()) {
            mergeInto(target[it.key()], it.value());
        } else if (!target.contains(it.key()) || !it.value().is_object()) {
            target[it.key()] = it.value();
        }
    }
}

const QMap<int, QString>& statusTexts()
{
    static const QMap<int, QString> map{
        {0, QStringLiteral("Idle")},
        {1, QStringLiteral("Configure For Pairing")},
        {2, QStringLiteral("Pairing Idle")},
        {3, QStringLiteral("Pairing")},
        {4, QStringLiteral("Configure for Connecting")},
        {5, QStringLiteral("Connecting")},
        {6, QStringLiteral("Connected")},
        {7, QStringLiteral("Disconnected")},
        {8, QStringLiteral("Reconfiguring")},
        {9, QStringLiteral("Reconfigured")},
        {100, QStringLiteral("Driver not connected")},
        {101, QStringLiteral("Driver connected")},
        {102, QStringLiteral("Driver configuring")},
        {-1, QStringLiteral("Error status")},
        {-2, QStringLiteral("Error pairing")},
        {-3, QStringLiteral("Error connecting")},
        {-4, QStringLiteral("Error reconfiguring")},
        {-100, QStringLiteral("Error driver detection")},
        {-101, QStringLiteral("Error driver connection")},
        {-102, QStringLiteral("Error driver login")},
        {-103, QStringLiteral("Error driver configuration")},
        {-104, QStringLiteral("Error driver timeout")},
    };
    return map;
}

QList<uint> toIdList(const std::vector<zadorezoved::DriverId>& ids)
{
    QList<uint> list;
    for (zadorezoved::DriverId id : ids) {
        list.append(id);
    }
    return list;
}

} // namespace

const char* QConnectionManager::defaultPairKey()
{
    return "5829361740";
}

QString QConnectionManager::factoryPairingKey() const
{
    // An empty configured key counts as none and falls back to the built-in one.
    return _services.factoryPairingKey.isEmpty() ? QString::fromLatin1(defaultPairKey()) : _services.factoryPairingKey;
}

QString QConnectionManager::pairingKeySecretName()
{
    return QStringLiteral("ConnectionManager/pairingKey");
}

QString QConnectionManager::driverSecretsSecretName()
{
    return QStringLiteral("ConnectionManager/radioSecrets");
}

QString QConnectionManager::statusText(int code)
{
    // A code that has no entry gives an empty string.
    return statusTexts().value(code);
}

QConnectionManager::QConnectionManager(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
    , _pairingKey(QString::fromLatin1(defaultPairKey()))
{
    // Signals that cross threads carry these types through the event queue, which needs them
    // registered before the first delivery.
    registerMetaTypes();
    // All three timers repeat. The handlers of the apply and the deferred timer stop them on their
    // first tick; the pairing timer runs until stopPairing.
    _applyTimer.setSingleShot(false);
    _pairingTimer.setSingleShot(false);
    _deferredSettingTimer.setSingleShot(false);
}

QConnectionManager::~QConnectionManager()
{
    // The rewriter is installed in _continueStart together with _started; an object that did not
    // get that far has none to clear.
    if (_started) {
        setVehicleUriRewriter({});
    }
    // The library's threads call back into this object: they end before it does.
    _client.stop();
    // The timers are children of this object. Deleting one takes it off the parent's child list,
    // so the QObject destructor does not delete it again.
    for (ConnectedLinkStruct& record : _connectedLinks) {
        delete record.timer;
    }
}

void QConnectionManager::registerMetaTypes()
{
    qRegisterMetaType<nlohmann::json>("nlohmann::json");
    qRegisterMetaType<zadorezoved::DriverId>("zadorezoved::DriverId");
    // The same type as the signatures of the front end write it.
    qRegisterMetaType<zadorezoved::DriverId>("switchboard::DriverId");
    // Registered under the alias as well, because string-based lookups go by the name as written
    // in a signature.
    qRegisterMetaType<QList<uint>>("DriverIDList");
    qRegisterMetaType<QConnectionManager::PairingStatus>("QConnectionManager::PairingStatus");
    qRegisterMetaType<QConnectionManager::ConnectionStatusQEnum>("QConnectionManager::ConnectionStatusQEnum");
    qRegisterMetaType<QList<Device*>>();
    qRegisterMetaType<QList<RadioInstance*>>();
    qRegisterMetaType<QList<RadioInstanceStatus*>>();
    qRegisterMetaType<QList<RadioInstanceMerged*>>();
    qRegisterMetaType<QList<RadioInstanceSetting*>>();
}

// The connection views live in the application's static library: pulled in explicitly.
static void initConnectionManagerViews()
{
    // Stands in a free function at file scope because Q_INIT_RESOURCE cannot be used inside a
    // namespace.
    Q_INIT_RESOURCE(connection_manager_qml);
}

void QConnectionManager::registerQmlTypes()
{
    initConnectionManagerViews();
    registerMetaTypes();
    const QString refOnly = QStringLiteral("Reference only");
    // The setting type can be created from QML; the types registered below it can be named there
    // but not created.
    qmlRegisterType<RadioInstanceSetting>("Orvane.Controls", 1, 0, "RadioInstanceSetting");
    qmlRegisterUncreatableType<QConnectionManager>("Orvane", 1, 0, "QConnectionManager", refOnly);
    qmlRegisterUncreatableType<Device>("Orvane", 1, 0, "Device", refOnly);
    qmlRegisterUncreatableType<RadioInstanceStatus>("Orvane", 1, 0, "RadioInstanceStatus", refOnly);
    // Instances and merged entries are only read through the lists: no QML type.
}

void QConnectionManager::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);
    Services services;
    services.linkManager = toolbox->linkManager();
    services.multiVehicleManager = toolbox->multiVehicleManager();
    SettingsManager* settings = toolbox->settingsManager();
    AppSettings* appSettings = settings ? settings->appSettings() : nullptr;
    // Stays null without application settings; _setEnabled then does nothing and
    // _useConnectionManager answers false.
    services.useConnectionManager = appSettings ? appSettings->useConnectionManager() : nullptr;
    services.credentialStore = FactEnvironment::instance()->credentialStore();
    services.settingsFolder = QFileInfo(QSettings().fileName()).absolutePath();
    services.machineName = _app ? _app->machineUniqueId() : QString();
    services.factoryPairingKey =
        QSettings().value(QStringLiteral("ConnectionManager/FactoryPairingKey"), QString::fromLatin1(defaultPairKey())).toString();
    // The callbacks below may outlive the toolbox, so they hold a guarded pointer and test it on
    // each call.
    QPointer<OrvToolbox> tb(toolbox);
    services.startVideo = [tb](bool reset) {
        if (tb && tb->videoManager()) {
            tb->videoManager()->startVideo(reset);
        }
    };
    services.stopVideo = [tb](bool force) {
        if (tb && tb->videoManager()) {
            tb->videoManager()->stopVideo(force);
        }
    };
    services.restartVideo = [tb]() {
        if (tb && tb->videoManager()) {
            tb->videoManager()->restartVideo();
        }
    };
    services.showWarning = [](const QString& text) {
        if (orvApp()) {
            orvApp()->showMessage(text, OrvApplication::MessageWarning, OrvApplication::MessageCategoryNone);
        }
    };
    // Without application settings the level is 30 percent.
    services.batteryAnnounceLevel = [appSettings]() {
        return appSettings ? appSettings->batteryPercentRemainingAnnounce()->rawValue().toInt() : 30;
    };
    FlyViewSettings* flyView = settings ? settings->flyViewSettings() : nullptr;
    services.mobileOperationsEnabled = [flyView]() {
        return flyView && flyView->mobileOperationsEnabled()->rawValue().toBool();
    };
    services.showAdvancedUI = [tb]() { return tb && tb->corePlugin() && tb->corePlugin()->showAdvancedUI(); };
    // Without a multi-GCS manager this station counts as the controller.
    services.isController = [tb]() { return !tb || !tb->multiGCSManager() || tb->multiGCSManager()->isController(); };
    start(services);
}

QString QConnectionManager::getConfigFilePath(const QString& settingsFolder)
{
    return settingsFolder + QDir::separator() + QStringLiteral("pairing.json");
}

// Deletes the pairing file and its backup at once. The settings file goes later: the flag makes
// the next start remove it before anything is read from it.
void QConnectionManager::resetConfigFiles(const QString& settingsFolder)
{
    const QString path = getConfigFilePath(settingsFolder);
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".backup"));
    resetSettings = true;
}

void QConnectionManager::start(const Services& services, std::function<void()> ready)
{
    _services = services;
    // In force until the secret store has answered; _continueStart then puts the stored key, an
    // older one or this one in place.
    _pairingKey = factoryPairingKey();
    _ready = std::move(ready);

    const QString folder = services.settingsFolder + QDir::separator() + QLatin1String(kGroup);
    QDir().mkpath(folder);
    _settingsFilePath = folder + QDir::separator() + QStringLiteral("ConnectionManager.ini");
    if (resetSettings) {
        // Must come before _continueStart opens the file, or the old settings would be loaded
        // again. The flag is cleared so that a later start keeps its settings.
        QFile::remove(_settingsFilePath);
        resetSettings = false;
    }

    _defaultSettingsJson = parseText(_client.data_links().get_all_default_settings());

    CredentialStore* store = _services.credentialStore;
    if (!store) {
        // Without a store the set-up goes on at once, with no key and no radio passwords.
        _continueStart(QString(), false, QString());
        return;
    }
    // The second read is nested in the first so that _continueStart runs when both answers are
    // there. A key that was found but is empty counts as not found, which lets an older key or the
    // factory key take over.
    store->readSecret(pairingKeySecretName(), this, [this, store](bool found, const QString& key) {
        store->readSecret(driverSecretsSecretName(), this, [this, found, key](bool secretsFound, const QString& secrets) {
            _continueStart(key, found && !key.isEmpty(), secretsFound ? secrets : QString());
        });
    });
}

// Second half of start, run with the answers of the secret store. It settles the pairing key,
// loads and normalises the driver entries, connects the signals, installs the address rewriter and
// then applies the on/off setting. migrate collects every reason to write file and store anew; the
// write happens once, near the end.
void QConnectionManager::_continueStart(const QString& storedKey, bool keyFound, const QString& storedSecrets)
{
    QSettings settings(_settingsFilePath, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));

    bool migrate = false;
    const QString storedSettings = settings.value(QLatin1String(kSettingsKey)).toString();
    // An empty text becomes a null value and not a discarded one, so a first run takes the
    // defaults without the warning below.
    json stored = storedSettings.isEmpty() ? json() : parseText(toStd(storedSettings));
    if (stored.is_discarded()) {
        qCWarning(ConnectionManagerLog) << "Stored connection manager settings do not parse; starting from the defaults";
        stored = json();
    }

    if (keyFound) {
        _pairingKey = storedKey;
        _storedPairingKey = storedKey;
    } else {
        // A key that an earlier version left in the settings file moves to the secret store.
        QString oldKey = settings.value(QLatin1String(kEncryptionKeyKey)).toString();
        // The key's own entry in the file is looked at first, then the member inside the settings
        // JSON; the factory key is the last resort and causes no migration by itself.
        if (oldKey.isEmpty() && stored.is_object() && stored.contains(json_encryption_key) &&
            stored[json_encryption_key].is_string()) {
            oldKey = fromStd(stored[json_encryption_key].get<std::string>());
        }
        _pairingKey = oldKey.isEmpty() ? factoryPairingKey() : oldKey;
        migrate = !oldKey.isEmpty();
    }
    // The plain entry is removed even when the store already held a key, so that no copy stays in
    // the file.
    if (settings.contains(QLatin1String(kEncryptionKeyKey))) {
        settings.remove(QLatin1String(kEncryptionKeyKey));
        migrate = true;
    }

    _storedDriverSecrets = storedSecrets;
    _driverSecrets = storedSecrets.isEmpty() ? json::object() : parseText(toStd(storedSecrets));
    // A text that does not parse gives a discarded value, which is no object either; both end as
    // an empty set of secrets, so the lookups below need no further test.
    if (!_driverSecrets.is_object()) {
        _driverSecrets = json::object();
    }

    _vehicleConnectionInfo = settings.value(QLatin1String(kVehicleConnectionInfoKey)).toString();
    _tcpStreamingDriverIds.clear();
    _storedTcpStreamingIds = settings.value(QLatin1String(kTcpStreamingKey)).toStringList();
    for (const QString& entry : _storedTcpStreamingIds) {
        _tcpStreamingDriverIds.append(entry.toUInt());
    }
    // The names identify the instances across runs; the ids above are matched to them once the
    // library has handed out new ones.
    _storedTcpStreamingNames = settings.value(QLatin1String(kTcpStreamingNamesKey)).toStringList();
    _tcpStreamingNames = _storedTcpStreamingNames;

    if (stored.is_object()) {
        if (stored.contains(json_drivers) && stored[json_drivers].is_array()) {
            json drivers = json::array();
            // Each entry is taken by value and collected in a new array, so the edits do not
            // disturb the array being walked. Entries that are not objects are dropped.
            for (json entry : stored[json_drivers]) {
                if (!entry.is_object()) {
                    continue;
                }
                if (entry.contains(json_driver_name) && !entry.contains(json_driver_type)) {
                    // An entry with a name but no type takes the name as its type.
                    entry[json_driver_type] = entry[json_driver_name];
                }
                entry.erase("instance");
                if (entry.contains(json_driver_mavlink) && !entry[json_driver_mavlink].is_boolean()) {
                    const json& value = entry[json_driver_mavlink];
                    // Numbers and strings become a boolean: 0, "0" and "False" give false, while
                    // 1, "yes" and even an empty string give true.
                    const QString text = value.is_string() ? fromStd(value.get<std::string>()).toLower()
                                                           : fromStd(value.dump()).toLower();
                    entry[json_driver_mavlink] = !(text == QLatin1String("0") || text == QLatin1String("false"));
                }
                // Has to come before the merge below. Afterwards an entry also holds the secrets
                // from the store, and each start would look like a migration.
                if (containsSecrets(entry)) {
                    migrate = true;
                }
                if (entry.contains(json_driver_name) && entry[json_driver_name].is_string()) {
                    const std::string name = entry[json_driver_name].get<std::string>();
                    if (_driverSecrets.contains(name)) {
                        // The passwords are kept under the instance name, so an entry without a
                        // name gets none back.
                        mergeInto(entry, _driverSecrets[name]);
                    }
                }
                drivers.push_back(entry);
            }
            stored[json_drivers] = drivers;
        }
        // Ids belong to one run and are dropped; the library hands out new ones in
        // _initConnectionManager. The key goes back in because the library reads it from this
        // JSON.
        _settingsJson = removeDriverIds(stored);
        _settingsJson[json_encryption_key] = toStd(_pairingKey);
        settings.endGroup();
    } else {
        // The template's members, built as an object: the values may hold any character.
        _settingsJson = json::object();
        _settingsJson[json_machine_name] = toStd(_services.machineName);
        _settingsJson[json_encryption_key] = toStd(_pairingKey);
        _settingsJson["link_layer"] = "udp";
        _settingsJson[json_configuration_file] = toStd(getConfigFilePath());
        _settingsJson[json_aes_encryption] = false;
        // The file gets the defaults without the key; the key stays in _settingsJson for the
        // library.
        json copy = _settingsJson;
        copy.erase(json_encryption_key);
        settings.setValue(QLatin1String(kSettingsKey), fromStd(copy.dump()));
        settings.endGroup();
        migrate = true;
    }
    // Written out before _updateSettings opens the same file through a QSettings of its own.
    settings.sync();
    _protectSettingsFile();

    if (_services.linkManager) {
        // The handle is kept so that shutdown can cut this connection alone; links deleted while
        // the application closes then trigger no reconnect.
        _linkDeletedConnection = connect(_services.linkManager, &LinkManager::linkDeleted, this,
                                         &QConnectionManager::_linkInactiveOrDeleted);
    }
    if (_services.useConnectionManager) {
        connect(_services.useConnectionManager, &Fact::rawValueChanged, this, &QConnectionManager::_setEnabled,
                Qt::QueuedConnection);
    }
    // Queued because these signals are emitted from library callbacks; the slots touch the device
    // map, links and timers, which belong to this object's thread.
    connect(this, &QConnectionManager::devicesStateChanged, this, &QConnectionManager::_updateDeviceMap, Qt::QueuedConnection);
    connect(this, &QConnectionManager::remoteConnected, this, &QConnectionManager::_remoteConnected, Qt::QueuedConnection);
    connect(this, &QConnectionManager::statusCallback, this, &QConnectionManager::_statusCallback, Qt::QueuedConnection);
    connect(this, &QConnectionManager::telemetryCallback, this, &QConnectionManager::_telemetryCallback, Qt::QueuedConnection);

    // Library lines at debug level; they come from any library thread.
    utility::logging::register_logger(
        [](const std::string& line) {
            // Tested first so that the text is not converted for nothing while the category is
            // off.
            if (ConnectionManagerLog().isDebugEnabled()) {
                qCDebug(ConnectionManagerLog).noquote() << QString::fromUtf8(line.c_str());
            }
        },
        []() {});
    utility::logging::set_log_level(utility::logging::LogLevel::trace);

    // Ends the phase in which _updateDeviceMap ignores the pairing list. The flag is cleared
    // before the map is rebuilt, so that offered devices come back in that same rebuild.
    connect(&_applyTimer, &QTimer::timeout, this, [this]() {
        _applyTimer.stop();
        _applyingPairingSettings = false;
        _updateDriverGUI();
        _updateDeviceMap();
    });
    // Reads the member on each tick, so info changed during pairing is used from the next one.
    connect(&_pairingTimer, &QTimer::timeout, this,
            [this]() { _client.use_connection_info(toStd(_vehicleConnectionInfo)); });
    // The timer is stopped before the value is applied and the strings are cleared after it, so
    // one deferred value is applied once.
    connect(&_deferredSettingTimer, &QTimer::timeout, this, [this]() {
        _deferredSettingTimer.stop();
        setInstancePairingSettingValue(_deferredDriverId, _deferredSettingName, _deferredSettingValue);
        _deferredSettingName.clear();
        _deferredSettingValue.clear();
    });

    QPointer<QConnectionManager> self(this);
    // The rewriter is held outside this object, so it keeps a guarded pointer and answers -1 once
    // the object is gone. Any kind other than Download is treated as streaming.
    setVehicleUriRewriter([self](const QString& vehicle, QString& uri, VehicleUriKind kind, int* jitterBuffer,
                                 QString* networkInterface) {
        if (!self) {
            return -1;
        }
        return self->modifyVehicleURI(vehicle, uri, kind == VehicleUriKind::Download ? DownloadIP : StreamingIP,
                                      jitterBuffer, networkInterface);
    });

    // From here on modifyVehicleURI goes past its first test and the destructor clears the
    // rewriter.
    _started = true;
    if (migrate) {
        // Runs before the library is switched on. The driver ids are not known yet, so
        // _storeTcpStreaming keeps the loaded names.
        _updateSettings();
    }
    _setEnabled();
    if (_ready) {
        // Moved out and cleared before the call, so it runs once even if it leads back into this
        // object.
        auto ready = std::move(_ready);
        _ready = nullptr;
        ready();
    }
}

bool QConnectionManager::_useConnectionManager() const
{
    return _services.useConnectionManager && _services.useConnectionManager->rawValue().toBool();
}

void QConnectionManager::_setEnabled()
{
    if (!_services.useConnectionManager) {
        return;
    }
    const bool value = _useConnectionManager();
    setUsePairing(value);
    _restartVideoUnlessWaiting(value);
}

void QConnectionManager::_restartVideoUnlessWaiting(bool value)
{
    // While the front end is on and no device is connected there is nothing to stream from, so
    // video waits; in every other case it is started with a reset.
    if (!(value && getConnectedDevices().isEmpty()) && _services.startVideo) {
        _services.startVideo(true);
    }
}

void QConnectionManager::setUsePairing(bool value)
{
    // _usePairing alone cannot tell "off" from "not set yet"; the second flag lets the first call
    // through even when the value is unchanged.
    if (value == _usePairing && _usePairingSet) {
        return;
    }
    _usePairing = value;
    _usePairingSet = true;
    if (value) {
        _initConnectionManager();
    } else {
        _client.stop();
    }
    _restartVideoUnlessWaiting(value);
    emit usePairingChanged();
    // The downlink figures are shown only while the front end is on.
    emit downlinkLinkQualityChanged();
    emit downlinkSNRChanged();
}

void QConnectionManager::_initConnectionManager()
{
    // The library is stopped first, so callbacks are not replaced while its threads may be calling
    // them.
    _client.stop();
    // The callbacks do no work of their own: they emit signals, and the queued connections made in
    // _continueStart carry these over to this object's thread. They are registered before init so
    // that nothing it reports is lost.
    _client.register_pairing_list_changed_callback([this]() { emit devicesStateChanged(); });
    _client.register_paired_list_changed_callback([this]() { emit devicesStateChanged(); });
    _client.register_connected_list_changed_callback([this]() { emit devicesStateChanged(); });
    _client.register_connected_callback([this](const std::string& name) { emit remoteConnected(QString::fromUtf8(name.c_str())); });
    _client.register_telemetry_callback([this](const switchboard::DriverId& id, const std::string& text) {
        emit telemetryCallback(id, QString::fromUtf8(text.c_str()));
    });
    _client.register_status_callback([this](ConnectionStatus status) {
        emit statusCallback(static_cast<int>(status.code), QString::fromUtf8(status.context.c_str()));
    });
    // A failure is logged and the set-up goes on with whatever configurations the library then
    // reports.
    if (!_client.init(_settingsJson.dump())) {
        qCCritical(ConnectionManagerLog) << "Couldn't initialize connection manager!";
    }
    json drivers = parseText(_client.data_links().get_all_configurations());
    if (drivers.is_discarded()) {
        drivers = json::array();
    }
    // The library's own list replaces the loaded one because it carries this run's ids.
    // _driversHaveIds must be true before the next call, which maps between names and ids and
    // stores both.
    _settingsJson[json_drivers] = drivers;
    _driversHaveIds = true;
    _tcpStreamingFollowsNames();
    _updateDriverGUI();
}

void QConnectionManager::shutdown()
{
    // Cut before the library stops, so that links going down from here on are not reconnected.
    if (_linkDeletedConnection) {
        disconnect(_linkDeletedConnection);
    }
    _client.stop();
}

void QConnectionManager::_setConnectionManagerStatus(ConnectionStatusQEnum status)
{
    if (status == _connectionManagerStatus) {
        return;
    }
    _connectionManagerStatus = status;
    _connectionManagerStatusStr = statusText(status);
    qCDebug(ConnectionManagerStatusLog) << "Status" << _connectionManagerStatusStr;
    emit connectionManagerStatusChanged();
    emit connectionManagerStatusStrChanged();
}

void QConnectionManager::_setPairingStatus(QConnectionManager::PairingStatus status, QString text)
{
    // The text is compared as well: "Pairing" and "Retrying with pairing" share one status but
    // both have to be shown.
    if (status == _pairingStatus && text == _pairingStatusStr) {
        return;
    }
    qCDebug(ConnectionManagerStatusLog) << "Pairing status" << text;
    _pairingStatus = status;
    _pairingStatusStr = text;
    emit pairingStatusChanged();
}

void QConnectionManager::_statusCallback(int code, const QString& context)
{
    _setConnectionManagerStatus(static_cast<ConnectionStatusQEnum>(code));
    // The context is a driver id for the driver codes and the remote's name for code 7. "12" gives
    // id 12; a name gives 0 with ok false, and the telemetry refresh at the end is skipped.
    bool ok = false;
    const uint id = context.toUInt(&ok);
    bool refreshTelemetry = false;
    switch (code) {
    case 3: _setPairingStatus(PairingActive, tr("Pairing")); break;
    case 5: _setPairingStatus(Connecting, tr("Connecting")); break;
    case 6: _setPairingStatus(Connected, tr("Connected")); break;
    case 7:
        _setPairingStatus(Success, tr("Not Connected"));
        // Silences the links but keeps their records, so that a reconnect to the same endpoint can
        // take them up again.
        _removeUDPLink(context);
        break;
    case 8: _setPairingStatus(ConfiguringModem, tr("Reconfiguring")); break;
    case 9:
        // A reconfiguration is stored whether it succeeded here or failed in the case below.
        _updateSettings();
        _setPairingStatus(Success, tr("Reconfigured"));
        break;
    case -4:
        _updateSettings();
        _setPairingStatus(Error, tr("Reconfigure failed"));
        break;
    // This failure and the next are shown as ongoing work and not as errors, since the attempt is
    // repeated.
    case -3: _setPairingStatus(Connecting, tr("Retrying to connect")); break;
    case -2: _setPairingStatus(PairingActive, tr("Retrying with pairing")); break;
    case 100: {
        // Repeated reports must not clear the figures and signal again, and a login error stays
        // visible instead of turning into a plain "not connected". This break leaves the switch,
        // so the driver view is still refreshed.
        const auto previous = _driverStatus.find(id);
        if (previous != _driverStatus.end() && (*previous == ConnectionStatusEnum::DRIVER_NOT_CONNECTED ||
                                                 *previous == ConnectionStatusEnum::ERROR_DRIVER_LOGIN)) {
            break;
        }
        _driverStatus[id] = ConnectionStatusEnum::DRIVER_NOT_CONNECTED;
        _rssiData[id] = 0;
        _snrData[id] = 0;
        _socData[id] = 0;
        emit downlinkLinkQualityChanged();
        emit downlinkSNRChanged();
        refreshTelemetry = true;
        break;
    }
    case 101:
        _driverStatus[id] = ConnectionStatusEnum::DRIVER_CONNECTED;
        refreshTelemetry = true;
        break;
    case 102:
        _driverStatus[id] = ConnectionStatusEnum::DRIVER_CONFIGURING;
        refreshTelemetry = true;
        break;
    case -102: _driverStatus[id] = ConnectionStatusEnum::ERROR_DRIVER_LOGIN; break;
    default: qCDebug(ConnectionManagerLog) << "Status: " << code << context; break;
    }
    _updateDriverGUI();
    if (refreshTelemetry && ok) {
        _updateDriverTelemetryGUI(id);
    }
}

void QConnectionManager::setPairingKey(const QString& key)
{
    // The library decides first: a key it refuses changes neither the settings nor the store, and
    // no signal is sent.
    if (!_client.set_encryption_key(toStd(key))) {
        return;
    }
    _settingsJson[json_encryption_key] = toStd(key);
    _pairingKey = key;
    _updateSettings();
    emit pairingKeyChanged();
}

// ---------------------------------------------------------------------------
// Settings file and secrets

json QConnectionManager::removeDriverIds(const json& configuration)
{
    // Works on a copy, so the caller's configuration keeps its ids for this run. Anything that is
    // not an object with a driver array comes back unchanged.
    json copy = configuration;
    if (copy.is_object() && copy.contains(json_drivers) && copy[json_drivers].is_array()) {
        for (json& entry : copy[json_drivers]) {
            if (entry.is_object()) {
                entry.erase(json_driver_local_id);
                entry.erase(json_driver_remote_id);
            }
        }
    }
    return copy;
}

// Does nothing while the file does not exist, which is why callers sync their QSettings first.
void QConnectionManager::_protectSettingsFile()
{
    // The file holds the radios' configuration: readable by its owner only.
    if (QFile::exists(_settingsFilePath)) {
        QFile::setPermissions(_settingsFilePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

void QConnectionManager::_writeSettingsValue(const QString& key, const QVariant& value)
{
    QSettings settings(_settingsFilePath, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    // A null value removes the key instead of storing an empty one.
    if (value.isNull()) {
        settings.remove(key);
    } else {
        settings.setValue(key, value);
    }
    settings.endGroup();
    settings.sync();
    _protectSettingsFile();
}

void QConnectionManager::_tcpStreamingFollowsNames()
{
    // A list stored with names gives this run's ids of those instances; one stored by an
    // earlier version with ids only is taken as it stands and gets its names now.
    if (!_tcpStreamingNames.isEmpty() && _settingsJson.contains(json_drivers) && _settingsJson[json_drivers].is_array()) {
        QList<uint> ids;
        // With the stored name "A" and this run's instances A = 7 and B = 8, the list becomes just
        // 7, whatever ids the file held.
        for (const json& entry : _settingsJson[json_drivers]) {
            if (entry.is_object() && entry.contains(json_driver_name) && entry[json_driver_name].is_string() &&
                entry.contains(json_driver_local_id) && entry[json_driver_local_id].is_number_unsigned() &&
                _tcpStreamingNames.contains(fromStd(entry[json_driver_name].get<std::string>()))) {
                ids.append(entry[json_driver_local_id].get<uint>());
            }
        }
        _tcpStreamingDriverIds = ids;
    }
    // Writes the new ids back, or finds the names for a list that had ids only.
    _storeTcpStreaming();
}

void QConnectionManager::_storeTcpStreaming()
{
    // Before the library has given out ids no id can be matched to an entry, and rebuilding the
    // names would empty the list; the loaded names are kept until then.
    if (_driversHaveIds && _settingsJson.contains(json_drivers) && _settingsJson[json_drivers].is_array()) {
        QStringList names;
        for (uint id : _tcpStreamingDriverIds) {
            for (const json& entry : _settingsJson[json_drivers]) {
                if (entry.is_object() && entry.contains(json_driver_local_id) && entry[json_driver_local_id] == id &&
                    entry.contains(json_driver_name) && entry[json_driver_name].is_string()) {
                    names.append(fromStd(entry[json_driver_name].get<std::string>()));
                    break;
                }
            }
        }
        _tcpStreamingNames = names;
    }
    QStringList ids;
    for (uint id : _tcpStreamingDriverIds) {
        ids.append(QString::number(id));
    }
    // Both lists are compared with what was last written, so a call without a change leaves the
    // file alone.
    if (ids != _storedTcpStreamingIds) {
        _storedTcpStreamingIds = ids;
        _writeSettingsValue(QLatin1String(kTcpStreamingKey), ids);
    }
    if (_tcpStreamingNames != _storedTcpStreamingNames) {
        _storedTcpStreamingNames = _tcpStreamingNames;
        _writeSettingsValue(QLatin1String(kTcpStreamingNamesKey), _tcpStreamingNames);
    }
}

// Splits _settingsJson in three: configuration without ids and secrets for the file, the pairing
// key for one secret, and the radio passwords, grouped by instance name, for the other. It works
// on a copy, so the library's configuration in memory stays complete. Each part is written when it
// differs from what was stored last.
void QConnectionManager::_updateSettings()
{
    json copy = removeDriverIds(_settingsJson);
    if (copy.is_object()) {
        copy.erase(json_encryption_key);
    }
    json secrets = json::object();
    if (copy.is_object() && copy.contains(json_drivers) && copy[json_drivers].is_array()) {
        for (json& entry : copy[json_drivers]) {
            // Strips the entry in the copy even when it has no name; the removed secrets are kept
            // under the name when there is one.
            json entrySecrets = extractSecrets(entry);
            if (!entrySecrets.empty() && entry.contains(json_driver_name) && entry[json_driver_name].is_string()) {
                secrets[entry[json_driver_name].get<std::string>()] = entrySecrets;
            }
        }
    }
    const QString text = fromStd(copy.dump());
    {
        // The block ends this QSettings before the calls below, which may open the same file
        // again.
        QSettings settings(_settingsFilePath, QSettings::IniFormat);
        settings.beginGroup(QLatin1String(kGroup));
        if (settings.value(QLatin1String(kSettingsKey)).toString() != text) {
            settings.setValue(QLatin1String(kSettingsKey), text);
        }
        settings.endGroup();
        settings.sync();
    }
    _protectSettingsFile();
    // An instance on the TCP list may have been renamed.
    _storeTcpStreaming();

    CredentialStore* store = _services.credentialStore;
    if (!store) {
        return;
    }
    // While the store holds no key the factory key is in force: it is not written there.
    if (_pairingKey != (_storedPairingKey.isEmpty() ? factoryPairingKey() : _storedPairingKey)) {
        // Remembered at once, so a second call before the store has answered does not write the
        // same key again.
        _storedPairingKey = _pairingKey;
        store->writeSecret(pairingKeySecretName(), _pairingKey, this, [](bool ok) {
            if (!ok) {
                qCWarning(ConnectionManagerLog) << "The pairing key could not be stored in the secret store";
            }
        });
    }
    // No secrets at all are written as an empty text, which matches the state of a store that
    // never held any and so causes no write.
    const QString secretsText = secrets.empty() ? QString() : fromStd(secrets.dump());
    if (secretsText != _storedDriverSecrets) {
        _storedDriverSecrets = secretsText;
        if (secretsText.isEmpty()) {
            // When the last password is gone the secret itself is removed, not stored empty.
            store->removeSecret(driverSecretsSecretName(), this, [](bool) {});
        } else {
            store->writeSecret(driverSecretsSecretName(), secretsText, this, [](bool ok) {
                if (!ok) {
                    qCWarning(ConnectionManagerLog) << "The radio passwords could not be stored in the secret store";
                }
            });
        }
    }
}

// ---------------------------------------------------------------------------
// Devices, pairing and connecting

QList<Device*> QConnectionManager::getUnpairedDevices() const
{
    QList<Device*> list;
    for (Device* device : _deviceMap) {
        if (device->connectionState() == Device::ConnectionState::Unpaired) {
            list.append(device);
        }
    }
    return list;
}

QList<Device*> QConnectionManager::getPairedDevices() const
{
    QList<Device*> list;
    for (Device* device : _deviceMap) {
        // Connected devices count as paired too, so this list includes those of
        // getConnectedDevices.
        if (device->connectionState() != Device::ConnectionState::Unpaired) {
            list.append(device);
        }
    }
    return list;
}

QList<Device*> QConnectionManager::getConnectedDevices() const
{
    QList<Device*> list;
    for (Device* device : _deviceMap) {
        if (device->connectionState() == Device::ConnectionState::Connected) {
            list.append(device);
        }
    }
    return list;
}

namespace {
// QML list properties need the base pointer type, and QList<T*> does not convert to
// QList<QObject*> by itself, so the pointers are copied over. The devices still belong to the
// manager.
template <typename T>
QList<QObject*> objects(const QList<T*>& list)
{
    QList<QObject*> out;
    for (T* item : list) {
        out.append(item);
    }
    return out;
}
} // namespace

QList<QObject*> QConnectionManager::unpairedDeviceObjects() const { return objects(getUnpairedDevices()); }
QList<QObject*> QConnectionManager::pairedDeviceObjects() const { return objects(getPairedDevices()); }
QList<QObject*> QConnectionManager::connectedDeviceObjects() const { return objects(getConnectedDevices()); }

// Brings _deviceMap in line with the library's lists. Known devices get their new state and are
// struck off the lists, devices on no list are removed, and the names left over become new
// devices. Existing Device objects are kept, so the operator's video choices survive a change of
// state.
void QConnectionManager::_updateDeviceMap()
{
    std::vector<std::string> connected = _client.get_connected_list();
    std::vector<std::string> paired = _client.get_paired_list();
    // While new pairing settings are being applied the offered devices count as gone; the apply
    // timer rebuilds the map afterwards.
    std::vector<std::string> pairing = _applyingPairingSettings ? std::vector<std::string>() : _client.get_pairing_list();
    std::sort(connected.begin(), connected.end());
    std::sort(paired.begin(), paired.end());
    std::sort(pairing.begin(), pairing.end());

    std::vector<std::string> pairedOnly;
    // set_difference needs sorted input, hence the sorting above. With connected {A}, paired {A,
    // B} and pairing {B, C}, pairedOnly is {B} and offeredOnly is {C}.
    std::set_difference(paired.begin(), paired.end(), connected.begin(), connected.end(), std::back_inserter(pairedOnly));
    std::vector<std::string> offeredOnly;
    std::set_difference(pairing.begin(), pairing.end(), paired.begin(), paired.end(), std::back_inserter(offeredOnly));

    auto take = [](std::vector<std::string>& list, const std::string& name) {
        // Erases the name and reports whether it was there, so one call both tests for the device
        // and marks it as handled.
        const auto before = list.size();
        list.erase(std::remove(list.begin(), list.end(), name), list.end());
        return list.size() != before;
    };
    auto inList = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };

    // Names are collected first and removed after the loop, because removal would invalidate the
    // iterator.
    QStringList removed;
    for (auto it = _deviceMap.begin(); it != _deviceMap.end(); ++it) {
        const std::string name = toStd(it.key());
        if (!inList(connected, name) && !inList(paired, name) && !inList(pairing, name)) {
            removed.append(it.key());
            continue;
        }
        // The entries point at the lists themselves, so take shortens the originals that the loops
        // further down go through.
        const std::pair<std::vector<std::string>*, Device::ConnectionState> lists[] = {
            {&connected, Device::ConnectionState::Connected},
            {&pairedOnly, Device::ConnectionState::Paired},
            {&offeredOnly, Device::ConnectionState::Unpaired},
        };
        for (const auto& [list, state] : lists) {
            if (take(*list, name)) {
                it.value()->setConnectionState(state);
                qCDebug(ConnectionManagerLog) << "Set connection state of " << it.key() << " to " << int(state);
            }
        }
    }
    for (const QString& name : removed) {
        qCDebug(ConnectionManagerLog) << "Removed  " << name;
        // QML lets go of it on its next binding update; the object goes after that.
        _deviceMap.take(name)->deleteLater();
    }
    // What is left in the three lists has no Device yet.
    for (const std::string& name : offeredOnly) {
        _addNewDevice(fromStd(name), Device::ConnectionState::Unpaired);
    }
    for (const std::string& name : pairedOnly) {
        _addNewDevice(fromStd(name), Device::ConnectionState::Paired);
    }
    for (const std::string& name : connected) {
        _addNewDevice(fromStd(name), Device::ConnectionState::Connected);
    }
    for (Device* device : _deviceMap) {
        // Done for old and new devices alike before the signal, so listeners see the current
        // driver ids with the new map.
        device->setConnectedDriverIDList(toIdList(_client.get_connected_drivers(toStd(device->name()))));
    }
    emit deviceMapChanged();
    _updateExistVehicleConnecting();
}

void QConnectionManager::_addNewDevice(const QString& name, Device::ConnectionState state)
{
    qCDebug(ConnectionManagerLog) << "Adding device " << name << " connection_state " << int(state);
    auto* device = new Device(this, name, state);
    // Both signals carry the device name, so one slot serves all devices.
    connect(device, &Device::videoStreamingDriverIDChanged, this, &QConnectionManager::_updateVideoForDevice);
    connect(device, &Device::videoEnabledChanged, this, &QConnectionManager::_updateVideoForDevice);
    // A device of the same name is replaced; the old one is deleted later because QML or a running
    // slot may still use it.
    if (Device* old = _deviceMap.value(name)) {
        old->deleteLater();
    }
    _deviceMap.insert(name, device);
}

void QConnectionManager::startPairing()
{
    qCDebug(ConnectionManagerStatusLog) << "startPairing";
    // Without stored connection info there is nothing to repeat, and pairing relies on the library
    // alone.
    if (!_vehicleConnectionInfo.isEmpty()) {
        _pairingTimer.start(kPairingRepeatMs);
    }
    _client.enter_pairing_mode();
}

void QConnectionManager::stopPairing()
{
    qCDebug(ConnectionManagerStatusLog) << "stopPairing";
    // Stopped first, so that no further connection info is sent after pairing has ended.
    _pairingTimer.stop();
    _client.stop_pairing();
    _setPairingStatus(PairingIdle, tr("Pairing Idle"));
}

void QConnectionManager::pairToDevice(QString deviceName)
{
    qCDebug(ConnectionManagerStatusLog) << "pairToDevice" << "Pairing to" << deviceName;
    _setPairingStatus(PairingActive, tr("Pairing to") + QLatin1Char(' ') + deviceName);
    _client.pair_to(toStd(deviceName), false);
}

void QConnectionManager::unpairDevice(QString name)
{
    qCDebug(ConnectionManagerStatusLog) << "unpairDevice" << "Unpair to" << name;
    _client.unpair_from(toStd(name));
}

void QConnectionManager::setVehicleConnectionInfo(const QString& info)
{
    qCDebug(ConnectionManagerLog) << "Set vehicle connection info" << info;
    _vehicleConnectionInfo = info;
    _writeSettingsValue(QLatin1String(kVehicleConnectionInfoKey), info);
    emit vehicleConnectionInfoChanged();
}

void QConnectionManager::connectToDevice(QString deviceName)
{
    qCDebug(ConnectionManagerStatusLog) << "connectToDevice" << "Connecting to" << deviceName;
    if (deviceName.isEmpty()) {
        return;
    }
    _client.connect_to(toStd(deviceName));
    // Makes this device the single one that can be connected; stopConnecting and disconnectDevice
    // allow all of them again.
    _updateCanConnect(deviceName, false, true);
}

void QConnectionManager::stopConnecting(QString name)
{
    qCDebug(ConnectionManagerStatusLog) << "stopConnecting" << "Stop connecting to" << name;
    _client.stop_connecting(toStd(name));
    _updateCanConnect(name, true, true);
}

void QConnectionManager::disconnectDevice(QString deviceName)
{
    qCDebug(ConnectionManagerStatusLog) << "disconnectDevice" << "Disconnecting to" << deviceName;
    // The links are closed before the library disconnects, so no record is left through which
    // _linkInactiveOrDeleted could start a reconnect.
    _closeLinksOf(deviceName);
    _client.disconnect_from(toStd(deviceName));
    _updateCanConnect(deviceName, true, true);
}

void QConnectionManager::_updateCanConnect(const QString& name, bool all, bool value)
{
    for (Device* device : getPairedDevices()) {
        // value counts when all is set; otherwise the name decides. With A and B paired,
        // connecting to A leaves A true and sets B false.
        device->setCanConnect(all ? value : device->name() == name);
    }
}

bool QConnectionManager::isDeviceConnected(QString name) const
{
    Device* device = _deviceMap.value(name);
    return device && device->isConnected();
}

bool QConnectionManager::isDeviceConnecting(QString name)
{
    // Automatic connection may stay enabled after the connection is made, so a connected device is
    // ruled out first.
    if (isDeviceConnected(name)) {
        return false;
    }
    return _client.is_autoconnect_enabled_for(toStd(name));
}

void QConnectionManager::_updateExistVehicleConnecting()
{
    // One device that is still connecting is enough; the signal goes out when the answer changes,
    // not on each device update.
    bool connecting = false;
    for (const QString& name : _deviceMap.keys()) {
        if (isDeviceConnecting(name)) {
            connecting = true;
            break;
        }
    }
    if (connecting != _existVehicleConnecting) {
        _existVehicleConnecting = connecting;
        emit existVehicleConnectingChanged();
    }
}

QString QConnectionManager::getConnectionInfo(QString name)
{
    if (!isDeviceConnected(name)) {
        return tr("Not Connected");
    }
    QStringList names;
    // A remote may be reached through several drivers at once; their names are joined with commas.
    for (zadorezoved::DriverId id : _client.get_connected_drivers(toStd(name))) {
        names.append(QString::fromUtf8(_client.data_links().name(id).c_str()));
    }
    return names.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------------------
// Vehicle links and endpoint addresses

void QConnectionManager::_remoteConnected(QString remote)
{
    qCDebug(ConnectionManagerLog) << "Remote connected: " << remote;
    _connectedVehicle = remote;
    // One link is made for each active MAVLink endpoint, so a remote can have several.
    for (const std::string& endpoint : _client.get_active_mavlink_endpoints(toStd(remote))) {
        _createUDPLink(remote, fromStd(endpoint));
    }
    emit connectedVehicleChanged();
}

// Opens a UDP link for an endpoint written as "host:port" and records it under that text.
// Endpoints that are malformed, or for which no link can be made, leave no record.
void QConnectionManager::_createUDPLink(const QString& remote, const QString& endpoint)
{
    const auto existing = _connectedLinks.find(endpoint);
    if (existing != _connectedLinks.end()) {
        // The endpoint is known from an earlier connection; starting the timer again undoes the
        // stop in _removeUDPLink, and the existing link is used further.
        existing->timer->start(kKeepAliveMs);
        return;
    }
    // KeepEmptyParts keeps ":5000" as two parts with an empty host. Text with no colon or with
    // more than one is ignored.
    const QStringList parts = endpoint.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 2) {
        return;
    }
    const QString host = parts[0];
    bool ok = false;
    const uint port = parts[1].toUInt(&ok);
    // A port that is not a number or lies outside the port range names no endpoint
    // (it would otherwise wrap round, or become "any port").
    if (!ok || port < 1 || port > 65535) {
        qCWarning(ConnectionManagerLog) << "Endpoint with an invalid port refused:" << endpoint;
        return;
    }
    if (!_services.linkManager) {
        return;
    }
    int count = 0;
    // Counts the links this remote already has, to keep the names apart: the first is "A
    // (Paired)", the second "A (Paired 1)".
    for (const ConnectedLinkStruct& record : _connectedLinks) {
        if (record.remote == remote) {
            ++count;
        }
    }
    const QString name = remote + QStringLiteral(" (Paired") + (count ? QStringLiteral(" %1").arg(count) : QString()) +
                         QLatin1Char(')');
    auto* config = new UDPConfiguration(name);
    config->setDynamic(true);
    config->setAutoConnect(false);
    config->setHighLatency(false);
    // With a host the link sends there from a port the system picks; without one it listens on the
    // given port.
    if (!host.isEmpty()) {
        config->setLocalPort(0);
        config->addHost(host, static_cast<quint16>(port));
    } else {
        config->setLocalPort(static_cast<quint16>(port));
    }
    QSharedPointer<LinkConfiguration> shared = _services.linkManager->addConfiguration(config);
    if (!shared) {
        return;
    }
    LinkInterface* link = _services.linkManager->createConnectedLink(shared, false);
    if (!link) {
        return;
    }
    auto* timer = new QTimer(this);
    timer->setSingleShot(false);
    // The link can be deleted elsewhere while the timer still runs, so each tick tests a guarded
    // pointer.
    QPointer<LinkInterface> guarded(link);
    connect(timer, &QTimer::timeout, this, [guarded]() {
        if (guarded) {
            guarded->resetMavlinkMessagesTimers();
        }
    });
    timer->start(kKeepAliveMs);
    // Stored after everything above has succeeded, so each record has both a link and a timer.
    _connectedLinks.insert(endpoint, ConnectedLinkStruct{remote, endpoint, link, timer});
}

// Used when the library reports a disconnect: the links stay open and recorded, but their timers
// stop and the vehicle's timeouts are triggered at once instead of being waited for. _closeLinksOf
// is the one that really closes them.
void QConnectionManager::_removeUDPLink(const QString& remote)
{
    for (ConnectedLinkStruct& record : _connectedLinks) {
        if (record.remote != remote) {
            continue;
        }
        if (_services.linkManager) {
            _services.linkManager->resetMetadataForLink(record.link);
        }
        record.timer->stop();
        record.link->triggerMavlinkTimeouts();
    }
    if (_services.stopVideo) {
        _services.stopVideo(false);
    }
}

void QConnectionManager::_closeLinksOf(const QString& remote)
{
    // Works on copies, because entries are taken out of _connectedLinks below and disconnectLink
    // may call back into this object.
    QList<ConnectedLinkStruct> records;
    for (const ConnectedLinkStruct& record : _connectedLinks) {
        if (record.remote == remote) {
            records.append(record);
        }
    }
    for (const ConnectedLinkStruct& record : records) {
        record.timer->stop();
        record.timer->deleteLater();
        // Removed before the link is disconnected: a linkDeleted signal for it then finds no
        // record and starts no reconnect.
        _connectedLinks.remove(record.endpoint);
        if (_services.linkManager) {
            _services.linkManager->disconnectLink(record.link);
        }
    }
}

void QConnectionManager::_linkInactiveOrDeleted(LinkInterface* link)
{
    if (!link) {
        return;
    }
    for (const ConnectedLinkStruct& record : _connectedLinks) {
        if (record.link == link) {
            // Copied because disconnectDevice removes the record that the reference points to. For
            // the same reason the function returns right after the reconnect instead of going on
            // with the loop.
            const QString remote = record.remote;
            qCDebug(ConnectionManagerLog) << "Link became inactive. Reconnecting " << remote;
            disconnectDevice(remote);
            connectToDevice(remote);
            return;
        }
    }
}

LinkInterface* QConnectionManager::connectedLink(const QString& endpoint) const
{
    const auto it = _connectedLinks.find(endpoint);
    return it == _connectedLinks.end() ? nullptr : it->link;
}

bool QConnectionManager::connectedLinkTimerActive(const QString& endpoint) const
{
    // An endpoint without a record counts as inactive.
    const auto it = _connectedLinks.find(endpoint);
    return it != _connectedLinks.end() && it->timer->isActive();
}

// Replaces the address inside a vehicle's URI with the one the library finds best. The result is 0
// before the set-up is done, the library's value for a download, and -1 otherwise. Streaming hands
// back its extra values through the two pointers, either of which may be null.
int QConnectionManager::modifyVehicleURI(const QString& vehicle, QString& uri, VehicleIP kind, int* rtspJitterBuffer,
                                         QString* networkInterface)
{
    if (!_started) {
        return 0;
    }
    int result = -1;
    if (!_useConnectionManager()) {
        return -1;
    }
    static const QRegularExpression addressPattern(QStringLiteral("(\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3})"));
    // A URI without a dotted IPv4 address, such as one with a host name, is left as it is.
    const QRegularExpressionMatch match = addressPattern.match(uri);
    if (!match.hasMatch()) {
        return -1;
    }
    const QString oldAddress = match.captured(1);
    if (kind == DownloadIP) {
        const QString address = fromStd(_client.get_best_ip_for_download(toStd(vehicle), &result));
        if (!address.isEmpty()) {
            qCDebug(ConnectionManagerLog) << "Modifying download URI " << uri << ": " << oldAddress << " --> " << address;
            // Replaces just the matched span; port and path stay.
            uri.replace(match.capturedStart(1), match.capturedLength(1), address);
        } else {
            qCDebug(ConnectionManagerLog) << "Error modifying download URI for vehicle: " << vehicle;
        }
        return result;
    }
    if (kind != StreamingIP) {
        return -1;
    }
    std::optional<switchboard::DriverId> driverId;
    Device* device = _deviceMap.value(vehicle);
    // With video switched off or no streaming driver chosen, the URI and both output values stay
    // untouched.
    if (device && device->videoEnabled()) {
        driverId = device->videoStreamingDriverID();
    }
    if (!driverId) {
        return -1;
    }
    int jitterBuffer = 0;
    std::string interfaceText;
    const QString address = fromStd(_client.get_best_ip_for_streaming(toStd(vehicle), driverId, jitterBuffer, interfaceText));
    QString interfaceName = fromStd(interfaceText);
    if (!uri.contains(QLatin1String("rtsp"), Qt::CaseInsensitive)) {
        // The address of a non-RTSP stream is not rewritten. The interface name is kept for IPv4
        // multicast, where the first number is 224 to 239 and the receiver needs an interface to
        // join on: 239 keeps it, 192 clears it.
        const int first = oldAddress.section(QLatin1Char('.'), 0, 0).toInt();
        if (first < 224 || first > 239) {
            interfaceName.clear();
        }
    } else if (address.isEmpty()) {
        qCDebug(ConnectionManagerLog) << "Error modifying streaming URI for vehicle: " << vehicle;
    } else {
        QString newUri = uri;
        newUri.replace(oldAddress, address, Qt::CaseSensitive);
        if (driverId && _tcpStreamingDriverIds.contains(*driverId)) {
            // The rtspt scheme asks for RTSP over TCP, for drivers on the TCP streaming list.
            newUri.replace(QStringLiteral("rtsp:"), QStringLiteral("rtspt:"), Qt::CaseSensitive);
        }
        qCDebug(ConnectionManagerLog) << "Modifying streaming URI " << uri << " --> " << newUri << " ("
                                      << (driverId ? *driverId : 0u) << ")" << "RTSP buffer size:" << jitterBuffer;
        uri = newUri;
        if (rtspJitterBuffer) {
            *rtspJitterBuffer = jitterBuffer;
        }
    }
    // Written even when empty, so the caller does not go on with the interface of an earlier
    // stream.
    if (networkInterface) {
        *networkInterface = interfaceName;
    }
    return -1;
}

QString QConnectionManager::getEndpointIP() const
{
    Vehicle* vehicle = _services.multiVehicleManager ? _services.multiVehicleManager->activeVehicle() : nullptr;
    if (!vehicle) {
        return QString();
    }
    LinkInterface* link = vehicle->priorityLink();
    if (!link) {
        return QString();
    }
    // The text is the active vehicle's target as its priority link reports it; no vehicle, no link
    // or no target gives an empty string.
    const QString text = link->targetEndpoint();
    if (text.isEmpty()) {
        qCDebug(ConnectionManagerLog) << "Error! IP address is null!";
        return QString();
    }
    qCDebug(ConnectionManagerLog) << "Endpoint IP address:" << text;
    return text;
}

