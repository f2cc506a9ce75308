/*
 * Fetches RTCM corrections from an NTRIP caster and forwards them to the vehicles. The main thread
 * gathers the inputs (active vehicle, its NTRIP app's configuration, GPS validity, cloud
 * credentials) and decides whether to stream; one pool thread sleeps until told to run and then
 * stays inside the client's stream call. The run flag and a generation counter, changed under
 * _wakeMutex, carry each decision across, while the configuration and position sentence are copied
 * under mutexes of their own. Status goes back to the main thread as queued calls. shutdown() has
 * to finish before the members go, since the worker uses them.
 */
#include "NtripManager.h"

#include <cmath>
#include <ctime>

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrlQuery>
#include <QtCore/QSet>
#include <QtCore/QThreadPool>

#include "GPSManager.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleAddress.h"
#include "VehicleApps.h"
#include "VehicleHost.h"
#include "FactGroups/VehicleFactGroups.h"
#include "Utility/KelvraEndPoint.h"

using vehicle_apps::NtripApp;

namespace {

// The placeholder takes the vehicle's network address; ntripSettingsUrl fills it in.
const QString kNtripSettingsTemplate = QStringLiteral("http://%1/apps/duv.tarvexon.rtkfeed");
const QString kKeyQueryParamFcid = QStringLiteral("fcid");
const QString kKeyQueryParamUuid = QStringLiteral("uuid");
const QString kKeyJsonCredentials = QStringLiteral("credentials");
const QString kKeyJsonLogin = QStringLiteral("login");
const QString kKeyJsonPassword = QStringLiteral("password");

const vehicle_apps::AppIdentity kNtripAppIdentity{ QStringLiteral("duv.tarvexon"), QStringLiteral("rtkfeed") };

// States on the way to a stream, shown as loading. _handleStatusChange treats anything outside
// this set, apart from the running stream itself, as an error.
const QSet<int>& kLoadingState()
{
    static const QSet<int> states{ int(ntrip::rtkfeed_state_t::RECEIVE_MOUNTPOINTS), int(ntrip::rtkfeed_state_t::IDLE),
                                   int(ntrip::rtkfeed_state_t::RESOLVE), int(ntrip::rtkfeed_state_t::CONNECT),
                                   int(ntrip::rtkfeed_state_t::REQUEST_DATA) };
    return states;
}

} // namespace

NtripManager::NtripManager(QObject* parent, MultiVehicleManager* vehicles)
    : QObject(parent)
    , _client(std::make_unique<ntrip::Rtkfeed>())
{
    // The manager passed in has precedence; the global one is only the fallback.
    if (MultiVehicleManager* manager = vehicles ? vehicles : vehicleManagerInstance()) {
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &NtripManager::_onActiveVehicleChanged);
        // The signal tells of later changes only, so a vehicle already active is taken up by hand.
        _onActiveVehicleChanged(manager->activeVehicle());
    }
    // A base receiver that connects is a reason to decide again.
    if (auto* gps = qobject_cast<GPSManager*>(parent)) {
        connect(gps, &GPSManager::onConnect, this, &NtripManager::_checkStartStopNtripWorker);
    }

    // A flood is mostly dropped by the client as it reads, before it is framed; what
    // passes is bounded here once more, frame by frame.
    _client->setRtcmByteRateLimit(std::size_t(kMaxRtcmBytesPerSecond));
    _client->registerRTCMMessageCallback([this](ntrip::RTCMMessagePtr message) { _handleRTCMMessage(message); });
    _client->registerStatusChangeCallback([this](ntrip::rtkfeed_state_t state, std::string_view text) {
        _handleStatusChange(state, QString::fromUtf8(text.data(), int(text.size())));
    });

    // Started last, with the callbacks in place. A start already decided above is not lost,
    // because it is held in _ntripRun, which the worker tests before it sleeps. The worker keeps
    // one thread of the global pool for as long as this object lives.
    _workerFuture = QtConcurrent::run(QThreadPool::globalInstance(), [this] { _runnerNtripThread(); });
}

