/*
 * Turns rows of a built-in camera table into CameraMetaData objects and appends them to a list as
 * variants, leaving what the list already holds in place.
 */
#include "CameraMetaData.h"

#include <QCoreApplication>

CameraMetaData::CameraMetaData(const QString& name, double sensorWidth, double sensorHeight, double imageWidth,
                               double imageHeight, double focalLength, bool landscape, bool fixedOrientation,
                               double minTriggerInterval, QObject* parent)
    : QObject(parent)
    , _name(name)
    , _sensorWidth(sensorWidth)
    , _sensorHeight(sensorHeight)
    , _imageWidth(imageWidth)
    , _imageHeight(imageHeight)
    , _focalLength(focalLength)
    , _landscape(landscape)
    , _fixedOrientation(fixedOrientation)
    , _minTriggerInterval(minTriggerInterval)
{
}

void appendCameraMetaData(QVariantList& list, const CameraMetaDataRow* rows, std::size_t count, const char* context,
                          QObject* parent)
{
    for (std::size_t i = 0; i < count; ++i) {
        const CameraMetaDataRow& row = rows[i];
        // The untranslated name is the lookup key, so the context must be the one the table's
        // names were marked under; without a translation the name appears as written. The list
        // holds bare pointers, and the objects live as long as their parent.
        list.append(QVariant::fromValue(new CameraMetaData(QCoreApplication::translate(context, row.name), row.sensorWidth,
                                                           row.sensorHeight, row.imageWidth, row.imageHeight, row.focalLength,
                                                           row.landscape, row.fixedOrientation, row.minTriggerInterval, parent)));
    }
}
