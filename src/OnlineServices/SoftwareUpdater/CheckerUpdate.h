#pragma once

#include <memory>
#include <optional>

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtCore/QVersionNumber>
#include <QtNetwork/QNetworkReply>

#include "OrvLoggingCategory.h"
#include "SoftwareType.h"

ORV_DECLARE_LOGGING_CATEGORY(CheckerUpdaterLog)

class Vehicle;

// Finds out whether newer software exists for one updatable software of
// the active vehicle: the vehicle's identity from its REST service, then the cloud's
// software service ("check-update"), then the address the update is downloaded
// from. Each check ends with one checkUpdateFinished. A subclass gives the query of
// the cloud request and reads the vehicle's identity reply.
class CheckerUpdate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY currentVersionChanged)
    Q_PROPERTY(QString newVersion READ newVersion NOTIFY newVersionChanged)
    Q_PROPERTY(QUrl changeLog READ changeLog NOTIFY changeLogChanged)
    Q_PROPERTY(QString warrantyDate READ warrantyDate NOTIFY warrantyDateChanged)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateAvailableChanged)
    Q_PROPERTY(double updateSizeMb READ updateSizeMb NOTIFY updateSizeMbChanged)

public:
    enum class Result {
        Error = -1,
        MissingInformation = 0,
        InputError = 1,
        NoInternetAvailable = 2,
        NotUpdateAvailable = 3,
        UpdateAvailable = 4,
    };
    Q_ENUM(Result)

    static constexpr int kMaxVehicleRetries = 4;

    CheckerUpdate(SoftwareType::Type type, QObject* parent);
    ~CheckerUpdate() override;

    QString currentVersion() const { return _currentVersion; }
    QString newVersion() const { return _newVersion.toString(); }
    QUrl changeLog() const { return _changelog; }
    QString warrantyDate() const;
    bool updateAvailable() const { return _updateAvailable; }
    double updateSizeMb() const { return _updateSizeMb; }
    QUrl downloadUrl() const { return _downloadUrl; }
    QString vehicleModel() const { return _vehicleModel; }
    QString checksumMd5() const { return _checksumMd5; }
    QVersionNumber newVersionNumber() const { return _newVersion; }
    QString fcid() const { return _fcid; }
    QString uuid() const { return _uuid; }
    QString device() const { return _device; }
    QString hash() const { return _hash; }
    QUrl vehicleBaseUrl() const { return _vehicleBaseUrl; }
    SoftwareType::Type softwareType() const { return _type; }

    void setCurrentVersion(const QString& version);
    void setHash(const QString& hash);
    void setFcid(const QString& fcid);
    void setUuid(const QString& uuid);
    void setDevice(const QString& device);
    void setUpdateAvailable(bool updateAvailable);
    void setNewVersion(const QVersionNumber& version);
    void setNewVersion(const QString& version);
    void setWarrantyDate(const QString& date);
    void updateCompleted();

public slots:
    virtual void setCachedVehicleInfo(const QJsonObject& info);
    virtual void checkUpdate();
    void setInternetAvailable(bool available) { _internetAvailable = available; }

protected:
    virtual QUrlQuery queryParams() const = 0;
    virtual bool parseCheckUpdate(const QByteArray& reply);
    virtual bool parseRequestVersion(const QByteArray& reply) = 0;

    void init();
    void requestVersion();
    bool checkVehicleInfoMissing() const;
    bool prepareRequestDownload();
    void parserDownloadUrl(const QByteArray& reply);

signals:
    void checkUpdateFinished(CheckerUpdate::Result result);
    void updateAvailableChanged(bool updateAvailable);
    void requestInfoVehicleFinished();
    void currentVersionChanged();
    void newVersionChanged();
    void changeLogChanged();
    void updateSizeMbChanged();
    void hashChanged();
    void fcidChanged();
    void uuidChanged();
    void deviceChanged();
    void warrantyDateChanged();

private slots:
    void internalOnCheckUpdateFinished(CheckerUpdate::Result result);
    void handlerRequestVersion();
    void activeVehicleChanged(Vehicle* activeVehicle);
    void handlerCheckUpdate();
    void handlerDownloadUrl();

private:
    using ReplyHandle = std::shared_ptr<QNetworkReply>;
    void hold(ReplyHandle& slot, QNetworkReply* reply);

    SoftwareType::Type _type;
    QString _fcid;
    QString _uuid;
    QString _device;
    bool _updateAvailable = false;
    // An update announced by the last check-update reply; the update counts as
    // available only once its download address has arrived.
    bool _updateAnnounced = false;
    QUrl _downloadUrl;
    QUrl _vehicleBaseUrl;
    double _updateSizeMb = 0;
    ReplyHandle _vehicleReply;
    ReplyHandle _cloudReply;
    QString _hash;
    QString _currentVersion;
    QVersionNumber _newVersion;
    QString _vehicleModel;
    QUrl _changelog;
    QString _urn;
    QDateTime _warrantyDate;
    QString _checksumMd5;
    bool _internetAvailable = false;
    std::optional<quint64> _lastVehicleId;
    quint8 _retryCount = 0;
};
