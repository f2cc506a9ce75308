/*
 * Finds the radios that both the radio box and the vehicle's computer report, reads each one's key
 * from both ends over HTTP, and tells whether the keys match. Discovery runs from the box's radio
 * list to the box's configurations, then to the vehicle's list and identity, whose uuid becomes
 * the key that pair() posts to the box. Replies come back through callbacks that carry the radio's
 * name, update its request results and end in checkRadioPairing(). The set of pending names holds
 * back the general status until the last radio is settled. Single-shot timers repeat failed steps,
 * and reset() returns all of this to the start when the vehicle or the setting changes.
 */
#include "PairingManager.h"

#include "Fact.h"
#include "MultiVehicleManager.h"
#include "OrvLoggingCategory.h"
#include "Vehicle.h"
#include "VehicleHost.h"
#include "VehicleInfo.h"

#include <QJsonObject>
#include <QMetaEnum>
#include <QVariant>

ORV_LOGGING_CATEGORY(PairingLog, "PairingLog")

namespace {

constexpr int kRequestTimeoutMs = 5000;
// Bounds both radio list requests. With the 5 s retry timers, 120 attempts have 119 pauses between
// them, about ten minutes when each request fails at once.
constexpr unsigned kMaxListAttempts = 120;
// Ten attempts with 5 s pauses give up after about 45 s, plus the time the requests themselves
// take.
constexpr unsigned kMaxInfoAttempts = 10;
// Extra looks at the vehicle's radio list after it answered with fewer radios than the box has,
// one second apart.
constexpr unsigned kMaxDelayedChecks = 10;
// The list requests log their first ten attempts only, so that a long run of retries does not fill
// the log.
constexpr unsigned kLoggedAttempts = 10;

const QString kRadioListPath  = QStringLiteral("api/sysinfo/v1.0/radio_wired_status");
const QString kDevicePath     = QStringLiteral("api/sysinfo/v1.0/device");

// The radios that can be paired, with the path of their configuration.
const QHash<QString, QString>& supportedRadios()
{
    // Built on the first call and shared from then on. Returning the same hash by reference
    // matters: addRadio() compares an iterator from one call with the end iterator from another,
    // which is valid only within one container.
    static const QHash<QString, QString> radios = {
        { QStringLiteral("Kestrum-A"), QStringLiteral("api/sysinfo/v1.0/kestruma_config") },
        { QStringLiteral("Kestrum-B"), QStringLiteral("api/sysinfo/v1.0/kestrumb_config") },
    };
    return radios;
}

QString errorText(const QNetworkReply* reply)
{
    return reply ? reply->errorString() : QStringLiteral("no reply");
}

bool replySucceeded(const QNetworkReply* reply)
{
    return reply && reply->error() == QNetworkReply::NoError;
}

} // namespace

// ---------------------------------------------------------------------------
// RadioPairingInfo

RadioPairingInfo::RadioPairingInfo(const QString& name, QObject* parent)
    : QObject(parent)
    , _name(name)
    , _statusText(tr("Unknown"))
{
}

// A status without a case of its own, UNKNOWN included, falls to the default text.
QString RadioPairingInfo::statusEnumToString(Status status) const
{
    switch (status) {
    case Status::UNPAIRED:        return tr("Unpaired");
    case Status::PAIRING:         return tr("Pairing");
    case Status::PAIRED:          return tr("Paired");
    case Status::ERROR:           return tr("Error");
    case Status::NO_VEHICLE_INFO: return tr("No vehicle info");
    case Status::MANUALLY_PAIRED: return tr("Manually paired");
    default:                      return tr("Unknown");
    }
}

// Status and text are both in place before the signal goes out, so a reader that reacts to it sees
// a matching pair. Setting the same status again emits nothing.
void RadioPairingInfo::setPairingStatusEnum(Status status)
{
    if (status == _status) {
        return;
    }
    _status = status;
    _statusText = statusEnumToString(status);
    emit pairingStatusChanged();
}

// ---------------------------------------------------------------------------
// PairingManager

