/*
 * Talks to the TAK bridge's REST service through a queue that has at most one request under way. A
 * queue entry is a URL with a body, and a null body makes it a GET. The entry stays at the head
 * while its reply, remembered in _currentReply, is pending; the finished handler removes it, acts
 * on the answer and sends the next. A network error or an echo that differs from what was sent
 * empties the queue. A timer adds status polls while CoT is enabled, and their outcome switches
 * enableRESTConfiguration, whose change signal leads back into this class.
 */
#include "TAKBridgeRESTInterface.h"
#include "Utility/OrvBoundedReply.h"
#include "Utility/OrvNetworkAccess.h"

#include <QtCore/QFile>
#include <QtCore/QMetaEnum>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextStream>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkAccessManager>

#include "CursorOnTargetSettings.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "SettingsManager.h"
#include "TAKBridgeServiceSettings.h"

namespace {
// The bridge's settings and status are short JSON texts; the transfer time-out
// ends silence only, the deadline also an answer that trickles.
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
constexpr std::chrono::seconds kAnswerDeadline{30};
} // namespace

ORV_LOGGING_CATEGORY(TAKBridgeRESTInterfaceLog, "TAKBridgeRESTInterfaceLog")

QString TAKBridgeRESTInterface::_lastRESTStatus = QStringLiteral("Cannot communicate with service.");

// The finished handlers recognise a command by searching its URL for one of these paths, so no
// path may be contained in another.
const char* const TAKBridgeRESTInterface::kStatusPath = "/api/v1/status";
const char* const TAKBridgeRESTInterface::kPipelinesInfoPath = "/api/v1/pipelines/info";
const char* const TAKBridgeRESTInterface::kPipelineUpdatePath = "/api/v1/pipeline/update";
// Goes both into the update URL's query and into each pipeline's pair_id, so the two agree.
const char* const TAKBridgeRESTInterface::kPipelinePairId = "SKLNetworkPair";

