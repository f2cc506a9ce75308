/*
 * Polls a link service on the local machine by timer and keeps one Link object per name it lists.
 * _update sends the GET, _track bounds the reply and routes its end to _replyReceived, which
 * writes the JSON into _links and the auto-switch flag. The two request methods POST through _post
 * and the same _track, so the answer to a POST is read exactly like a poll. _serviceAnswered and
 * _unansweredPolls decide whether the object goes on polling or deletes itself.
 */
#include "SimpleLinkChooser.h"
#include "Utility/OrvBoundedReply.h"
#include "Utility/OrvNetworkAccess.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaEnum>
#include <QtCore/QSet>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtQml/QQmlEngine>

#include "OrvLoggingCategory.h"

namespace {
// The lists of links are short JSON texts.
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
constexpr std::chrono::seconds kAnswerDeadline{30};
} // namespace

namespace simple_link_chooser {

ORV_LOGGING_CATEGORY(SimpleLinkChooserLog, "SimpleLinkChooserLog")

const char* const _active_links_endpoint = "/links";
const char* const _request_active_link_endpoint = "/update";

// Emits only on a real change, so a poll bringing the same values causes no signal.
// decltype(member) gives each parameter its field's type, passed by value, which suits the int and
// bool fields; setName is written out to take its string by reference.
#define LINK_SETTER(setter, member, signal)      \
    void Link::setter(decltype(member) value)    \
    {                                            \
        if (member != value) {                   \
            member = value;                      \
            emit signal();                       \
        }                                        \
    }

void Link::setName(const QString& value)
{
    if (_name != value) {
        _name = value;
        emit nameChanged();
    }
}
LINK_SETTER(setId, _id, idChanged)
LINK_SETTER(setAvailable, _available, availableChanged)
LINK_SETTER(setBitrate, _bitrate, bitrateChanged)
LINK_SETTER(setBandwidth, _bandwidth, bandwidthChanged)
LINK_SETTER(setActive, _active, activeChanged)
LINK_SETTER(setSignalStrengthNormed, _signalStrengthNormed, signal_strength_normedChanged)

#undef LINK_SETTER

namespace {

// A JSON value as an int: an integral number gives its value, anything else the default.
int intOf(const QJsonValue& value, int fallback = 0)
{
    if (!value.isDouble()) {
        return fallback;
    }
    const double number = value.toDouble();
    const int integral = static_cast<int>(number);
    // The round trip detects fractions: 7.0 becomes 7 and is returned, 7.5 becomes 7, differs and
    // gives the fallback. A text such as "7" has already left above.
    return static_cast<double>(integral) == number ? integral : fallback;
}

} // namespace

SimpleLinkChooser::SimpleLinkChooser(QObject* parent)
    : QObject(parent)
    , _networkManager(new OrvNetworkAccess(this))
{
    // Keeps the QML engine's garbage collector from deleting this object.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    _timer.setInterval(defaultPollIntervalMs);
    _timer.setSingleShot(false);
    connect(&_timer, &QTimer::timeout, this, &SimpleLinkChooser::_update);
    _timer.start();
}

SimpleLinkChooser::~SimpleLinkChooser()
{
    // The Link objects are created without a parent, so the map is what owns them.
    qDeleteAll(_links);
}

void SimpleLinkChooser::registerQmlTypes()
{
    qmlRegisterType<SimpleLinkChooser>("Orvane.SimpleLinkChooser", 1, 0, "SimpleLinkChooser");
    qmlRegisterUncreatableType<SimpleLinkChooser>("Orvane.SimpleLinkChooser", 1, 0, "SimpleLinkChooser",
                                                  QStringLiteral("Reference only"));
}

QList<QObject*> SimpleLinkChooser::availableLinkObjects() const
{
    QList<QObject*> list;
    for (Link* link : _links) {
        list.append(link);
    }
    return list;
}

void SimpleLinkChooser::setAutoSwitchEnabled(bool enabled)
{
    if (_autoSwitchEnabled != enabled) {
        _autoSwitchEnabled = enabled;
        emit autoSwitchEnabledChanged();
    }
}

QUrl SimpleLinkChooser::_url(const char* path) const
{
    // The link service runs on this machine: nothing else is ever asked or told.
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QHostAddress(QHostAddress::LocalHost).toString());
    url.setPort(_port);
    url.setPath(QString::fromLatin1(path));
    return url;
}

void SimpleLinkChooser::_track(QNetworkReply* reply)
{
    OrvBoundedReply::limit(reply, kMaxAnswerBytes, kAnswerDeadline);
    // Each reply reports only itself, and goes once it has been read.
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { _replyReceived(reply); });
}