PairingManager::PairingManager(QObject* parent)
    : QObject(parent)
    , _requests(QString())
{
    // Registered under these names so that the pointer types can be carried in queued signal
    // arguments and looked up by name.
    qRegisterMetaType<Vehicle*>("Vehicle*");
    qRegisterMetaType<QmlObjectListModel*>("QmlObjectListModel*");

    // The delayed check shares its request with the vehicle radios retry but has its own timer,
    // since it follows an incomplete answer and not a failed one.
    const struct { QTimer* timer; int interval; void (PairingManager::*request)(); } timers[] = {
        { &_radioBoxRetryTimer,      5000, &PairingManager::requestRadioBoxRadios },
        { &_vehicleInfoRetryTimer,   5000, &PairingManager::requestVehicleInfo },
        { &_vehicleRadiosRetryTimer, 5000, &PairingManager::requestVehicleRadios },
        { &_delayedCheckTimer,       1000, &PairingManager::requestVehicleRadios },
    };
    for (const auto& t : timers) {
        t.timer->setInterval(t.interval);
        // One shot each: the timers are started from reply handling, so a further attempt is due
        // only after an earlier reply has been judged.
        t.timer->setSingleShot(true);
        connect(t.timer, &QTimer::timeout, this, t.request);
    }

    // With a parent of another type the cast gives null, and no vehicle change is connected here.
    if (auto* manager = qobject_cast<MultiVehicleManager*>(parent)) {
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &PairingManager::onActiveVehicleChanged);
    }
    // The radios are asked only while the operator has the Kestrum radio switched on;
    // switching it starts discovery afresh, or ends it.
    if (Fact* setting = vehicleHost()->settingFact(VehicleHost::AutoConnectKestrum)) {
        connect(setting, &Fact::rawValueChanged, this, &PairingManager::_pairingSettingChanged);
    }
    if (_pairingEnabled()) {
        requestRadioBoxRadios();
    } else {
        qCDebug(PairingLog) << "Kestrum radio off: radio pairing waits";
    }
}

PairingManager::~PairingManager()
{
    _requests.abortRequests();
}

QString PairingManager::_url(const QString& host, const QString& path) const
{
    return QStringLiteral("http://%1/%2").arg(host, path);
}

void PairingManager::_get(const QString& url, HttpRequestHelper::Callback callback)
{
    _requests.getRequest(url, std::move(callback), true, kRequestTimeoutMs);
}

void PairingManager::onActiveVehicleChanged(Vehicle* activeVehicle)
{
    // Must come before the assignment below, because reset() sets _activeVehicle to null. With no
    // vehicle, discovery still runs for the radio box side.
    reset();
    qCDebug(PairingLog) << "Active vehicle changed to" << (activeVehicle ? activeVehicle->name() : QStringLiteral("none"));
    _activeVehicle = activeVehicle;
    if (_pairingEnabled()) {
        requestRadioBoxRadios();
    }
}

bool PairingManager::_pairingEnabled()
{
    return vehicleHost()->settingValue(VehicleHost::AutoConnectKestrum).toBool();
}

void PairingManager::_pairingSettingChanged()
{
    // Discovery starts over for the vehicle that is active now; off, every request and
    // retry ends.
    Vehicle* vehicle = _activeVehicle;
    // The pointer is kept across reset() because switching the setting does not bring a new
    // activeVehicleChanged that would restore it.
    reset();
    _activeVehicle = vehicle;
    if (_pairingEnabled()) {
        qCDebug(PairingLog) << "Kestrum radio on: radio pairing starts";
        requestRadioBoxRadios();
    } else {
        qCDebug(PairingLog) << "Kestrum radio off: radio pairing stopped";
    }
}

void PairingManager::reset()
{
    _activeVehicle = nullptr;
    // Emptied before the list model disposes of the radios: setEncryptionKey() below checks every
    // name still in _radios and would otherwise reach objects that are being deleted.
    _radios.clear();
    _radiosPairingInfo.clearAndDeleteContents();
    _pending.clear();
    _radioBoxRadios.clear();
    _vehicleRadios.clear();
    // If a key was set, this signals the change and recomputes the general status, which is
    // UNKNOWN with no radios left.
    setEncryptionKey(QString());
    _lastPairedKey.clear();
    setPairingStatus(PairingStatus::UNKNOWN);
    _radioBoxRetryTimer.stop();
    _vehicleInfoRetryTimer.stop();
    _vehicleRadiosRetryTimer.stop();
    _delayedCheckTimer.stop();
    // The counters go back to zero here and not after a success, so each limit holds for the whole
    // time between two resets.
    _radioBoxAttempts = 0;
    _vehicleRadiosAttempts = 0;
    _vehicleInfoAttempts = 0;
    _delayedChecks = 0;
    // Requests still under way belong to the former vehicle or setting; their replies would fill
    // the state that was just cleared.
    _requests.abortRequests();
}

