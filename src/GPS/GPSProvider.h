#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>

#include "Drivers/GPSHelper.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(GPSDriversLog)

class QSerialPort;

// One connection to an RTK base receiver on a serial port: the thread owns the
// port, configures the receiver as a base (survey-in or fixed position) and
// reads it, passing on its RTCM output, survey-in progress and satellites.
class GPSProvider : public QThread
{
    Q_OBJECT

public:
    enum GPSType { gps_ublox = 0, gps_trimble = 1, gps_septentrio = 2, gps_femtomes = 3 };

    struct rtk_data_s {
        double surveyInAccMeters = 0;
        int surveyInDurationSecs = 0;
        bool useFixedBaseLocation = false;
        double fixedBaseLatitude = 0;
        double fixedBaseLongitude = 0;
        float fixedBaseAltitudeMeters = 0;
        float fixedBaseAccuracyMeters = 0;
    };

    GPSProvider(const QString& device, GPSType type, const rtk_data_s& rtkData, const std::atomic_bool& requestStop,
                QObject* parent = nullptr);
    ~GPSProvider() override;

    // The survey-in accuracy limit as the driver takes it (units of 0.1 mm).
    // Whether this program has a driver for receivers of @p type (only u-blox ones).
    static bool hasDriver(GPSType type) { return type == gps_ublox; }
    static uint32_t surveyInAccuracyUnits(double meters) { return static_cast<uint32_t>(meters * 10000.0); }

    static constexpr int kReceiveTimeoutMs = 1200;
    static constexpr int kEmptyReadsBeforeReconfigure = 3;
    // A write the port does not take within this long fails (a hung port must not
    // hold the thread, and with it a stop, for ever).
    static constexpr int kWriteTimeoutMs = 2000;

    // Asks the thread to end; it does so at its next check, which may lie behind
    // a configuration still under way. Any thread may call it.
    void requestStop() { _stopRequested = true; }

signals:
    void satelliteInfoUpdate(const satellite_info_s& message);
    void sensorGpsUpdate(const sensor_gps_s& message);
    void RTCMDataUpdate(const QByteArray& message);
    void surveyInStatus(float duration, float accuracyMM, double latitude, double longitude, float altitude, bool valid,
                        bool active);

protected:
    void run() override;

private:
    bool _connectSerial();
    GPSBaseStationSupport* _connectGPS();
    int callback(GPSCallbackType type, void* data1, int data2);
    static int _callbackEntry(GPSCallbackType type, void* data1, int data2, void* user);
    void _gotRTCMData(const uint8_t* data, size_t length);
    void _publishSatelliteInfo();
    void _publishSensorGPS();

    QString _device;
    GPSType _type;
    // The thread's own stop request: the provider can outlive the manager that
    // let go of it while it was still busy.
    std::atomic_bool _stopRequested{ false };
    rtk_data_s _rtkData;
    GPSHelper::GPSConfig _gpsConfig{};
    satellite_info_s _satelliteInfo{};
    sensor_gps_s _sensorGps{};
    QSerialPort* _serial = nullptr;
};

Q_DECLARE_METATYPE(satellite_info_s)
Q_DECLARE_METATYPE(sensor_gps_s)
