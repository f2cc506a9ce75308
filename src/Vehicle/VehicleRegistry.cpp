// The vehicle's side of its registry and identity: which model it is, when its
// registry is filled from which files, the registry file the vehicle delivers, the
// offline-editing vehicle following the known models, and the model predicates.

#include "Vehicle.h"

#include <exception>

#include "FirmwarePlugin.h"
#include "MultiVehicleManager.h"
#include "RegistryFileLoader.h"
#include "VehicleHost.h"
#include "VehicleIdentity.h"
#include "VehicleTarvexonGeneric.h"

namespace {

// The text of the Vehicle-category entry, or an empty text when the registry cannot
// give one.
std::string vehicleText(const Registry& registry, const char* key)
{
    try {
        return registry.getValue<std::string>(Registry::Category::Vehicle, key);
    } catch (const std::exception& error) {
        qCWarning(VehicleLog) << "Registry has no usable" << key << ":" << error.what();
    }
    return std::string();
}

} // namespace

void Vehicle::_createMakeModel()
{
    // The vehicle is the parent and so owns the object; its supported commands are worked out
    // again at each change of type.
    auto* makeModel = new VehicleTarvexonGeneric(this);
    _makeModel = makeModel;
    connect(this, &Vehicle::vehicleTypeChanged, makeModel, &VehicleTarvexonGeneric::updateSupportedCommands);
}

// The last resort of the registry loaders below. It lets no standard exception out, so a failing
// built-in registry is only logged, and it does not emit registryChanged: each caller does that
// afterwards.
void Vehicle::_useBuiltInRegistry(const char* operation, const std::exception& error, VehicleIdentity::VehicleModel model)
{
    qCCritical(VehicleLog) << QStringLiteral("V:%1").arg(_id) << operation << "could not use a registry file:" << error.what()
                           << "- using the built-in registry";
    try {
        RegistryFileLoader::loadBuiltIn(_registry, _vehicleType, model);
    } catch (const std::exception& builtInError) {
        qCCritical(VehicleLog) << "Built-in registry failed to load:" << builtInError.what();
    }
}

// Fills the registry from the base file of _vehicleType, so the type must be set before the call.
void Vehicle::registryBaseUpdate()
{
    try {
        RegistryFileLoader::loadFromBaseType(_registry, _vehicleType);
    } catch (const std::exception& error) {
        _useBuiltInRegistry("registryBaseUpdate", error, VehicleIdentity::Generic);
    }
    emit registryChanged(this);
}

// Returns true only when the model's file was loaded from the cache. After an exception the
// built-in registry is in place and announced, yet the result is still false, so that
// applyDownloadedRegistry() goes on to the airframe's model.
bool Vehicle::registryVehicleUpdateFromFile(const QString& modelName)
{
    // The name becomes part of a file name, so it is checked before it is stored or used.
    if (!RegistryFileLoader::isValidModelName(modelName)) {
        qCWarning(VehicleLog) << "Refused registry model name:" << modelName;
        return false;
    }
    _registryModelName = modelName;
    bool loaded = false;
    try {
        loaded = RegistryFileLoader::loadFromCache(_registry, modelName + QStringLiteral(".json"));
    } catch (const std::exception& error) {
        _useBuiltInRegistry("registryVehicleUpdateFromFile", error, VehicleIdentity::modelFromString(modelName.toStdString()));
        emit registryChanged(this);
        return false;
    }
    // With no file loaded there is nothing new to announce.
    if (loaded) {
        emit registryChanged(this);
    }
    return loaded;
}

// Chooses the registry by the airframe parameter, without needing a downloaded file.
void Vehicle::registryVehicleModelUpdate()
{
    const VehicleIdentity::VehicleModel model = VehicleIdentity::getModelFromAirframe(static_cast<unsigned>(getAirframe()));
    // The airframe names no specific model: the registry and the model name stay as they are, and
    // no signal is sent.
    if (model == VehicleIdentity::Generic) {
        return;
    }
    _registryModelName = QString::fromLatin1(VehicleIdentity::modelToString(model));
    try {
        RegistryFileLoader::loadFromVehicleModel(_registry, model);
    } catch (const std::exception& error) {
        _useBuiltInRegistry("registryVehicleModelUpdate", error, model);
    }
    emit registryChanged(this);
}