NtripManager::~NtripManager()
{
    qCDebug(NtripLog) << "~NtripManager" << "Marking thread to be quittable";
    // Usually done already by the owner's shutdown; for any other owner the worker must end here,
    // before the members it uses are destroyed.
    shutdown();
}

// Ends the worker and blocks until it has returned. Further calls return at once, and the manager
// cannot be started again afterwards.
void NtripManager::shutdown()
{
    if (_shutDown) {
        return;
    }
    _shutDown = true;
    // Set before _ntripRun: the worker leaves its sleep on _ntripRun and then looks at _quit, so
    // in the other order it could begin one more stream.
    _quit = true;
    {
        // The lock ends with this block. Holding it during the wait below would be a deadlock, as
        // the worker needs the mutex to wake up.
        QMutexLocker lock(&_wakeMutex);
        _ntripRun = true;
        _client->stop();
        _wakeCondition.wakeAll();
    }
    qCDebug(NtripLog) << "shutdown" << "Waiting the future to be finished";
    _workerFuture.waitForFinished();
    qCDebug(NtripLog) << "shutdown" << "Ntrip RTK thread closed";
}

// ---- start decision ---------------------------------------------------------

bool NtripManager::_checkConditionStart()
{
    auto refuse = [](const char* text) {
        qCDebug(NtripLog) << "_checkConditionStart" << text;
        return false;
    };
    if (!_activeVehicle) {
        return refuse("Active vehicle is nullptr");
    }
    VehicleGPSFactGroup* gps = _activeVehicle->gpsFactGroup();
    if (!gps) {
        return refuse("Active GPS fact is nullptr");
    }
    const NtripApp::Configuration& c = _currentConfiguration;
    if (!c.enableNtrip) {
        return refuse("Ntrip RTK is not enabled");
    }
    // In this mode the corrections are not this program's task, so no stream is opened here.
    if (c.useVehicleConnectivity) {
        return refuse("Using vehicle connectivity");
    }
    if (c.host.isEmpty()) {
        return refuse("Host is empty");
    }
    // Cloud credentials arrive later by a network reply, which asks for the decision again; until
    // then the start is refused.
    if (c.useKelvra && (c.username.isEmpty() || c.password.isEmpty())) {
        return refuse("Using kelvra but missing username or password");
    }
    if (!gps->rawGpsCoordValid()) {
        return refuse("GPS raw coordinate are not valid, Waiting for GNSS connection");
    }
    return true;
}

// The one place that turns the inputs into a start or a stop. It restarts a stream that is already
// running, so callers that merely see a repeated event must check _ntripRun first, as
// _onVehicleCoordinateValidChanged does.
void NtripManager::_checkStartStopNtripWorker()
{
    qCDebug(NtripLog) << "_checkStartStopNtripWorker" << "Trying to start or stop thread";
    if (_checkConditionStart()) {
        if (_refusedConfiguration && *_refusedConfiguration == _currentConfiguration) {
            // Refused credentials are not offered again (the vehicle's position coming back,
            // say): only a change of the configuration tries anew.
            qCDebug(NtripLog) << "_checkStartStopNtripWorker" << "Credentials refused, waiting for a new configuration";
            return;
        }
        qCDebug(NtripLog) << "_checkStartStopNtripWorker" << "Starting ntrip thread";
        _setRtcmStatus(NtripApp::Loading);
        // Done before the start, because the worker copies the sentence when it wakes; the
        // position sent is thus the one at the time of the decision.
        _updateNmeaString();
        // The stop ends a running stream and raises the generation; the start then sets the flag
        // again. Together they make the worker drop the old stream and open one with the new
        // inputs.
        _stopNtrip();
        _startNtrip();
    } else {
        qCDebug(NtripLog) << "_checkStartStopNtripWorker" << "Stopping ntrip thread";
        _stopNtrip();
    }
}

// Does not raise the generation itself, so a start that should replace a running stream has to
// follow _stopNtrip.
void NtripManager::_startNtrip()
{
    qCDebug(NtripLog) << "_startNtrip" << "Starting ntrip";
    QMutexLocker lock(&_wakeMutex);
    _ntripRun = true;
    _wakeCondition.wakeOne();
}

