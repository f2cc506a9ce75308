#include "WifiController.h"

#include "OrvLoggingCategory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>

ORV_LOGGING_CATEGORY(WifiControllerLog, "WifiControllerLog")

const QStringList WifiController::kWifiValidStates = { QStringLiteral("100"), QStringLiteral("90"), QStringLiteral("70"),
                                                       QStringLiteral("50"), QStringLiteral("30") };
const QString WifiController::kWifiStateUnavailable = QStringLiteral("20");
const QString WifiController::kConnectionFailed = QStringLiteral("Unable to connect. Check your password and try again.");

namespace {

// Automatic radio-status retries of the whole program, for every controller.
quint8 getStatusCounter = 0;

constexpr int kRetryMs = 10000;

const QString kInvalidReply = QStringLiteral("Invalid Server Reply");
const QString kIncompleteReply = QStringLiteral("Incomplete Server Reply");
const QString kUnknownReply = QStringLiteral("Unknown Server Reply");

QJsonDocument bodyOf(QNetworkReply* reply)
{
    return QJsonDocument::fromJson(reply->readAll());
}

QByteArray pair(const QString& ssid, const QString& psk)
{
    return QJsonDocument(QJsonObject{ { QStringLiteral("ssid"), ssid }, { QStringLiteral("psk"), psk } })
        .toJson(QJsonDocument::Compact);
}

} // namespace

WifiController::WifiController(QObject* parent)
    : QObject(parent)
    , _requests(QStringLiteral("zuvede/wifi"))
    , _stationProxy(new WifiSortFilterProxyModel(this))
    , _knownProxy(new WifiSortFilterProxyModel(this))
{
    qRegisterMetaType<QAbstractItemModel*>("QAbstractItemModel*");
    qRegisterMetaType<WifiModel*>("WifiModel*");
    qRegisterMetaType<WifiController*>("WifiController*");
    for (auto [proxy, model] : { std::pair{ _stationProxy, &_stationModel }, std::pair{ _knownProxy, &_knownModel } }) {
        proxy->setSourceModel(model);
        proxy->setSortRole(WifiModel::SignalRole);
        proxy->setDynamicSortFilter(true);
        proxy->sort(0, Qt::AscendingOrder);
    }
    QObject::connect(&_requests, &HttpRequestHelper::endpointIpChanged, this, [this]() { getStatus(TypeRadio); });
}

WifiController::~WifiController()
{
    _requests.abortRequests();
}

void WifiController::bindToVehicle(Vehicle* vehicle)
{
    _requests.followVehicle(vehicle);
}

void WifiController::setError(const QString& error)
{
    if (error != _error) {
        _error = error;
        emit errorChanged();
    }
}

QString WifiController::_segment(const QString& ssid)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(ssid));
}

bool WifiController::_isPost(QNetworkReply* reply)
{
    return reply && reply->operation() == QNetworkAccessManager::PostOperation;
}

// A reply without a network error whose status is not a success still failed:
// it says so ("HTTP 202") instead of leaving an empty error text.
QString WifiController::_failureText(QNetworkReply* reply)
{
    if (!reply) {
        return QStringLiteral("invalid reply");
    }
    if (reply->error() == QNetworkReply::NoError) {
        return QStringLiteral("HTTP %1").arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    }
    return HttpRequestHelper::networkErrorToString(reply->error());
}

bool WifiController::_replyOk(QNetworkReply* reply, const char* handler)
{
    if (HttpRequestHelper::replyIsOk(reply)) {
        return true;
    }
    const QString text = _failureText(reply);
    qCWarning(WifiControllerLog) << handler << text;
    setError(text);
    return false;
}

// ---- requests ----

void WifiController::getStatus(WifiActionType actionType)
{
    switch (actionType) {
    case TypeRadio:
        qCDebug(WifiControllerLog) << "getStatus radio";
        _setRadioLoading(true);
        _requests.getRequest(QString(), [this](QNetworkReply* r) { _handleGetStatusReply(r); }, false, 5000);
        break;
    case TypeStation:
        qCDebug(WifiControllerLog) << "getStatus station";
        _setStationLoading(true);
        _requests.getRequest(QStringLiteral("/station"), [this](QNetworkReply* r) { _handleGetStationStatusReply(r); }, false, 5000);
        break;
    case TypeAp:
        qCDebug(WifiControllerLog) << "getStatus ap";
        _setApLoading(true);
        _requests.getRequest(QStringLiteral("/ap"), [this](QNetworkReply* r) { _handleGetApStatusReply(r); }, false, 5000);
        break;
    default:
        break;
    }
}

