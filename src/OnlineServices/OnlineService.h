#pragma once

#include "DeliveryControl.h"
#include "DeliveryManager.h"
#include "OnlineServiceTool.h"
#include "OperatorId.h"
#include "UnscheduledMaintenance.h"

#include "Joystick/ControllerInfo.h"

#include <QtCore/QList>
#include <QtCore/QSharedPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

ORV_DECLARE_LOGGING_CATEGORY(OnlineServiceLog)

class Authenticator;
class CredentialStore;
class HttpRequestHelper;
class OnlineUser;
class OperatorCertificate;
class QNetworkReply;
class LogFileKelvraUpload;
class ServiceBulletinsManager;
class SoftwareUpdateManager;
class Vehicle;
class VehicleInfoManager;

// The hub of the cloud services: signs the operator in and out through the cloud
// login, keeps the signed-in user, fetches the operator id and certificates,
// probes internet connectivity, learns the vehicle's cloud id and tells the
// vehicle the controller's identity. It is the cloud session of the NTRIP
// client: the signed-in user's access token and the current vehicle's identity.
class OnlineService : public OnlineServiceTool
{
    Q_OBJECT
    Q_PROPERTY(OnlineUser* user READ user NOTIFY userChanged)
    Q_PROPERTY(SoftwareUpdateManager* softwareUpdateManager READ softwareUpdateManager CONSTANT)
    Q_PROPERTY(ServiceBulletinsManager* serviceBulletinsManager READ serviceBulletinsManager CONSTANT)
    Q_PROPERTY(VehicleInfoManager* vehicleInfoManager READ vehicleInfoManager CONSTANT)
    Q_PROPERTY(UnscheduledMaintenance* unscheduledMaintenance READ unscheduledMaintenance CONSTANT)
    Q_PROPERTY(DeliveryManager* deliveryManager READ deliveryManager CONSTANT FINAL)
    Q_PROPERTY(DeliveryControl* deliveryControl READ deliveryControl CONSTANT FINAL)
    Q_PROPERTY(bool internetConnection READ internetConnection NOTIFY internetConnectionChanged)

public:
    // Settings of the connectivity probe.
    static constexpr const char* kConnectivityUrlKey = "Kelvra/ConnectivityCheckUrl";
    static constexpr const char* kDefaultConnectivityUrl = "http://connectivitycheck.gstatic.com/generate_204";
    static constexpr int kOfflineProbeIntervalMs = 3000;
    static constexpr int kOnlineProbeIntervalMs = 6000;
    static constexpr int kRequestTimeoutMs = 5000;
    static constexpr int kVehicleIdPort = 5000;

    OnlineService(OrvApplication* app, OrvToolbox* toolbox);
    ~OnlineService() override;

    void setToolbox(OrvToolbox* toolbox) override;

    // The uncreatable QML types of the module "OnlineServices" 1.0 the service's pages
    // import (done by the constructor as well).
    static void registerQmlTypes();

    OnlineUser* user() const { return _user; }
    VehicleInfoManager* vehicleInfoManager() const { return _vehicleInfoManager; }
    SoftwareUpdateManager* softwareUpdateManager() const { return _softwareUpdateManager; }
    ServiceBulletinsManager* serviceBulletinsManager() const { return _serviceBulletinsManager; }
    LogFileKelvraUpload* logUploader() const { return _logUploader; }
    DeliveryManager* deliveryManager() const { return _deliveryManager; }
    DeliveryControl* deliveryControl() const { return _deliveryControl; }
    UnscheduledMaintenance* unscheduledMaintenance() { return &_unscheduledMaintenance; }
    bool internetConnection() const override { return _internetConnection; }
    QObject* cloudLogUploader() const override;
    bool uploaderHasVehicleInfo() const override;
    bool offerSideLog(const QString& path) override;

    // CloudSession
    QString jwtToken() const override;
    VehicleInfo currentVehicle() const override { return _vehicleInfo; }

