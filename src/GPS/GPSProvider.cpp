/*
 * Runs one serial connection to a base receiver in a thread of its own. run() opens the port, has
 * a driver configure the receiver and then reads in a loop, publishing what each read reports; a
 * silent receiver is configured again, while a port error or a stop request ends the thread. The
 * driver knows nothing of the port: all its input and output, and its RTCM and survey-in news,
 * pass through callback(). The position and satellite structs are filled by the driver and handed
 * out as signals.
 */
#include "GPSProvider.h"

#include <QDateTime>
#include <QSerialPort>

#include <cstring>

#include "Drivers/GPSDriverUBX.h"

ORV_LOGGING_CATEGORY(GPSDriversLog, "GPSDriversLog")

GPSProvider::GPSProvider(const QString& device, GPSType type, const rtk_data_s& rtkData, const std::atomic_bool& requestStop,
                         QObject* parent)
    : QThread(parent)
    , _device(device)
    , _type(type)
    , _stopRequested(requestStop.load())
    , _rtkData(rtkData)
{
    qCDebug(RTKGPSLog) << QStringLiteral("Survey in accuracy: %1 | duration: %2")
                              .arg(_rtkData.surveyInAccMeters).arg(_rtkData.surveyInDurationSecs);
}

GPSProvider::~GPSProvider()
{
    delete _serial;
}

void GPSProvider::run()
{
    GPSBaseStationSupport* driver = nullptr;
    if (_connectSerial()) {
        while (!_stopRequested) {
            // The driver of the last round goes before a new one is made. The pointer is
            // overwritten at once, so the delete after the loop cannot hit the same object twice.
            delete driver;
            driver = _connectGPS();
            if (!driver) {
                // Not configured (or no driver for the type): a short pause, so a
                // receiver that never answers does not spin the thread.
                for (int i = 0; i < 10 && !_stopRequested; i++) {
                    msleep(50);
                }
                continue;
            }
            // The driver writes into this struct, so values from before a reconfiguration must not
            // linger in it.
            _sensorGps = sensor_gps_s{};
            int emptyReads = 0;
            // Three empty reads in a row, each with a timeout of 1200 ms, end the loop after about
            // 3.6 seconds of silence; any successful read starts the count again.
            while (!_stopRequested && emptyReads < kEmptyReadsBeforeReconfigure) {
                const int result = driver->receive(kReceiveTimeoutMs);
                if (result <= 0) {
                    emptyReads++;
                    continue;
                }
                emptyReads = 0;
                // The result is a bit mask: 1 for a new position, 2 for new satellite data, so 3
                // publishes both.
                if (result & 1) {
                    _publishSensorGPS();
                }
                if (result & 2) {
                    _publishSatelliteInfo();
                }
            }
            // A timeout is how a quiet line shows itself and leads to a new configuration. Any
            // other error, such as a device unplugged, ends the thread.
            if (_serial->error() != QSerialPort::NoError && _serial->error() != QSerialPort::TimeoutError) {
                break;
            }
        }
    }
    delete driver;
    // Created in this thread by _connectSerial, so it is also deleted here and not left to the
    // destructor, which runs in another thread.
    delete _serial;
    _serial = nullptr;
    qCDebug(RTKGPSLog) << "Exiting GPS thread";
}

bool GPSProvider::_connectSerial()
{
    _serial = new QSerialPort();
    _serial->setPortName(_device);
    if (!_serial->open(QIODevice::ReadWrite)) {
        // Only a refused permission is retried, as another process may hold the port for a while:
        // up to 60 tries 500 ms apart, about 30 seconds. Other errors fail at once.
        int retries = 60;
        while (_serial->error() == QSerialPort::PermissionError && retries-- > 0) {
            qCDebug(RTKGPSLog) << "Cannot open device... retrying";
            msleep(500);
            if (_serial->open(QIODevice::ReadWrite)) {
                // The check below judges by error(), so a port that opened in the end must carry
                // no leftover refusal.
                _serial->clearError();
                break;
            }
        }
    }
    if (_serial->error() != QSerialPort::NoError) {
        qWarning() << "GPS: Failed to open Serial Device" << _device << _serial->errorString();
        return false;
    }
    // A starting speed only; the driver can change it through the setBaudrate callback.
    _serial->setBaudRate(QSerialPort::Baud9600);
    _serial->setDataBits(QSerialPort::Data8);
    _serial->setParity(QSerialPort::NoParity);
    _serial->setStopBits(QSerialPort::OneStop);
    _serial->setFlowControl(QSerialPort::NoFlowControl);
    return true;
}

