#pragma once

#include <QPointer>

#include <atomic>

#include "GPSProvider.h"
#include "OrvToolbox.h"

class NtripManager;
class RTCMMavlink;
class RTKSettings;

// The toolbox's manager of RTK corrections: one RTK base receiver connection at
// a time (its receiver thread and its RTCM forwarder), the status it relays to
// the program, and the NTRIP manager.
class GPSManager : public OrvTool
{
    Q_OBJECT

public:
    GPSManager(OrvApplication* app, OrvToolbox* toolbox);
    ~GPSManager() override;

    void setToolbox(OrvToolbox* toolbox) override;
    void shutdown();

    NtripManager* ntripManager() const { return _ntripManager; }

    // Starts a connection on the serial device (its system location) with the
    // driver the type text names; a running connection ends first. A receiver
    // this program has no driver for is not connected: that is said once.
    void connectGPS(const QString& device, const QString& gpsName);
    void disconnectGPS();
    // A receiver thread runs.
    bool connected() const { return _gpsProvider && _gpsProvider->isRunning(); }

    // The driver a board's type text asks for.
    static GPSProvider::GPSType gpsTypeFromName(const QString& gpsName);
    // The base-station settings of a connection.
    static GPSProvider::rtk_data_s rtkData(RTKSettings* settings);
    // The settings a connection uses; null: the toolbox's.
    void setRtkSettings(RTKSettings* settings) { _rtkSettings = settings; }

    GPSProvider* provider() const { return _gpsProvider; }
    RTCMMavlink* forwarder() const { return _rtcmMavlink; }

    static constexpr int kThreadExitWaitMs = 2000;

signals:
    void onConnect();
    void onDisconnect();
    void surveyInStatus(float duration, float accuracyMM, double latitude, double longitude, float altitude, bool valid,
                        bool active);
    void satelliteUpdate(int numSats);

private slots:
    void _satelliteInfoUpdate(const satellite_info_s& msg);
    void _sensorGpsUpdate(const sensor_gps_s& msg);

private:
    void _endConnection();

    NtripManager* _ntripManager = nullptr;
    GPSProvider* _gpsProvider = nullptr;
    RTCMMavlink* _rtcmMavlink = nullptr;
    RTKSettings* _rtkSettings = nullptr;
    std::atomic_bool _requestGpsStop{ false };
    // The unsupported receiver (device and type text) already reported.
    QString _unsupportedReceiver;
};
