/*
 * Works out line spacing, trigger distance and either flying distance or image density from a
 * camera's specs and overlaps, all held in facts whose change signals drive the work. A new camera
 * name runs _cameraNameChanged, which sets specs or presets and then calls _recalcTriggerDistance;
 * edits of the inputs start that recalculation directly. The manual entry and the lidar models
 * skip it, and three lidar models tie side footprint and distance together by a fixed ratio
 * instead. _disableRecalc and _vireoGuard keep facts written by these slots from calling them
 * again. save and load carry the state to and from JSON.
 */
#include "CameraCalc.h"

#include <QCoreApplication>
#include <QQmlEngine>

#include "CameraMetaData.h"
#include "FactMetaData.h"
#include "JsonHelper.h"
#include "OrvCameraControl.h"
#include "OrvCameraManager.h"
#include "PlanMasterController.h"
#include "Vehicle.h"

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(CameraCalcLog, "CameraCalcLog")

namespace {
// The stored names of the two special entries; the interface translates them.
const char* const kManualCameraId = QT_TRANSLATE_NOOP("CameraCalc", "Manual (no camera specs)");
const char* const kCustomCameraId = QT_TRANSLATE_NOOP("CameraCalc", "Custom Camera");
// This text is contained in the three model names below. _isVireo tests for it alone, so a further
// model of the family is also treated as a lidar, but without a ratio between side footprint and
// distance.
const char* const kVireoFamily    = "Quillon Vireo";
const char* const kVireoT2        = "Quillon Vireo T2";
const char* const kVireoR2        = "Quillon Vireo R2";
const char* const kVireoW2        = "Quillon Vireo W2";
const char* const kVersionName    = "version";
// Read by load only when the JSON has no version key; save does not write it.
const char* const kCameraSpecTypeName = "CameraSpecType";
} // namespace

