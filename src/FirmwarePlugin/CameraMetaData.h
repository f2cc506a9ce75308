#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <cstddef>

// One known camera model for survey planning: sensor and image size, focal length,
// mounting orientation and the shortest interval between two triggers. Set once by the
// constructor; QML reads the same values through the properties.
class CameraMetaData : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString  name                READ name               CONSTANT)
    Q_PROPERTY(double   sensorWidth         READ sensorWidth        CONSTANT)
    Q_PROPERTY(double   sensorHeight        READ sensorHeight       CONSTANT)
    Q_PROPERTY(double   imageWidth          READ imageWidth         CONSTANT)
    Q_PROPERTY(double   imageHeight         READ imageHeight        CONSTANT)
    Q_PROPERTY(double   focalLength         READ focalLength        CONSTANT)
    Q_PROPERTY(bool     landscape           READ landscape          CONSTANT)
    Q_PROPERTY(bool     fixedOrientation    READ fixedOrientation   CONSTANT)
    Q_PROPERTY(double   minTriggerInterval  READ minTriggerInterval CONSTANT)

public:
    CameraMetaData(const QString& name, double sensorWidth, double sensorHeight, double imageWidth, double imageHeight,
                   double focalLength, bool landscape, bool fixedOrientation, double minTriggerInterval, QObject* parent);

    QString name() const                { return _name; }
    double  sensorWidth() const         { return _sensorWidth; }        // mm
    double  sensorHeight() const        { return _sensorHeight; }       // mm
    double  imageWidth() const          { return _imageWidth; }         // pixels
    double  imageHeight() const         { return _imageHeight; }        // pixels
    double  focalLength() const         { return _focalLength; }        // mm
    bool    landscape() const           { return _landscape; }
    bool    fixedOrientation() const    { return _fixedOrientation; }
    double  minTriggerInterval() const  { return _minTriggerInterval; } // seconds

    const QString   _name;
    const double    _sensorWidth;
    const double    _sensorHeight;
    const double    _imageWidth;
    const double    _imageHeight;
    const double    _focalLength;
    const bool      _landscape;
    const bool      _fixedOrientation;
    const double    _minTriggerInterval;
};

// A row of a built-in camera table: the constructor's values, the name untranslated.
struct CameraMetaDataRow {
    const char* name;
    double      sensorWidth, sensorHeight, imageWidth, imageHeight, focalLength;
    bool        landscape, fixedOrientation;
    double      minTriggerInterval;
};

// Appends a camera for each row to list, its name translated in the given context.
void appendCameraMetaData(QVariantList& list, const CameraMetaDataRow* rows, std::size_t count, const char* context,
                          QObject* parent);

Q_DECLARE_METATYPE(CameraMetaData*)
