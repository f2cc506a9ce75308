/*
 * Keeps the current vehicle's service bulletins in step with the cloud and in a JSON cache file.
 * refresh fetches the list, _readBulletins rebuilds the model from it and asks for each body with
 * a further request, and successful replies rewrite the cache. Acknowledging runs the other way: a
 * PUT goes out, the model is marked only once the cloud confirms, and the model's dataChanged
 * signal carries the change on to _readSet. Requests go out through _send, and a reply has to pass
 * _isValidReply before its body is taken. A vehicle change empties the list and starts over.
 */
#include "ServiceBulletinsManager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QUrlQuery>
#include <QtGui/QTextDocumentFragment>
#include <QtQml/QQmlEngine>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include "AppSettings.h"
#include "CloudSession.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "SettingsManager.h"
#include "Utility/DateUtils.h"
#include "Utility/HttpRequestHelper.h"
#include "Utility/KelvraEndPoint.h"
#include "Utility/OrvBoundedReply.h"
#include "VehicleInfoManager.h"

const char* const ServiceBulletinsManager::kCacheFileName = "ServiceBulletins.json";
// Shared by all managers and read in _send for each request, so a change touches only requests
// sent afterwards.
int ServiceBulletinsManager::_replyDeadlineMs = ServiceBulletinsManager::kReplyDeadlineMs;

namespace {
constexpr int kHttpNoContent = 204;
const QString kBulletinsPath = QStringLiteral("/service-bulletins");
} // namespace

ServiceBulletinsManager::ServiceBulletinsManager(VehicleInfoManager* vehicleInfoManager, CloudSession* session,
                                                 QObject* parent)
    : QObject(parent)
    , _session(session)
{
    _init(vehicleInfoManager);
}

// Once a folder is given, the application is no longer asked for anything: _networkAccessManager
// returns the given manager even if it is null, and _cachePath uses the given folder even if it is
// empty.
ServiceBulletinsManager::ServiceBulletinsManager(VehicleInfoManager* vehicleInfoManager, CloudSession* session,
                                                 const QString& cacheFolder,
                                                 QSharedPointer<QNetworkAccessManager> networkAccessManager,
                                                 QObject* parent)
    : QObject(parent)
    , _session(session)
    , _cacheFolder(cacheFolder)
    , _cacheFolderGiven(true)
    , _givenNetworkAccessManager(std::move(networkAccessManager))
{
    _init(vehicleInfoManager);
}

void ServiceBulletinsManager::_init(VehicleInfoManager* vehicleInfoManager)
{
    _vehicleInfoManager = vehicleInfoManager;
    // Without a vehicle source nothing below is set up: the sorted model has no source, the cache
    // is not read, and acknowledgements do not reach _readSet.
    if (!vehicleInfoManager) {
        qCWarning(ServiceBulletinsLog) << "ServiceBulletinsManager" << "vehicleInfoManager nullptr";
        return;
    }
    _sortedModel.setSourceModel(&_model);
    _sortedModel.sort(0, Qt::AscendingOrder);
    connect(&_model, &QAbstractItemModel::dataChanged, this, &ServiceBulletinsManager::_onModelDataChanged);
    // Can run before the vehicle is known, because entries from the cache start no requests and so
    // never need _vehicleInfo. The cached list shows at once; nothing is fetched until refresh()
    // is called or the vehicle changes.
    _readCache();
    _vehicleInfo = vehicleInfoManager->currentVehicle();
    connect(vehicleInfoManager, &VehicleInfoManager::currentVehicleChanged, this,
            &ServiceBulletinsManager::_onCurrentVehicleChanged);
}

QString ServiceBulletinsManager::lastUpdated() const
{
    // Null until a list has been received or read from the cache, and again after a vehicle
    // change; the text is then empty.
    if (_lastUpdated.isNull()) {
        return QString();
    }
    return DateUtils::toRelativeDate(_lastUpdated, 2) + QLatin1Char(' ') + DateUtils::toLocaleTime(_lastUpdated);
}

void ServiceBulletinsManager::registerQmlTypes()
{
    qmlRegisterUncreatableType<ServiceBulletinsManager>("OnlineServices", 1, 0, "ServiceBulletinsManager",
                                                        QStringLiteral("Cannot create ServiceBulletinsManager in QML"));
    qmlRegisterUncreatableType<SortedServiceBulletinsModel>("OnlineServices", 1, 0, "SortedServiceBulletinsModel",
                                                            QStringLiteral("Reference only"));
}