// The order matters: facts are created, a translated name is put right, signals are connected, and
// only then is the camera chosen, so that the choice runs through the connected slots.
CameraCalc::CameraCalc(PlanMasterController* masterController, const QString& settingsGroup, QObject* parent)
    : CameraSpec(settingsGroup, parent)
{
    _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/CameraCalc.FactMetaData.json"), this);

    Vehicle* controllerVehicle = masterController ? masterController->controllerVehicle() : nullptr;
    const bool multiRotor = controllerVehicle && controllerVehicle->multiRotor();
    // The name must exist in the metadata map. The facts made here belong to this object and are
    // deleted in the destructor.
    auto make = [this, &settingsGroup](const QString& name) {
        FactMetaData* metaData = _metaDataMap.value(name);
        Q_ASSERT(metaData);
        return new SettingsFact(settingsGroup, metaData, nullptr);
    };
    // The two adjusted footprints have separate metadata, and so separate remembered values, for
    // multirotors and for the rest. Without a controller vehicle the VTOL variant is used.
    const QString vtol = multiRotor ? QString() : QStringLiteral("VTOL");
    _cameraNameFact               = make(QLatin1String(cameraNameName));
    _valueSetIsDistanceFact       = make(QLatin1String(valueSetIsDistanceName));
    _distanceToSurfaceFact        = make(QLatin1String(distanceToSurfaceName));
    _imageDensityFact             = make(QLatin1String(imageDensityName));
    _frontalOverlapFact           = make(QLatin1String(frontalOverlapName));
    _sideOverlapFact              = make(QLatin1String(sideOverlapName));
    _adjustedFootprintSideFact    = make(QLatin1String(adjustedFootprintSideName) + vtol);
    _adjustedFootprintFrontalFact = make(QLatin1String(adjustedFootprintFrontalName) + vtol);

    // Without a controller vehicle the list stays empty, and _cameraNameChanged then turns every
    // name except the special entries and the lidar models into the custom entry.
    if (controllerVehicle) {
        _knownCameraList = controllerVehicle->staticCameraList();
    }
    // Keeps the QML engine from taking ownership and garbage collecting an object that C++ code
    // still holds.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);

    // A settings file written in another language holds the translated special names.
    const QString stored = _cameraNameFact->rawValue().toString();
    // Done before the connections below, so this correction neither marks the object dirty nor
    // runs _cameraNameChanged.
    if (_neutralName(stored) != stored) {
        _cameraNameFact->setRawValue(_neutralName(stored));
    }

    for (Fact* fact : { static_cast<Fact*>(_valueSetIsDistanceFact), static_cast<Fact*>(_distanceToSurfaceFact),
                        static_cast<Fact*>(_imageDensityFact), static_cast<Fact*>(_frontalOverlapFact),
                        static_cast<Fact*>(_sideOverlapFact), static_cast<Fact*>(_adjustedFootprintSideFact),
                        static_cast<Fact*>(_adjustedFootprintFrontalFact), static_cast<Fact*>(_cameraNameFact) }) {
        connect(fact, &Fact::valueChanged, this, &CameraCalc::_setDirty);
    }
    connect(this, &CameraCalc::distanceToSurfaceRelativeChanged, this, &CameraCalc::_setDirty);
    connect(_cameraNameFact, &Fact::valueChanged, this, &CameraCalc::_cameraNameChanged);
    connect(_cameraNameFact, &Fact::valueChanged, this, &CameraCalc::isManualCameraChanged);
    connect(_cameraNameFact, &Fact::valueChanged, this, &CameraCalc::isCustomCameraChanged);
    connect(_cameraNameFact, &Fact::valueChanged, this, &CameraCalc::isQuillonVireoLidarChanged);
    connect(_adjustedFootprintSideFact, &Fact::valueChanged, this, &CameraCalc::_vireoAdjustFootprintSideChanged);
    connect(_distanceToSurfaceFact, &Fact::valueChanged, this, &CameraCalc::_vireoAdjustDistanceToSurfaceChanged);
    // These are the inputs of the recalculation. Distance and density are outputs as well,
    // depending on valueSetIsDistance, which is why _recalcTriggerDistance needs its guard. The
    // adjusted footprints are pure results and are left out.
    for (Fact* fact : { static_cast<Fact*>(_distanceToSurfaceFact), static_cast<Fact*>(_imageDensityFact),
                        static_cast<Fact*>(_frontalOverlapFact), static_cast<Fact*>(_sideOverlapFact),
                        sensorWidth(), sensorHeight(), imageWidth(), imageHeight(), focalLength(), landscape() }) {
        connect(fact, &Fact::rawValueChanged, this, &CameraCalc::_recalcTriggerDistance);
    }

    // The connected camera is looked up on the manager vehicle, while the list of known cameras
    // came from the controller vehicle. Each step of the chain may be null, and then the
    // remembered camera name is kept.
    Vehicle* managerVehicle = masterController ? masterController->managerVehicle() : nullptr;
    OrvCameraManager* cameraManager = managerVehicle ? managerVehicle->cameraManager() : nullptr;
    OrvCameraControl* camera = cameraManager ? cameraManager->currentCameraInstance() : nullptr;
    if (camera) {
        QString name;
        if (camera->vendor().contains(QLatin1String("Sony"))) {
            // Here the focal length is part of the listed name: 35 gives an ending of " - 35mm"
            // and 35.5 gives " - 35.5mm", without trailing zeros.
            name = QStringLiteral("%1 %2 - %3mm").arg(camera->vendor(), camera->modelName()).arg(camera->focalLength(), 0, 'g', -1);
        } else {
            name = QStringLiteral("%1 %2").arg(camera->vendor(), camera->modelName());
        }
        const QString found = _findCamera(name);
        if (found != _cameraNameFact->rawValue().toString()) {
            _cameraNameFact->setRawValue(found);
        } else {
            // The fact already holds this name, so the slot is called directly to bring the specs
            // in line with it. In the other branch the changed value calls it through the signal.
            _cameraNameChanged();
        }
    } else {
        _cameraNameChanged();
    }
}

CameraCalc::~CameraCalc()
{
    delete _cameraNameFact;
    delete _valueSetIsDistanceFact;
    delete _distanceToSurfaceFact;
    delete _imageDensityFact;
    delete _frontalOverlapFact;
    delete _sideOverlapFact;
    delete _adjustedFootprintSideFact;
    delete _adjustedFootprintFrontalFact;
}