void NtripManager::_stopNtrip()
{
    qCDebug(NtripLog) << "_stopNtrip" << "Stopping ntrip";
    QMutexLocker lock(&_wakeMutex);
    _ntripRun = false;
    // Marks whatever the worker is doing as out of date. The flag alone would not do: a stop
    // followed quickly by a start leaves it true again, and the worker would not notice that
    // anything happened.
    _startGeneration++;
    _wakeCondition.wakeOne();
    // Makes the blocking stream call in the worker return.
    _client->stop();
}

// ---- worker -------------------------------------------------------------------

void NtripManager::_runnerNtripThread()
{
    while (true) {
        if (_quit) {
            return;
        }
        quint64 generation;
        {
            QMutexLocker lock(&_wakeMutex);
            // A loop and not a single test, since a condition can wake without cause, and
            // _stopNtrip also wakes it with the flag false.
            while (!_ntripRun) {
                qCDebug(NtripLog) << "_runnerNtripThread" << "Waiting to start ntrip";
                _wakeCondition.wait(&_wakeMutex);
            }
            // Read under the same lock as the flag, so the number belongs to the decision that
            // woke the worker. Later comparisons with it show whether a newer decision has come.
            generation = _startGeneration;
        }
        if (_quit) {
            qCDebug(NtripLog) << "_runnerNtripThread" << "Thread woke up but it has to quit, returning";
            return;
        }
        qCDebug(NtripLog) << "_runnerNtripThread" << "Woke up ntrip, ready to start";
        NtripApp::Configuration configuration;
        {
            // Copied under a short lock: the stream may last for hours, and the main thread must
            // be able to store a new configuration meanwhile.
            QMutexLocker lock(&_configurationMutex);
            configuration = _workerConfiguration;
        }
        QString nmea;
        {
            QMutexLocker lock(&_nmeaMutex);
            nmea = _nmeaString;
        }
        qCDebug(NtripLog) << "_runnerNtripThread" << "Starting thread with following configuration";
        qCDebug(NtripLog) << "Host:" << configuration.host;
        qCDebug(NtripLog) << "Port:" << configuration.port;
        qCDebug(NtripLog) << "Mountpoint:" << configuration.mountpoint;
        qCDebug(NtripLog) << "Username:" << configuration.username;
        // Tells only whether there is a password; its text stays out of the log.
        qCDebug(NtripLog) << "Password is empty:" << configuration.password.isEmpty();
        qCDebug(NtripLog) << "Nmea string" << nmea;
        qCDebug(NtripLog) << "Insecure" << false;

        _attemptStreamed = false;
        _attemptRefused = false;
        // Each attempt begins with a full burst allowance. The zero time marks that no message has
        // come yet, so the first one adds no elapsed time.
        _rtcmBudget = kRtcmBurstBytes;
        _rtcmBudgetTime = std::chrono::steady_clock::time_point();
        // Replaces the callback of the attempt before, as the generation captured must be this
        // attempt's.
        _client->registerStatusChangeCallback([this, generation](ntrip::rtkfeed_state_t state, std::string_view text) {
            // A stop or a new start decision that came before this stream began.
            if (_quit || !_ntripRun || _startGeneration != generation) {
                // A stop given between reading the generation and the client's start finds no
                // stream to end. The first status report of the new stream catches that case here.
                _client->stop();
                return;
            }
            // The client reports a refused login as a general error, so its text is what sets it
            // apart. The comparison is exact; any other text counts as an ordinary failure and is
            // retried.
            if (state == ntrip::rtkfeed_state_t::NTRIP_ERROR && text == "Authorization failed") {
                _attemptRefused = true;
            }
            _handleStatusChange(state, QString::fromUtf8(text.data(), int(text.size())));
        });
        // Blocks for the whole life of the stream and returns after a stop, a failure or the end
        // of the connection.
        _client->startRTCMDataStream(configuration.host.toStdString(), uint32_t(configuration.port), configuration.useTls,
                                     false, configuration.mountpoint.toStdString(),
                                     configuration.username.toStdString(), configuration.password.toStdString(),
                                     nmea.toStdString());
        qCDebug(NtripLog) << "_runnerNtripThread" << "Ntrip polling was stopped. It will restart if ntripRun("
                          << (_ntripRun ? "true" : "false") << ") == true";
        _client->stop();

        // A caster that refuses the credentials is not asked again until the
        // inputs change; other failures are retried after a pause that grows
        // up to half a minute, and starts again at one second once a stream
        // brought corrections (a stream without valid RTCM counts as failed).
        if (_attemptRefused) {
            QMutexLocker lock(&_wakeMutex);
            // If a newer decision came in the meantime its start must stand, so the flag is
            // cleared only for the generation that was refused.
            if (_startGeneration == generation) {
                _ntripRun = false;
            }
            // The refused configuration is read by the main thread, so it is stored there. The
            // text comes after the status, because a change of status resets the text.
            QMetaObject::invokeMethod(this, [this, configuration] {
                _refusedConfiguration = configuration;
                _setRtcmStatus(NtripApp::Error);
                _setRtcmStatusErrorStr(tr("Authorization failed: check the caster's user name and password"));
            }, Qt::QueuedConnection);
            continue;
        }
        _failedAttempts = _attemptStreamed ? 0 : _failedAttempts + 1;
        // The pause doubles with each failure: the first gives 1000 << 0 = 1000 ms, the third 1000
        // << 2 = 4000 ms, and from the sixth the shift stays at 5, or 32000 ms before the cap of
        // kMaxRetryDelayMs. After a stream that brought data the count is 0 and the pause 1000 ms
        // again.
        const int delayMs = qMin(kMaxRetryDelayMs, 1000 << qMin(qMax(_failedAttempts - 1, 0), 5));
        QMutexLocker lock(&_wakeMutex);
        if (!_quit && _startGeneration == generation) {
            // Waiting releases the mutex, so a stop, a new start or the shutdown can cut the pause
            // short; the top of the loop then looks at the flags again.
            _wakeCondition.wait(&_wakeMutex, ulong(delayMs));
        } else if (!_quit) {
            // A new start decision: its own stream follows after the usual second.
            _wakeCondition.wait(&_wakeMutex, 1000);
        }
    }
}

