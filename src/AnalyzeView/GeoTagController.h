#pragma once

#include "GeoTagWorker.h"

#include <QObject>
#include <QString>

// The geotagging page's object: holds the job's three folders, checks them, starts and
// cancels the worker and passes on its progress and errors.
class GeoTagController : public QObject
{
    Q_OBJECT

public:
    explicit GeoTagController(QObject* parent = nullptr);
    ~GeoTagController() override;

    Q_PROPERTY(QString logFile          READ logFile        WRITE setLogFile        NOTIFY logFileChanged)
    Q_PROPERTY(QString imageDirectory   READ imageDirectory WRITE setImageDirectory NOTIFY imageDirectoryChanged)
    Q_PROPERTY(QString saveDirectory    READ saveDirectory  WRITE setSaveDirectory  NOTIFY saveDirectoryChanged)
    Q_PROPERTY(QString errorMessage     READ errorMessage                           NOTIFY errorMessageChanged)
    Q_PROPERTY(double  progress         READ progress                               NOTIFY progressChanged)
    Q_PROPERTY(bool    inProgress       READ inProgress                             NOTIFY inProgressChanged)

    Q_INVOKABLE void startTagging();
    Q_INVOKABLE void cancelTagging() { _worker.cancelTagging(); }

    QString logFile() const         { return _worker.logFile(); }
    QString imageDirectory() const  { return _worker.imageDirectory(); }
    QString saveDirectory() const   { return _worker.saveDirectory(); }
    QString errorMessage() const    { return _errorMessage; }
    double  progress() const        { return _progress; }
    bool    inProgress() const      { return _worker.isRunning(); }

    void setLogFile(QString filename);
    void setImageDirectory(QString dir);
    void setSaveDirectory(QString dir);

    GeoTagWorker* worker() { return &_worker; }

signals:
    void logFileChanged(QString logFile);
    void imageDirectoryChanged(QString imageDirectory);
    void saveDirectoryChanged(QString saveDirectory);
    void progressChanged(double progress);
    void inProgressChanged();
    void errorMessageChanged(QString errorMessage);

private slots:
    void _workerProgressChanged(double progress);
    void _workerError(QString errorMsg);
    void _setErrorMessage(const QString& error);

private:
    // Removes the pictures an earlier job wrote into the image folder's "TAGGED" folder,
    // leaving everything else in it; false when "TAGGED" is a link or not a folder, or a
    // picture cannot be removed.
    bool _clearTaggedFolder(const QString& taggedPath);

    QString         _errorMessage;
    double          _progress = 0;
    GeoTagWorker    _worker;
};
