/*
 * Keeps at most one current connection to an RTK base receiver and owns the NTRIP manager beside
 * it. connectGPS picks a driver type from the board's text, ends the connection before, starts a
 * receiver thread and wires its RTCM output to a forwarder and its status to this object's
 * signals. The receiver's signals come from its own thread and arrive here queued. Ending a
 * connection asks the thread to stop, waits a limited time and leaves a thread that is still busy
 * to delete itself later. setToolbox creates the NTRIP manager, so it comes before any use of
 * that.
 */
#include "GPSManager.h"

#include "NtripManager.h"
#include "RTCMMavlink.h"
#include "RTKSettings.h"
#include "SettingsManager.h"
#include "Vehicle/VehicleHost.h"

GPSManager::GPSManager(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
{
    // The receiver thread emits these types to objects living in another thread; a queued signal
    // is delivered only if its argument types are registered.
    qRegisterMetaType<satellite_info_s>("satellite_info_s");
    qRegisterMetaType<sensor_gps_s>("sensor_gps_s");
}

GPSManager::~GPSManager()
{
    disconnectGPS();
    shutdown();
}

void GPSManager::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);
    // The toolbox's vehicle manager, also before it has taken its own services.
    _ntripManager = new NtripManager(this, toolbox ? toolbox->multiVehicleManager() : nullptr);
}

void GPSManager::shutdown()
{
    // Null until setToolbox has run. A repeated call does no harm, as the NTRIP manager's own
    // shutdown returns at once the second time.
    if (_ntripManager) {
        _ntripManager->shutdown();
    }
}

// The first match wins and case is ignored: "SEPTENTRIO base" gives gps_septentrio. Any text
// without one of the three names, an empty one included, means u-blox.
GPSProvider::GPSType GPSManager::gpsTypeFromName(const QString& gpsName)
{
    if (gpsName.contains(QLatin1String("trimble"), Qt::CaseInsensitive)) {
        qCDebug(RTKGPSLog) << "Connecting Trimble device";
        return GPSProvider::gps_trimble;
    }
    if (gpsName.contains(QLatin1String("septentrio"), Qt::CaseInsensitive)) {
        qCDebug(RTKGPSLog) << "Connecting Septentrio device";
        return GPSProvider::gps_septentrio;
    }
    if (gpsName.contains(QLatin1String("femtomes"), Qt::CaseInsensitive)) {
        qCDebug(RTKGPSLog) << "Connecting Femtomes device";
        return GPSProvider::gps_femtomes;
    }
    qCDebug(RTKGPSLog) << "Connecting U-blox device";
    return GPSProvider::gps_ublox;
}

GPSProvider::rtk_data_s GPSManager::rtkData(RTKSettings* settings)
{
    GPSProvider::rtk_data_s data;
    if (!settings) {
        // Without settings the struct's own defaults apply: zeros and no fixed base position.
        return data;
    }
    data.surveyInAccMeters = settings->surveyInAccuracyLimit()->rawValue().toDouble();
    data.surveyInDurationSecs = settings->surveyInMinObservationDuration()->rawValue().toInt();
    data.useFixedBaseLocation = settings->useFixedBasePosition()->rawValue().toBool();
    data.fixedBaseLatitude = settings->fixedBasePositionLatitude()->rawValue().toDouble();
    data.fixedBaseLongitude = settings->fixedBasePositionLongitude()->rawValue().toDouble();
    data.fixedBaseAltitudeMeters = settings->fixedBasePositionAltitude()->rawValue().toFloat();
    data.fixedBaseAccuracyMeters = settings->fixedBasePositionAccuracy()->rawValue().toFloat();
    return data;
}

