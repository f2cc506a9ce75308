/*
 * Builds eight settings facts from a JSON metadata resource and carries their values to and from a
 * JSON object. The constructor loads the metadata first, because _makeFact looks each name up in
 * that map. Loading runs the validation before it touches a fact, so a rejected object leaves the
 * earlier values in place. Saving writes the same eight keys that the validation lists.
 */
#include "CameraSpec.h"

#include <QQmlEngine>

#include "FactMetaData.h"
#include "JsonHelper.h"

CameraSpec::CameraSpec(const QString& settingsGroup, QObject* parent)
    : DirtyState(parent)
{
    // Registers the compiled-in resource, which can otherwise be missing when it is linked from a
    // static library. It has to come before the read from the resource path below.
    Q_INIT_RESOURCE(MissionCommands);
    _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/CameraSpec.FactMetaData.json"), this);

    _sensorWidthFact        = _makeFact(settingsGroup, sensorWidthName);
    _sensorHeightFact       = _makeFact(settingsGroup, sensorHeightName);
    _imageWidthFact         = _makeFact(settingsGroup, imageWidthName);
    _imageHeightFact        = _makeFact(settingsGroup, imageHeightName);
    _focalLengthFact        = _makeFact(settingsGroup, focalLengthName);
    _landscapeFact          = _makeFact(settingsGroup, landscapeName);
    _fixedOrientationFact   = _makeFact(settingsGroup, fixedOrientationName);
    _minTriggerIntervalFact = _makeFact(settingsGroup, minTriggerIntervalName);

    // Keeps the QML engine from taking ownership and garbage collecting the object, which matters
    // most when it was created without a parent.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

CameraSpec::~CameraSpec()
{
    // The facts are created without a parent, so they have to be deleted here. This body runs
    // before the QObject base deletes its children, so the facts go before anything that was
    // parented to this object.
    delete _sensorWidthFact;
    delete _sensorHeightFact;
    delete _imageWidthFact;
    delete _imageHeightFact;
    delete _focalLengthFact;
    delete _landscapeFact;
    delete _fixedOrientationFact;
    delete _minTriggerIntervalFact;
}

SettingsFact* CameraSpec::_makeFact(const QString& settingsGroup, const char* name)
{
    // The lookup gives null for a name that is not in the map, and the assert stops on that in
    // debug builds.
    FactMetaData* metaData = _metaDataMap.value(QLatin1String(name));
    Q_ASSERT(metaData);
    return new SettingsFact(settingsGroup, metaData, nullptr);
}

void CameraSpec::save(QJsonObject& json) const
{
    json[QLatin1String(sensorWidthName)]        = _sensorWidthFact->rawValue().toDouble();
    json[QLatin1String(sensorHeightName)]       = _sensorHeightFact->rawValue().toDouble();
    json[QLatin1String(imageWidthName)]         = _imageWidthFact->rawValue().toDouble();
    json[QLatin1String(imageHeightName)]        = _imageHeightFact->rawValue().toDouble();
    json[QLatin1String(focalLengthName)]        = _focalLengthFact->rawValue().toDouble();
    json[QLatin1String(landscapeName)]          = _landscapeFact->rawValue().toBool();
    json[QLatin1String(fixedOrientationName)]   = _fixedOrientationFact->rawValue().toBool();
    json[QLatin1String(minTriggerIntervalName)] = _minTriggerIntervalFact->rawValue().toDouble();
}

bool CameraSpec::validate(const QJsonObject& json, QString& errorString)
{
    // The image sizes are listed as Double too, because JSON has one number type and none for
    // integers. A new fact needs an entry here as well as a line in save and in load.
    const QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { sensorWidthName,          QJsonValue::Double, true },
        { sensorHeightName,         QJsonValue::Double, true },
        { imageWidthName,           QJsonValue::Double, true },
        { imageHeightName,          QJsonValue::Double, true },
        { focalLengthName,          QJsonValue::Double, true },
        { landscapeName,            QJsonValue::Bool,   true },
        { fixedOrientationName,     QJsonValue::Bool,   true },
        { minTriggerIntervalName,   QJsonValue::Double, true },
    };
    return JsonHelper::validateKeys(json, keyInfo, errorString);
}

bool CameraSpec::load(const QJsonObject& json, QString& errorString)
{
    if (!validate(json, errorString)) {
        return false;
    }

    _sensorWidthFact->setRawValue(json[QLatin1String(sensorWidthName)].toDouble());
    _sensorHeightFact->setRawValue(json[QLatin1String(sensorHeightName)].toDouble());
    // The cast drops any fraction, so 4000.7 is stored as 4000, and the fact receives an integer
    // instead of a floating-point value.
    _imageWidthFact->setRawValue(static_cast<qint64>(json[QLatin1String(imageWidthName)].toDouble()));
    _imageHeightFact->setRawValue(static_cast<qint64>(json[QLatin1String(imageHeightName)].toDouble()));
    _focalLengthFact->setRawValue(json[QLatin1String(focalLengthName)].toDouble());
    _landscapeFact->setRawValue(json[QLatin1String(landscapeName)].toBool());
    _fixedOrientationFact->setRawValue(json[QLatin1String(fixedOrientationName)].toBool());
    _minTriggerIntervalFact->setRawValue(json[QLatin1String(minTriggerIntervalName)].toDouble());
    return true;
}
