/*
 * Implements the flight plan interface from local state alone. The requests that would submit,
 * update, list or end a flight have empty bodies, and the getters return stored values, constants
 * or pointers to members. What can change comes in through the three setters, startFlightPlanning
 * and the private mission slots. The returned pointers stay owned by this object and are valid
 * only while it lives, so a caller must not delete them.
 */
#pragma once

#include <QDateTime>
#include <QPointer>

#include "AirspaceFlightPlanProvider.h"

class MissionController;

// The build's flight plan: only the mission area, which follows the mission being
// planned in the Plan view (or a small box around the planned home while the mission
// is empty). Nothing is filed with any service; times are kept and shown only.
class TarvexonAirspaceFlightPlanManager : public AirspaceFlightPlanProvider
{
    Q_OBJECT

public:
    explicit TarvexonAirspaceFlightPlanManager(QObject* parent = nullptr);

    // These four only satisfy the base interface: calling them changes no member and emits no
    // signal.
    void submitFlightPlan() override {}
    void updateFlightPlan() override {}
    void loadFlightList(QDateTime, QDateTime) override {}
    void endFlight(QString) override {}

    PermitStatus flightPermitStatus() const override { return _permitStatus; }
    QDateTime flightStartTime() const override { return _flightStartTime; }
    int flightDuration() const override { return _flightDuration; }
    bool flightStartsNow() const override { return _flightStartsNow; }
    // Hands out the member itself, so a holder of the pointer sees later changes to the area in
    // place.
    OrvGeoBoundingCube* missionArea() override { return &_missionArea; }
    // Constant, whatever the mission area holds, so it can't be used to tell whether an area has
    // been set.
    bool valid() override { return false; }
    QmlObjectListModel* advisories() override { return &_advisories; }
    QmlObjectListModel* ruleSets() override { return &_ruleSets; }
    AirspaceAdvisoryProvider::AdvisoryColor airspaceColor() override { return _airspaceColor; }
    QmlObjectListModel* rulesViolation() override { return &_rulesViolation; }
    QmlObjectListModel* rulesInfo() override { return &_rulesInfo; }
    QmlObjectListModel* rulesReview() override { return &_rulesReview; }
    QmlObjectListModel* rulesFollowing() override { return &_rulesFollowing; }
    QmlObjectListModel* briefFeatures() override { return &_briefFeatures; }
    QmlObjectListModel* authorizations() override { return &_authorizations; }
    AirspaceFlightModel* flightList() override { return &_flightList; }
    bool loadingFlightList() override { return false; }
    void setFlightStartTime(QDateTime start) override;
    void setFlightDuration(int seconds) override;
    void setFlightStartsNow(bool now) override;
    void startFlightPlanning(PlanMasterController* planController) override;

signals:
    void flightIDChanged(QString flightID);

private slots:
    void _missionChanged();

private:
    void _homePositionChanged(const QGeoCoordinate& home);

    OrvGeoBoundingCube _missionArea;
    PlanMasterController* _planMasterController = nullptr;
    // Becomes null by itself when the mission controller is destroyed, so test it before use; the
    // raw pointer above gives no such sign.
    QPointer<MissionController> _missionController;
    // A default QDateTime is invalid, which is what flightStartTime returns until a start is
    // stored.
    QDateTime _flightStartTime;
    // In seconds, as setFlightDuration takes it: 15 minutes until another value is set.
    int _flightDuration = 900;
    bool _flightStartsNow = false;
    PermitStatus _permitStatus = PermitNone;
    QmlObjectListModel _advisories;
    QmlObjectListModel _ruleSets;
    QmlObjectListModel _rulesViolation;
    QmlObjectListModel _rulesInfo;
    QmlObjectListModel _rulesReview;
    QmlObjectListModel _rulesFollowing;
    QmlObjectListModel _briefFeatures;
    QmlObjectListModel _authorizations;
    AirspaceFlightModel _flightList;
    // No service grades the flight: it is shown as clear.
    AirspaceAdvisoryProvider::AdvisoryColor _airspaceColor = AirspaceAdvisoryProvider::Green;
};