void GPSManager::connectGPS(const QString& device, const QString& gpsName)
{
    const GPSProvider::GPSType type = gpsTypeFromName(gpsName);
    // Not disconnectGPS(), which would also forget the receiver already reported and so repeat the
    // message on each auto-connect pass.
    _endConnection();
    if (!GPSProvider::hasDriver(type)) {
        // No receiver thread: the station stays disconnected. Auto-connect offers the
        // same port again on each pass; it is said once, until the port goes.
        const QString receiver = device + QLatin1Char('\n') + gpsName;
        if (_unsupportedReceiver != receiver) {
            _unsupportedReceiver = receiver;
            qCWarning(RTKGPSLog) << "RTK base receiver not supported:" << gpsName << device;
            vehicleHost()->showAppMessage(
                tr("The RTK base receiver \"%1\" is not supported; only u-blox receivers can be used as an RTK base.").arg(gpsName));
        }
        return;
    }
    _unsupportedReceiver.clear();
    // Must come before the provider is built: its constructor copies this value, and a true left
    // from the last stop would end the new thread at once.
    _requestGpsStop = false;

    RTKSettings* settings = _rtkSettings;
    if (!settings && _toolbox && _toolbox->settingsManager()) {
        settings = _toolbox->settingsManager()->rtkSettings();
    }
    _gpsProvider = new GPSProvider(device, type, rtkData(settings), _requestGpsStop, this);
    _gpsProvider->start(QThread::InheritPriority);

    _rtcmMavlink = new RTCMMavlink(this);
    connect(_gpsProvider, &GPSProvider::RTCMDataUpdate, _rtcmMavlink, &RTCMMavlink::RTCMDataUpdate);
    connect(_gpsProvider, &GPSProvider::satelliteInfoUpdate, this, &GPSManager::_satelliteInfoUpdate);
    connect(_gpsProvider, &GPSProvider::sensorGpsUpdate, this, &GPSManager::_sensorGpsUpdate);
    connect(_gpsProvider, &GPSProvider::surveyInStatus, this, &GPSManager::surveyInStatus);
    connect(_gpsProvider, &QThread::finished, this, &GPSManager::onDisconnect);

    // The NTRIP manager listens to this and takes its start decision again.
    emit onConnect();
}

void GPSManager::disconnectGPS()
{
    // A deliberate disconnect forgets the report, so the same unsupported receiver is announced
    // again next time.
    _unsupportedReceiver.clear();
    _endConnection();
}

void GPSManager::_endConnection()
{
    if (_gpsProvider) {
        _requestGpsStop = true;
        GPSProvider* provider = _gpsProvider;
        // Cleared before the wait, so provider() and connected() no longer show a connection that
        // is ending.
        _gpsProvider = nullptr;
        // The thread reads only its own request: it still ends when the wait
        // below gives up on it and the next connection clears ours.
        provider->requestStop();
        // The thread may be opening the port or configuring the receiver, neither of which ends at
        // once on request, so the wait can run out. The steps below handle both outcomes.
        if (!provider->wait(kThreadExitWaitMs)) {
            qCWarning(RTKGPSLog) << "Failed to wait for GPS thread exit. Consider increasing the timeout";
        }
        // A thread object must outlive its thread: one that has not ended yet is
        // deleted when it does. What it still reports goes nowhere; its end still
        // reaches onDisconnect.
        disconnect(provider, &GPSProvider::RTCMDataUpdate, nullptr, nullptr);
        disconnect(provider, &GPSProvider::satelliteInfoUpdate, nullptr, nullptr);
        disconnect(provider, &GPSProvider::sensorGpsUpdate, nullptr, nullptr);
        disconnect(provider, &GPSProvider::surveyInStatus, nullptr, nullptr);
        // As a child it would be deleted together with this manager, and destroying a QThread that
        // still runs aborts the program.
        provider->setParent(nullptr);
        if (provider->isFinished()) {
            provider->deleteLater();
        } else {
            connect(provider, &QThread::finished, provider, &QObject::deleteLater);
        }
    }
    if (_rtcmMavlink) {
        _rtcmMavlink->deleteLater();
        // Cleared so that forwarder() gives null between connections; deletion itself waits for
        // the event loop.
        _rtcmMavlink = nullptr;
    }
}

void GPSManager::_satelliteInfoUpdate(const satellite_info_s& msg)
{
    qCDebug(RTKGPSLog) << "_satelliteInfoUpdate" << QStringLiteral("%1 satellites").arg(msg.count);
    emit satelliteUpdate(msg.count);
}

// The receiver's own position is only logged; unlike the satellite count it is not passed on as a
// signal.
void GPSManager::_sensorGpsUpdate(const sensor_gps_s& msg)
{
    qCDebug(RTKGPSLog) << "_sensorGpsUpdate"
                       << QStringLiteral("alt=%1, long=%2, lat=%3").arg(msg.altitude_msl_m).arg(msg.longitude_deg).arg(msg.latitude_deg);
}
