#pragma once

// The GNSS receiver driver interface the RTK base station drives: a driver
// configures its receiver, reads it, and talks to the serial port only through
// a callback of its owner.

#include <cstddef>
#include <cstdint>

enum class GPSCallbackType : int {
    readDeviceData = 0,     // pointer: buffer whose first 4 bytes hold a timeout (ms); int: buffer size
    writeDeviceData = 1,    // pointer: bytes; int: count
    setBaudrate = 2,        // int: baud rate
    gotRTCMMessage = 3,     // pointer: bytes; int: length
    gotRelativePositionMessage = 4,
    surveyInStatus = 5,     // pointer: SurveyInStatus
    setClock = 6,
};

using GPSCallbackPtr = int (*)(GPSCallbackType type, void* data1, int data2, void* user);

// The receiver's satellites, as far as the station uses them.
struct satellite_info_s {
    uint64_t timestamp = 0;
    uint8_t count = 0;
};

// The receiver's own position.
struct sensor_gps_s {
    uint64_t timestamp = 0;
    double latitude_deg = 0;
    double longitude_deg = 0;
    double altitude_msl_m = 0;
    uint8_t fix_type = 0;
    uint8_t satellites_used = 0;
};

// Survey-in progress of a base station.
struct SurveyInStatus {
    double latitude = 0;        // degrees
    double longitude = 0;       // degrees
    float altitude = 0;         // metres
    uint32_t mean_accuracy = 0; // millimetres
    uint32_t duration = 0;      // seconds
    uint8_t flags = 0;          // bit 0 valid, bit 1 active
};

class GPSHelper
{
public:
    enum class OutputMode : int { GPS = 0, GPSAndRTCM = 1, RTCM = 2 };

    struct GPSConfig {
        OutputMode output_mode = OutputMode::GPS;
        int interface_protocols = 0;
    };

    GPSHelper(GPSCallbackPtr callback, void* callbackUser) : _callback(callback), _callbackUser(callbackUser) {}
    virtual ~GPSHelper() = default;

    // 0 on success. baud 0: the driver finds the receiver's baud rate.
    virtual int configure(unsigned& baud, const GPSConfig& config) = 0;
    // <= 0: nothing arrived within timeout; else bit 0: position record updated,
    // bit 1: satellite record updated (bit 2: other data arrived).
    virtual int receive(unsigned timeoutMs) = 0;

protected:
    int read(uint8_t* buffer, int length, int timeoutMs);
    int write(const void* buffer, int length);
    bool setBaudrate(unsigned baud);
    void gotRTCMMessage(const uint8_t* data, int length);
    void surveyInStatus(SurveyInStatus& status);

    GPSCallbackPtr _callback;
    void* _callbackUser;
};

// A driver that can run its receiver as an RTK base station.
class GPSBaseStationSupport : public GPSHelper
{
public:
    using GPSHelper::GPSHelper;

    // Survey-in until accuracyLimit (units of 0.1 mm) after at least minimumDuration seconds.
    void setSurveyInSpecs(uint32_t accuracyLimit, uint32_t minimumDuration)
    {
        _surveyInAccuracyLimit = accuracyLimit;
        _surveyInMinimumDuration = minimumDuration;
        _useFixedPosition = false;
    }
    // A known base position instead of the survey-in; accuracy in millimetres.
    void setBasePosition(double latitude, double longitude, float altitude, float accuracyMM)
    {
        _fixedLatitude = latitude;
        _fixedLongitude = longitude;
        _fixedAltitude = altitude;
        _fixedAccuracyMM = accuracyMM;
        _useFixedPosition = true;
    }

protected:
    uint32_t _surveyInAccuracyLimit = 0;
    uint32_t _surveyInMinimumDuration = 0;
    bool _useFixedPosition = false;
    double _fixedLatitude = 0;
    double _fixedLongitude = 0;
    float _fixedAltitude = 0;
    float _fixedAccuracyMM = 0;
};
