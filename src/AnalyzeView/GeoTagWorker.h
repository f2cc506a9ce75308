#pragma once

#include <QFileInfo>
#include <QList>
#include "OrvLoggingCategory.h"
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>

// One tagging job on a thread of its own: reads the camera triggers of a flight log,
// pairs them with the JPEG pictures of a folder and writes GPS-tagged copies.
class GeoTagWorker : public QThread
{
    Q_OBJECT

public:
    // One camera trigger of a flight log.
    struct cameraFeedbackPacket {
        double   timestamp = 0;         ///< seconds since the vehicle's boot
        double   timestampUtc = 0;      ///< seconds since the Unix epoch (ULog only)
        uint32_t imageSequence = 0;     ///< the picture's sequence number as logged
        double   latitude = 0;
        double   longitude = 0;
        float    altitude = 0;
        float    groundDistance = 0;
        uint8_t  captureResult = 0;
    };

    explicit GeoTagWorker(QObject* parent = nullptr);
    ~GeoTagWorker() override;

    // Set by the controller between jobs only.
    void setLogFile(const QString& logFile)             { _logFile = logFile; }
    void setImageDirectory(const QString& imageDir)     { _imageDirectory = imageDir; }
    void setSaveDirectory(const QString& saveDir)       { _saveDirectory = saveDir; }
    QString logFile() const         { return _logFile; }
    QString imageDirectory() const  { return _imageDirectory; }
    QString saveDirectory() const   { return _saveDirectory; }

    void cancelTagging() { _cancel = true; }
    // Cleared by the controller before it starts a job, so a cancel that comes before the
    // job's first step still counts.
    void clearCancel() { _cancel = false; }

    // Pairs triggers with pictures; public for the tests.
    bool triggerFiltering();
    const QList<int>& imageIndices() const   { return _imageIndices; }
    const QList<int>& triggerIndices() const { return _triggerIndices; }
    void setJobLists(const QFileInfoList& images, const QList<cameraFeedbackPacket>& triggers)
    {
        _imageList = images;
        _triggerList = triggers;
    }

    // Lists the JPEG pictures of a folder as the job takes them (name order).
    static QFileInfoList jpegFiles(const QString& directory);

protected:
    void run() override;

signals:
    void error(QString errorMsg);
    void progressChanged(double progress);

private:
    bool _stopIfCancelled();

    std::atomic<bool> _cancel{false};
    QString _logFile;
    QString _imageDirectory;
    QString _saveDirectory;
    QFileInfoList _imageList;
    QList<cameraFeedbackPacket> _triggerList;
    QList<int> _imageIndices;
    QList<int> _triggerIndices;
};