void WifiController::enable(WifiActionType actionType, bool on)
{
    QString path;
    HttpRequestHelper::Callback handler;
    int postTimeout = 10000;
    switch (actionType) {
    case TypeRadio:
        _setEnabled(on);
        _setRadioLoading(on);
        handler = [this](QNetworkReply* r) { _handleRadioEnableReply(r); };
        postTimeout = 15000;
        break;
    case TypeStation:
        _setStationLoading(true);
        _setStationEnabled(on);
        path = QStringLiteral("/station");
        handler = [this](QNetworkReply* r) { _handleStationEnableReply(r); };
        break;
    case TypeAp:
        _setApLoading(true);
        _setApEnabled(on);
        path = QStringLiteral("/ap");
        handler = [this](QNetworkReply* r) { _handleApEnableReply(r); };
        break;
    default:
        return;
    }
    qCDebug(WifiControllerLog) << "enable" << actionType << on;
    if (on) {
        _requests.postRequest(path, QByteArray(), handler, false, postTimeout);
    } else {
        _requests.deleteRequest(path, QByteArray(), handler, false, 5000);
    }
}

void WifiController::getAvailable()
{
    qCDebug(WifiControllerLog) << "getAvailable";
    _setStationLoading(true);
    _requests.getRequest(QStringLiteral("/station/available"), [this](QNetworkReply* r) { _handleGetAvailableReply(r); }, false,
                         25000);
}

void WifiController::getKnown()
{
    qCDebug(WifiControllerLog) << "getKnown";
    _requests.getRequest(QStringLiteral("/station/known"), [this](QNetworkReply* r) { _handleGetKnownReply(r); }, false, 10000);
}

// The SSID is one percent-encoded path segment, whatever characters it has.
void WifiController::checkKnown(QString ssid)
{
    qCDebug(WifiControllerLog) << "checkKnown";
    _requests.getRequest(_requests.baseAddress() + QStringLiteral("/station/known/") + _segment(ssid),
                         [this, ssid](QNetworkReply* r) { _handleCheckKnownReply(r, ssid); }, true, 5000);
}

void WifiController::forget(QString ssid)
{
    qCDebug(WifiControllerLog) << "forget";
    _requests.deleteRequest(_requests.baseAddress() + QStringLiteral("/station/known/") + _segment(ssid), QByteArray(),
                            [this, ssid](QNetworkReply* r) { _handleForgetReply(r, ssid); }, true, 5000);
}

void WifiController::connect(QString ssid, QString psk)
{
    qCDebug(WifiControllerLog) << "connect";
    _setConnecting(true);
    _setConnected(false);
    const bool withPsk = !psk.isEmpty();
    _requests.postRequest(QStringLiteral("/station/connection"), pair(ssid, psk),
                          [this, ssid, withPsk](QNetworkReply* r) { _handleConnectReply(r, ssid, withPsk); }, false, 20000);
}

void WifiController::disconnect(QString ssid)
{
    qCDebug(WifiControllerLog) << "disconnect";
    _requests.deleteRequest(QStringLiteral("/station/connection"), QByteArray(),
                            [this, ssid](QNetworkReply* r) { _handleDisconnectReply(r, ssid); }, false, 5000);
}

void WifiController::changeApPsk(QString ssid, QString psk)
{
    qCDebug(WifiControllerLog) << "changeApPsk";
    _setApLoading(true);
    _requests.patchRequest(QStringLiteral("/ap"), pair(ssid, psk),
                           [this, ssid, psk](QNetworkReply* r) { _handleChangeApPskReply(r, ssid, psk); }, false, 5000);
}

// ---- replies ----

void WifiController::_handleGetStatusReply(QNetworkReply* reply)
{
    if (HttpRequestHelper::replyIsOk(reply)) {
        _setRadioLoading(false);
        _setVehicleApiUp(true);
        const QJsonDocument document = bodyOf(reply);
        if (!document.isObject()) {
            setError(kInvalidReply);
            return;
        }
        const QString state = document.object().value(QStringLiteral("state")).toString();
        qCDebug(WifiControllerLog) << "radio" << ", state " << state;
        if (state.isEmpty()) {
            setError(kIncompleteReply);
            return;
        }
        _setEnabled(state == QLatin1String("enabled"));
        if (_enabled) {
            getStatus(TypeStation);
            getStatus(TypeAp);
        }
        setError(QString());
        return;
    }
    const QNetworkReply::NetworkError error = reply ? reply->error() : QNetworkReply::UnknownNetworkError;
    _setVehicleApiUp(!(error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::ContentNotFoundError));
    if (!_vehicleApiUp) {
        _retryGetStatus();
        return;
    }
    const QString text = _failureText(reply);
    qCWarning(WifiControllerLog) << "_handleGetStatusReply" << text;
    setError(text);
    _setRadioLoading(false);
}