namespace {

const QString kNoService = QStringLiteral("Cannot communicate with service.");

// The text of a body up to its first zero byte.
QString textUntilZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

// A body fit for the log: the pipelines' passwords are left out.
QByteArray withoutPasswords(const QByteArray& body)
{
    QString text = QString::fromUtf8(body);
    // The first group keeps the key and colon, and only the quoted value is replaced. The
    // alternation steps over escaped characters, so a password holding an escaped quote is masked
    // to its real end instead of leaving its tail in the log.
    static const QRegularExpression password(QStringLiteral("(\"password\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\""));
    text.replace(password, QStringLiteral("\\1\"***\""));
    return text.toUtf8();
}

// Decides between http and https. The whole 127.x range counts as loopback, but names are not
// resolved: any name other than localhost gives a null address, hence false and https.
bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

TAKBridgeRESTInterface::TAKBridgeRESTInterface(QObject* parent)
    : QObject(parent)
{
    OrvApplication* app = orvApp();
    if (!app || !app->toolbox() || !app->toolbox()->settingsManager()) {
        qCCritical(TAKBridgeRESTInterfaceLog) << "Cannot initialize TAKBridgeRESTInterface, missing OrvApplication or SettingsManager";
        return;
    }
    _settings = app->toolbox()->settingsManager();
    _init();
}

// With null settings _init() is skipped, so there is no timer, network manager or signal
// connection. The public calls test _settings or _statusTimer for this reason.
TAKBridgeRESTInterface::TAKBridgeRESTInterface(SettingsManager* settings, QObject* parent)
    : QObject(parent)
    , _settings(settings)
{
    if (!_settings) {
        qCCritical(TAKBridgeRESTInterfaceLog) << "Cannot initialize TAKBridgeRESTInterface, missing OrvApplication or SettingsManager";
        return;
    }
    _init();
}

TAKBridgeRESTInterface::~TAKBridgeRESTInterface() = default;

// Needs _settings to be set. The timer is created before the facts are connected because their
// slots use it. The closing _configureStatusTimer() starts polling if CoT is already enabled;
// otherwise a change of enableCursorOnTarget does so later.
void TAKBridgeRESTInterface::_init()
{
    _manager = new OrvNetworkAccess(this);
    _statusTimer = new QTimer(this);
    connect(_statusTimer, &QTimer::timeout, this, &TAKBridgeRESTInterface::_sendGetStatusRequest);

    CursorOnTargetSettings* cot = _settings->cursorOnTargetSettings();
    TAKBridgeServiceSettings* tak = _settings->takBridgeSettings();
    for (Fact* fact : { cot->enableCursorOnTarget(), cot->cursorOnTargetIncomingPort(), cot->cursorOnTargetReceiveUDP(),
                        cot->cursorOnTargetControllerCallsign(), cot->cursorOnTargetVehicleNamePrefix(),
                        cot->cursorOnTargetDestinationAddress(), cot->cursorOnTargetDestinationPort(), cot->cursorOnTargetSendUDP() }) {
        connect(fact, &Fact::valueChanged, this, &TAKBridgeRESTInterface::_pipelineConfigChanged);
    }
    // These facts decide how the service is reached, so their slot also fetches the pipelines
    // again; the slot for the others only adjusts the timer.
    for (Fact* fact : { tak->enableRESTConfiguration(), tak->restConfigurationAddress(), tak->restConfigurationPort() }) {
        connect(fact, &Fact::valueChanged, this, &TAKBridgeRESTInterface::_restConfigChanged);
    }
    for (Fact* fact : { tak->remoteClientAddress(), tak->remoteRXClientPort(), tak->remoteTXClientPort() }) {
        connect(fact, &Fact::valueChanged, this, &TAKBridgeRESTInterface::_pipelineConfigChanged);
    }
    _configureStatusTimer();
}

// Starting an active timer again drops the current wait and begins a full new interval. A stopped
// timer stays stopped and picks the value up at its next start.
void TAKBridgeRESTInterface::setStatusIntervalMs(int intervalMs)
{
    _statusIntervalMs = intervalMs;
    if (_statusTimer && _statusTimer->isActive()) {
        _statusTimer->start(intervalMs);
    }
}

// Returns whether CoT is enabled, which _restConfigChanged takes as leave to fetch. A running
// timer is left alone, so repeated setting changes do not keep putting off the next poll.
bool TAKBridgeRESTInterface::_configureStatusTimer()
{
    if (!_settings) {
        return false;
    }
    const bool enabled = _settings->cursorOnTargetSettings()->enableCursorOnTarget()->rawValue().toBool();
    if (!enabled) {
        _statusTimer->stop();
        _clearQueue();
    } else if (!_statusTimer->isActive()) {
        _statusTimer->start(_statusIntervalMs);
    }
    return enabled;
}

// Does not abort a request under way. Its reply no longer equals _currentReply, so when it
// finishes the handler only deletes it and its answer has no effect.
void TAKBridgeRESTInterface::_clearQueue()
{
    _commands.clear();
    _currentReply = nullptr;
}

void TAKBridgeRESTInterface::_pipelineConfigChanged()
{
    qCDebug(TAKBridgeRESTInterfaceLog) << "Pipeline config changed";
    _configureStatusTimer();
}

void TAKBridgeRESTInterface::_restConfigChanged()
{
    qCDebug(TAKBridgeRESTInterfaceLog) << "REST config changed";
    if (_configureStatusTimer()) {
        refreshSettingsFromService();
    }
}

QString TAKBridgeRESTInterface::_getAPIURL(const QString& path) const
{
    TAKBridgeServiceSettings* tak = _settings->takBridgeSettings();
    const QString host = tak->restConfigurationAddress()->rawValue().toString();
    // The bearer token travels in the clear only to a service on this machine.
    const QString scheme = isLoopbackHost(host) ? QStringLiteral("http://") : QStringLiteral("https://");
    return scheme + host + QLatin1Char(':') + tak->restConfigurationPort()->rawValue().toString() + path;
}

bool TAKBridgeRESTInterface::_readTokenFromFile(const QString& path, QString& token)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    QTextStream stream(&file);
    token = stream.readLine().trimmed();
    file.close();
    return true;
}

