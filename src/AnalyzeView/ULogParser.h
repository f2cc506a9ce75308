#pragma once

#include "GeoTagWorker.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// Reads the camera_capture records of a ULog flight log held in memory. Every read is
// checked against the end of the log: a truncated or damaged log ends the scan.
class ULogParser
{
public:
    ULogParser() = default;

    bool getTagsFromLog(QByteArray& log, QList<GeoTagWorker::cameraFeedbackPacket>& cameraFeedback, QString& errorMessage);

    int     sizeOfType(QString& typeName);
    QString extractArraySize(QString& typeNameFull, int& arraySize);
    int     sizeOfFullType(QString& typeNameFull);
    // Offsets of the camera_capture fields; false (and no offsets) when a field's type or
    // array size is invalid or the fields run past the largest message.
    bool    parseFieldFormat(QString& fields);

    const QMap<QString, int>& cameraCaptureOffsets() const { return _cameraCaptureOffsets; }

private:
    QMap<QString, int> _cameraCaptureOffsets;
    int                _cameraCaptureMsgID = -1;
    static const char  _ULogMagic[7];
    static constexpr int _maxMessageSize = 65535;
};

// Reads the camera-trigger and position messages of the older PX4 log format.
class PX4LogParser
{
public:
    PX4LogParser() = default;

    bool getTagsFromLog(QByteArray& log, QList<GeoTagWorker::cameraFeedbackPacket>& cameraFeedback);
};