// Returns a configured driver that the caller must delete, or null if the type has none or
// configure() fails.
GPSBaseStationSupport* GPSProvider::_connectGPS()
{
    GPSBaseStationSupport* driver = nullptr;
    unsigned baudrate = 0;
    switch (_type) {
    case gps_ublox:
        driver = new GPSDriverUBX(GPSDriverUBX::Interface::UART, &_callbackEntry, this, &_sensorGps, &_satelliteInfo,
                                  7, 0.0f, 57600, GPSDriverUBX::UBXMode::Normal);
        baudrate = 0;
        break;
    default:
        // Trimble, Septentrio and Femtomes receivers have no driver in this program.
        qCWarning(RTKGPSLog) << "Unsupported GPS Type:" << _type;
        return nullptr;
    }

    // The survey-in or fixed position values have to be in the driver before configure() runs. A
    // limit of 2 m is passed as 20000 units of 0.1 mm.
    driver->setSurveyInSpecs(surveyInAccuracyUnits(_rtkData.surveyInAccMeters), static_cast<uint32_t>(_rtkData.surveyInDurationSecs));
    if (_rtkData.useFixedBaseLocation) {
        // The accuracy goes over in millimetres: 0.5 m becomes 500.
        driver->setBasePosition(_rtkData.fixedBaseLatitude, _rtkData.fixedBaseLongitude, _rtkData.fixedBaseAltitudeMeters,
                                _rtkData.fixedBaseAccuracyMeters * 1000.0f);
    }
    _gpsConfig.output_mode = GPSHelper::OutputMode::RTCM;
    if (driver->configure(baudrate, _gpsConfig) == 0) {
        return driver;
    }
    delete driver;
    return nullptr;
}

// The driver takes a plain function, so the object travels as the user pointer given to its
// constructor.
int GPSProvider::_callbackEntry(GPSCallbackType type, void* data1, int data2, void* user)
{
    return static_cast<GPSProvider*>(user)->callback(type, data1, data2);
}

int GPSProvider::callback(GPSCallbackType type, void* data1, int data2)
{
    switch (type) {
    case GPSCallbackType::readDeviceData: {
        int32_t timeout = 0;
        // The buffer works both ways: on entry its first four bytes hold the timeout in
        // milliseconds, on return it holds the data read. The timeout must therefore be copied out
        // before read() overwrites it.
        std::memcpy(&timeout, data1, sizeof(timeout));
        if (_serial->bytesAvailable() == 0 && !_serial->waitForReadyRead(timeout)) {
            return 0;
        }
        return static_cast<int>(_serial->read(static_cast<char*>(data1), data2));
    }
    case GPSCallbackType::writeDeviceData:
        if (_serial->write(static_cast<const char*>(data1), data2) >= 0) {
            // write() merely queues the bytes. Waiting until none are left makes the returned
            // length mean that the port has taken them all.
            while (_serial->bytesToWrite() > 0) {
                if (!_serial->waitForBytesWritten(kWriteTimeoutMs)) {
                    return -1;
                }
            }
            return data2;
        }
        return -1;
    case GPSCallbackType::setBaudrate:
        return _serial->setBaudRate(data2) ? 0 : -1;
    case GPSCallbackType::gotRTCMMessage:
        _gotRTCMData(static_cast<const uint8_t*>(data1), static_cast<size_t>(data2));
        return 0;
    case GPSCallbackType::surveyInStatus: {
        const auto* status = static_cast<const SurveyInStatus*>(data1);
        qCDebug(RTKGPSLog) << "Position:" << status->latitude << status->longitude << status->altitude;
        // Bit 0 says the result is valid, bit 1 that the survey is still going on: flags of 2 mean
        // active but not yet valid.
        const bool valid = status->flags & 1;
        const bool active = (status->flags >> 1) & 1;
        qCDebug(RTKGPSLog) << QStringLiteral("Survey-in status: %1s cur accuracy: %2mm valid: %3 active: %4")
                                  .arg(status->duration).arg(status->mean_accuracy).arg(valid).arg(active);
        emit surveyInStatus(static_cast<float>(status->duration), static_cast<float>(status->mean_accuracy),
                            status->latitude, status->longitude, status->altitude, valid, active);
        return 0;
    }
    case GPSCallbackType::gotRelativePositionMessage:
    case GPSCallbackType::setClock:
    default:
        return 0;
    }
}

void GPSProvider::_gotRTCMData(const uint8_t* data, size_t length)
{
    // This QByteArray constructor copies the bytes, which a queued signal needs: the driver's
    // buffer may hold other data by the time the receiver runs.
    emit RTCMDataUpdate(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(length)));
}

void GPSProvider::_publishSatelliteInfo()
{
    emit satelliteInfoUpdate(_satelliteInfo);
}

void GPSProvider::_publishSensorGPS()
{
    emit sensorGpsUpdate(_sensorGps);
}
