#pragma once

#include <QtCore/QLoggingCategory>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include "VehicleApp.h"

Q_DECLARE_LOGGING_CATEGORY(NtripLog)

namespace vehicle_apps {

// Client of the NTRIP app on the vehicle: reads the app's caster configuration
// while the app runs, and the vehicle's RTCM stream status while the vehicle
// fetches corrections over its own connectivity.
class NtripApp : public VehicleApp
{
    Q_OBJECT

public:
    struct Configuration {
        bool enableNtrip = true;
        bool useVehicleConnectivity = true;
        bool useKelvra = true;
        bool useVirtualReference = false;
        bool useLocalDatum = true;
        bool useTls = false;
        QString host;
        int port = 0;
        QString mountpoint;
        QString username;
        QString password;

        bool operator==(const Configuration& o) const
        {
            return enableNtrip == o.enableNtrip && useVehicleConnectivity == o.useVehicleConnectivity &&
                   useKelvra == o.useKelvra && useVirtualReference == o.useVirtualReference &&
                   useLocalDatum == o.useLocalDatum && useTls == o.useTls && host == o.host && port == o.port &&
                   mountpoint == o.mountpoint && username == o.username && password == o.password;
        }
        bool operator!=(const Configuration& o) const { return !(*this == o); }
    };

    enum RtcmStatus { Error = -1, Loading = 0, Success = 1, Undefined = 2 };
    Q_ENUM(RtcmStatus)

    static const QString kEnableRtk;
    static const QString kUseVehicleConnectivity;
    static const QString kUseKelvra;
    static const QString kUseVirtualReference;
    static const QString kUseLocalDatum;
    static const QString kUseTls;
    static const QString kHost;
    static const QString kPort;
    static const QString kMountpoint;
    static const QString kUsername;
    static const QString kPassword;
    static const QStringList kRequiredKeys;

    // The cloud correction service's casters: hosts from the settings group
    // "Kelvra" (keys below), fixed mount points and port.
    static const QString kVirtualReferenceHostKey;
    static const QString kStandardHostKey;
    static QString virtualReferenceHost();
    static QString standardHost();
    static constexpr int kKelvraPort = 2102;

    NtripApp(const Manifest& manifest, const VehicleAppSettings& settings);

    const Configuration& configuration() const { return _configuration; }

    static RtcmStatus rtcmStatusFromCode(int code);

signals:
    void receivedRtcmStatus(vehicle_apps::NtripApp::RtcmStatus status);
    void configurationChanged(const vehicle_apps::NtripApp::Configuration& configuration);

private slots:
    void _requestStatus();
    void _requestConfiguration();

private:
    void _parseStatus(const QByteArray& body);
    void _parseConfiguration(const QByteArray& body);
    void _setConfiguration(const Configuration& configuration);
    void _checkNumberRetriesConfiguration();

    QTimer _statusTimer;
    QTimer _configurationTimer;
    Configuration _configuration;
    qint32 _failureCount = 0;
};

} // namespace vehicle_apps

Q_DECLARE_METATYPE(vehicle_apps::NtripApp::Configuration)
