#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QSharedPointer>

#include "ServiceBulletinsModel.h"
#include "VehicleInfo.h"

class CloudSession;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class VehicleInfoManager;

// The service bulletins of the current vehicle from the cloud: the list, each
// bulletin's body, acknowledging one or all, the unread count, and the last list
// in "ServiceBulletins.json" so that it shows at the next start.
class ServiceBulletinsManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(SortedServiceBulletinsModel* bulletins READ bulletins CONSTANT)
    Q_PROPERTY(int unreadBulletins READ unreadBulletins NOTIFY unreadBulletinsChanged)
    Q_PROPERTY(QString lastUpdated READ lastUpdated NOTIFY lastUpdatedChanged)
    Q_PROPERTY(HttpRequestState getListState READ getListState NOTIFY getListStateChanged)
    Q_PROPERTY(HttpRequestState ackState READ ackState NOTIFY ackStateChanged)

public:
    enum class HttpRequestState : quint8 {
        UNDEFINED   = 0,
        IN_PROGRESS = 1,
        FAIL        = 2,
        SUCCESS     = 3,
    };
    Q_ENUM(HttpRequestState)

    static constexpr int kTransferTimeoutMs = 5000;
    // Every reply is held to a size and to a deadline from its start (arriving data does
    // not restart it): a cloud that sends without end fails the request.
    static constexpr qint64 kMaxReplyBytes = 4 * 1024 * 1024;
    static constexpr qint64 kMaxAcknowledgeReplyBytes = 64 * 1024;
    static constexpr int kReplyDeadlineMs = 30000;
    // Tests shorten the deadline; 0 or less puts kReplyDeadlineMs back.
    static void setReplyDeadlineMs(int msecs) { _replyDeadlineMs = msecs > 0 ? msecs : kReplyDeadlineMs; }
    static const char* const kCacheFileName;

    // session: the signed-in user's token (null: requests go without one). The
    // cache goes in the settings' service bulletins folder.
    ServiceBulletinsManager(VehicleInfoManager* vehicleInfoManager, CloudSession* session, QObject* parent = nullptr);
    // As above, with the cache folder and the network access manager given.
    ServiceBulletinsManager(VehicleInfoManager* vehicleInfoManager, CloudSession* session, const QString& cacheFolder,
                            QSharedPointer<QNetworkAccessManager> networkAccessManager, QObject* parent = nullptr);

    SortedServiceBulletinsModel* bulletins() { return &_sortedModel; }
    ServiceBulletinsModel*       model() { return &_model; }
    int              unreadBulletins() const { return _model.rowCount() - _readSet.size(); }
    QString          lastUpdated() const;
    QDateTime        lastUpdatedDateTime() const { return _lastUpdated; }
    HttpRequestState getListState() const { return _getListState; }
    HttpRequestState ackState() const { return _ackState; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void markAsRead(const QModelIndex& index);
    Q_INVOKABLE void markAllAsRead();

    // The QML types of the bulletin page: this class and the list proxy, uncreatable,
    // in the module "OnlineServices" 1.0.
    static void registerQmlTypes();

    // A bulletin body as the page shows it: the text of its HTML, without markup,
    // images or links.
    Q_INVOKABLE static QString bodyText(const QString& html);

signals:
    void unreadBulletinsChanged();
    void lastUpdatedChanged();
    void getListStateChanged();
    void ackStateChanged();

private slots:
    void _onCurrentVehicleChanged(VehicleInfo info);
    void _handleGetBulletinsReply(QNetworkReply* reply);
    void _handleGetBulletinReply(QNetworkReply* reply, ServiceBulletin* bulletin);
    void _handlePutBulletinReply(QNetworkReply* reply, ServiceBulletin* bulletin);

private:
    void    _init(VehicleInfoManager* vehicleInfoManager);
    void    _requestSingleBulletin(ServiceBulletin* bulletin);
    void    _putBulletinAck(ServiceBulletin* bulletin);
    void    _readBulletins(const QJsonDocument& document, bool fromCache);
    void    _resetBulletins();
    void    _onModelDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles);
    static int _replyDeadlineMs;
    bool    _isValidReply(QNetworkReply* reply) const;
    // Sends the request with its reply bounded to maxBytes and the deadline.
    QNetworkReply* _send(QNetworkAccessManager* manager, QNetworkRequest request, qint64 maxBytes,
                         const QByteArray& putBody = QByteArray(), bool put = false);
    QNetworkRequest _request(const QString& path, bool withIds) const;
    void    _setRequestToken(QNetworkRequest& request) const;
    void    _setListState(HttpRequestState state);
    void    _setAckState(HttpRequestState state);
    void    _readCache();
    void    _saveCache() const;
    QString _cachePath() const;
    QNetworkAccessManager* _networkAccessManager() const;

    ServiceBulletinsModel                 _model;
    SortedServiceBulletinsModel           _sortedModel;
    QSet<QString>                         _readSet;
    QDateTime                             _lastUpdated;
    HttpRequestState                      _getListState = HttpRequestState::UNDEFINED;
    HttpRequestState                      _ackState = HttpRequestState::UNDEFINED;
    VehicleInfo                           _vehicleInfo;
    QPointer<VehicleInfoManager>          _vehicleInfoManager;
    QPointer<CloudSession>                _session;
    QString                               _cacheFolder;
    bool                                  _cacheFolderGiven = false;
    QSharedPointer<QNetworkAccessManager> _givenNetworkAccessManager;
};
