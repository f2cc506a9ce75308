/*
 * Records the log a vehicle streams over MAVLink into ULog files, lists those files for QML and
 * uploads chosen ones. The manager is the hub: vehicle events reach its private slots, and it
 * holds the writer for the file being recorded, the list model and the record being uploaded. The
 * writer turns numbered stream blocks into file bytes and gives access to the list record of its
 * file, whose change signals let a view follow size, progress and state. The vehicle manager and
 * the protocol are not constructor arguments; they belong to the second set-up phase.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"
#include "OrvToolbox.h"
#include "QmlObjectListModel.h"

ORV_DECLARE_LOGGING_CATEGORY(MAVLinkLogManagerLog)

class QHttpPart;
class QNetworkAccessManager;
class MAVLinkLogManager;
class MAVLinkProtocol;
class MultiVehicleManager;
class Vehicle;

// One ULog file of the log folder, as the log list shows it.
class MAVLinkLogFiles : public QObject
{
    Q_OBJECT

public:
    MAVLinkLogFiles(MAVLinkLogManager* manager, const QString& filePath, bool newFile = false);

    // The name is declared CONSTANT, so QML bindings do not watch it: a record has to keep its
    // name for life. The other properties can change, and each has a notify signal of its own.
    Q_PROPERTY(QString  name        READ    name                                CONSTANT)
    Q_PROPERTY(uint     size        READ    size                                NOTIFY sizeChanged)
    Q_PROPERTY(bool     selected    READ    selected    WRITE setSelected       NOTIFY selectedChanged)
    Q_PROPERTY(bool     uploading   READ    uploading                           NOTIFY uploadingChanged)
    Q_PROPERTY(double   progress    READ    progress                            NOTIFY progressChanged)
    Q_PROPERTY(bool     writing     READ    writing                             NOTIFY writingChanged)
    Q_PROPERTY(bool     uploaded    READ    uploaded                            NOTIFY uploadedChanged)

    QString name() const        { return _name; }
    uint    size() const        { return _size; }
    bool    selected() const    { return _selected; }
    bool    uploading() const   { return _uploading; }
    double  progress() const    { return _progress; }
    bool    writing() const     { return _writing; }
    bool    uploaded() const    { return _uploaded; }
    // The whole path of the file (names may hold further dots).
    QString filePath() const    { return _filePath; }

    void setSize(uint size);
    void setSelected(bool selected);
    void setUploading(bool uploading);
    void setProgress(double progress);
    void setWriting(bool writing);
    void setUploaded(bool uploaded);

signals:
    void sizeChanged();
    void selectedChanged();
    void uploadingChanged();
    void progressChanged();
    void writingChanged();
    void uploadedChanged();

private:
    // A plain pointer without a default value: the constructor has to set it, and nothing clears
    // it when the manager is destroyed, so it must not be used beyond the manager's lifetime.
    MAVLinkLogManager*  _manager;
    QString             _name;
    QString             _filePath;
    uint                _size = 0;
    bool                _selected = false;
    bool                _uploading = false;
    double              _progress = 0;
    bool                _writing = false;
    bool                _uploaded = false;
};

// Writes the streamed blocks of a flight log back into a ULog file: the file header,
// then whole ULog messages, with a dropout message where blocks were lost.
class MAVLinkLogProcessor
{
public:
    MAVLinkLogProcessor() = default;
    ~MAVLinkLogProcessor();

    void close();
    bool valid() const;
    bool create(MAVLinkLogManager* manager, const QString& path, uint8_t id);
    // False when writing the file failed.
    bool processStreamData(uint16_t sequence, uint8_t first_message, const QByteArray& data);
    QString fileName() const            { return _fileName; }
    // Null on a default-constructed processor, so a caller has to check it unless a file is known
    // to have been created.
    MAVLinkLogFiles* record() const     { return _record; }
    uint32_t written() const            { return _written; }

    // A ULog file begins with a fixed header of 16 bytes: 7 of magic, 1 of version and 8 of
    // timestamp. The length-prefixed messages start only after it, so these bytes must not be
    // parsed as a message.
    static constexpr int kUlogHeaderSize = 16;

private:
    // MAVLink numbers the blocks with 16 bits, so 0 follows 65535 with nothing lost. After block
    // 10, block 13 means that 11 and 12 are missing. The count goes back through num_drops, apart
    // from the returned bool.
    bool _checkSequence(uint16_t seq, int& num_drops);
    // Takes the buffer by non-const reference, so it can consume bytes from it; a caller must not
    // count on data being unchanged afterwards.
    QByteArray _writeUlogMessage(QByteArray& data);
    void _writeData(const void* data, int len);

    // A QFile cannot be copied, so neither can the processor. It has to be held in place or by
    // pointer, as the manager does.
    QFile               _file;
    // Has the same unsigned type width as the record's size, so the value fits setSize() without
    // narrowing. Both end at 4294967295.
    uint32_t            _written = 0;
    // An int holds every 16-bit sequence number, 0 to 65535, and also -1, which no received block
    // can carry. The start value therefore cannot be mistaken for a real block.
    int                 _sequence = -1;
    bool                _gotHeader = false;
    bool                _error = false;
    // A ULog message may run over the end of a stream block, so part of one has to outlive a
    // single call: with 60 of 100 bytes in one block, the other 40 come in the next.
    QByteArray          _ulogMessage;
    QString             _fileName;
    MAVLinkLogFiles*    _record = nullptr;
};

// Records the flight log a PX4 vehicle streams over MAVLink into ULog files in the log
// folder, keeps the list of those files and uploads selected ones to a log review
// service. Follows the active vehicle.
class MAVLinkLogManager : public OrvTool
{
    Q_OBJECT

public:
    MAVLinkLogManager(OrvApplication* app, OrvToolbox* toolbox);
    ~MAVLinkLogManager() override;

    Q_PROPERTY(QString              emailAddress        READ emailAddress       WRITE setEmailAddress       NOTIFY emailAddressChanged)
    Q_PROPERTY(QString              description         READ description        WRITE setDescription        NOTIFY descriptionChanged)
    Q_PROPERTY(QString              uploadURL           READ uploadURL          WRITE setUploadURL          NOTIFY uploadURLChanged)
    Q_PROPERTY(QString              feedback            READ feedback           WRITE setFeedback           NOTIFY feedbackChanged)
    Q_PROPERTY(QString              videoURL            READ videoURL           WRITE setVideoURL           NOTIFY videoURLChanged)
    Q_PROPERTY(bool                 enableAutoUpload    READ enableAutoUpload   WRITE setEnableAutoUpload   NOTIFY enableAutoUploadChanged)
    Q_PROPERTY(bool                 enableAutoStart     READ enableAutoStart    WRITE setEnableAutoStart    NOTIFY enableAutoStartChanged)
    Q_PROPERTY(bool                 deleteAfterUpload   READ deleteAfterUpload  WRITE setDeleteAfterUpload  NOTIFY deleteAfterUploadChanged)
    Q_PROPERTY(bool                 publicLog           READ publicLog          WRITE setPublicLog          NOTIFY publicLogChanged)
    Q_PROPERTY(bool                 uploading           READ uploading                                      NOTIFY uploadingChanged)
    Q_PROPERTY(bool                 logRunning          READ logRunning                                     NOTIFY logRunningChanged)
    Q_PROPERTY(bool                 canStartLog         READ canStartLog                                    NOTIFY canStartLogChanged)
    Q_PROPERTY(QmlObjectListModel*  logFiles            READ logFiles                                       NOTIFY logFilesChanged)
    Q_PROPERTY(int                  windSpeed           READ windSpeed          WRITE setWindSpeed          NOTIFY windSpeedChanged)
    Q_PROPERTY(QString              rating              READ rating             WRITE setRating             NOTIFY ratingChanged)

    Q_INVOKABLE void uploadLog();
    Q_INVOKABLE void deleteLog();
    Q_INVOKABLE void cancelUpload();
    Q_INVOKABLE void startLogging();
    Q_INVOKABLE void stopLogging();

    QString emailAddress() const        { return _emailAddress; }
    QString description() const         { return _description; }
    QString uploadURL() const           { return _uploadURL; }
    QString feedback() const            { return _feedback; }
    QString videoURL() const            { return _videoURL; }
    bool    enableAutoUpload() const    { return _enableAutoUpload; }
    bool    enableAutoStart() const     { return _enableAutoStart; }
    // Derived from the upload pointer instead of a flag, so the two cannot disagree. In return,
    // each change of _currentLogfile between null and non-null needs an uploadingChanged(), or QML
    // goes on showing the old state.
    bool    uploading() const           { return _currentLogfile != nullptr; }
    bool    logRunning() const          { return _logRunning; }
    bool    canStartLog() const;
    bool    deleteAfterUpload() const   { return _deleteAfterUpload; }
    bool    publicLog() const           { return _publicLog; }
    int     windSpeed() const           { return _windSpeed; }
    QString rating() const              { return _rating; }
    QString logExtension() const        { return _ulogExtension; }
    QString logPath() const             { return _logPath; }
    // Points at a member: it is not null, lives as long as the manager and must not be deleted by
    // the caller.
    QmlObjectListModel* logFiles()      { return &_logFiles; }

    void setEmailAddress(QString email);
    void setDescription(QString description);
    void setUploadURL(QString url);
    void setFeedback(QString feedback);
    void setVideoURL(QString url);
    void setEnableAutoUpload(bool enable);
    void setEnableAutoStart(bool enable);
    void setDeleteAfterUpload(bool enable);
    void setPublicLog(bool publicLog);
    void setWindSpeed(int speed);
    void setRating(QString rate);

    void setToolbox(OrvToolbox* toolbox) override;
    // The second set-up phase with its peers given directly (also where no toolbox exists).
    void setServices(const QString& logPath, bool disableAllPersistence, MultiVehicleManager* vehicles, MAVLinkProtocol* protocol);

    // The secret sent with every upload ("user:password"), kept in the protected store.
    static constexpr const char* kUploadCredentialKey = "MAVLinkLogGroup/UploadCredential";
    // Only declared here, so one source file has to define it, unlike the constexpr key above,
    // which carries its value with it.
    static const char* kDefaultUploadURL;

    // Used by the upload half and the tests.
    void _deleteLog(MAVLinkLogFiles* log);
    QString _makeFilename(const QString& baseName) const;
    int _getFirstSelected() const;
    void _insertNewLog(MAVLinkLogFiles* newLog);

signals:
    void emailAddressChanged();
    void descriptionChanged();
    void uploadURLChanged();
    void feedbackChanged();
    void enableAutoUploadChanged();
    void enableAutoStartChanged();
    void logFilesChanged();
    void selectedCountChanged();
    void uploadingChanged();
    void readyRead(QByteArray data);
    void failed();
    void succeed();
    void abortUpload();
    void logRunningChanged();
    void canStartLogChanged();
    void deleteAfterUploadChanged();
    void windSpeedChanged();
    void ratingChanged();
    void videoURLChanged();
    void publicLogChanged();
    // Hands over the path and not the record, so a receiver holds nothing that could be deleted
    // under it.
    void logFileClosed(QString logFilePath);

private slots:
    void _uploadFinished();
    void _dataAvailable();
    // Qt reports a total of -1 when the upload size is unknown, and it can report 0, so a fraction
    // can be formed only from a positive bytesTotal.
    void _uploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void _activeVehicleChanged(Vehicle* vehicle);
    // In MAVLink's logging messages first_message is the offset in data where the first ULog
    // message starts, or 255 when none starts in the block. After a loss, a block with offset 40
    // is of use only from byte 40 on, because bytes 0 to 39 end a message whose beginning is gone.
    // The acknowledged variant obliges the receiver to confirm the sequence number.
    void _mavlinkLogData(Vehicle* vehicle, uint8_t target_system, uint8_t target_component, uint16_t sequence, uint8_t first_message,
                         QByteArray data, bool acked);
    void _armedChanged(bool armed);
    void _mavCommandResult(int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle);

private:
    bool _sendLog(const QString& logFile);
    bool _processUploadResponse(int http_code, QByteArray& data);
    bool _createNewLog();
    void _discardLog();
    void _closeLog(bool handOver);
    void _writeSetting(const char* key, const QVariant& value);
    // Static, so it judges the address alone and cannot consult this object's settings.
    static bool _uploadAddressAllowed(const QUrl& url);

    QString                 _description;
    QString                 _emailAddress;
    QString                 _uploadURL;
    QString                 _feedback;
    QString                 _logPath;
    QString                 _videoURL;
    bool                    _enableAutoUpload = true;
    bool                    _enableAutoStart = false;
    QNetworkAccessManager*  _nam = nullptr;
    QmlObjectListModel      _logFiles;
    // A raw pointer that deleting the record does not clear. It has to be reset when its record
    // goes, or uploading() stays true and the pointer dangles.
    MAVLinkLogFiles*        _currentLogfile = nullptr;
    // Turns null by itself when the vehicle is destroyed, so it has to be tested before each use,
    // even if it was set earlier.
    QPointer<Vehicle>       _vehicle;
    bool                    _logRunning = false;
    bool                    _loggingDisabled = false;
    MAVLinkLogProcessor*    _logProcessor = nullptr;
    bool                    _deleteAfterUpload = false;
    // Starts below zero, so the initial value stays distinct from a wind speed of 0.
    int                     _windSpeed = -1;
    QString                 _rating;
    bool                    _publicLog = true;
    QString                 _ulogExtension;
    bool                    _loggingDenied = false;
    bool                    _disableAllPersistence = false;
    // These two peers start as null and are plain pointers, not owned through their type. Code
    // that can run before the second set-up phase has to allow for null.
    MultiVehicleManager*    _multiVehicleManager = nullptr;
    MAVLinkProtocol*        _mavlinkProtocol = nullptr;
    QString                 _uploadCredential;
};