void PairingManager::requestRadioBoxRadios()
{
    const unsigned n = ++_radioBoxAttempts;
    const QString host = vehicleHost()->radioBoxAddress();
    // No retry is armed without an address; the next change of the active vehicle or of the
    // setting that enables pairing tries again.
    if (host.isEmpty()) {
        qCDebug(PairingLog) << "No radio box address";
        return;
    }
    if (n <= kLoggedAttempts) {
        qCDebug(PairingLog) << "Radio box radios request attempt" << n;
    }
    // The attempt number is captured, so the limit is judged by the attempt this reply belongs to,
    // even if the counter has moved on.
    _get(_url(host, kRadioListPath), [this, n](QNetworkReply* reply) {
        if (replySucceeded(reply)) {
            _radioBoxRetryTimer.stop();
            handleRadioBoxRadios(reply);
            return;
        }
        if (n <= kLoggedAttempts) {
            qCWarning(PairingLog) << "Radio box radios request failed on attempt" << n << errorText(reply);
        }
        if (n < kMaxListAttempts) {
            _radioBoxRetryTimer.start();
        } else {
            qCDebug(PairingLog) << "Radio box radios max retry attempts reached" << n << "- stopping retries.";
        }
    });
}

void PairingManager::handleRadioBoxRadios(QNetworkReply* reply)
{
    qCDebug(PairingLog) << "Received radios from radio box";
    if (!replySucceeded(reply)) {
        qCWarning(PairingLog) << "Radio box radios request failed:" << errorText(reply);
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (!document.isObject()) {
        qCWarning(PairingLog) << "Radio box radios response is not a JSON object";
        return;
    }
    const QJsonObject radios = document.object();
    for (auto it = radios.constBegin(); it != radios.constEnd(); ++it) {
        // Anything that is not a JSON true counts as absent, a string "true" or a number 1
        // included. From {"Kestrum-A": true, "Kestrum-B": false} only Kestrum-A is taken.
        if (it.value().toBool(false)) {
            // The set takes every name reported true, also one that addRadio() does not know and
            // leaves out of the pairing list.
            _radioBoxRadios.insert(it.key());
            qCDebug(PairingLog) << "Radio box supports" << it.key();
            addRadio(it.key());
        }
    }
    // The box's radios are listed and queried before the vehicle's list is known;
    // handleVehicleRadios() later takes out those the vehicle lacks.
    requestConfigurations();
    if (_activeVehicle) {
        qCDebug(PairingLog) << "Requesting vehicle supported radios";
        requestVehicleRadios();
    }
}

// Returns true only when a radio was added; a name already listed or not among the supported ones
// changes nothing.
bool PairingManager::addRadio(const QString& name)
{
    if (_radios.contains(name)) {
        qCDebug(PairingLog) << "Radio" << name << "already in pairing list";
        return false;
    }
    const auto supported = supportedRadios().constFind(name);
    if (supported == supportedRadios().constEnd()) {
        return false;
    }
    auto* radio = new RadioPairingInfo(name, this);
    // Both addresses are read now and stay in the radio's URLs. A later address change reaches
    // only radios added after it.
    radio->_vehicleConfigUrl = _url(vehicleHost()->vehicleComputerAddress(), supported.value());
    radio->_radioConfigUrl = _url(vehicleHost()->radioBoxAddress(), supported.value());
    // The same path serves both directions: GET reads the box's configuration, POST writes the
    // key.
    radio->_pairingUrl = radio->_radioConfigUrl;
    _radios.insert(name, radio);
    // Finds the place that keeps the list sorted by name. With Kestrum-B listed, adding Kestrum-A
    // stops at index 0 and goes in front of it.
    int index = 0;
    while (index < _radiosPairingInfo.count() && _radiosPairingInfo.value<RadioPairingInfo*>(index)->name() <= name) {
        ++index;
    }
    _radiosPairingInfo.insert(index, radio);
    return true;
}

void PairingManager::removeRadio(const QString& name)
{
    // take() gives null for an unknown name and removes a known one at once, so replies that
    // arrive later no longer find the radio and are dropped.
    RadioPairingInfo* radio = _radios.take(name);
    if (!radio) {
        qCDebug(PairingLog) << "Radio" << name << "not in pairing list, cannot remove";
        return;
    }
    qCDebug(PairingLog) << "Removing radio" << name << "from pairing list";
    _radiosPairingInfo.removeIfPresent(radio);
    radio->deleteLater();
    // Without this the name would stay pending for good, as checkRadioPairing() ignores names that
    // are not listed, and the general status would never be recomputed.
    _pending.remove(name);
}

void PairingManager::requestConfigurations()
{
    if (_radios.isEmpty()) {
        return;
    }
    // Results of an earlier round are dropped for all radios first. Without a vehicle the vehicle
    // side stays UNKNOWN, which checkRadioPairing() does not wait for.
    for (RadioPairingInfo* radio : qAsConst(_radios)) {
        radio->_vehicleRequest = RequestResult::UNKNOWN;
        radio->_radioRequest = RequestResult::UNKNOWN;
    }
    // A copy of the names, so the loop does not iterate over the hash itself while requests are
    // being started.
    const QList<QString> names = _radios.keys();
    for (const QString& name : names) {
        RadioPairingInfo* radio = _radios.value(name);
        qCDebug(PairingLog) << "Requesting" << name << "configuration";
        if (_activeVehicle) {
            // Both sides are marked in progress before either request is sent, so the first reply
            // cannot settle the radio while the other is outstanding.
            radio->_vehicleRequest = RequestResult::IN_PROGRESS;
        }
        radio->_radioRequest = RequestResult::IN_PROGRESS;
        _pending.insert(name);
        if (_activeVehicle) {
            _get(radio->_vehicleConfigUrl, [this, name](QNetworkReply* reply) { handleVehicleGetReply(reply, name); });
        }
        _get(radio->_radioConfigUrl, [this, name](QNetworkReply* reply) { handleRadioGetReply(reply, name); });
    }
}

void PairingManager::requestVehicleRadios()
{
    // Retries after failures, repeats after an all-false answer and delayed checks all draw on
    // this one counter.
    const unsigned n = ++_vehicleRadiosAttempts;
    if (n <= kLoggedAttempts) {
        qCDebug(PairingLog) << "Vehicle radios request attempt" << n;
    }
    _get(_url(vehicleHost()->vehicleComputerAddress(), kRadioListPath), [this, n](QNetworkReply* reply) {
        if (replySucceeded(reply)) {
            _vehicleRadiosRetryTimer.stop();
            handleVehicleRadios(reply);
            return;
        }
        if (n <= kLoggedAttempts) {
            qCWarning(PairingLog) << "Vehicle radios request failed on attempt" << n << errorText(reply);
        }
        if (n < kMaxListAttempts) {
            _vehicleRadiosRetryTimer.start();
        } else {
            qCDebug(PairingLog) << "Vehicle radios max retry attempts reached" << n << "- stopping retries.";
        }
    });
}

void PairingManager::handleVehicleRadios(QNetworkReply* reply)
{
    qCDebug(PairingLog) << "Received radios from vehicle";
    if (!replySucceeded(reply)) {
        qCWarning(PairingLog) << "Vehicle radios request failed:" << errorText(reply);
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (!document.isObject()) {
        qCWarning(PairingLog) << "Vehicle radios response is not a JSON object";
        return;
    }
    bool anyPresent = false;
    const QJsonObject radios = document.object();
    for (auto it = radios.constBegin(); it != radios.constEnd(); ++it) {
        if (it.value().toBool(false)) {
            anyPresent = true;
            // Names are added and not taken out until reset(), so a radio once reported true still
            // counts if a later answer says false.
            _vehicleRadios.insert(it.key());
            qCDebug(PairingLog) << "Vehicle supports" << it.key();
        }
    }
    // Judged by this reply alone. Returning here leaves the pairing list as it is, so radios are
    // not removed on account of an answer that shows none.
    if (!anyPresent) {
        qCWarning(PairingLog) << "All vehicle radios reported false; radio module may not be powered. Retrying...";
        if (_vehicleRadiosAttempts < kMaxListAttempts) {
            _vehicleRadiosRetryTimer.start();
        } else {
            qCDebug(PairingLog) << "Vehicle radios max retry attempts reached" << _vehicleRadiosAttempts << "- stopping retries.";
        }
        return;
    }

    // Counts the box's radios that the vehicle has reported so far. With Kestrum-A and Kestrum-B
    // on the box and only Kestrum-A on the vehicle, 1 of 2 schedules another look in a second, at
    // most ten times.
    int detected = 0;
    for (const QString& name : qAsConst(_radioBoxRadios)) {
        if (_vehicleRadios.contains(name)) {
            ++detected;
        }
    }
    const int total = _radioBoxRadios.size();
    if (detected < total && _delayedChecks < kMaxDelayedChecks) {
        const unsigned k = ++_delayedChecks;
        qCDebug(PairingLog) << "Only" << detected << "of" << total << "radios detected. Scheduling delayed check" << k << "of"
                            << kMaxDelayedChecks;
        _delayedCheckTimer.start();
    }

    bool changed = false;
    QStringList boxRadios(_radioBoxRadios.cbegin(), _radioBoxRadios.cend());
    // Sets have no defined order; sorting makes removals and additions run in the same order each
    // time.
    boxRadios.sort();
    // Walks the box's radios only, so one that just the vehicle reports is not added. A radio
    // removed because the vehicle was slow to report it comes back here at a later check.
    for (const QString& name : qAsConst(boxRadios)) {
        const bool onVehicle = _vehicleRadios.contains(name);
        const bool listed = _radios.contains(name);
        if (!onVehicle && listed) {
            qCDebug(PairingLog) << "Radio" << name << "not supported by vehicle; removing from pairing list";
            removeRadio(name);
            changed = true;
        } else if (onVehicle && !listed) {
            qCDebug(PairingLog) << "Radio" << name << "supported by both; adding to pairing list";
            addRadio(name);
            changed = true;
        }
    }
    if (_radios.isEmpty()) {
        qCDebug(PairingLog) << "No radios supported by both radio box and vehicle";
    }
    // An unchanged list asks for nothing new, which keeps repeated checks from restarting the
    // configuration requests.
    if (changed) {
        verifyPairingStatus();
    }
}

void PairingManager::verifyPairingStatus()
{
    if (!_activeVehicle) {
        qCWarning(PairingLog) << "No vehicle connected";
        return;
    }
    qCDebug(PairingLog) << "Requesting current Kestrum encryption key";
    requestVehicleInfo();
}

void PairingManager::requestVehicleInfo()
{
    const unsigned n = ++_vehicleInfoAttempts;
    qCDebug(PairingLog) << "Vehicle info attempt" << n << "of" << kMaxInfoAttempts;
    _get(_url(vehicleHost()->vehicleComputerAddress(), kDevicePath), [this, n](QNetworkReply* reply) {
        if (replySucceeded(reply)) {
            _vehicleInfoRetryTimer.stop();
            onVehicleInfoReceived(reply);
            return;
        }
        qCWarning(PairingLog) << "Vehicle info request failed on attempt" << n << errorText(reply);
        if (n < kMaxInfoAttempts) {
            _vehicleInfoRetryTimer.start();
        } else {
            qCDebug(PairingLog) << "Vehicle info max retry attempts reached" << n << "- stopping retries.";
        }
    });
}

// The vehicle side uses its identity's "uuid" as the radio link's key, so the
// station writes that same value into the radio box's radios.
void PairingManager::onVehicleInfoReceived(QNetworkReply* reply)
{
    if (!replySucceeded(reply)) {
        qCWarning(PairingLog) << "Vehicle request failed:" << errorText(reply);
        return;
    }
    // Text that is not JSON gives an empty object here. An identity that is not valid ends this
    // step without a retry, as the request itself succeeded.
    const VehicleInfo info(QJsonDocument::fromJson(reply->readAll()).object());
    if (!info.isValid()) {
        qCDebug(PairingLog) << "No vehicle information";
        return;
    }
    // The key is set before the configurations are requested again, so their replies are judged
    // against the new key.
    setEncryptionKey(info.uuid);
    requestConfigurations();
}

// Tells a missing key from one that is present: nullopt makes the caller record a failure, while
// any present value counts as an answer.
std::optional<QString> PairingManager::extractEncryptionKey(const QJsonDocument& document)
{
    const QJsonObject root = document.object();
    const QString member = QStringLiteral("enc_key_sig");
    QJsonValue value = root.value(member);
    if (value.isUndefined()) {
        // Second place to look: config, then options, then the member. A missing level gives an
        // empty object, so the chain ends in undefined instead of failing.
        value = root.value(QStringLiteral("config")).toObject().value(QStringLiteral("options")).toObject().value(member);
    }
    if (value.isUndefined()) {
        return std::nullopt;
    }
    // Going through QVariant also accepts a value that is not a string, so the number 42 becomes
    // "42".
    return value.toVariant().toString();
}

void PairingManager::handleVehicleGetReply(QNetworkReply* reply, const QString& name)
{
    qCDebug(PairingLog) << "Received" << name << "vehicle configuration";
    _handleConfigurationReply(reply, name, true);
}

void PairingManager::handleRadioGetReply(QNetworkReply* reply, const QString& name)
{
    qCDebug(PairingLog) << "Received" << name << "radio configuration";
    _handleConfigurationReply(reply, name, false);
}

void PairingManager::_handleConfigurationReply(QNetworkReply* reply, const QString& name, bool vehicleSide)
{
    // Looked up by name because the radio may have been removed while the request was running;
    // such a reply is ignored.
    RadioPairingInfo* radio = _radios.value(name);
    if (!radio) {
        return;
    }
    // A reference into the radio: the branches below write the outcome to whichever side this
    // reply came from.
    RequestResult& result = vehicleSide ? radio->_vehicleRequest : radio->_radioRequest;
    if (!replySucceeded(reply)) {
        qCWarning(PairingLog) << name << (vehicleSide ? "vehicle request failed:" : "radio request failed:") << errorText(reply);
        result = RequestResult::FAILED;
    } else if (const std::optional<QString> key = extractEncryptionKey(QJsonDocument::fromJson(reply->readAll()))) {
        result = RequestResult::SUCCESS;
        (vehicleSide ? radio->_vehicleKey : radio->_radioKey) = *key;
    } else {
        qCWarning(PairingLog) << "Failed to extract encoding key from" << name
                              << (vehicleSide ? "vehicle response" : "radio response");
        result = RequestResult::FAILED;
    }
    // Called after failures too, since a failed side also counts as answered and the other may
    // have been waiting for it.
    checkRadioPairing(name, true);
}

void PairingManager::checkRadioPairing(const QString& name, bool updateGeneral)
{
    RadioPairingInfo* radio = _radios.value(name);
    // Settles a radio only when neither side is in progress, so of two replies the second one
    // decides.
    if (!radio || radio->_vehicleRequest == RequestResult::IN_PROGRESS || radio->_radioRequest == RequestResult::IN_PROGRESS) {
        return;
    }
    PairingStatus status = PairingStatus::UNKNOWN;
    // The box's side comes first: if it failed, the result is ERROR whatever the vehicle said. The
    // vehicle's key matters only once the box's is known.
    switch (radio->_radioRequest) {
    case RequestResult::FAILED:
        status = PairingStatus::ERROR;
        break;
    case RequestResult::SUCCESS:
        if (radio->_vehicleRequest == RequestResult::SUCCESS) {
            // Equal keys on both ends mean PAIRED; "k1" on the vehicle and "k2" on the box give
            // UNPAIRED.
            status = radio->_vehicleKey == radio->_radioKey ? PairingStatus::PAIRED : PairingStatus::UNPAIRED;
        } else if (!_encryptionKey.isEmpty() && _lastPairedKey == _encryptionKey) {
            status = PairingStatus::MANUALLY_PAIRED;
        } else {
            status = PairingStatus::NO_VEHICLE_INFO;
        }
        break;
    default:
        status = PairingStatus::UNKNOWN;
        break;
    }
    radio->setPairingStatusEnum(status);
    _pending.remove(name);
    // With two radios pending, settling the first leaves the general status alone; the second
    // empties the set and triggers the update.
    if (updateGeneral && _pending.isEmpty()) {
        updatePairingStatus();
    }
}

void PairingManager::updatePairingStatus()
{
    if (_radios.isEmpty()) {
        setPairingStatus(PairingStatus::UNKNOWN);
        return;
    }
    QSet<int> statuses;
    for (RadioPairingInfo* radio : qAsConst(_radios)) {
        statuses.insert(static_cast<int>(radio->statusEnum()));
    }
    // The first status in this order held by any radio becomes the general one: a paired and an
    // unpaired radio together give UNPAIRED, and one error outweighs everything else.
    for (PairingStatus first : { PairingStatus::ERROR, PairingStatus::UNPAIRED, PairingStatus::NO_VEHICLE_INFO,
                                 PairingStatus::MANUALLY_PAIRED }) {
        if (statuses.contains(static_cast<int>(first))) {
            setPairingStatus(first);
            return;
        }
    }
    // PAIRED needs every radio to be paired. A mix such as PAIRED with PAIRING matches nothing
    // above and gives UNKNOWN.
    const bool allPaired = statuses.size() == 1 && statuses.contains(static_cast<int>(PairingStatus::PAIRED));
    setPairingStatus(allPaired ? PairingStatus::PAIRED : PairingStatus::UNKNOWN);
}

void PairingManager::setPairingStatus(PairingStatus status)
{
    if (status == _pairingStatus) {
        return;
    }
    qCDebug(PairingLog) << "Setting general pairing status to"
                        << QMetaEnum::fromType<PairingStatus>().valueToKey(static_cast<int>(status));
    _pairingStatus = status;
    emit pairingStatusChanged(status);
}

void PairingManager::setEncryptionKey(const QString& key)
{
    if (key == _encryptionKey) {
        return;
    }
    _encryptionKey = key;
    emit encryptionKeyChanged();
    const QList<QString> names = _radios.keys();
    // A new key can turn MANUALLY_PAIRED into NO_VEHICLE_INFO or back, so each radio is judged
    // again. Passing false leaves the general status to the single update after the loop.
    for (const QString& name : names) {
        checkRadioPairing(name, false);
    }
    updatePairingStatus();
}

// With no radio in the list there is nothing to pair and nothing would ever end
// a pairing state: the general status is recomputed instead of being left at
// PAIRING with the busy indicator running.
void PairingManager::pair()
{
    if (_radios.isEmpty()) {
        qCDebug(PairingLog) << "No radios to pair";
        updatePairingStatus();
        return;
    }
    for (RadioPairingInfo* radio : qAsConst(_radios)) {
        radio->_pairingRequest = RequestResult::UNKNOWN;
    }
    setPairingStatus(PairingStatus::PAIRING);
    QJsonObject body;
    body.insert(QStringLiteral("encryption_key"), _encryptionKey);
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Indented);
    const QList<QString> names = _radios.keys();
    for (const QString& name : names) {
        RadioPairingInfo* radio = _radios.value(name);
        qCDebug(PairingLog) << "Sending" << name << "pairing request";
        radio->_pairingRequest = RequestResult::IN_PROGRESS;
        radio->setPairingStatusEnum(PairingStatus::PAIRING);
        // The name stays pending through the POST and the reading back that follows, which keeps
        // the general status at PAIRING until the result is known.
        _pending.insert(name);
        _requests.postRequest(radio->_pairingUrl, json, [this, name](QNetworkReply* reply) { handlePostReply(reply, name); },
                              true, kRequestTimeoutMs);
    }
}

void PairingManager::handlePostReply(QNetworkReply* reply, const QString& name)
{
    qCDebug(PairingLog) << "Received" << name << "pairing response";
    RadioPairingInfo* radio = _radios.value(name);
    if (!radio) {
        return;
    }
    // An accepted POST is not yet taken as paired: both configurations are read back, and
    // checkRadioPairing() decides from the keys found there.
    if (replySucceeded(reply)) {
        qCDebug(PairingLog) << name << "pairing POST successful, verifying...";
        radio->_pairingRequest = RequestResult::SUCCESS;
        // Remembered for the case where the vehicle cannot confirm: if the box answers and this
        // still equals a non-empty current key, the radio ends as MANUALLY_PAIRED.
        _lastPairedKey = _encryptionKey;
        // Replaces the result of the earlier round. With no active vehicle it stays UNKNOWN and
        // only the box's reply is awaited.
        radio->_vehicleRequest = RequestResult::UNKNOWN;
        radio->_radioRequest = RequestResult::IN_PROGRESS;
        if (_activeVehicle) {
            radio->_vehicleRequest = RequestResult::IN_PROGRESS;
            _get(radio->_vehicleConfigUrl, [this, name](QNetworkReply* r) { handleVehicleGetReply(r, name); });
        }
        _get(radio->_radioConfigUrl, [this, name](QNetworkReply* r) { handleRadioGetReply(r, name); });
        return;
    }
    qCWarning(PairingLog) << name << "pairing request failed:" << errorText(reply);
    radio->_pairingRequest = RequestResult::FAILED;
    radio->setPairingStatusEnum(PairingStatus::ERROR);
    // A failed POST starts no reading back, so nothing else would take the name out. Other radios
    // still being verified keep the general status waiting.
    _pending.remove(name);
    if (_pending.isEmpty()) {
        updatePairingStatus();
        qCDebug(PairingLog) << "Pairing complete";
    }
}