// Parses the HTML as a document and keeps just its text, with tags dropped and entities turned
// into plain characters.
QString ServiceBulletinsManager::bodyText(const QString& html)
{
    return QTextDocumentFragment::fromHtml(html).toPlainText();
}

// Can return null, so callers test the result before they change any state or build a request.
QNetworkAccessManager* ServiceBulletinsManager::_networkAccessManager() const
{
    if (_givenNetworkAccessManager || _cacheFolderGiven) {
        return _givenNetworkAccessManager.data();
    }
    OrvApplication* app = orvApp();
    return app ? app->networkAccessManager().data() : nullptr;
}

void ServiceBulletinsManager::_setRequestToken(QNetworkRequest& request) const
{
    // Without a session or with an empty token the request still goes out, just without an
    // Authorization header.
    if (!_session) {
        qCWarning(ServiceBulletinsLog) << "_setRequestToken" << "failed to read user token";
        return;
    }
    const QString token = _session->jwtToken();
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + token.toUtf8());
    }
}

QNetworkRequest ServiceBulletinsManager::_request(const QString& path, bool withIds) const
{
    // The path starts with a slash, so resolved() puts it in place of any path in apiBaseUrl; only
    // the scheme and authority of the base are kept.
    QUrl url = QUrl(KelvraEndPoint::getCurrentConfig().apiBaseUrl).resolved(QUrl(path));
    if (withIds) {
        QUrlQuery query;
        // Encoded before it is added because QUrlQuery leaves a plus sign as it is: an id "a+b" is
        // sent as a%2Bb, where a bare + could be read as a space.
        query.addQueryItem(QStringLiteral("uuid"), QString::fromUtf8(QUrl::toPercentEncoding(_vehicleInfo.uuid)));
        query.addQueryItem(QStringLiteral("fcid"), QString::fromUtf8(QUrl::toPercentEncoding(_vehicleInfo.fcid)));
        url.setQuery(query);
    }
    QNetworkRequest request(url);
    // Aborts a transfer in which no bytes move for this long. It works beside the deadline that
    // _send gives to OrvBoundedReply.
    request.setTransferTimeout(kTransferTimeoutMs);
    _setRequestToken(request);
    return request;
}

void ServiceBulletinsManager::_setListState(HttpRequestState state)
{
    _getListState = state;
    emit getListStateChanged();
}

void ServiceBulletinsManager::_setAckState(HttpRequestState state)
{
    _ackState = state;
    emit ackStateChanged();
}

// Has to run before bodyOf, since it drains the bounded reply first. It logs the cause of a
// failure but sets no state; that is left to the handlers, which react differently.
bool ServiceBulletinsManager::_isValidReply(QNetworkReply* reply) const
{
    if (!reply) {
        return false;
    }
    // What the bounded reply has not taken yet, then its verdict: a reply cut for its
    // size or its deadline has been aborted, and says why.
    OrvBoundedReply* bounded = OrvBoundedReply::of(reply);
    if (bounded) {
        bounded->drain();
        // Asked before reply->error(): an aborted reply also carries a network error, and that
        // would hide the real reason in the log.
        if (bounded->failed()) {
            qCWarning(ServiceBulletinsLog) << "_isValidReply" << bounded->errorString() << reply->url().path();
            return false;
        }
    }
    if (reply->error() == QNetworkReply::NoError) {
        return true;
    }
    qCWarning(ServiceBulletinsLog) << "_isValidReply" << HttpRequestHelper::networkErrorToString(reply->error());
    return false;
}

// Single way out for GET and PUT, so that no request goes without a size limit and a deadline. The
// request is taken by value because prepareRequest changes it before sending. putBody counts only
// when put is true.
QNetworkReply* ServiceBulletinsManager::_send(QNetworkAccessManager* manager, QNetworkRequest request, qint64 maxBytes,
                                              const QByteArray& putBody, bool put)
{
    OrvBoundedReply::prepareRequest(request);
    QNetworkReply* reply = put ? manager->put(request, putBody) : manager->get(request);
    new OrvBoundedReply(reply, maxBytes, std::chrono::milliseconds(_replyDeadlineMs));
    return reply;
}

