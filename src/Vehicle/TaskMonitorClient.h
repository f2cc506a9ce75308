/*
 * Declares a client that publishes the state of its polling as Qt properties, for views to bind
 * to. Work happens only between start() and stop(): the poll timer triggers requests, replies come
 * back through signals, and private setters update the properties. The job entries themselves are
 * not kept here but in the vehicle's list, so the members hold just the connection, the two
 * replies and the latest results.
 */
#pragma once

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonValueRef>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringView>
#include <QTimer>
#include <QUrl>

#include <memory>

class MultiVehicleManager;
class ProgressStatusMetadata;
class QNetworkAccessManager;
class QNetworkReply;
class Vehicle;

// Watches the task-monitor service of the active vehicle's computer: every
// reported job becomes an entry of the vehicle's progress-status list. Once
// per start it also checks that the vehicle's software release suits this
// station.
class TaskMonitorClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool    processingFailed             READ processingFailed           NOTIFY processingFailedChanged)
    Q_PROPERTY(bool    requestTimedOut              READ requestTimedOut            NOTIFY requestTimedOutChanged)
    /// While requestTimedOut: which request failed and how, for the operator; empty otherwise.
    Q_PROPERTY(QString requestProblem               READ requestProblem             NOTIFY requestProblemChanged)
    Q_PROPERTY(bool    quelvoSklVersionCompatible   READ quelvoSklVersionCompatible NOTIFY quelvoSklVersionCompatibleChanged)
    Q_PROPERTY(QString quelvoSklVersionErrorMessage READ quelvoSklVersionErrorMessage WRITE _writeQuelvoSklVersionErrorMessage
                   NOTIFY quelvoSklVersionErrorMessageChanged)

    friend class TaskMonitorClientTest;

public:
    // Also shown to the operator in the incompatibility message, so it has to stay a plain dotted
    // version.
    static constexpr const char* kMinimumRelease = "2.3.0";

    // The manager is not owned and may be null; start() then finds no address and returns. The
    // interval is in milliseconds.
    TaskMonitorClient(QObject* parent, MultiVehicleManager* manager, int pollIntervalMs);
    ~TaskMonitorClient() override;

    // Needs an active vehicle with a network address, otherwise it does nothing but log.
    void start();
    void stop();
    // Called by start(); it has an effect only while the client is running.
    void requestDeviceInfo();

    bool    processingFailed() const             { return _processingFailed; }
    bool    requestTimedOut() const              { return _requestTimedOut; }
    QString requestProblem() const               { return _requestProblem; }
    bool    quelvoSklVersionCompatible() const   { return _quelvoSklVersionCompatible; }
    QString quelvoSklVersionErrorMessage() const { return _quelvoSklVersionErrorMessage; }

    // Changes only the query value sent with the status requests, not the poll interval.
    Q_INVOKABLE void setExtendedPolling(bool extendedPolling) { _extendedPolling = extendedPolling; }

signals:
    void processingFailedChanged(bool failed);
    void requestTimedOutChanged(bool timedOut);
    void requestProblemChanged();
    void quelvoSklVersionCompatibleChanged(bool compatible);
    void quelvoSklVersionErrorMessageChanged();

public slots:
    // Applies from the next status request; one already in flight keeps the token it was sent
    // with.
    void onJwtChanged(QString jwt) { _token = jwt; }

public:
    // The vehicle token the client sends with its requests.
    QString token() const { return _token; }

private slots:
    void onRequestDeviceInfoFinished();

private:
    bool _createBaseUrl();
    QUrl _buildFullUrl(const QString& path) const;
    void _requestStatus();
    void _taskMonitorResponseHandler();
    void _parseTask(const QJsonDocument& document);
    // progressId is taken by value because an empty one is filled in with the status description.
    void _processGenericTask(const QJsonValueRef& status, QStringView taskName, QString progressId);
    // Returns true when the list was changed; newEntry is then null, as its object has passed to
    // the list.
    bool _updateProgressStatusList(std::unique_ptr<ProgressStatusMetadata>& newEntry);
    void _removeProgressStatus(QStringView taskName);
    void _cleanProgressStatusList();
    void _setProcessingFailed(bool failed);
    void _setRequestTimedOut(bool timedOut);
    void _setRequestProblem(const QString& problem);
    // Valid only while _statusReply is set, as it reads the reply without a check.
    QString _describeFailedStatusRequest() const;
    void _setQuelvoSklVersionCompatible(bool compatible);
    void _setQuelvoSklIncompatible(const QString& message);
    void _writeQuelvoSklVersionErrorMessage(const QString& message);

    MultiVehicleManager*          _manager = nullptr;
    QTimer                        _pollTimer;
    // Restarted by each good status answer, so it measures how long the service has been failing.
    QElapsedTimer                 _successClock;
    // Set exactly while the client is running. stop() deletes it instead of leaving that to the
    // parent, so that its replies end as well.
    QNetworkAccessManager*        _networkAccessManager = nullptr;
    QSharedPointer<QNetworkReply> _deviceInfoReply;
    // Does not own the reply; it turns null by itself when the reply is deleted.
    QPointer<QNetworkReply>       _statusReply;
    // Turns null when the vehicle is deleted, and the handlers then leave the list alone.
    QPointer<Vehicle>             _vehicle;
    QString                       _vehicleAddress;
    QUrl                          _baseUrl;
    bool                          _extendedPolling = false;
    QString                       _token;
    bool                          _processingFailed = false;
    // Set by any failed status request, not just by one that ran out of time.
    bool                          _requestTimedOut = false;
    QString                       _requestProblem;
    // Since the status request in flight was sent.
    QElapsedTimer                 _statusRequestClock;
    // Starts as true, so no warning shows until a device description has been read and judged.
    bool                          _quelvoSklVersionCompatible = true;
    QString                       _quelvoSklVersionErrorMessage;
};