QString CameraCalc::manualCameraName()
{
    return QString::fromLatin1(kManualCameraId);
}

QString CameraCalc::customCameraName()
{
    return QString::fromLatin1(kCustomCameraId);
}

// Translates the two special entries only; other camera names are shown as stored. Both ids are
// plain ASCII, so the Latin-1 conversion gives back exactly the source text that the translation
// is looked up by.
QString CameraCalc::cameraDisplayName(const QString& name)
{
    if (name == manualCameraName() || name == customCameraName()) {
        return QCoreApplication::translate("CameraCalc", name.toLatin1().constData());
    }
    return name;
}

// Compares with the texts of the translation installed at the moment. Without a translator,
// translate returns the source text, and the stored name comes back unchanged.
QString CameraCalc::_neutralName(const QString& name)
{
    if (name == QCoreApplication::translate("CameraCalc", kManualCameraId)) {
        return manualCameraName();
    }
    if (name == QCoreApplication::translate("CameraCalc", kCustomCameraId)) {
        return customCameraName();
    }
    return name;
}

bool CameraCalc::_isVireo(const QString& name)
{
    return name.contains(QLatin1String(kVireoFamily));
}

bool CameraCalc::isManualCamera() const
{
    return _cameraNameFact->rawValue().toString() == manualCameraName();
}

bool CameraCalc::isCustomCamera() const
{
    return _cameraNameFact->rawValue().toString() == customCameraName();
}

bool CameraCalc::isQuillonVireoLidar() const
{
    return _isVireo(_cameraNameFact->rawValue().toString());
}

void CameraCalc::setDistanceToSurfaceRelative(bool relative)
{
    if (relative != _distanceToSurfaceRelative) {
        _distanceToSurfaceRelative = relative;
        emit distanceToSurfaceRelativeChanged(relative);
    }
}

void CameraCalc::_setDirty()
{
    setDirty(true);
}

// Entries that do not hold a camera pointer are skipped, and the first exact match wins.
CameraMetaData* CameraCalc::_knownCamera(const QString& name) const
{
    for (const QVariant& entry : _knownCameraList) {
        CameraMetaData* camera = entry.value<CameraMetaData*>();
        if (camera && camera->name() == name) {
            return camera;
        }
    }
    return nullptr;
}

// Exact names only: a partial match would pick an unrelated camera whose name merely
// contains the one asked for.
QString CameraCalc::_findCamera(const QString& name) const
{
    // An unknown name is handed back as it is; _cameraNameChanged decides later what to do with
    // it.
    CameraMetaData* camera = _knownCamera(name);
    return camera ? camera->name() : name;
}

// Call this with _disableRecalc set. Most of these facts trigger _recalcTriggerDistance when they
// change, and it would otherwise compute with the new sensor and the old lens.
void CameraCalc::_updateCameraParameters(CameraMetaData* camera)
{
    sensorWidth()->setRawValue(camera->sensorWidth());
    sensorHeight()->setRawValue(camera->sensorHeight());
    imageWidth()->setRawValue(camera->imageWidth());
    imageHeight()->setRawValue(camera->imageHeight());
    focalLength()->setRawValue(camera->focalLength());
    landscape()->setRawValue(camera->landscape());
    fixedOrientation()->setRawValue(camera->fixedOrientation());
    minTriggerInterval()->setRawValue(camera->minTriggerInterval());
}