// ---- stream reports -------------------------------------------------------

void NtripManager::_handleStatusChange(ntrip::rtkfeed_state_t state, const QString& text)
{
    qCDebug(NtripLog) << "_handleStatusChange" << "New ntrip state:" << int(state) << "Message:" << text;
    NtripApp::RtcmStatus status = NtripApp::Error;
    if (kLoadingState().contains(int(state))) {
        status = NtripApp::Loading;
    } else if (state == ntrip::rtkfeed_state_t::RECEIVE_RTCM_STREAM) {
        status = NtripApp::Success;
    }
    // The status and its text belong to the main thread.
    QMetaObject::invokeMethod(this, [this, status] { _setRtcmStatus(status); }, Qt::QueuedConnection);
}

// Limits the data passed on with an allowance that time refills and each forwarded message uses
// up. Half a second since the last message adds half of kMaxRtcmBytesPerSecond, but the total
// never rises above kRtcmBurstBytes.
void NtripManager::_handleRTCMMessage(ntrip::RTCMMessagePtr message)
{
    if (!message) {
        qCWarning(NtripLog) << "_handleRTCMMessage" << "Error message nullptr, returning";
        return;
    }
    // Set before the limit is applied: a stream whose messages are dropped still works, so its end
    // counts as no failure for the retry pause.
    _attemptStreamed = true;

    const auto now = std::chrono::steady_clock::now();
    if (_rtcmBudgetTime != std::chrono::steady_clock::time_point()) {
        const double elapsed = std::chrono::duration<double>(now - _rtcmBudgetTime).count();
        _rtcmBudget = qMin(double(kRtcmBurstBytes), _rtcmBudget + elapsed * kMaxRtcmBytesPerSecond);
    }
    _rtcmBudgetTime = now;
    const int size = int(message->size());
    // A message is passed whole or not at all, since part of an RTCM frame would be useless. A
    // dropped one uses no allowance, so smaller messages after it may still pass.
    if (size > _rtcmBudget) {
        _rtcmDroppedBytes += size;
        // At most one warning in five seconds, with the running total, so that a flood of data
        // does not become a flood of log lines.
        if (now - _rtcmDropReported >= std::chrono::seconds(5)) {
            _rtcmDropReported = now;
            qCWarning(NtripLog) << "The caster sends more than" << kMaxRtcmBytesPerSecond << "bytes of RTCM a second:"
                                << _rtcmDroppedBytes << "bytes not passed to the vehicles so far";
        }
        return;
    }
    _rtcmBudget -= size;
    _forwarder.RTCMDataUpdate(QByteArray(reinterpret_cast<const char*>(message->data()), size));
}

