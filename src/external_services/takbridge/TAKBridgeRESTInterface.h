#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include "OrvLoggingCategory.h"
#include "PipelineConfig.h"

ORV_DECLARE_LOGGING_CATEGORY(TAKBridgeRESTInterfaceLog)

class QNetworkAccessManager;
class SettingsManager;

/// Client of the TAK bridge service's REST interface: polls its status every 5 s while
/// Cursor-on-Target exchange is enabled, reads its pipeline configuration into the TAK
/// bridge settings, and sends it the pipeline pair built from them on Apply. One
/// command is in flight at a time; every request carries the bearer token of the
/// token file, and goes over TLS unless the service is on this machine.
class TAKBridgeRESTInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString lastRESTStatus READ lastRESTStatus NOTIFY lastRESTStatusChanged)

public:
    explicit TAKBridgeRESTInterface(QObject* parent = nullptr);
    // With the settings given (the plain constructor takes the toolbox's).
    TAKBridgeRESTInterface(SettingsManager* settings, QObject* parent);
    ~TAKBridgeRESTInterface() override;

    QString lastRESTStatus() const { return _lastRESTStatus; }

    Q_INVOKABLE bool applyButtonPressed();
    Q_INVOKABLE bool refreshSettingsFromService();

    // The status poll interval (5000 ms) and the time a request may take before it
    // counts as failed (10 s).
    void setStatusIntervalMs(int intervalMs);
    void setTransferTimeoutMs(int timeoutMs) { _transferTimeoutMs = timeoutMs; }
    int  pendingCommands() const { return _commands.size(); }

    static const char* const kStatusPath;
    static const char* const kPipelinesInfoPath;
    static const char* const kPipelineUpdatePath;
    static const char* const kPipelinePairId;

    // The pipeline document and its reading (public for the tests).
    QByteArray _getFormatedUpdatePipelinePairCommand();
    bool       _updateSettingsFromService(const QByteArray& body);
    bool       _compareJsonStringsAsObjects(const QString& sent, const QString& reply);
    bool       _isSKLReceivingCoTDataFromService() const;
    QString    _getHostIPinSameNetworkAsService() const;
    bool       _areOnSameNetwork(const QString& a, const QString& b) const;
    QString    _getGCSSideIncomingIP(bool multicast, const QString& hostAddress, const QString& cotDestination);
    const PipelineConfig& forwardPipeline() const { return _serviceToRemote; }
    const PipelineConfig& returnPipeline() const { return _remoteToService; }
    QString    _getAPIURL(const QString& path) const;

signals:
    void lastRESTStatusChanged();

private slots:
    void _onGetRequestFinished();
    void _onPostRequestFinished();
    void _onNetworkError(QNetworkReply::NetworkError error);
    void _sendGetStatusRequest();
    void _restConfigChanged();
    void _pipelineConfigChanged();

private:
    void _init();
    bool _configureStatusTimer();
    void _insertBatchCommand(const QPair<QString, QByteArray>& command);
    void _sendNextCommand();
    void _sendGetRequest(const QString& url);
    void _sendPostRequest(const QString& url, const QByteArray& body);
    bool _appendToken(QNetworkRequest& request);
    bool _readTokenFromFile(const QString& path, QString& token);
    bool _compareSettingsChanged() { return true; }
    void _updateServiceToRemoteSettings();
    void _updateRemoteSideSettings();
    void _clearQueue();

    SettingsManager*                   _settings = nullptr;
    QList<QPair<QString, QByteArray>>  _commands;
    // The reply of the command at the head of the queue while it is out: the head is
    // not sent a second time, and any other reply is released without effect.
    QPointer<QNetworkReply>            _currentReply;
    QNetworkAccessManager*             _manager = nullptr;
    QTimer*                            _statusTimer = nullptr;
    PipelineConfig                     _serviceToRemote;
    PipelineConfig                     _remoteToService;
    int                                _transferTimeoutMs = 10000;
    int                                _statusIntervalMs = 5000;

    static QString _lastRESTStatus;
};