// Brings the other facts in line with the selected camera. A known camera supplies its specs, the
// custom entry keeps the specs that are there, and a lidar model gets presets. Where the name
// itself has to be replaced, the method sets it and returns, and the signal calls it again with
// the new name.
void CameraCalc::_cameraNameChanged()
{
    // load sets the flag, so a plan keeps the specs stored in it even if the list of known cameras
    // has other values or lacks the camera.
    if (_disableRecalc) {
        return;
    }

    const QString name = _cameraNameFact->rawValue().toString();
    if (_neutralName(name) != name) {
        _cameraNameFact->setRawValue(_neutralName(name));
        return;
    }

    const bool manual = name == manualCameraName();
    const bool custom = name == customCameraName();
    const bool vireo = _isVireo(name);
    if (!manual && !custom && !vireo) {
        CameraMetaData* camera = _knownCamera(name);
        if (!camera) {
            qCDebug(CameraCalcLog) << "unknown camera, using the custom entry:" << name;
            _cameraNameFact->setRawValue(customCameraName());
            return;
        }
        _disableRecalc = true;
        _updateCameraParameters(camera);
    } else {
        _disableRecalc = true;
        fixedOrientation()->setRawValue(false);
        minTriggerInterval()->setRawValue(0);
        // Neither entry works with an image density, so the distance has to be the value that is
        // entered.
        if ((manual || vireo) && !_valueSetIsDistanceFact->rawValue().toBool()) {
            _valueSetIsDistanceFact->setRawValue(true);
        }
        // The presets satisfy the ratios of the slots below: for kVireoT2 a side of 30 gives 30 *
        // 2 = 60, for the other two 55 * 12 / 11 = 60. Setting the distance afterwards therefore
        // does not move the side again.
        if (vireo) {
            _adjustedFootprintFrontalFact->setRawValue(0.0);
            _adjustedFootprintSideFact->setRawValue(name == QLatin1String(kVireoT2) ? 30.0 : 55.0);
            _distanceToSurfaceFact->setRawValue(60.0);
        }
    }
    // Must be cleared before the next call, which returns at once while the flag is set.
    _disableRecalc = false;
    _recalcTriggerDistance();
    _adjustDistanceToSurfaceRelative();
}

// Example in distance mode: distance 70, sensor width 36, focal length 35 and image width 7200
// give a density of 70 * 36 * 100 / (35 * 7200) = 1. In landscape the side footprint is 7200 * 1 /
// 100 = 72, and a side overlap of 70 percent leaves a line spacing of 21.6.
void CameraCalc::_recalcTriggerDistance()
{
    if (_disableRecalc || isManualCamera() || isQuillonVireoLidar()) {
        return;
    }

    const double focal = focalLength()->rawValue().toDouble();
    const double sensorW = sensorWidth()->rawValue().toDouble();
    const double sensorH = sensorHeight()->rawValue().toDouble();
    const double imageW = imageWidth()->rawValue().toDouble();
    const double imageH = imageHeight()->rawValue().toDouble();
    double density = _imageDensityFact->rawValue().toDouble();
    // Without usable specs there is nothing to divide by. The results of the last valid
    // calculation stay in place.
    if (focal <= 0 || sensorW <= 0 || sensorH <= 0 || imageW <= 0 || imageH <= 0 || density <= 0) {
        return;
    }

    // The facts written below are partly connected to this very slot; without the flag each write
    // would start another calculation.
    _disableRecalc = true;
    if (_valueSetIsDistanceFact->rawValue().toBool()) {
        const double distance = _distanceToSurfaceFact->rawValue().toDouble();
        density = distance * sensorW * 100.0 / (focal * imageW);
        const double minDensity = _imageDensityFact->rawMin().toDouble();
        const double maxDensity = _imageDensityFact->rawMax().toDouble();
        density = qMin(qMax(density, minDensity), maxDensity);
        _imageDensityFact->setRawValue(density);
    } else {
        // The same formula solved for the distance: density 1 with the numbers above gives 1 *
        // 7200 * 35 / (36 * 100) = 70.
        _distanceToSurfaceFact->setRawValue(density * imageW * focal / (sensorW * 100.0));
    }

    // Read back from the fact so that both modes continue with the density it now holds, including
    // the limits applied above.
    density = _imageDensityFact->rawValue().toDouble();
    // In landscape the wide edge of the image lies across the flight line, so the image width sets
    // the side footprint; otherwise the two edges swap roles.
    if (landscape()->rawValue().toBool()) {
        _imageFootprintSide = imageW * density / 100.0;
        _imageFootprintFrontal = imageH * density / 100.0;
    } else {
        _imageFootprintSide = imageH * density / 100.0;
        _imageFootprintFrontal = imageW * density / 100.0;
    }
    // The overlap is the share of the image that the next line covers again. An overlap of 0
    // spaces the lines by the full footprint, one of 100 would put them on top of each other.
    _adjustedFootprintSideFact->setRawValue((100.0 - _sideOverlapFact->rawValue().toDouble()) / 100.0 * _imageFootprintSide);
    _adjustedFootprintFrontalFact->setRawValue((100.0 - _frontalOverlapFact->rawValue().toDouble()) / 100.0 * _imageFootprintFrontal);

    // Sent while the flag is still set, so a directly connected listener that edits an input does
    // not start a nested calculation.
    emit imageFootprintSideChanged(_imageFootprintSide);
    emit imageFootprintFrontalChanged(_imageFootprintFrontal);
    _disableRecalc = false;
}

