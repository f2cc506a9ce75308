/*
 * Declares a QObject whose properties give the user interface raw pointers to adapters that this
 * object owns. The protected slots replace those adapters when telemetry changes, and the notify
 * signals tell bindings to read the pointers again.
 */
#pragma once

#include "GuidedActions/Actions/Action.h"
#include "Telemetry.h"

#include <QGeoCoordinate>
#include <QObject>
#include <QSharedPointer>

namespace guided_actions {

class GeoActionDataUiAdapter;
class GoToDataUiAdapter;
class OrbitDataUiAdapter;
class FigureEightDataUiAdapter;
class VtolTakeoffDataUiAdapter;
class PoiDataUiAdapter;
class LandApproachesDataUiAdapter;

// The telemetry port as the map sees it: the vehicle's current flight task as a typed
// data adapter (editable while the vehicle loiters), the gimbal's point of interest
// and the home land approaches (shown while the vehicle returns to them).
class TelemetryUiAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(guided_actions::Action::Id flightTaskId READ flightTaskId NOTIFY flightTaskChanged)
    Q_PROPERTY(QGeoCoordinate coordinate READ coordinate NOTIFY flightTaskChanged)
    Q_PROPERTY(bool isTelemetryAction READ isTelemetryAction NOTIFY isTelemetryActionChanged)
    Q_PROPERTY(guided_actions::GoToDataUiAdapter* goTo READ goTo NOTIFY flightTaskChanged)
    Q_PROPERTY(guided_actions::OrbitDataUiAdapter* orbit READ orbit NOTIFY flightTaskChanged)
    Q_PROPERTY(guided_actions::FigureEightDataUiAdapter* figureEight READ figureEight NOTIFY flightTaskChanged)
    Q_PROPERTY(guided_actions::VtolTakeoffDataUiAdapter* vtolTakeoff READ vtolTakeoff NOTIFY flightTaskChanged)
    Q_PROPERTY(guided_actions::PoiDataUiAdapter* poi READ poi NOTIFY poiChanged)
    Q_PROPERTY(guided_actions::LandApproachesDataUiAdapter* landApproaches READ landApproaches
                   NOTIFY landApproachesChanged)

public:
    explicit TelemetryUiAdapter(const QSharedPointer<Telemetry>& telemetry, QObject* parent = nullptr);
    ~TelemetryUiAdapter() override;

    // Read straight from telemetry, whereas coordinate() comes from the stored adapter.
    Action::Id flightTaskId() const;
    QGeoCoordinate coordinate() const;
    bool isTelemetryAction() const { return _isTelemetryAction; }
    // Null unless the current task has the id this getter asks for. The pointer stays owned here
    // and dies when the next task change replaces the adapter, so callers must not keep it.
    GoToDataUiAdapter* goTo() const;
    OrbitDataUiAdapter* orbit() const;
    FigureEightDataUiAdapter* figureEight() const;
    VtolTakeoffDataUiAdapter* vtolTakeoff() const;
    PoiDataUiAdapter* poi() const;
    LandApproachesDataUiAdapter* landApproaches() const;

    // Lasts only until the next change of flight mode, task or land approaches, which works the
    // visibility out afresh.
    void setLandApproachesVisible(bool visible);

signals:
    // The id is None whenever telemetry holds no geographic task, whatever id telemetry announced.
    void flightTaskChanged(guided_actions::Action::Id id);
    void poiChanged();
    void landApproachesChanged();
    void isTelemetryActionChanged();

protected slots:
    void _flightTaskChanged(guided_actions::Action::Id id);
    void _onPoiChanged();
    void _onLandApproachesChanged();
    void _onFlightModeChanged(std::optional<guided_actions::Telemetry::FlightMode> mode);

private:
    // Defined in the .cpp, so only code there can instantiate it.
    template <typename T>
    T* _taskAdapter(Action::Id id) const;
    void _updateInteractivity();
    void _updateLandApproachesVisibility();

    QSharedPointer<Telemetry> _telemetry;
    // Null when there is no task or its kind has no adapter.
    QSharedPointer<GeoActionDataUiAdapter> _flightTask;
    QSharedPointer<PoiDataUiAdapter> _poi;
    QSharedPointer<LandApproachesDataUiAdapter> _landApproaches;
    // Whether _flightTask was set after the last task change; stored so that the next one can be
    // compared with it.
    bool _isTelemetryAction = false;
};

} // namespace guided_actions