bool TAKBridgeRESTInterface::_appendToken(QNetworkRequest& request)
{
    // The file is read again for every request, so a replaced token takes effect without a
    // restart. Only its first line is used, trimmed, since a line break must not get into the
    // header.
    QString token;
    if (!_readTokenFromFile(_settings->takBridgeSettings()->restTokenPath()->rawValue().toString(), token)) {
        qCDebug(TAKBridgeRESTInterfaceLog) << "Cannot read token file";
        return false;
    }
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + token.toUtf8());
    return true;
}

void TAKBridgeRESTInterface::_insertBatchCommand(const QPair<QString, QByteArray>& command)
{
    _commands.append(command);
}

void TAKBridgeRESTInterface::_sendNextCommand()
{
    if (_commands.isEmpty()) {
        qCDebug(TAKBridgeRESTInterfaceLog) << "All commands sent.";
        return;
    }
    if (_currentReply) {
        // The head is out already; the next goes when its reply is in.
        return;
    }
    const QPair<QString, QByteArray>& command = _commands.first();
    // Null and empty differ here: a default QByteArray() means GET, while an empty body that is
    // not null would still be posted.
    if (command.second.isNull()) {
        _sendGetRequest(command.first);
    } else {
        _sendPostRequest(command.first, command.second);
    }
}

void TAKBridgeRESTInterface::_sendGetRequest(const QString& url)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    if (!_appendToken(request)) {
        return;
    }
    request.setTransferTimeout(_transferTimeoutMs);
    QNetworkReply* reply = _manager->get(request);
    OrvBoundedReply::limit(reply, kMaxAnswerBytes, kAnswerDeadline);
    _currentReply = reply;
    connect(reply, &QNetworkReply::finished, this, &TAKBridgeRESTInterface::_onGetRequestFinished);
    connect(reply, &QNetworkReply::errorOccurred, this, &TAKBridgeRESTInterface::_onNetworkError);
}

void TAKBridgeRESTInterface::_sendPostRequest(const QString& url, const QByteArray& body)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    if (!_appendToken(request)) {
        return;
    }
    request.setTransferTimeout(_transferTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = _manager->post(request, body);
    OrvBoundedReply::limit(reply, kMaxAnswerBytes, kAnswerDeadline);
    _currentReply = reply;
    connect(reply, &QNetworkReply::finished, this, &TAKBridgeRESTInterface::_onPostRequestFinished);
    connect(reply, &QNetworkReply::errorOccurred, this, &TAKBridgeRESTInterface::_onNetworkError);
}

// Polls only when nothing is queued. With a slow service, ticks of the timer are skipped instead
// of piling up requests.
void TAKBridgeRESTInterface::_sendGetStatusRequest()
{
    if (_commands.isEmpty()) {
        _insertBatchCommand({ _getAPIURL(QString::fromLatin1(kStatusPath)), QByteArray() });
        _sendNextCommand();
    }
}

// Unlike the status poll, this joins the queue behind waiting commands. True means the fetch was
// queued, not that settings have arrived; those are written when the reply finishes.
bool TAKBridgeRESTInterface::refreshSettingsFromService()
{
    const bool ok = _settings && _settings->cursorOnTargetSettings()->enableCursorOnTarget()->rawValue().toBool()
                 && _settings->takBridgeSettings()->enableRESTConfiguration()->rawValue().toBool();
    if (ok) {
        _insertBatchCommand({ _getAPIURL(QString::fromLatin1(kPipelinesInfoPath)), QByteArray() });
        _sendNextCommand();
    } else {
        qCDebug(TAKBridgeRESTInterfaceLog) << "TAK Bridge Service not found or its REST server is down. Unable to fetch settings.";
    }
    return ok;
}

// Returns true once the update is queued; whether the service took it over is known only in
// _onPostRequestFinished. A waiting command, even a status poll, makes it return false without
// sending.
bool TAKBridgeRESTInterface::applyButtonPressed()
{
    if (!_settings || !_commands.isEmpty()) {
        return false;
    }
    if (!_settings->cursorOnTargetSettings()->enableCursorOnTarget()->rawValue().toBool()
        || !_settings->takBridgeSettings()->enableRESTConfiguration()->rawValue().toBool()) {
        return false;
    }
    if (!_compareSettingsChanged()) {
        return false;
    }
    const QString url = _getAPIURL(QString::fromLatin1(kPipelineUpdatePath)) + QStringLiteral("?pipeline_pair_id=")
                      + QString::fromLatin1(kPipelinePairId);
    _insertBatchCommand({ url, _getFormatedUpdatePipelinePairCommand() });
    _sendNextCommand();
    return true;
}