// Runs after a camera was selected, not during load, so a stored plan keeps its own choice.
void CameraCalc::_adjustDistanceToSurfaceRelative()
{
    if (!isManualCamera() && !isQuillonVireoLidar()) {
        setDistanceToSurfaceRelative(true);
    }
}

// Together with the next slot this holds side footprint and distance at a fixed ratio: 2 for
// kVireoT2, 12 / 11 for the other two models, so a side of 44 gives 48. For any other camera no
// branch applies and the distance stays put.
void CameraCalc::_vireoAdjustFootprintSideChanged()
{
    if (_vireoGuard) {
        return;
    }
    // Writing the distance fires the opposite slot, which would write the side back; the guard
    // makes the edited value the leading one. It is separate from _disableRecalc, so the ratio
    // also holds during presets and load.
    _vireoGuard = true;
    const QString name = _cameraNameFact->rawValue().toString();
    const double side = _adjustedFootprintSideFact->rawValue().toDouble();
    if (name == QLatin1String(kVireoT2)) {
        _distanceToSurfaceFact->setRawValue(side * 2.0);
    } else if (name == QLatin1String(kVireoR2) || name == QLatin1String(kVireoW2)) {
        _distanceToSurfaceFact->setRawValue(side * 12.0 / 11.0);
    }
    _vireoGuard = false;
}

// The inverse of the slot above: a distance of 60 gives a side of 30 for kVireoT2 and 55 for the
// other two.
void CameraCalc::_vireoAdjustDistanceToSurfaceChanged()
{
    if (_vireoGuard) {
        return;
    }
    _vireoGuard = true;
    const QString name = _cameraNameFact->rawValue().toString();
    const double distance = _distanceToSurfaceFact->rawValue().toDouble();
    if (name == QLatin1String(kVireoT2)) {
        _adjustedFootprintSideFact->setRawValue(distance * 0.5);
    } else if (name == QLatin1String(kVireoR2) || name == QLatin1String(kVireoW2)) {
        _adjustedFootprintSideFact->setRawValue(distance * 11.0 / 12.0);
    }
    _vireoGuard = false;
}

void CameraCalc::save(QJsonObject& json) const
{
    json[QLatin1String(kVersionName)] = 1;
    json[QLatin1String(adjustedFootprintSideName)] = _adjustedFootprintSideFact->rawValue().toDouble();
    json[QLatin1String(adjustedFootprintFrontalName)] = _adjustedFootprintFrontalFact->rawValue().toDouble();
    json[QLatin1String(distanceToSurfaceName)] = _distanceToSurfaceFact->rawValue().toDouble();
    json[QLatin1String(distanceToSurfaceRelativeName)] = _distanceToSurfaceRelative;
    json[QLatin1String(cameraNameName)] = _cameraNameFact->rawValue().toString();

    // Manual and lidar entries have no sensor, overlap or density to store. load uses the same
    // condition to decide which keys it demands, so the two must change together.
    if (!isManualCamera() && !isQuillonVireoLidar()) {
        CameraSpec::save(json);
        json[QLatin1String(valueSetIsDistanceName)] = _valueSetIsDistanceFact->rawValue().toBool();
        json[QLatin1String(imageDensityName)] = _imageDensityFact->rawValue().toDouble();
        json[QLatin1String(frontalOverlapName)] = _frontalOverlapFact->rawValue().toDouble();
        json[QLatin1String(sideOverlapName)] = _sideOverlapFact->rawValue().toDouble();
    }
}

