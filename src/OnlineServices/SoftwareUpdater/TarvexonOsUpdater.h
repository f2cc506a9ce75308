#pragma once

#include <memory>

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include "Utility/OrvNetworkAccess.h"
#include <QtNetwork/QNetworkReply>

#include "SoftwareUpdater.h"

class QHttpMultiPart;

// Installs a new image of the vehicle's operating system: uploads the image file to
// the local updater service of the vehicle's computer (at the address of the
// vehicle's link) and polls its status every two seconds until the vehicle reports
// success or failure, or the overall time-out passes. While the vehicle protects
// its advanced mode with a login, updates run only with both tokens of that login,
// and the upload that carries them goes over HTTPS, verified against the certificate
// pinned for the vehicle (VehicleTlsTrust); the status polls carry nothing and stay
// on plain HTTP.
class TarvexonOsUpdater : public SoftwareUpdater
{
    Q_OBJECT

public:
    static constexpr int kStatusIntervalMs = 2000;
    static constexpr int kUploadTimeoutMs = 20000;
    static constexpr int kTimeLeftIntervalMs = 1000;
    // An update that has not ended by then is given up.
    static constexpr int kDefaultOverallTimeoutMs = 90 * 60 * 1000;

    explicit TarvexonOsUpdater(QObject* parent);
    ~TarvexonOsUpdater() override;

    void update(const QString& path) override;
    void abort() override;
    bool isError() const override;

    QUrl baseUrl() const { return _baseUrl; }
    bool isRunning() const { return _running; }
    void setStatusInterval(int milliseconds) { _statusTimer.setInterval(milliseconds); }
    void setOverallTimeout(int milliseconds) { _overallTimer.setInterval(milliseconds); }

public slots:
    void setJwtToken(const QString& token);
    void setCsfrToken(const QString& token);

private slots:
    void requestStatus();
    void handlerRequestStatus();
    void handlerRequestUpdate();
    void activeVehicleChanged(Vehicle* activeVehicle);
    void updateCanUpdate();
    void updateTimeLeft();
    void overallTimeout();

private:
    using ReplyHandle = std::shared_ptr<QNetworkReply>;

    QUrl buildUrl(const QString& relative) const;
    bool loginRequired() const;
    void parseRequestStatus(const QByteArray& reply);
    void handleStopStatus();
    void setupVehicle();
    void intializeUpdateCapabilityChecks();
    void setUploadEstimationTime(qint64 seconds);
    void stopRunning();

    OrvNetworkAccess _networkManager;
    ReplyHandle _statusReply;
    ReplyHandle _updateReply;
    QTimer _statusTimer;
    QUrl _baseUrl;
    QPointer<QObject> _advancedModeLogin;
    QString _jwtToken;
    QString _csfrToken;
    QTimer _timeLeftTimer;
    qint64 _secondsLeft = 0;
    quint8 _progressReplyCount = 0;
    QTimer _overallTimer;
    // From a started update to its end (or abort): a second update meanwhile is refused.
    bool _running = false;
    // The vehicle has taken the image (its success answer to the upload came), and the status
    // request in flight was sent after that: only such a status can end the update.
    bool _uploadAnswered = false;
    bool _statusAskedAfterUpload = false;
};