void NtripManager::_setRtcmStatus(NtripApp::RtcmStatus status)
{
    if (status == _rtcmStatus) {
        return;
    }
    _rtcmStatus = status;
    emit rtcmStatusChanged();
    // A new status puts the general text back. Whoever has a more exact text must therefore set it
    // after the status; with an unchanged status the present text stays.
    _setRtcmStatusErrorStr(tr("Not Connected"));
}

void NtripManager::_setRtcmStatusErrorStr(const QString& text)
{
    if (text == _rtcmStatusErrorStr) {
        return;
    }
    _rtcmStatusErrorStr = text;
    emit rtcmStatusErrorStrChanged();
}

// ---- inputs -----------------------------------------------------------------

void NtripManager::_sanityCheckConfiguration()
{
    const NtripApp::Configuration& c = _currentConfiguration;
    if (!c.enableNtrip) {
        _setRtcmStatus(NtripApp::Undefined);
        return;
    }
    // The status stays as it is, because in this mode it comes from the vehicle's app through
    // receivedRtcmStatus.
    if (c.useVehicleConnectivity) {
        return;
    }
    if (c.useKelvra) {
        // The cloud correction service needs a signed-in user.
        if (_jwtToken().isEmpty()) {
            _setRtcmStatus(NtripApp::Error);
            _setRtcmStatusErrorStr(tr("SKL Pilot login required"));
            return;
        }
        _requestNtripCredentials();
    }
    _setRtcmStatus(NtripApp::Loading);
}

// Prepares the position sentence given to the caster when a stream starts. If no valid position is
// at hand, the sentence from before is kept.
void NtripManager::_updateNmeaString()
{
    if (!_activeVehicle || !_activeVehicle->gpsFactGroup()) {
        qCWarning(NtripLog) << "_updateNmeaString" << "Vehicle is nullptr or active gps fact is nullptr, returning";
        return;
    }
    VehicleGPSFactGroup* gps = _activeVehicle->gpsFactGroup();
    if (!gps->rawGpsCoordValid()) {
        qCWarning(NtripLog) << "_updateNmeaString" << "Vehicle GPS Raw coordinate are not valid, returning";
        return;
    }
    const QGeoCoordinate coordinate = gps->rawGpsCoord();
    // The geoid separation of the rover's position is not known here: its
    // field stays empty rather than carrying another altitude.
    const std::string sentence = ntrip::Rtkfeed::generateNMEAString(
        std::time(nullptr), coordinate.latitude(), coordinate.longitude(), 1, uint8_t(gps->count()->rawValue().toUInt()),
        gps->hdop()->rawValue().toFloat(), _activeVehicle->altitudeAMSL()->rawValue().toFloat(), std::nanf(""));
    const QString text = QString::fromStdString(sentence);
    qCDebug(NtripLog) << "_updateNmeaString" << "Updating nmea string to" << text;
    QMutexLocker lock(&_nmeaMutex);
    _nmeaString = text;
}