void WifiController::_retryGetStatus()
{
    _setRadioLoading(true);
    if (getStatusCounter > 6) {
        _setRadioLoading(false);
        return;
    }
    ++getStatusCounter;
    QTimer::singleShot(kRetryMs, Qt::CoarseTimer, this, [this]() { getStatus(TypeRadio); });
}

void WifiController::_handleGetStationStatusReply(QNetworkReply* reply)
{
    _setStationLoading(false);
    if (!_replyOk(reply, "_handleGetStationStatusReply")) {
        return;
    }
    const QJsonDocument document = bodyOf(reply);
    if (!document.isObject()) {
        setError(kInvalidReply);
        return;
    }
    const QString state = document.object().value(QStringLiteral("state")).toString();
    qCDebug(WifiControllerLog) << "station" << ", state " << state;
    if (state.isEmpty()) {
        setError(kIncompleteReply);
        return;
    }
    for (const QString& valid : kWifiValidStates) {
        if (state.contains(valid)) {
            _setStationEnabled(true);
            getAvailable();
            getKnown();
            setError(QString());
            return;
        }
    }
    if (state.contains(kWifiStateUnavailable)) {
        _setStationEnabled(false);
        _setConnected(false);
        setError(QString());
        return;
    }
    setError(kUnknownReply);
}

void WifiController::_handleGetApStatusReply(QNetworkReply* reply)
{
    _setApLoading(false);
    if (!_replyOk(reply, "_handleGetApStatusReply")) {
        return;
    }
    const QJsonDocument document = bodyOf(reply);
    if (!document.isObject()) {
        setError(kInvalidReply);
        return;
    }
    const QJsonObject object = document.object();
    const QString state = object.value(QStringLiteral("state")).toString();
    qCDebug(WifiControllerLog) << "ap" << ", state " << state;
    if (state.isEmpty()) {
        setError(kIncompleteReply);
        return;
    }
    bool judged = false;
    for (const QString& valid : kWifiValidStates) {
        if (state.contains(valid)) {
            _setApEnabled(true);
            judged = true;
            break;
        }
    }
    if (!judged) {
        if (!state.contains(kWifiStateUnavailable)) {
            setError(kUnknownReply);
            return;
        }
        _setApEnabled(false);
    }
    if (_apEnabled && object.contains(QStringLiteral("ssid")) && object.contains(QStringLiteral("psk"))) {
        _apModel.clear();
        _apModel.append(new WifiModelItem(true, QStringLiteral("AP"), 0, object.value(QStringLiteral("ssid")).toString(),
                                          object.value(QStringLiteral("psk")).toString()));
    }
    setError(QString());
}

void WifiController::_handleRadioEnableReply(QNetworkReply* reply)
{
    if (!_replyOk(reply, "_handleRadioEnableReply")) {
        _setRadioLoading(false);
        _setEnabled(!_enabled);
        return;
    }
    if (_isPost(reply)) {
        getStatus(TypeStation);
        getStatus(TypeAp);
    } else {
        _setConnected(false);
    }
    setError(QString());
    _setRadioLoading(false);
}

void WifiController::_handleStationEnableReply(QNetworkReply* reply)
{
    if (!_replyOk(reply, "_handleStationEnableReply")) {
        _setStationLoading(false);
        _setStationEnabled(!_stationEnabled);
        return;
    }
    if (_isPost(reply)) {
        getAvailable();
        getKnown();
    } else {
        _setStationLoading(false);
        _setConnected(false);
    }
    setError(QString());
}

void WifiController::_handleApEnableReply(QNetworkReply* reply)
{
    if (!_replyOk(reply, "_handleApEnableReply")) {
        _setApLoading(false);
        _setApEnabled(!_apEnabled);
        return;
    }
    if (_isPost(reply) && _apModel.rowCount() == 0) {
        getStatus(TypeAp);
    } else {
        _setApLoading(false);
    }
    setError(QString());
}

