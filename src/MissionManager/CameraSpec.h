#pragma once

#include <QJsonObject>
#include <QMap>

#include "DirtyState.h"
#include "SettingsFact.h"

class FactMetaData;

// The optical geometry of one camera: sensor and image size, focal length, mounting
// orientation and the shortest interval between triggers. Every value is a settings
// fact of the owner's group, so the last geometry entered is remembered per pattern.
class CameraSpec : public DirtyState
{
    Q_OBJECT
    Q_PROPERTY(Fact* sensorWidth        READ sensorWidth        CONSTANT)
    Q_PROPERTY(Fact* sensorHeight       READ sensorHeight       CONSTANT)
    Q_PROPERTY(Fact* imageWidth         READ imageWidth         CONSTANT)
    Q_PROPERTY(Fact* imageHeight        READ imageHeight        CONSTANT)
    Q_PROPERTY(Fact* focalLength        READ focalLength        CONSTANT)
    Q_PROPERTY(Fact* landscape          READ landscape          CONSTANT)
    Q_PROPERTY(Fact* fixedOrientation   READ fixedOrientation   CONSTANT)
    Q_PROPERTY(Fact* minTriggerInterval READ minTriggerInterval CONSTANT)

public:
    CameraSpec(const QString& settingsGroup, QObject* parent = nullptr);
    ~CameraSpec() override;

    Fact* sensorWidth()         { return _sensorWidthFact; }
    Fact* sensorHeight()        { return _sensorHeightFact; }
    Fact* imageWidth()          { return _imageWidthFact; }
    Fact* imageHeight()         { return _imageHeightFact; }
    Fact* focalLength()         { return _focalLengthFact; }
    Fact* landscape()           { return _landscapeFact; }
    Fact* fixedOrientation()    { return _fixedOrientationFact; }
    Fact* minTriggerInterval()  { return _minTriggerIntervalFact; }

    // Adds the eight geometry keys to the caller's object (no version, no name).
    void save(QJsonObject& json) const;
    // All eight keys are checked before any value changes.
    bool load(const QJsonObject& json, QString& errorString);
    // The check alone, for an owner that validates a whole object before applying it.
    static bool validate(const QJsonObject& json, QString& errorString);

    static constexpr const char* sensorWidthName        = "SensorWidth";
    static constexpr const char* sensorHeightName       = "SensorHeight";
    static constexpr const char* imageWidthName         = "ImageWidth";
    static constexpr const char* imageHeightName        = "ImageHeight";
    static constexpr const char* focalLengthName        = "FocalLength";
    static constexpr const char* landscapeName          = "Landscape";
    static constexpr const char* fixedOrientationName   = "FixedOrientation";
    static constexpr const char* minTriggerIntervalName = "MinTriggerInterval";

private:
    SettingsFact* _makeFact(const QString& settingsGroup, const char* name);

    QMap<QString, FactMetaData*> _metaDataMap;
    SettingsFact* _sensorWidthFact;
    SettingsFact* _sensorHeightFact;
    SettingsFact* _imageWidthFact;
    SettingsFact* _imageHeightFact;
    SettingsFact* _focalLengthFact;
    SettingsFact* _landscapeFact;
    SettingsFact* _fixedOrientationFact;
    SettingsFact* _minTriggerIntervalFact;
};
