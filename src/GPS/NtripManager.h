#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include <QtCore/QFuture>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtCore/QWaitCondition>

#include "CloudSession.h"
#include "Utility/HttpRequestHelper.h"
#include "NtripApp.h"
#include "RTCMMavlink.h"
#include "rtkfeed/rtkfeed.h"

class MultiVehicleManager;
class Vehicle;

// Fetches RTK corrections from an NTRIP caster over the station's own
// connection and forwards them to the vehicles. It follows the active vehicle
// and the configuration of that vehicle's NTRIP app, decides when a stream
// runs, drives one Rtkfeed client on a worker thread of the global pool and
// publishes the stream's status. When the vehicle fetches corrections itself
// it runs no stream and mirrors the status the vehicle's app reports.
class NtripManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(vehicle_apps::NtripApp::RtcmStatus rtcmStatus READ rtcmStatus NOTIFY rtcmStatusChanged)
    Q_PROPERTY(bool useKelvra READ useKelvra NOTIFY configurationChanged)
    Q_PROPERTY(bool useVehicleConnectivity READ useVehicleConnectivity NOTIFY configurationChanged)
    Q_PROPERTY(QString rtcmStatusErrorStr READ rtcmStatusErrorStr NOTIFY rtcmStatusErrorStrChanged)

public:
    // Follows the active vehicle of vehicles (without one, of the vehicle manager the
    // vehicles registered).
    explicit NtripManager(QObject* parent = nullptr, MultiVehicleManager* vehicles = nullptr);
    ~NtripManager() override;

    vehicle_apps::NtripApp::RtcmStatus rtcmStatus() const { return _rtcmStatus; }
    bool useKelvra() const { return _currentConfiguration.useKelvra; }
    bool useVehicleConnectivity() const { return _currentConfiguration.useVehicleConnectivity; }
    QString rtcmStatusErrorStr() const { return _rtcmStatusErrorStr; }
    // A stream is wanted (the worker streams or retries).
    bool streamWanted() const { return _ntripRun; }

    Q_INVOKABLE QUrl ntripSettingsUrl() const;
    Q_INVOKABLE void refresh();

    void shutdown();

    // The station's cloud sign-in, where it has one: the vehicle identity and
    // the token the cloud correction service needs. Without it that service
    // asks for a login.
    void setCloudSession(CloudSession* session);

    // The cloud's credentials request.
    static constexpr const char* kEndPointNtripCredentials = "/vehicles/services/ntrip_rtk_corrections_subscription";
    static constexpr int kCredentialsTimeoutMs = 5000;

    // The longest pause between two failed attempts.
    static constexpr int kMaxRetryDelayMs = 30000;

    // The most correction data handed on to the vehicles, as a sustained rate and
    // the burst allowed on top of it. Real correction streams stay far below (a
    // base with every constellation at 1 Hz sends a few kilobytes a second); a
    // caster that sends more would only fill the vehicles' links and the main
    // thread's queue. The client drops most of a flood as it reads, before framing it
    // (it is given the rate); frames that still pass over the bound are dropped whole.
    static constexpr int kMaxRtcmBytesPerSecond = 16 * 1024;
    static constexpr int kRtcmBurstBytes = 16 * 1024;

signals:
    void rtcmStatusChanged();
    void configurationChanged();
    void rtcmStatusErrorStrChanged();

private slots:
    void _onActiveVehicleChanged(Vehicle* vehicle);
    void _onActiveVehicleInfoChanged(const VehicleInfo& info);
    void _onAppsChanged();
    void _onVehicleCoordinateValidChanged();
    void _onConfigurationChanged(const vehicle_apps::NtripApp::Configuration& configuration);
    void _onRequestNtripCredentialsFinished(QNetworkReply* reply);
    void _checkStartStopNtripWorker();
    void _requestNtripCredentials();
    void _setRtcmStatus(vehicle_apps::NtripApp::RtcmStatus status);

private:
    bool _checkConditionStart();
    void _startNtrip();
    void _stopNtrip();
    void _runnerNtripThread();
    void _handleStatusChange(ntrip::rtkfeed_state_t state, const QString& text);
    void _handleRTCMMessage(ntrip::RTCMMessagePtr message);
    void _updateNmeaString();
    void _setRtcmStatusErrorStr(const QString& text);
    void _sanityCheckConfiguration();
    void _updateLoginInfoConfiguration();
    QString _jwtToken() const;
    void _warnIfCredentialsInClear();

    std::unique_ptr<ntrip::Rtkfeed> _client;
    QPointer<Vehicle> _activeVehicle;
    QMutex _configurationMutex;
    QMutex _wakeMutex;
    QWaitCondition _wakeCondition;
    std::atomic<bool> _ntripRun{false};
    RTCMMavlink _forwarder;
    QString _nmeaString;
    QMutex _nmeaMutex;
    std::atomic<bool> _quit{false};
    QFuture<void> _workerFuture;
    vehicle_apps::NtripApp::RtcmStatus _rtcmStatus = vehicle_apps::NtripApp::Loading;
    vehicle_apps::NtripApp::Configuration _workerConfiguration;
    vehicle_apps::NtripApp::Configuration _currentConfiguration;
    QString _rtcmStatusErrorStr;

    HttpRequestHelper _restClient{ QString() };
    QPointer<CloudSession> _cloudSession;
    VehicleInfo _vehicleInfo;
    // Caster credentials from the cloud: in memory only, never stored, the
    // password never logged.
    QString _cloudLogin;
    QString _cloudPassword;

    // Each start decision gets a new number; a stream whose number is no
    // longer current is stopped as soon as it reports, so a stop that came
    // just before the stream call began is not lost.
    std::atomic<quint64> _startGeneration{0};
    // Worker-thread state of the attempt in progress.
    bool _attemptStreamed = false;
    bool _attemptRefused = false;
    // The configuration whose credentials the caster refused (GUI thread): not tried again
    // until the configuration changes.
    std::optional<vehicle_apps::NtripApp::Configuration> _refusedConfiguration;
    std::atomic<int> _failedAttempts{0};
    // Worker-thread state of the rate bound.
    double _rtcmBudget = kRtcmBurstBytes;
    std::chrono::steady_clock::time_point _rtcmBudgetTime{};
    qint64 _rtcmDroppedBytes = 0;
    std::chrono::steady_clock::time_point _rtcmDropReported{};
    bool _shutDown = false;
    bool _warnedInClear = false;
};