// Stores a registry text under the model name found in the text itself and returns the file name,
// or an empty string when it is refused. A text with the model "Abc" is stored as "Abc.json".
QString Vehicle::saveRegistryFile(const QString& json)
{
    QString modelName;
    // The text is parsed before it is saved, so one that cannot be read, or that has no model
    // entry, never reaches the cache.
    try {
        const Registry downloaded(json.toUtf8().toStdString());
        modelName = QString::fromStdString(downloaded.getValue<std::string>(Registry::Category::Vehicle, "Model"));
    } catch (const std::exception& error) {
        qCCritical(VehicleLog) << QStringLiteral("V:%1").arg(_id) << "Registry file from the vehicle rejected:" << error.what();
        return QString();
    }
    if (!RegistryFileLoader::isValidModelName(modelName)) {
        qCCritical(VehicleLog) << QStringLiteral("V:%1").arg(_id) << "Registry file from the vehicle rejected: unusable model name" << modelName;
        return QString();
    }
    const QString fileName = modelName + QStringLiteral(".json");
    qCDebug(VehicleLog) << "File name to cache: " << fileName;
    RegistryFileLoader::saveToCache(fileName, json);
    return fileName;
}

// Takes the registry text the vehicle delivered, saves it to the cache and loads it from there. If
// the text is empty, refused or cannot be loaded, the airframe's model decides instead. The result
// tells whether the delivered text is in use.
bool Vehicle::applyDownloadedRegistry(const QString& registryText)
{
    bool used = false;
    if (!registryText.isEmpty()) {
        const QString fileName = saveRegistryFile(registryText);
        if (!fileName.isEmpty()) {
            // Cuts off ".json", five characters: "Abc.json" becomes "Abc".
            const QString modelName = fileName.left(fileName.size() - 5);
            used = registryVehicleUpdateFromFile(modelName);
        }
    }
    if (!used) {
        registryVehicleModelUpdate();
    }
    // Set on either way, so whoever waits for registryLoaded goes on without a usable download
    // too.
    setRegistryLoaded(true);
    return used;
}

void Vehicle::setRegistryLoaded(bool registryLoaded)
{
    if (registryLoaded != _registryLoaded) {
        _registryLoaded = registryLoaded;
        emit registryLoadedChanged(registryLoaded);
    }
}

void Vehicle::_knownVehicleModelsIndexChanged(int index)
{
    // sender() is null when this is called directly and not through a signal; the application's
    // manager is asked then.
    MultiVehicleManager* manager = qobject_cast<MultiVehicleManager*>(sender());
    if (!manager) {
        manager = vehicleManagerInstance();
    }
    if (!manager) {
        return;
    }
    const QStringList models = manager->knownVehicleModels();
    // An index outside the list, such as -1 for no selection, changes nothing.
    if (index >= 0 && index < models.count()) {
        _updateVehicleTypeBasedOnModel(models.at(index));
    }
}

// Makes the vehicle the chosen model: first its registry is loaded, then the vehicle type is read
// back from that registry. The model name must be stored first, since _handleSpecificModel() reads
// it from the member.
void Vehicle::_updateVehicleTypeBasedOnModel(const QString& modelName)
{
    _registryModelName = modelName;
    qCDebug(VehicleLog) << "Vehicle model:" << modelName;

    const VehicleIdentity::VehicleModel model = VehicleIdentity::modelFromString(modelName.toStdString());
    if (VehicleIdentity::isGenericModel(model)) {
        // For a generic model the name itself is the text of a vehicle type.
        _handleGenericModel(modelName);
    } else {
        _handleSpecificModel();
    }

    const MAV_TYPE registryType = VehicleIdentity::vehicleTypeFromString(vehicleText(_registry, "VehicleType"));
    // Rover and submarine have no class file, so their registry keeps the base file's
    // type; the type the model name gave stays then.
    if (!(VehicleIdentity::isGenericModel(model) && registryType == MAV_TYPE_GENERIC)) {
        _vehicleType = registryType;
    }
    // Sent after the registry's type has been taken, even if _handleGenericModel() has already
    // sent it for the type the name gave.
    emit vehicleTypeChanged();
}