void TAKBridgeRESTInterface::_onGetRequestFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        return;
    }
    // A reply dropped by _clearQueue, for instance because CoT was disabled meanwhile, ends here.
    // It must not take an entry off the queue, as the head may belong to a newer request, but it
    // still has to be deleted.
    if (_commands.isEmpty() || reply != _currentReply) {
        reply->deleteLater();
        return;
    }
    // The head is removed and _currentReply cleared before a setting is touched, because a
    // setting's change signal can queue and send a new command from within this method.
    _currentReply = nullptr;
    const QPair<QString, QByteArray> command = _commands.takeFirst();
    qCDebug(TAKBridgeRESTInterfaceLog) << "Got response for command :" << command.first;
    TAKBridgeServiceSettings* tak = _settings->takBridgeSettings();
    if (reply->error() != QNetworkReply::NoError) {
        // Polling goes on, since the timer depends on enableCursorOnTarget alone, and a later good
        // status answer turns this back on.
        tak->enableRESTConfiguration()->setRawValue(false);
        _lastRESTStatus = kNoService;
        emit lastRESTStatusChanged();
        reply->deleteLater();
        _clearQueue();
        return;
    }
    if (command.first.contains(QLatin1String(kStatusPath))) {
        // When this reports a change, _restConfigChanged requests the pipelines, so a service that
        // comes back is read again by itself. The _sendNextCommand() below then finds that reply
        // pending and returns.
        tak->enableRESTConfiguration()->setRawValue(true);
        _lastRESTStatus = textUntilZero(reply->readAll());
        emit lastRESTStatusChanged();
        reply->deleteLater();
        _sendNextCommand();
    } else if (command.first.contains(QLatin1String(kPipelinesInfoPath))) {
        // Writing the remote client's address and ports triggers _pipelineConfigChanged, which
        // adjusts the timer but fetches nothing, so reading the configuration does not start
        // another read.
        _updateSettingsFromService(reply->readAll());
        emit lastRESTStatusChanged();
        reply->deleteLater();
        _sendNextCommand();
    } else {
        emit lastRESTStatusChanged();
        reply->deleteLater();
        _clearQueue();
    }
}

void TAKBridgeRESTInterface::_onPostRequestFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        return;
    }
    if (_commands.isEmpty() || reply != _currentReply) {
        reply->deleteLater();
        return;
    }
    _currentReply = nullptr;
    const QPair<QString, QByteArray> command = _commands.takeFirst();
    qCDebug(TAKBridgeRESTInterfaceLog) << "Got response for command :" << command.first;
    // A failed update leaves enableRESTConfiguration and the status text as they are, unlike a
    // failed GET; the next poll decides whether the service is reachable.
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(TAKBridgeRESTInterfaceLog) << "Error response:" << withoutPasswords(reply->readAll());
        reply->deleteLater();
        _clearQueue();
        return;
    }
    if (command.first.contains(QLatin1String(kPipelineUpdatePath))) {
        // The service is expected to echo the document it was sent. Both texts are cut at the
        // first zero byte, because the JSON parser rejects anything that follows the document.
        const bool matches = _compareJsonStringsAsObjects(textUntilZero(command.second), textUntilZero(reply->readAll()));
        reply->deleteLater();
        if (matches) {
            _sendNextCommand();
        } else {
            _clearQueue();
        }
        return;
    }
    reply->deleteLater();
    _sendNextCommand();
}

// Only logs. QNetworkReply emits finished after errorOccurred, and the finished handlers do the
// clean-up; deleting the reply or changing the queue here would get in their way.
void TAKBridgeRESTInterface::_onNetworkError(QNetworkReply::NetworkError error)
{
    qCDebug(TAKBridgeRESTInterfaceLog) << "Got network error:" << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
}
