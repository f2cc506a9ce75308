/*
 * Gives guided actions a typed view of application settings. Getters look the setting up when
 * called and return an error, or a fallback, if the settings tree is not there; the altitude frame
 * is the exception, as it is checked on each change and served from a cached copy. The constructor
 * connects the settings' change signals, and each handler reads the value again through the getter
 * before it emits, so listeners get the same value that a getter call would return. The
 * figure-eight radius ratio is a fact owned by this class, described by a resource file or by
 * built-in metadata.
 */
#include "AppSettingsData.h"

#include "FactMetaData.h"
#include "FlyViewSettings.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "MultiGCSManager.h"
#include "OrvApplication.h"
#include "OrvCorePlugin.h"
#include "OrvToolbox.h"
#include "SettingsManager.h"

#include <QFile>

namespace guided_actions {

namespace {

// Serves both as the fact's name and as the key under which its description is looked up in the
// JSON file, so the two must match.
const QString kRadiusRatioName = QStringLiteral("Radius Ratio");
const QString kFigureEightFactsFile = QStringLiteral(":/json/OrvMapFigureEight.Facts.json");

// First link of a chain of lookups in which a null at one level gives null at the next. The
// callers below therefore test only the end of the chain.
OrvToolbox* toolbox()
{
    OrvApplication* app = orvApp();
    return app ? app->toolbox() : nullptr;
}

SettingsManager* settingsManager()
{
    OrvToolbox* tools = toolbox();
    return tools ? tools->settingsManager() : nullptr;
}

FlyViewSettings* flyView()
{
    SettingsManager* manager = settingsManager();
    return manager ? manager->flyViewSettings() : nullptr;
}

UnitsSettings* units()
{
    SettingsManager* manager = settingsManager();
    return manager ? manager->unitsSettings() : nullptr;
}

// A fly-view fact, null when the group or the fact is missing.
template <typename Getter>
Fact* flyViewFact(Getter getter)
{
    FlyViewSettings* group = flyView();
    return group ? (group->*getter)() : nullptr;
}

// Maps a missing fact to AppSettingsUnavailable, so callers can tell "no setting" from a setting
// whose value is 0 or false.
template <typename T>
Result<T> factValue(Fact* fact, T (*convert)(const QVariant&))
{
    if (!fact) {
        return fail(Error::Code::AppSettingsUnavailable);
    }
    return convert(fact->rawValue());
}

double toDouble(const QVariant& value) { return value.toDouble(); }
bool toBool(const QVariant& value) { return value.toBool(); }

} // namespace

AppSettingsData::AppSettingsData(QObject* parent)
    : QObject(parent), _radiusRatioFact(-1, kRadiusRatioName, FactMetaData::Double)
{
    // These sources are optional for the constructor: without them the relays are simply not
    // connected.
    if (OrvToolbox* tools = toolbox()) {
        if (MultiGCSManager* control = tools->multiGCSManager()) {
            connect(control, &MultiGCSManager::isControllerChanged, this, &AppSettingsData::isPilotChanged);
        }
        if (OrvCorePlugin* plugin = tools->corePlugin()) {
            connect(plugin, &OrvCorePlugin::showAdvancedUIChanged, this, &AppSettingsData::isAdvancedChanged);
        }
    }

    // Each setting is bound on its own: a missing one does not leave the others, or the
    // radius ratio, unbound.
    auto bind = [this](Fact* fact, const char* message, auto relay) {
        if (!fact) {
            qCCritical(GuidedActionsLog) << "AppSettingsData" << message;
            return;
        }
        // Passing this as the context ends the connection when the object is destroyed, so the
        // relay cannot run on a dead object.
        connect(fact, &Fact::rawValueChanged, this, relay);
    };
    bind(flyViewFact(&FlyViewSettings::maxGoToLocationDistance), "maxDistanceFact is not valid", [this]() {
        // Read back through maxDistance() rather than taken from the signal, so the emitted value
        // is already capped.
        if (auto value = maxDistance()) {
            emit maxDistanceChanged(*value);
        }
    });
    Fact* frameFact = flyViewFact(&FlyViewSettings::guidedActionsAltitudeFrame);
    bind(frameFact, "altitudeModeFact is not valid", [this]() { _onAltitudeFrameChanged(); });
    // altitudeFrame() answers from the cache, so the cache needs a first value now rather than at
    // the first change. The test avoids logging a missing fact a second time.
    if (frameFact) {
        _onAltitudeFrameChanged();
    }
    bind(flyViewFact(&FlyViewSettings::guidedMinimumAltitude), "minAltitudeFact is not valid", [this]() {
        if (auto value = minAltitudeValue()) {
            emit minAltitudeValueChanged(*value);
        }
    });
    bind(flyViewFact(&FlyViewSettings::guidedMaximumAltitude), "maxAltitudeFact is not valid", [this]() {
        if (auto value = maxAltitudeValue()) {
            emit maxAltitudeValueChanged(*value);
        }
    });
    bind(flyViewFact(&FlyViewSettings::enableTerrainCollisionChecks), "terrainCollisionCheckEnabledFact is not valid",
         [this]() {
             if (auto value = terrainCollisionCheckEnabled()) {
                 emit terrainCollisionCheckEnabledChanged(*value);
             }
         });
    bind(flyViewFact(&FlyViewSettings::vehicleHomePositionFeature), "vehicleHomePositionFeatureFact is not valid",
         [this]() {
             if (auto value = vehicleHomePositionFeature()) {
                 emit vehicleHomePositionFeatureChanged(*value);
             }
         });
    if (UnitsSettings* unitsGroup = units()) {
        if (Fact* fact = unitsGroup->horizontalDistanceUnits()) {
            connect(fact, &Fact::rawValueChanged, this, [this]() {
                if (auto value = horizontalDistanceUnits()) {
                    emit horizontalDistanceUnitsChanged(*value);
                }
            });
        }
    }
    _loadRadiusRatio();
}

// The metadata from either source is given this object as parent, which ties its lifetime to the
// fact that uses it.
void AppSettingsData::_loadRadiusRatio()
{
    FactMetaData* metaData = nullptr;
    if (QFile::exists(kFigureEightFactsFile)) {
        // value() with a null default covers a file that exists but has no entry of this name; the
        // fallback below then applies as well.
        metaData = FactMetaData::createMapFromJsonFile(kFigureEightFactsFile, this).value(kRadiusRatioName, nullptr);
    }
    if (!metaData) {
        // The figure-eight facts are not in the resources: the same description here, so
        // that the ratio is never left at 0.
        qCWarning(GuidedActionsLog) << "_loadRadiusRatio" << "no metadata for" << kRadiusRatioName
                                    << "in" << kFigureEightFactsFile << "- using the built-in default";
        metaData = new FactMetaData(FactMetaData::Double, kRadiusRatioName, this);
        metaData->setDecimalPlaces(1);
        metaData->setRawMin(2.0);
        metaData->setRawDefaultValue(kDefaultRadiusRatio);
        metaData->setRawUnits(QStringLiteral("m"));
    }
    _radiusRatioFact.setMetaData(metaData, true);
}

Result<bool> AppSettingsData::isPilot() const
{
    OrvToolbox* tools = toolbox();
    MultiGCSManager* control = tools ? tools->multiGCSManager() : nullptr;
    if (!control) {
        return fail(Error::Code::AppSettingsUnavailable);
    }
    return control->isController();
}

// A setting above kMaxDistanceCap is returned as the cap, and a smaller one unchanged. An error is
// passed through as it is.
Result<double> AppSettingsData::maxDistance() const
{
    auto value = factValue<double>(flyViewFact(&FlyViewSettings::maxGoToLocationDistance), toDouble);
    if (!value) {
        return value;
    }
    return std::min(*value, kMaxDistanceCap);
}

// Fails while the cache is empty, which is the case when the fact is missing or its last value was
// outside 0 to 2.
Result<Altitude::Frame> AppSettingsData::altitudeFrame() const
{
    if (!_altitudeFrame) {
        return fail(Error::Code::AppSettingsUnavailable);
    }
    return *_altitudeFrame;
}

Result<Altitude::ValueType> AppSettingsData::minAltitudeValue() const
{
    auto value = factValue<double>(flyViewFact(&FlyViewSettings::guidedMinimumAltitude), toDouble);
    if (!value) {
        // The error has to be wrapped again because Result<double> and the returned Result hold
        // different value types.
        return tl::make_unexpected(value.error());
    }
    return static_cast<Altitude::ValueType>(*value);
}

Result<Altitude::ValueType> AppSettingsData::maxAltitudeValue() const
{
    auto value = factValue<double>(flyViewFact(&FlyViewSettings::guidedMaximumAltitude), toDouble);
    if (!value) {
        return tl::make_unexpected(value.error());
    }
    return static_cast<Altitude::ValueType>(*value);
}

Result<bool> AppSettingsData::terrainCollisionCheckEnabled() const
{
    return factValue<bool>(flyViewFact(&FlyViewSettings::enableTerrainCollisionChecks), toBool);
}

Result<bool> AppSettingsData::vehicleHomePositionFeature() const
{
    return factValue<bool>(flyViewFact(&FlyViewSettings::vehicleHomePositionFeature), toBool);
}

double AppSettingsData::figureEightRadiusRation() const
{
    return _radiusRatioFact.rawValue().toDouble();
}

Result<UnitsSettings::HorizontalDistanceUnits> AppSettingsData::horizontalDistanceUnits() const
{
    UnitsSettings* group = units();
    Fact* fact = group ? group->horizontalDistanceUnits() : nullptr;
    if (!fact) {
        return fail(Error::Code::AppSettingsUnavailable);
    }
    return static_cast<UnitsSettings::HorizontalDistanceUnits>(fact->rawValue().toInt());
}

// The coordinate is ignored: the resolution is the same constant everywhere, and the call does not
// fail.
Result<double> AppSettingsData::terrainResolution(const QGeoCoordinate&) const
{
    return kTerrainResolution;
}

// A missing setting reads as false here, without an error, so callers cannot tell it from a
// feature that is switched off.
bool AppSettingsData::mobileOperationsEnabled() const
{
    Fact* fact = flyViewFact(&FlyViewSettings::mobileOperationsEnabled);
    return fact ? fact->rawValue().toBool() : false;
}

// Writes to the setting itself, not to a copy, so mobileOperationsEnabled() reads the new value
// back. Without the fact the call does nothing.
void AppSettingsData::setMobileOperationsEnabled(bool enabled)
{
    if (Fact* fact = flyViewFact(&FlyViewSettings::mobileOperationsEnabled)) {
        fact->setRawValue(enabled);
    }
}

// Falls back to kDefaultAbortAltitude when the setting is missing, so callers always get a number.
double AppSettingsData::abortAltitude() const
{
    Fact* fact = flyViewFact(&FlyViewSettings::guidedAbortAltitude);
    return fact ? fact->rawValue().toDouble() : kDefaultAbortAltitude;
}

// Checks the raw number before it becomes an enumerator. A value of 2 is stored and announced; 3
// or -1 is logged and empties the cache, so altitudeFrame() returns an error until a valid value
// arrives. No signal is emitted in that case.
void AppSettingsData::_onAltitudeFrameChanged()
{
    Fact* fact = flyViewFact(&FlyViewSettings::guidedActionsAltitudeFrame);
    if (!fact) {
        qCCritical(GuidedActionsLog) << "_onAltitudeFrameChanged" << "altitudeModeFact unavailable";
        _altitudeFrame.reset();
        return;
    }
    const int value = fact->rawValue().toInt();
    if (value < 0 || value > 2) {
        qCCritical(GuidedActionsLog) << "_onAltitudeFrameChanged" << "altitudeModeFact has invalid value" << value;
        _altitudeFrame.reset();
        return;
    }
    // Stored before the signal goes out, so a slot that calls altitudeFrame() already sees the new
    // frame.
    _altitudeFrame = static_cast<Altitude::Frame>(value);
    emit altitudeFrameChanged(*_altitudeFrame);
}

} // namespace guided_actions
