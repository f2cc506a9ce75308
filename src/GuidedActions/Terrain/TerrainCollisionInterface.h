#pragma once

#include "GuidedActions/Actions/Action.h"
#include "TerrainCollisionModel.h"

#include <QColor>
#include <QTimer>

#include <optional>

namespace guided_actions {

class AppSettingsData;
class VehicleData;
class GeoAction;
class PatternCollisionModel;
class LineCollisionModel;
class LandApproachesCollisionModel;
class PatternCollisionModelUiAdapter;
class TransitionCollisionModelUiAdapter;
class LandApproachesCollisionModelUiAdapter;

// Checks the flight the current guided action implies against terrain: the pattern
// it loiters on, the line from the vehicle to where the action begins, the return
// from the action's point to the return coordinate, and the selected landing
// approaches. The four verdicts merge into one state.
class TerrainCollisionInterface : public QObject
{
    Q_OBJECT

public:
    static Result<QSharedPointer<TerrainCollisionInterface>> createShared(
        const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
        Milliseconds debounceInterval);

    TerrainCollisionInterface(QSharedPointer<AppSettingsData> appSettings, QSharedPointer<VehicleData> vehicleData,
                              QSharedPointer<PatternCollisionModel>&& pattern,
                              QSharedPointer<LineCollisionModel>&& transition, QSharedPointer<LineCollisionModel>&& rtl,
                              QSharedPointer<LandApproachesCollisionModel>&& landApproaches,
                              Milliseconds debounceInterval, QObject* parent = nullptr);
    ~TerrainCollisionInterface() override;

    virtual const QSharedPointer<PatternCollisionModel>& patternTcm() const { return _pattern; }
    virtual const QSharedPointer<LineCollisionModel>& transitionTcm() const { return _transition; }
    virtual const QSharedPointer<LineCollisionModel>& rtlTcm() const { return _rtl; }
    virtual const QSharedPointer<LandApproachesCollisionModel>& landApproachesTcm() const { return _landApproaches; }

    const QSharedPointer<VehicleData>& vehicleData() const { return _vehicleData; }
    TerrainCollisionModel::State state() const { return _state; }

    Result<void> setAction(const QSharedPointer<GeoAction>& action);
    Q_INVOKABLE void clear();
    bool actionSupported(Action::Id id) const;
    bool onlyRtlCollision() const;
    // Whether the return path was left unchecked for the current action (secure mode,
    // vehicle on the ground): a free verdict then says nothing about the return.
    bool rtlNotChecked() const { return _rtlNotChecked; }

signals:
    void stateChanged(guided_actions::TerrainCollisionModel::State state);

private slots:
    void _onPatternChanged();
    void _onVehiclePositionChanged(std::optional<QGeoCoordinate> coord);
    void _onHomePositionChanged(std::optional<QGeoCoordinate> coord);
    void _updateState();

private:
    Result<void> _updatePatternTcm();
    Result<void> _updateTransitionTcm();
    Result<void> _updateRtlTcm();
    Result<void> _updateLandApproachesTcm();
    Result<void> _updateAltitudeBuffers();
    void _updateAllTcm();
    void _setState(TerrainCollisionModel::State state);
    void _clearRtl(bool notChecked);

    TerrainCollisionModel::State _state = TerrainCollisionModel::None;
    QSharedPointer<AppSettingsData> _appSettings;
    QSharedPointer<VehicleData> _vehicleData;
    QSharedPointer<GeoAction> _action;
    QSharedPointer<PatternCollisionModel> _pattern;
    QSharedPointer<LineCollisionModel> _transition;
    QSharedPointer<LineCollisionModel> _rtl;
    QSharedPointer<LandApproachesCollisionModel> _landApproaches;
    Milliseconds _debounceInterval;
    QTimer _debounceTimer;
    bool _mergeEnabled = false;
    bool _rtlNotChecked = false;
};

// The interface as the fly view sees it: one state and the colour of the paths, and
// the displays of the pattern, the transition and the landing approaches.
class TerrainCollisionInterfaceUiAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(QColor pathColor READ pathColor NOTIFY pathColorChanged)
    Q_PROPERTY(guided_actions::TerrainCollisionModel::State state READ state NOTIFY stateChanged)
    // False while the return path of the current action was left unchecked.
    Q_PROPERTY(bool rtlChecked READ rtlChecked NOTIFY stateChanged)
    Q_PROPERTY(guided_actions::PatternCollisionModelUiAdapter* patternTcm READ patternTcm CONSTANT)
    Q_PROPERTY(guided_actions::TransitionCollisionModelUiAdapter* transitionTcm READ transitionTcm CONSTANT)
    Q_PROPERTY(guided_actions::TerrainCollisionModelUiAdapter* landApproachesTcm READ landApproachesTcm CONSTANT)

public:
    static constexpr const char* kFreeColor = "#0be35e";
    static constexpr const char* kCollisionColor = "#F6921E";
    static constexpr const char* kUnknownColor = "#D9D9D9";

    explicit TerrainCollisionInterfaceUiAdapter(const QSharedPointer<TerrainCollisionInterface>& tci,
                                                QObject* parent = nullptr);
    ~TerrainCollisionInterfaceUiAdapter() override;

    bool visible() const { return _visible; }
    void setVisible(bool visible);
    QColor pathColor() const { return _pathColor; }
    TerrainCollisionModel::State state() const { return _state; }
    bool rtlChecked() const { return !_tci || !_tci->rtlNotChecked(); }
    PatternCollisionModelUiAdapter* patternTcm() const { return _patternDisplay; }
    TransitionCollisionModelUiAdapter* transitionTcm() const { return _transitionDisplay; }
    TerrainCollisionModelUiAdapter* landApproachesTcm() const;

signals:
    void visibleChanged(bool visible);
    void stateChanged(guided_actions::TerrainCollisionModel::State state);
    void pathColorChanged();

private slots:
    void _onStateChanged();
    void _updatePathColor();

private:
    TerrainCollisionModel::State _state = TerrainCollisionModel::None;
    bool _visible = true;
    QColor _pathColor;
    QTimer _displayTimer;
    QSharedPointer<TerrainCollisionInterface> _tci;
    PatternCollisionModelUiAdapter* _patternDisplay = nullptr;
    TransitionCollisionModelUiAdapter* _transitionDisplay = nullptr;
    LandApproachesCollisionModelUiAdapter* _landApproachesDisplay = nullptr;
};

} // namespace guided_actions