void NtripManager::_onActiveVehicleChanged(Vehicle* vehicle)
{
    if (_activeVehicle) {
        // Drops all connections from the old vehicle to this object, so its later signals cannot
        // influence the decisions for the new one.
        disconnect(_activeVehicle, nullptr, this, nullptr);
        if (auto apps = _activeVehicle->vehicleApps()) {
            disconnect(apps.get(), nullptr, this, nullptr);
        }
    }
    _activeVehicle = vehicle;
    if (!vehicle) {
        return;
    }
    if (auto apps = vehicle->vehicleApps()) {
        connect(apps.get(), &vehicle_apps::VehicleApps::newAppsAvailable, this, &NtripManager::_onAppsChanged);
    }
    // The app may already be there, with no newAppsAvailable to come, so it is looked up at once.
    _onAppsChanged();
    connect(vehicle, &Vehicle::vehicleCoordinateValidChanged, this, &NtripManager::_onVehicleCoordinateValidChanged);
    // The raw GPS position is the last start condition; it may become valid
    // after the vehicle's position does.
    connect(vehicle, &Vehicle::activeGpsChanged, this, &NtripManager::_onVehicleCoordinateValidChanged);
    if (vehicle->gpsFactGroup()) {
        connect(vehicle->gpsFactGroup(), &VehicleGPSFactGroup::rawGpsCoordValidChanged, this,
                &NtripManager::_onVehicleCoordinateValidChanged, Qt::UniqueConnection);
    }    if (_vehicleInfo.isValid()) {
        // Until the cloud session has named the vehicle, the start is left to the later events:
        // the vehicle info, a configuration or a valid position.
        _checkStartStopNtripWorker();
    }
}

// May run many times for one vehicle, as the list of apps can change repeatedly; the unique
// connections keep one status or configuration signal from being handled twice.
void NtripManager::_onAppsChanged()
{
    if (!_activeVehicle || !_activeVehicle->vehicleApps()) {
        return;
    }
    auto app = _activeVehicle->vehicleApps()->get<NtripApp>(kNtripAppIdentity);
    if (!app) {
        return;
    }
    connect(app.get(), &NtripApp::receivedRtcmStatus, this, &NtripManager::_setRtcmStatus, Qt::UniqueConnection);
    connect(app.get(), &NtripApp::configurationChanged, this, &NtripManager::_onConfigurationChanged,
            Qt::UniqueConnection);
    // A client created while this vehicle was not followed yet may hold a
    // configuration already.
    if (app->configuration() != NtripApp::Configuration() && app->configuration() != _currentConfiguration) {
        _onConfigurationChanged(app->configuration());
    }
}

void NtripManager::_onVehicleCoordinateValidChanged()
{
    if (_activeVehicle && _activeVehicle->gpsFactGroup()) {
        // A change of the active GPS also leads here, and the fact group may then be one not
        // connected so far. For a known group the unique connection does nothing.
        connect(_activeVehicle->gpsFactGroup(), &VehicleGPSFactGroup::rawGpsCoordValidChanged, this,
                &NtripManager::_onVehicleCoordinateValidChanged, Qt::UniqueConnection);
    }
    // A stream that is already running is left alone: taking the decision again would cut it off
    // and reconnect each time the position becomes valid.
    if (_activeVehicle && _activeVehicle->coordinate().isValid() && !_ntripRun) {
        _checkStartStopNtripWorker();
    }
}

// Shows the message when the configuration becomes one that sends a user name without TLS, not on
// every change while it remains so. Turning TLS on and off again brings the message back.
void NtripManager::_warnIfCredentialsInClear()
{
    const NtripApp::Configuration& c = _currentConfiguration;
    const bool inClear = c.enableNtrip && !c.useVehicleConnectivity && !c.useTls && !c.username.isEmpty();
    if (inClear && !_warnedInClear) {
        vehicleHost()->showAppMessage(
            tr("The NTRIP caster %1 is reached without TLS: its user name and password travel unencrypted. "
               "Turn on TLS in the vehicle's NTRIP app where the caster offers it.")
                .arg(c.host));
    }
    _warnedInClear = inClear;
}

