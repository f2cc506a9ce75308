#pragma once

#include <QGeoCoordinate>
#include <QPointer>
#include <QTimer>

#include <functional>

#include "Registry.h"
#include "SimpleMissionItem.h"

class MissionSettingsItem;
class Vehicle;

// The simple item of the mission's takeoff command. Its launch point is the mission
// settings item's coordinate (the planned home position): the two are one place, or
// for fixed-wing and VTOL vehicles the takeoff point keeps a fixed distance from the
// launch point, a fixed-wing's within 45 degrees of its heading. The altitude range
// comes from the vehicle's registry, and the ground under the launch point is known
// only from a landed vehicle, so the mode above terrain is offered only with one.
class TakeoffMissionItem : public SimpleMissionItem
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate launchCoordinate            READ launchCoordinate            WRITE setLaunchCoordinate            NOTIFY launchCoordinateChanged)
    Q_PROPERTY(bool           launchTakeoffAtSameLocation READ launchTakeoffAtSameLocation WRITE setLaunchTakeoffAtSameLocation NOTIFY launchTakeoffAtSameLocationChanged)

public:
    // An item about to be loaded from a plan or text file.
    TakeoffMissionItem(PlanMasterController* masterController, bool flyView, MissionSettingsItem* settingsItem, bool forLoad, QObject* parent);
    // A takeoff the user inserts.
    TakeoffMissionItem(MAV_CMD takeoffCmd, PlanMasterController* masterController, bool flyView, MissionSettingsItem* settingsItem, QObject* parent);
    // A takeoff downloaded from the vehicle.
    TakeoffMissionItem(const MissionItem& missionItem, PlanMasterController* masterController, bool flyView, MissionSettingsItem* settingsItem, QObject* parent);
    ~TakeoffMissionItem() override;

    Q_INVOKABLE void setConstrainedTakeoff(QGeoCoordinate point);

    // Whether a loaded or downloaded command becomes a takeoff item.
    static bool isTakeoffCommand(MAV_CMD command);

    QGeoCoordinate launchCoordinate() const;
    void setLaunchCoordinate(const QGeoCoordinate& launchCoordinate);
    bool launchTakeoffAtSameLocation() const { return _launchTakeoffAtSameLocation; }
    void setLaunchTakeoffAtSameLocation(bool launchTakeoffAtSameLocation);

    void deinit();

    MissionSettingsItem* settingsItem() const;

    // VisualMissionItem
    QString     displayTextPromptMapClick() const override;
    QStringList getAltitudeModeLabels() const override;
    QString     getAltitudeModeHelpText() const override;
    bool        isTakeoffItem() const override { return true; }
    QString     abbreviation() const override;
    double      specifiedFlightSpeed() override { return qQNaN(); }
    double      specifiedGimbalYaw() override { return qQNaN(); }
    double      specifiedGimbalPitch() override { return qQNaN(); }
    void        enforceConstraints() override;
    void        setCoordinate(const QGeoCoordinate& coordinate) override;
    ReadyForSaveState   readyForSaveState() const override;
    QString             readyForSaveText() const override;
    ReadyForUploadState readyForUploadState() const override;
    QString     mapVisualQML() const override { return QStringLiteral("TakeoffItemMapVisual.qml"); }

    // SimpleMissionItem
    bool load(QTextStream& loadStream) override;
    bool load(const QJsonObject& json, int sequenceNumber, QString& errorString) override;

signals:
    void launchCoordinateChanged(const QGeoCoordinate& launchCoordinate);
    void launchTakeoffAtSameLocationChanged(bool launchTakeoffAtSameLocation);

private slots:
    void _terrainDataReceived(bool success, const QList<double>& heights) override;
    void _reallyUpdateTerrainAltitude() override;
    void _sampleTerrainFromLandedVehicle();
    void _vehicleFlyingChanged(bool flying);
    void _setupMetaData() override;

private:
    void _constrainTakeoff();
    void _followLaunch();
    void _altitudeModeChangedForSampling();
    void _init(bool forLoad);
    void _setDefaultsForCommand(bool forLoad);
    void _initLaunchTakeoffAtSameLocation();
    // The simple item's constraints; the user is told when they changed the altitude.
    void _enforceConstraintsAndReport();
    // Runs step and tells the user when it clamped the altitude.
    void _reportClamping(const std::function<void()>& step);
    void _offerModesForGroundReference();
    bool _hasGroundReference() const;
    bool _takeoffAltitudeRange(RangedValue<uint32_t>& range) const;
    bool _needsGroundHeight() const;
    static void _constrainTakeoffAzimuth(double& azimuth, double heading);
    static Vehicle* _activeVehicle();

    // A replaced plan's items go a few at a time, the settings item among them: the launch
    // point is read only while it stands.
    QPointer<MissionSettingsItem> _settingsItem;
    Vehicle*                _vehicle = nullptr;
    bool                    _launchTakeoffAtSameLocation = true;
    bool                    _awaitingLoad = false;
    QGeoCoordinate          _launchSeen;        // the launch point last heard of
    QMetaObject::Connection _flyingConnection;
    QGeoCoordinate          _landedSample;
    QTimer                  _sampleTimer;
};