bool CameraCalc::load(const QJsonObject& json, QString& errorString)
{
    QJsonObject v1 = json;

    // JSON without a version names the camera by a number: 1 becomes the custom entry and 0 the
    // manual one. A missing number also reads as 0. With other numbers the stored camera name is
    // used.
    if (!v1.contains(QLatin1String(kVersionName))) {
        const int specType = v1[QLatin1String(kCameraSpecTypeName)].toInt();
        if (specType == 1) {
            v1[QLatin1String(cameraNameName)] = customCameraName();
        } else if (specType == 0) {
            v1[QLatin1String(cameraNameName)] = manualCameraName();
        }
        v1.remove(QLatin1String(kCameraSpecTypeName));
        v1[QLatin1String(kVersionName)] = 1;
    }

    const int version = v1[QLatin1String(kVersionName)].toInt();
    if (version != 1) {
        errorString = tr("CameraCalc section version %1 not supported").arg(version);
        return false;
    }

    const QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { cameraNameName,                QJsonValue::String, true },
        { adjustedFootprintSideName,     QJsonValue::Double, true },
        { adjustedFootprintFrontalName,  QJsonValue::Double, true },
        { distanceToSurfaceName,         QJsonValue::Double, true },
        { distanceToSurfaceRelativeName, QJsonValue::Bool,   true },
    };
    if (!JsonHelper::validateKeys(v1, keyInfo, errorString)) {
        return false;
    }

    // Made neutral before the test, so that a translated manual entry is recognised and is not
    // asked for sensor keys.
    const QString name = _neutralName(v1[QLatin1String(cameraNameName)].toString());
    const bool noGeometry = name == manualCameraName() || _isVireo(name);
    if (!noGeometry) {
        const QList<JsonHelper::KeyValidateInfo> geometryKeyInfo = {
            { valueSetIsDistanceName,    QJsonValue::Bool,   true },
            { imageDensityName,          QJsonValue::Double, true },
            { frontalOverlapName,        QJsonValue::Double, true },
            { sideOverlapName,           QJsonValue::Double, true },
        };
        if (!JsonHelper::validateKeys(v1, geometryKeyInfo, errorString) || !CameraSpec::validate(v1, errorString)) {
            return false;
        }
    }

    // Everything is known to be there: apply it.
    _disableRecalc = true;
    _distanceToSurfaceRelative = v1[QLatin1String(distanceToSurfaceRelativeName)].toBool();
    // The name goes first because the lidar slots read it when the side or the distance changes.
    // Of these two the distance is applied last and has the final word: for kVireoT2 a stored 30
    // first gives 60, and the stored 60 then agrees.
    _cameraNameFact->setRawValue(name);
    _adjustedFootprintSideFact->setRawValue(v1[QLatin1String(adjustedFootprintSideName)].toDouble());
    _adjustedFootprintFrontalFact->setRawValue(v1[QLatin1String(adjustedFootprintFrontalName)].toDouble());
    _distanceToSurfaceFact->setRawValue(v1[QLatin1String(distanceToSurfaceName)].toDouble());
    if (!noGeometry) {
        _valueSetIsDistanceFact->setRawValue(v1[QLatin1String(valueSetIsDistanceName)].toBool());
        _frontalOverlapFact->setRawValue(v1[QLatin1String(frontalOverlapName)].toDouble());
        _sideOverlapFact->setRawValue(v1[QLatin1String(sideOverlapName)].toDouble());
        _imageDensityFact->setRawValue(v1[QLatin1String(imageDensityName)].toDouble());
        CameraSpec::load(v1, errorString);
    }
    // No recalculation follows: spacing, trigger distance and density stay exactly as the plan
    // stored them.
    _disableRecalc = false;
    return true;
}