namespace {
// Reads the body from the OrvBoundedReply that _send attached, not from the reply itself. A reply
// without one gives an empty body, which then parses to an empty document.
QByteArray bodyOf(QNetworkReply* reply)
{
    OrvBoundedReply* bounded = OrvBoundedReply::of(reply);
    return bounded ? bounded->takeBody() : QByteArray();
}
} // namespace

void ServiceBulletinsManager::refresh()
{
    qCDebug(ServiceBulletinsLog) << "_requestBulletins" << "requesting service bulletins";
    QNetworkAccessManager* manager = _networkAccessManager();
    if (!manager) {
        qCCritical(ServiceBulletinsLog) << "_requestBulletins" << "network access manager is nullptr";
        return;
    }
    _setListState(HttpRequestState::IN_PROGRESS);
    QNetworkReply* reply = _send(manager, _request(kBulletinsPath, true), kMaxReplyBytes);
    // With this as context, the lambda is not run once the manager is gone. deleteLater comes
    // first so that no early return in the handler can skip it; the reply stays valid until
    // control is back in the event loop.
    connect(reply, &QNetworkReply::finished, this, [this, reply]() {
        reply->deleteLater();
        _handleGetBulletinsReply(reply);
    });
}

void ServiceBulletinsManager::_handleGetBulletinsReply(QNetworkReply* reply)
{
    if (!_isValidReply(reply)) {
        _setListState(HttpRequestState::FAIL);
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(bodyOf(reply));
    if (document.isEmpty()) {
        qCWarning(ServiceBulletinsLog) << "_handleGetBulletinsReply" << "empty json received";
    }
    // The body requests started here are answered later through the event loop, so the state and
    // time set below are in place before those replies save the cache again.
    _readBulletins(document, false);
    _setListState(HttpRequestState::SUCCESS);
    _lastUpdated = QDateTime::currentDateTime();
    emit lastUpdatedChanged();
    // Comes last because the file also stores _getListState and _lastUpdated, which have to hold
    // their new values by now.
    _saveCache();
}

void ServiceBulletinsManager::_resetBulletins()
{
    _model.clear();
    _readSet.clear();
    emit unreadBulletinsChanged();
}

void ServiceBulletinsManager::_readBulletins(const QJsonDocument& document, bool fromCache)
{
    const QJsonArray array = document.array();
    // Only a list with entries replaces the present one; an empty array leaves the model and
    // _readSet as they are.
    if (!array.isEmpty()) {
        _resetBulletins();
    }
    for (const QJsonValue& value : array) {
        const QJsonObject object = value.toObject();
        // The id is needed for the body and acknowledge paths and for _readSet, so an entry
        // without one is skipped and the rest are still read.
        if (!object.contains(QStringLiteral("id"))) {
            qCWarning(ServiceBulletinsLog) << "_readBulletins" << "bulletin json missing key id";
            continue;
        }
        auto* bulletin = new ServiceBulletin(object, this);
        _model.addItem(bulletin);
        if (bulletin->acknowledged()) {
            _readSet.insert(bulletin->id());
        }
        // A fresh list of 5 bulletins thus starts 5 more GETs, one for each body. Cached entries
        // start none.
        if (!fromCache) {
            _requestSingleBulletin(bulletin);
        }
    }
    qCDebug(ServiceBulletinsLog) << "_readBulletins" << "successfully read" << array.size() << "service bulletins";
    emit unreadBulletinsChanged();
}

void ServiceBulletinsManager::_requestSingleBulletin(ServiceBulletin* bulletin)
{
    qCDebug(ServiceBulletinsLog) << "_requestSingleBulletin" << "requesting service bulletin" << bulletin->id();
    QNetworkAccessManager* manager = _networkAccessManager();
    if (!manager) {
        qCCritical(ServiceBulletinsLog) << "_requestSingleBulletin" << "network access manager is nullptr";
        return;
    }
    const QString path = kBulletinsPath + QLatin1Char('/') + QString::fromUtf8(QUrl::toPercentEncoding(bulletin->id()));
    QNetworkReply* reply = _send(manager, _request(path, true), kMaxReplyBytes);
    // The bulletin may be deleted before the answer comes, for example by a newer list or a
    // vehicle change. The QPointer is then null, where a raw pointer would dangle.
    QPointer<ServiceBulletin> guarded(bulletin);
    connect(reply, &QNetworkReply::finished, this, [this, reply, guarded]() {
        reply->deleteLater();
        _handleGetBulletinReply(reply, guarded.data());
    });
}

// A failure here leaves _getListState alone: the list itself has arrived, and only this bulletin
// goes without a new body.
void ServiceBulletinsManager::_handleGetBulletinReply(QNetworkReply* reply, ServiceBulletin* bulletin)
{
    if (!_isValidReply(reply)) {
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(bodyOf(reply));
    if (document.isEmpty()) {
        qCWarning(ServiceBulletinsLog) << "_handleGetBulletinReply" << "empty json received";
        return;
    }
    // A bulletin that has been deleted or is no longer in the model gives an invalid index, and
    // its body is dropped.
    const QModelIndex index = bulletin ? _model.indexOf(bulletin) : QModelIndex();
    if (index.isValid()) {
        _model.setData(index, document.object().value(QStringLiteral("body")).toString(),
                       ServiceBulletinsModel::BodyRole);
    }
    _saveCache();
}

// The row is looked up in _model directly, so the index has to belong to _model and not to
// _sortedModel, whose rows can be in another order.
void ServiceBulletinsManager::markAsRead(const QModelIndex& index)
{
    if (ServiceBulletin* bulletin = _model.at(index.row())) {
        _putBulletinAck(bulletin);
    }
}

// Sends one PUT for each row, also for bulletins already acknowledged. They share _ackState, which
// shows whichever start or reply came last.
void ServiceBulletinsManager::markAllAsRead()
{
    for (int row = 0; row < _model.rowCount(); ++row) {
        _putBulletinAck(_model.at(row));
    }
}

// Needs a bulletin that is not null, as its id is read at once. The model stays unchanged until
// the reply confirms the acknowledgement.
void ServiceBulletinsManager::_putBulletinAck(ServiceBulletin* bulletin)
{
    qCDebug(ServiceBulletinsLog) << "_putBulletinAck" << "sending acknowledge for service bulletin" << bulletin->id();
    QNetworkAccessManager* manager = _networkAccessManager();
    if (!manager) {
        qCCritical(ServiceBulletinsLog) << "_putBulletinAck" << "network access manager is nullptr";
        return;
    }
    const QString path = kBulletinsPath + QLatin1Char('/') + QString::fromUtf8(QUrl::toPercentEncoding(bulletin->id()))
                         + QStringLiteral("/acknowledge");
    // No ids in the address: for this call uuid and fcid travel in the JSON body.
    QNetworkRequest request = _request(path, false);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject body{
        { QStringLiteral("acknowledgedState"), true },
        { QStringLiteral("uuid"), _vehicleInfo.uuid },
        { QStringLiteral("fcid"), _vehicleInfo.fcid },
    };
    _setAckState(HttpRequestState::IN_PROGRESS);
    QNetworkReply* reply = _send(manager, request, kMaxAcknowledgeReplyBytes, QJsonDocument(body).toJson(QJsonDocument::Indented), true);
    QPointer<ServiceBulletin> guarded(bulletin);
    connect(reply, &QNetworkReply::finished, this, [this, reply, guarded]() {
        reply->deleteLater();
        _handlePutBulletinReply(reply, guarded.data());
    });
}

void ServiceBulletinsManager::_handlePutBulletinReply(QNetworkReply* reply, ServiceBulletin* bulletin)
{
    if (!_isValidReply(reply)) {
        _setAckState(HttpRequestState::FAIL);
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only 204 confirms the acknowledgement. Any other status, even 200, counts as FAIL and leaves
    // the bulletin unread.
    if (status == kHttpNoContent) {
        qCDebug(ServiceBulletinsLog) << "_handlePutBulletinReply" << "successful" << status
                                     << reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        const QModelIndex index = bulletin ? _model.indexOf(bulletin) : QModelIndex();
        if (index.isValid()) {
            // _readSet is not touched here; it follows in _onModelDataChanged when the model
            // reports AcknowledgedRole as changed.
            _model.setData(index, true, ServiceBulletinsModel::AcknowledgedRole);
        }
        _saveCache();
        _ackState = HttpRequestState::SUCCESS;
    } else {
        qCWarning(ServiceBulletinsLog) << "_handlePutBulletinReply" << "unexpected status code:" << status;
        _ackState = HttpRequestState::FAIL;
    }
    emit ackStateChanged();
}

void ServiceBulletinsManager::_onModelDataChanged(const QModelIndex& topLeft, const QModelIndex&,
                                                  const QVector<int>& roles)
{
    // Qt lets an empty role list mean that everything changed, but such a signal is ignored here:
    // the model has to name AcknowledgedRole.
    if (!roles.contains(ServiceBulletinsModel::AcknowledgedRole)) {
        return;
    }
    // Only the first row of the range is looked at, so acknowledgements must be reported one row
    // at a time.
    ServiceBulletin* bulletin = _model.at(topLeft.row());
    if (bulletin && bulletin->acknowledged()) {
        _readSet.insert(bulletin->id());
        emit unreadBulletinsChanged();
    }
}

// The order matters. The emptied list and UNDEFINED state are saved first, so the former vehicle's
// bulletins are gone from the file even if the refresh fails. _vehicleInfo has to be set before
// refresh(), because _request takes uuid and fcid from it.
void ServiceBulletinsManager::_onCurrentVehicleChanged(VehicleInfo info)
{
    _resetBulletins();
    _lastUpdated = QDateTime();
    emit lastUpdatedChanged();
    _getListState = HttpRequestState::UNDEFINED;
    _ackState = HttpRequestState::UNDEFINED;
    emit getListStateChanged();
    emit ackStateChanged();
    _saveCache();
    _vehicleInfo = info;
    refresh();
}

QString ServiceBulletinsManager::_cachePath() const
{
    QString folder = _cacheFolder;
    // A given folder is used as it is. Otherwise each step down to the settings may be null, and a
    // gap anywhere leaves the folder empty, which turns the cache off.
    if (!_cacheFolderGiven) {
        OrvApplication* app = orvApp();
        OrvToolbox* toolbox = app ? app->toolbox() : nullptr;
        AppSettings* settings = toolbox && toolbox->settingsManager() ? toolbox->settingsManager()->appSettings() : nullptr;
        folder = settings ? settings->serviceBulletinsPath() : QString();
    }
    // Without a folder there is no cache.
    return folder.isEmpty() ? QString() : folder + QDir::separator() + QLatin1String(kCacheFileName);
}

void ServiceBulletinsManager::_readCache()
{
    const QString path = _cachePath();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qCWarning(ServiceBulletinsLog) << "_readCache" << "error opening file" << path << ":" << file.errorString();
        return;
    }
    // A file that is not valid JSON gives an empty object, and so no time, state FAIL and no
    // bulletins.
    const QJsonObject cache = QJsonDocument::fromJson(file.readAll()).object();
    _lastUpdated = QDateTime::fromString(cache.value(QStringLiteral("lastUpdated")).toString(), Qt::ISODate);
    // Anything but SUCCESS reads back as FAIL. A file saved while a refresh was still IN_PROGRESS,
    // or after a vehicle change as UNDEFINED, must not bring back a state that no running request
    // would ever end.
    _getListState = cache.value(QStringLiteral("requestState")).toInt(-1) == int(HttpRequestState::SUCCESS)
                        ? HttpRequestState::SUCCESS
                        : HttpRequestState::FAIL;
    emit lastUpdatedChanged();
    emit getListStateChanged();
    _readBulletins(QJsonDocument(cache.value(QStringLiteral("bulletins")).toArray()), true);
}

void ServiceBulletinsManager::_saveCache() const
{
    const QString path = _cachePath();
    qCDebug(ServiceBulletinsLog) << "_saveCache" << "caching bulletins to" << path;
    QFile file(path);
    // Truncate empties the old file, as the whole list is written anew each time. A failure to
    // open is only logged, and the list in memory stays in use.
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(ServiceBulletinsLog) << "_saveCache" << "error opening file" << path << ":" << file.errorString();
        return;
    }
    // The vehicle's bulletins are the user's: not for the other users of the computer.
    // Set before anything is written, also on a file an older version left readable.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QJsonArray bulletins;
    for (int row = 0; row < _model.rowCount(); ++row) {
        bulletins.append(_model.at(row)->toJson());
    }
    const QJsonObject cache{
        { QStringLiteral("bulletins"), bulletins },
        { QStringLiteral("lastUpdated"), _lastUpdated.isNull() ? QString() : _lastUpdated.toString(Qt::ISODate) },
        { QStringLiteral("requestState"), int(_getListState) },
    };
    file.write(QJsonDocument(cache).toJson(QJsonDocument::Indented));
    file.close();
}