void SimpleLinkChooser::_update()
{
    const QUrl url = _url(_active_links_endpoint);
    qCDebug(SimpleLinkChooserLog) << "Requesting from " << url.toString();
    // The count rises per tick, not per request sent. Ticks one to three raise it from 0 to 3, and
    // the fourth finds 3 > 2 and schedules the deletion.
    if (!_serviceAnswered) {
        if (_unansweredPolls > 2) {
            qCDebug(SimpleLinkChooserLog) << "Shutting down SimpleLinkChooser ";
            deleteLater();
        }
        ++_unansweredPolls;
    }
    // At most one poll is in flight. The QPointer turns null once the finished reply is deleted,
    // and isFinished covers the time between finishing and that deletion.
    if (!_pollReply || _pollReply->isFinished()) {
        _pollReply = _networkManager->get(QNetworkRequest(url));
        OrvBoundedReply::limit(_pollReply, kMaxAnswerBytes, kAnswerDeadline);
        _track(_pollReply);
    }
}

void SimpleLinkChooser::_post(const QByteArray& body)
{
    const QUrl url = _url(_request_active_link_endpoint);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    qCDebug(SimpleLinkChooserLog) << "sending request " << body << " to " << url.toString();
    _track(_networkManager->post(request, body));
}

void SimpleLinkChooser::requestActive(int link_id)
{
    QJsonObject body;
    body[QStringLiteral("activeLink")] = link_id;
    // The current auto-switch flag goes along with the choice, so the service gets both in one
    // body.
    body[QStringLiteral("autoSwitch")] = _autoSwitchEnabled;
    _post(QJsonDocument(body).toJson(QJsonDocument::Indented));
}

void SimpleLinkChooser::requestAutoSwitch(bool auto_switch)
{
    QJsonObject body;
    body[QStringLiteral("autoSwitch")] = auto_switch;
    _post(QJsonDocument(body).toJson(QJsonDocument::Indented));
}

void SimpleLinkChooser::_replyReceived(QNetworkReply* reply)
{
    // Scheduled first so that the early returns below free the reply too; it stays readable until
    // control is back in the event loop.
    reply->deleteLater();
    qCDebug(SimpleLinkChooserLog) << "Received a reply";
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(SimpleLinkChooserLog) << "QNetworkReply::NetworkError : "
                                      << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(SimpleLinkChooserLog) << "Error parsing json " << error.errorString();
        return;
    }
    if (document.isObject()) {
        const QJsonObject object = document.object();
        const QJsonArray links = object.value(QStringLiteral("links")).toArray();
        const int activeLink = intOf(object.value(QStringLiteral("activeLink")));
        setAutoSwitchEnabled(object.value(QStringLiteral("autoSwitch")).toBool(false));
        // An empty or absent list leaves the known links as they are; links are removed only
        // against a list with entries.
        if (!links.isEmpty()) {
            QSet<QString> listed;
            for (const QJsonValue& value : links) {
                if (!value.isObject()) {
                    continue;
                }
                const QJsonObject entry = value.toObject();
                const QString name = entry.value(QStringLiteral("name")).toString();
                listed.insert(name);
                // The name is the identity: a known name has its Link updated in place, so
                // pointers already handed to QML stay valid, while its id may change.
                Link* link = _links.value(name);
                const bool isNew = !link;
                if (isNew) {
                    link = new Link;
                }
                const int id = intOf(entry.value(QStringLiteral("id")));
                link->setId(id);
                if (isNew) {
                    link->setName(name);
                }
                link->setAvailable(entry.value(QStringLiteral("available")).toBool(false));
                link->setBitrate(intOf(entry.value(QStringLiteral("bitrate"))));
                link->setBandwidth(intOf(entry.value(QStringLiteral("bandwidth"))));
                link->setActive(id == activeLink);
                link->setSignalStrengthNormed(intOf(entry.value(QStringLiteral("signal"))));
                if (isNew) {
                    _links.insert(name, link);
                }
            }
            // Drops the links this answer lacks: with A and B known and only B listed, A goes.
            // erase returns the next iterator, so only the other branch advances. deleteLater
            // keeps the object alive for handlers still running.
            for (auto it = _links.begin(); it != _links.end();) {
                if (!listed.contains(it.key())) {
                    it.value()->deleteLater();
                    it = _links.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    // Reached by an answer that parses, even one that is not an object; network and parse errors
    // return earlier and leave the unanswered count running.
    _serviceAnswered = true;
    emit availableLinksChanged();
}

} // namespace simple_link_chooser