    // The cloud id the active vehicle gave (empty until it answered, and again
    // after every change of the active vehicle).
    QString vehicleCloudId() const { return _vehicleCloudId; }
    // The maintenance reports' address for the current vehicle; empty while its
    // cloud id is unknown.
    QUrl unscheduledMaintenanceUrl() const;

    // The probe's intervals while offline and online (tests make them short).
    void setConnectivityIntervals(int offlineMs, int onlineMs);

    // How the cloud login is made; tests give one with their own identity
    // provider's trust. The default makes the Auth0 login of the current cloud
    // environment.
    using AuthenticatorMaker = std::function<Authenticator*(OnlineService* service)>;
    void setAuthenticatorMaker(AuthenticatorMaker maker) { _authenticatorMaker = std::move(maker); }
    Authenticator* authenticator() const { return _auth.data(); }
    // Where the user's tokens are kept (the program's credential store unless set
    // before setToolbox).
    void setCredentialStore(CredentialStore* store) { _credentialStore = store; }

    void ensureOrInitializeOauth();
    void openUrl(const QUrl& url);
    void requestVehicleId();
    void parserVehicleId(const QByteArray& bytes);

    Q_INVOKABLE void refreshCertificates();
    // Sends the maintenance report to the cloud for the current vehicle; the form
    // is emptied once the cloud took it.
    Q_INVOKABLE void submitUnscheduledMaintanance();

signals:
    void userChanged();
    void loginFailed(QString userMessage);
    void requestOpenUrl(QUrl url);
    void internetConnectionChanged(bool internetConnection);

public slots:
    void login();
    void logout();
    void refresh(QString refreshToken);
    void onOperatorIdChanged(QString operatorId);
    void onCertificatesChanged(QList<OperatorCertificate*> certificates);
    // The vehicle identity manager's current vehicle.
    void setCurrentVehicle(const VehicleInfo& vehicleInfo) { _onVehicleInfoChanged(vehicleInfo); }

private slots:
    void authenticationSuccessful(QString userId, QString userName, QString picture, QString email, QString jwtToken,
                                  QString refreshToken, QDateTime expiration);
    void authenticationFailed(QString userMessage);
    void logoutSuccessful();
    void logoutFailed(QString userMessage);
    void onActiveVehicleChanged(Vehicle* vehicle);
    void sendControllerInfo();
    void checkInternetConnection();
    void _onCheckInternetFinished(QNetworkReply* reply);
    void _onSendControllerInfoFinished(QNetworkReply* reply);
    void _onRequestVehicleIdFinished(QNetworkReply* reply);
    void _onSubmitUnscheduledMaintenanceFinished(QNetworkReply* reply);
    void _onVehicleInfoChanged(VehicleInfo vehicleInfo);

private:
    static bool _isValidVehicleCloudId(const QString& id);

    OnlineUser* _user = nullptr;
    QSharedPointer<Authenticator> _auth;
    OperatorId _operatorId;
    VehicleInfoManager* _vehicleInfoManager = nullptr;
    SoftwareUpdateManager* _softwareUpdateManager = nullptr;
    ServiceBulletinsManager* _serviceBulletinsManager = nullptr;
    LogFileKelvraUpload* _logUploader = nullptr;
    DeliveryManager* _deliveryManager = nullptr;
    DeliveryControl* _deliveryControl = nullptr;
    bool _internetConnection = false;
    QTimer _connectivityTimer;
    UnscheduledMaintenance _unscheduledMaintenance;
    QString _vehicleCloudId;
    ControllerInfo _controllerInfo;
    HttpRequestHelper* _httpClient = nullptr;
    VehicleInfo _vehicleInfo;
    int _offlineProbeMs = kOfflineProbeIntervalMs;
    int _onlineProbeMs = kOnlineProbeIntervalMs;
    AuthenticatorMaker _authenticatorMaker;
    CredentialStore* _credentialStore = nullptr;
    // Which request of the vehicle id is the latest (an answer of the previous
    // vehicle arriving late is dropped).
    quint64 _vehicleIdRequest = 0;
};