// The type is set before registryBaseUpdate(), which picks the base file by it. It is also handed
// to the host as the offline editing type.
void Vehicle::_handleGenericModel(const QString& vehicleTypeText)
{
    _vehicleType = VehicleIdentity::vehicleTypeFromString(vehicleTypeText.toStdString());
    vehicleHost()->setOfflineEditingVehicleType(static_cast<int>(_vehicleType));
    emit vehicleTypeChanged();
    registryBaseUpdate();
}

// Builds the registry in two layers, the base file of the vehicle type and then the model's own
// file over it. The type stands only in the model's file, so that file is read into a temporary
// registry first; if this fails, _registry has not been touched yet.
void Vehicle::_handleSpecificModel()
{
    const QString fileName = _registryModelName + QStringLiteral(".json");
    const VehicleIdentity::VehicleModel model = VehicleIdentity::modelFromString(_registryModelName.toStdString());
    try {
        const bool cached = RegistryFileLoader::isCached(fileName);
        Registry temporary;
        // With a cached file only the registry is filled here; the caller sets _vehicleType from
        // it afterwards.
        if (cached) {
            RegistryFileLoader::loadFromCache(temporary, fileName);
            const std::string typeText = temporary.getValue<std::string>(Registry::Category::Vehicle, "VehicleType");
            RegistryFileLoader::loadFromBaseType(_registry, VehicleIdentity::vehicleTypeFromString(typeText));
            RegistryFileLoader::loadFromCache(_registry, fileName);
        } else {
            RegistryFileLoader::loadFromVehicleModel(temporary, model);
            const std::string typeText = temporary.getValue<std::string>(Registry::Category::Vehicle, "VehicleType");
            // Sets the type and loads the base layer. This already emits registryChanged with the
            // base alone, so the signal at the end is needed to announce the model's values.
            _handleGenericModel(QString::fromStdString(typeText));
            RegistryFileLoader::loadFromVehicleModel(_registry, model);
        }
    } catch (const std::exception& error) {
        qCCritical(VehicleLog) << "Failed to read registry!" << error.what();
        qCCritical(VehicleLog) << "Registry might be in an inconsistent state!";
        _useBuiltInRegistry("_handleSpecificModel", error, model);
    }
    emit registryChanged(this);
}

// ---- identity ----

int Vehicle::getAirframe() const
{
    static const QString airframeParam = QStringLiteral("SYS_AUTOSTART");
    if (_parameterManager && _parameterManager->parameterExists(_defaultComponentId, airframeParam)) {
        if (Fact* fact = _parameterManager->getParameter(_defaultComponentId, airframeParam)) {
            return fact->rawValue().toInt();
        }
    }
    return -1;
}

// An unknown airframe, -1, becomes 4294967295, the largest 32-bit unsigned value.
static unsigned airframeId(int airframe)
{
    return static_cast<unsigned>(airframe);
}