// Takes over a configuration from the vehicle's app. The worker's copy is written first and under
// its mutex, so that the start decided at the end already finds the new values.
void NtripManager::_onConfigurationChanged(const NtripApp::Configuration& configuration)
{
    {
        QMutexLocker lock(&_configurationMutex);
        _workerConfiguration = configuration;
    }
    _currentConfiguration = configuration;
    emit configurationChanged();
    _sanityCheckConfiguration();
    qCDebug(NtripLog) << "_onConfigurationChanged" << "Use Vehicle connectivty:" << configuration.useVehicleConnectivity
                      << "Use Kelvra:" << configuration.useKelvra << "User:" << configuration.username
                      << "Host:" << configuration.host << "Port:" << configuration.port
                      << "MountPoint:" << configuration.mountpoint << "UseTLS:" << configuration.useTls;
    _warnIfCredentialsInClear();
    // A new configuration begins with a clean slate: the retry pause starts at one second, and
    // credentials refused earlier are offered once more, even if they are the same.
    _failedAttempts = 0;
    _refusedConfiguration.reset();
    _checkStartStopNtripWorker();
}

void NtripManager::refresh()
{
    // Renews the status and, for the cloud service, the credentials. A stream is restarted only
    // later, when the reply brings a login.
    _sanityCheckConfiguration();
}

QUrl NtripManager::ntripSettingsUrl() const
{
    const QString address = vehicleNetworkAddress(_activeVehicle);
    // No address, no page: the caller gets an empty QUrl and has to test for it.
    if (address.isEmpty()) {
        qCWarning(NtripLog) << "ntripSettingsUrl" << "Vehicle or priority link nullptr, returning";
        return QUrl();
    }
    const QUrl url(kNtripSettingsTemplate.arg(address));
    qCDebug(NtripLog) << "ntripSettingsUrl" << "Ntrip settings url" << url;
    return url;
}

// ---- cloud credentials ------------------------------------------------------

void NtripManager::setCloudSession(CloudSession* session)
{
    if (_cloudSession) {
        disconnect(_cloudSession, nullptr, this, nullptr);
    }
    _cloudSession = session;
    if (!session) {
        return;
    }
    connect(session, &CloudSession::currentVehicleChanged, this, &NtripManager::_onActiveVehicleInfoChanged);
    // The session may know its vehicle already, so the present one is taken over without waiting
    // for a change.
    _onActiveVehicleInfoChanged(session->currentVehicle());
    connect(session, &CloudSession::jwtTokenChanged, this, &NtripManager::_requestNtripCredentials);
}

QString NtripManager::_jwtToken() const
{
    return _cloudSession ? _cloudSession->jwtToken() : QString();
}

void NtripManager::_onActiveVehicleInfoChanged(const VehicleInfo& info)
{
    _vehicleInfo = info;
    // Both sides must be known, the connected vehicle and its cloud entry, and they can arrive in
    // either order; _onActiveVehicleChanged covers the other one.
    if (_activeVehicle && _vehicleInfo.isValid()) {
        _sanityCheckConfiguration();
        _checkStartStopNtripWorker();
    }
}

// Asks the cloud service for a caster login and returns without waiting. It needs a token and
// valid vehicle info; if either is missing it just logs, and a later change of the token or the
// vehicle info asks again.
void NtripManager::_requestNtripCredentials()
{
    if (_currentConfiguration.useVehicleConnectivity) {
        qCDebug(NtripLog) << "_requestNtripCredentials"
                          << "Not requesting ntrip credential since we use vehicle connection, returning";
        return;
    }
    const QString token = _jwtToken();
    if (token.isEmpty()) {
        qCWarning(NtripLog) << "Requesting ntrip credentials but jwt token empty, returning";
        return;
    }
    if (!_vehicleInfo.isValid()) {
        qCWarning(NtripLog) << "Requesting ntrip credentials but the vehicle info are not valid yet, returning";
        return;
    }
    QUrl url(KelvraEndPoint::getCurrentConfig().apiBaseUrl + QLatin1String(kEndPointNtripCredentials));
    qCDebug(NtripLog) << "_requestNtripCredentials" << "Requesting credentials to kelvra" << url;
    QUrlQuery query;
    // Encoded beforehand because QUrlQuery leaves a plus sign as it is, which servers commonly
    // read as a space: "a+b" goes out as "a%2Bb".
    query.addQueryItem(kKeyQueryParamFcid, QString::fromUtf8(QUrl::toPercentEncoding(_vehicleInfo.fcid)));
    query.addQueryItem(kKeyQueryParamUuid, QString::fromUtf8(QUrl::toPercentEncoding(_vehicleInfo.uuid)));
    url.setQuery(query);
    _restClient.authGetRequest(
        url.toString(QUrl::FullyEncoded), [this](QNetworkReply* reply) { _onRequestNtripCredentialsFinished(reply); },
        token, true, kCredentialsTimeoutMs);
}

