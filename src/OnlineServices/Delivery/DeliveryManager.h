#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

#include "DeliveryMission.h"
#include "GPS/CloudSession.h"

class HttpRequestHelper;
class QNetworkReply;
class QTemporaryDir;
class Vehicle;

// The station's side of the cloud's delivery missions. While the delivery popup is open,
// and again after a delivery has ended, it polls the cloud for the missions offered to
// the connected vehicle and keeps them in a list without duplicates; the operator picks
// one and accepts it in the vehicle's name; the reply's plan is saved to a plan file in a
// folder of the station's own and handed to the plan view (loadMission). From then on the
// vehicle's arming drives the mission's state in the cloud: arming reports it
// "inProgress", the landing disarm after it has flown reports it "completed". The
// operator can also reject an offered mission ("failed") or cancel.
//
// The access token of the cloud requests is the session's signed-in user's.
class DeliveryManager : public QObject
{
    Q_OBJECT

    Q_PROPERTY(DeliveryStatus          status          READ status          NOTIFY statusChanged)
    Q_PROPERTY(QString                 errorStr        READ errorStr        NOTIFY errorStrChanged)
    Q_PROPERTY(QList<QObject*>         missions        READ qmlMissions     NOTIFY missionsChanged)
    Q_PROPERTY(DeliveryMission*        selectedMission READ selectedMission NOTIFY selectedMissionChanged)

public:
    enum DeliveryStatus {
        PollingMissions = 0,    // listing offered missions
        SelectedPlan,           // the operator looks at one mission
        WaitingMission,         // a mission was accepted and loaded; waiting for the flight
        Error,                  // the last step failed; errorStr says why
    };
    Q_ENUM(DeliveryStatus)

    static constexpr int kPollIntervalMsecs = 5000;
    static constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;
    static constexpr int kRequestTimeoutMsecs = 5000;

    explicit DeliveryManager(CloudSession* session, QObject* parent = nullptr);
    ~DeliveryManager() override;

    DeliveryStatus          status() const          { return _status; }
    QString                 errorStr() const        { return _errorStr; }
    QList<DeliveryMission*> missions() const        { return _missions; }
    // The same list as QML reads it.
    QList<QObject*>         qmlMissions() const;
    DeliveryMission*        selectedMission() const { return _selectedMission; }

    // The identity whose "fcid" and "uuid" go into the list and accept requests.
    void setVehicleInfo(const VehicleInfo& info);

    // Where the last accepted plan was saved; empty before.
    QString planPath() const { return _planPath.value_or(QString()); }

    void setPollIntervalMsecs(int msecs) { _pollTimer.setInterval(msecs); }

    Q_INVOKABLE void selectMission(int index);
    Q_INVOKABLE void setStartPolling(bool startPolling);
    Q_INVOKABLE void reject();
    Q_INVOKABLE void accept();
    Q_INVOKABLE void cancel(bool deleteMission = false);
    Q_INVOKABLE void retry();

signals:
    void statusChanged();
    void errorStrChanged();
    void missionsChanged();
    void selectedMissionChanged();
    // A plan file is ready to be loaded and uploaded by the plan view.
    void loadMission(const QString& path);
    // "completed" was reported for the delivery.
    void deliveryCompleted();

public slots:
    void _onStatusRequestFinished(QNetworkReply* reply);
    void _onAssignRequestFinished(QNetworkReply* reply);
    void _onRequestMissions();
    void _onRequestMissionFinished(QNetworkReply* reply);
    void _onArmVehicleChanged(bool armed);

private:
    void _setStatus(DeliveryStatus status);
    static bool _allowPolling(DeliveryStatus status) { return status < WaitingMission; }
    void _setError(const QString& error);
    void _loadMission();
    void _removeMissionById(const QString& id, bool notify);
    void _removeSelectedMission();
    void _setStatusMissionKelvra(const QString& status);
    void _clearSelection();
    // Arming follows the vehicle of the loaded delivery only, once, until the delivery ends.
    void _followDeliveryVehicle(Vehicle* vehicle);
    void _endDelivery();
    QString _jwtToken() const;
    QString _apiBaseUrl() const;
    QString _planFolder();

    DeliveryStatus                 _status = PollingMissions;
    QTimer                         _pollTimer;
    QString                        _errorStr;
    std::optional<QString>         _planPath;
    VehicleInfo                    _vehicleInfo;
    HttpRequestHelper*             _http = nullptr;
    QList<DeliveryMission*>        _missions;
    QSet<QString>                  _knownIds;
    DeliveryMission*               _selectedMission = nullptr;
    std::optional<QString>         _acceptedId;
    QString                        _lastStatus;

    QPointer<CloudSession>         _session;
    std::unique_ptr<QTemporaryDir> _planDir;
    QPointer<Vehicle>              _deliveryVehicle;
    bool                           _deliveryArmed = false;  // armed since the load ("inProgress")
    bool                           _deliveryFlown = false;  // and in the air since then
};