// These predicates read the parameter anew at each call, so their answers can change once
// parameters arrive; do not keep a result from before that.
bool Vehicle::vector() const    { return VehicleIdentity::match(airframeId(getAirframe()), VehicleIdentity::Dudaro); }
bool Vehicle::riraderu() const  { return VehicleIdentity::match(airframeId(getAirframe()), VehicleIdentity::Riraderu); }
bool Vehicle::evoe() const      { return VehicleIdentity::match(airframeId(getAirframe()), VehicleIdentity::VavE); }
bool Vehicle::ruda() const      { return VehicleIdentity::match(airframeId(getAirframe()), VehicleIdentity::VavM); }
bool Vehicle::rura() const      { return VehicleIdentity::match(airframeId(getAirframe()), VehicleIdentity::VavG); }
bool Vehicle::vav() const       { return evoe() || rura() || ruda(); }
bool Vehicle::pelliton() const  { return VehicleIdentity::match(airframeId(getAirframe()), VehicleIdentity::Pelliton); }
bool Vehicle::sabrel() const    { return VehicleIdentity::match(airframeId(getAirframe()), VehicleIdentity::Sabrel); }

bool Vehicle::radova() const
{
    return VehicleIdentity::getRadovaFromAirFrame(airframeId(getAirframe())).has_value();
}

bool Vehicle::radovaFixedWing() const
{
    // Comparing an empty optional with a value gives false, so an airframe outside this family
    // needs no check of its own.
    return VehicleIdentity::getRadovaFromAirFrame(airframeId(getAirframe())) == VehicleIdentity::RadovaFixedWing;
}

bool Vehicle::radovaMultiRotor() const
{
    return VehicleIdentity::getRadovaFromAirFrame(airframeId(getAirframe())) == VehicleIdentity::Radova;
}

QString Vehicle::vehicleTypeName() const
{
    return mavTypeName(static_cast<int>(_vehicleType));
}

// The place in the list is the MAV_TYPE number, for example 2 for the quadrotor and 10 for the
// ground rover. Add new names at the end and never reorder or drop one, or the later types get
// wrong names.
QString Vehicle::mavTypeName(int type)
{
    // Built once, on first use.
    static const QStringList names = {
        tr("Generic micro air vehicle"),
        tr("Fixed wing aircraft"),
        tr("Quadrotor"),
        tr("Coaxial helicopter"),
        tr("Normal helicopter with tail rotor."),
        tr("Ground installation"),
        tr("Operator control unit / ground control station"),
        tr("Airship, controlled"),
        tr("Free balloon, uncontrolled"),
        tr("Rocket"),
        tr("Ground rover"),
        tr("Surface vessel, boat, ship"),
        tr("Submarine"),
        tr("Hexarotor"),
        tr("Octorotor"),
        tr("Tricopter"),
        tr("Flapping wing"),
        tr("Kite"),
        tr("Onboard companion controller"),
        tr("Two-rotor VTOL using control surfaces in vertical operation in addition. Tailsitter"),
        tr("Quad-rotor VTOL using a V-shaped quad config in vertical operation. Tailsitter"),
        tr("Tiltrotor VTOL"),
        tr("VTOL Fixed Rotor"),
        tr("VTOL Tailsitter"),
        tr("VTOL Tiltwing"),
        tr("VTOL reserved 5"),
        tr("Onboard gimbal"),
        tr("Onboard ADSB peripheral"),
    };
    // The list covers 0 to 27; any other number gives an empty string.
    return (type >= 0 && type < names.count()) ? names.at(type) : QString();
}

// Writes the low eight bytes of the id as hex pairs, lowest byte first: 0x0102030405060708 gives
// "08:07:06:05:04:03:02:01". The text is always 23 characters long.
QString Vehicle::vehicleUIDStr() const
{
    QString text;
    for (int i = 0; i < 8; i++) {
        if (i > 0) {
            text += QLatin1Char(':');
        }
        const unsigned byte = static_cast<unsigned>((_uid >> (8 * i)) & 0xFF);
        // Padding to two digits keeps the pairs aligned: 10 gives "0A", not "A".
        text += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

bool Vehicle::vehicleYawsToNextWaypointInMission() const
{
    // Without a firmware plugin the answer is false.
    return _firmwarePlugin ? _firmwarePlugin->vehicleYawsToNextWaypointInMission(this) : false;
}