// Reads the login out of the reply's JSON object. On any failure it logs and returns, so the
// credentials in use and a running stream stay as they are.
void NtripManager::_onRequestNtripCredentialsFinished(QNetworkReply* reply)
{
    if (!reply) {
        qCWarning(NtripLog) << "_onRequestNtripCredentialsFinished" << "Reply is nullptr, returning";
        return;
    }
    if (!HttpRequestHelper::replyIsOk(reply)) {
        // The query is taken off the logged address, as it carries the vehicle's identifiers.
        qCWarning(NtripLog) << "_onRequestNtripCredentialsFinished" << "Error from url"
                            << reply->url().toString(QUrl::RemoveQuery) << "Error string" << reply->errorString()
                            << "Error code" << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return;
    }
    const QByteArray body = reply->readAll();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || document.isNull() || document.isEmpty()) {
        // The body may hold credentials: only its length is logged.
        qCWarning(NtripLog) << "_onRequestNtripCredentialsFinished" << "Error parsing json" << body.size()
                            << "error" << error.errorString() << "returning";
        return;
    }
    // A document that is an array yields an empty object here and so ends at the missing key
    // below.
    const QJsonObject root = document.object();
    if (!root.contains(kKeyJsonCredentials)) {
        qCWarning(NtripLog) << "_onRequestNtripCredentialsFinished" << "Missing key" << kKeyJsonCredentials << "In"
                            << root.keys();
        return;
    }
    const QJsonObject credentials = root.value(kKeyJsonCredentials).toObject();
    if (!credentials.contains(kKeyJsonLogin) || !credentials.contains(kKeyJsonPassword)) {
        // Names the keys only, not the values, which may include a password.
        qCWarning(NtripLog) << "_onRequestNtripCredentialsFinished" << "Missing keys in" << credentials.keys();
        return;
    }
    // A value that is not a string becomes an empty one, and the start condition then refuses it
    // for the cloud service.
    _cloudLogin = credentials.value(kKeyJsonLogin).toString();
    _cloudPassword = credentials.value(kKeyJsonPassword).toString();
    _updateLoginInfoConfiguration();
    // Begins the stream that was held back for want of a login, or restarts a running one with the
    // new login. If these same credentials were refused before, nothing is started.
    _checkStartStopNtripWorker();
}

// Puts the cloud login into both copies of the configuration, the worker's and the main thread's,
// so the start decision and the stream see the same values. A configuration with its own caster
// keeps the login the user entered.
void NtripManager::_updateLoginInfoConfiguration()
{
    {
        QMutexLocker lock(&_configurationMutex);
        if (_workerConfiguration.useKelvra) {
            _workerConfiguration.username = _cloudLogin;
            _workerConfiguration.password = _cloudPassword;
            _currentConfiguration.username = _cloudLogin;
            _currentConfiguration.password = _cloudPassword;
        }
    }
    const NtripApp::Configuration& c = _currentConfiguration;
    qCDebug(NtripLog) << "_updateLoginInfoConfiguration";
    qCDebug(NtripLog) << "Use Vehicle connectivty:" << c.useVehicleConnectivity << "Use Kelvra:" << c.useKelvra
                      << "User:" << c.username << "Host:" << c.host << "Port:" << c.port
                      << "MountPoint:" << c.mountpoint << "UseTLS:" << c.useTls;
}