void WifiController::_handleGetAvailableReply(QNetworkReply* reply)
{
    if (!_replyOk(reply, "_handleGetAvailableReply")) {
        _setStationLoading(false);
        return;
    }
    const QJsonDocument document = bodyOf(reply);
    if (!document.isArray()) {
        qCWarning(WifiControllerLog) << "Invalid JSON";
        setError(kInvalidReply);
        _setStationLoading(false);
        return;
    }
    const QJsonArray networks = document.array();
    _stationModel.clear();
    qCDebug(WifiControllerLog) << "available length" << networks.size();
    for (const QJsonValue& value : networks) {
        if (!value.isObject()) {
            continue;
        }
        const QJsonObject network = value.toObject();
        for (const char* key : { "in_use", "security", "signal", "ssid" }) {
            if (!network.contains(QLatin1String(key))) {
                qCWarning(WifiControllerLog) << "Incomplete payload";
                setError(kIncompleteReply);
                _setStationLoading(false);
                return;
            }
        }
        const bool inUse = network.value(QStringLiteral("in_use")).toBool(false);
        const QJsonValue signal = network.value(QStringLiteral("signal"));
        const double signalValue = signal.toDouble(0);
        const int signalInt = signal.isDouble() && signalValue == static_cast<int>(signalValue) ? static_cast<int>(signalValue) : 0;
        _stationModel.append(new WifiModelItem(inUse, network.value(QStringLiteral("security")).toString(), signalInt,
                                               network.value(QStringLiteral("ssid")).toString(), QString()));
        if (inUse) {
            _setConnected(true);
        }
    }
    _setStationLoading(false);
    setError(QString());
}

void WifiController::_handleGetKnownReply(QNetworkReply* reply)
{
    if (!_replyOk(reply, "_handleGetKnownReply")) {
        return;
    }
    const QJsonDocument document = bodyOf(reply);
    if (!document.isArray()) {
        qCWarning(WifiControllerLog) << "Invalid JSON";
        setError(kInvalidReply);
        return;
    }
    const QJsonArray networks = document.array();
    _knownModel.clear();
    qCDebug(WifiControllerLog) << "known length" << networks.size();
    for (const QJsonValue& value : networks) {
        if (!value.isObject()) {
            continue;
        }
        const QJsonObject network = value.toObject();
        for (const char* key : { "state", "key-mgmt", "ssid" }) {
            if (!network.contains(QLatin1String(key))) {
                qCWarning(WifiControllerLog) << "Incomplete payload";
                setError(kIncompleteReply);
                return;
            }
        }
        const bool inUse = network.value(QStringLiteral("state")).toString() == QLatin1String("activated");
        QString security = network.value(QStringLiteral("key-mgmt")).toString();
        if (security == QLatin1String("none")) {
            security.clear();
        }
        _knownModel.append(new WifiModelItem(inUse, security, 0, network.value(QStringLiteral("ssid")).toString(), QString()));
        if (inUse) {
            _setConnected(true);
        }
    }
    setError(QString());
}

void WifiController::_handleCheckKnownReply(QNetworkReply* reply, const QString& ssid)
{
    if (!HttpRequestHelper::replyIsOk(reply)) {
        return;
    }
    const QJsonObject object = bodyOf(reply).object();
    if (!object.contains(QStringLiteral("ssid")) || !object.contains(QStringLiteral("psk"))) {
        return;
    }
    const QString psk = object.value(QStringLiteral("psk")).toString();
    for (WifiModel* model : { &_stationModel, &_knownModel }) {
        model->setData(model->findBySsid(ssid), psk, WifiModel::PskRole);
    }
}

void WifiController::_handleForgetReply(QNetworkReply* reply, const QString& ssid)
{
    if (!_replyOk(reply, "_handleForgetReply")) {
        return;
    }
    _stationModel.setData(_stationModel.findBySsid(ssid), QString(), WifiModel::PskRole);
    _knownModel.remove(_knownModel.findBySsid(ssid));
    setError(QString());
}

void WifiController::_setInUseOf(const QString& ssid, bool inUse)
{
    for (WifiModel* model : { &_stationModel, &_knownModel }) {
        model->setData(model->findBySsid(ssid), inUse, WifiModel::InUseRole);
    }
}

void WifiController::_handleConnectReply(QNetworkReply* reply, const QString& ssid, bool withPsk)
{
    if (HttpRequestHelper::replyIsOk(reply)) {
        _setConnected(true);
        setError(QString());
        for (WifiModel* model : { &_stationModel, &_knownModel }) {
            model->setData(model->findInUse(), false, WifiModel::InUseRole);
        }
        _setInUseOf(ssid, _connected);
    } else if (withPsk) {
        setError(kConnectionFailed);
    } else {
        _replyOk(reply, "_handleConnectReply");
    }
    _setConnecting(false);
}

void WifiController::_handleDisconnectReply(QNetworkReply* reply, const QString& ssid)
{
    if (!_replyOk(reply, "_handleDisconnectReply")) {
        return;
    }
    _setConnected(false);
    setError(QString());
    _setInUseOf(ssid, _connected);
}

void WifiController::_handleChangeApPskReply(QNetworkReply* reply, const QString& ssid, const QString& psk)
{
    if (_replyOk(reply, "_handleChangeApPskReply")) {
        _apModel.setData(_apModel.findBySsid(ssid), psk, WifiModel::PskRole);
        setError(QString());
    }
    _setApLoading(false);
}
