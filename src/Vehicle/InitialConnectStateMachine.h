#pragma once

#include "MAVLinkLib.h"
#include "MAVLinkProtocol.h"
#include "OrvLoggingCategory.h"
#include "StateMachine.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>

class OrvTemporaryFolder;

ORV_DECLARE_LOGGING_CATEGORY(InitialConnectStateMachineLog)

class Vehicle;

// Brings a newly connected vehicle to a known state, one step after the other:
// capabilities and firmware versions, protocol version, standard modes, component
// information, parameters, the vehicle's registry, mission, geofence and rally
// points. Each step has a weight; progressUpdate reports the weighted fraction done.
//
// Every step ends by the vehicle's answer, by its failure path, or by its time-out:
// a step still waiting after stateTimeoutMsecs() takes its failure path (the
// parameter step counts the time since the parameter load last made progress).
class InitialConnectStateMachine : public StateMachine
{
    Q_OBJECT

public:
    enum State {
        RequestCapabilities = 0,
        RequestProtocolVersion,
        RequestStandardModes,
        RequestCompInfo,
        RequestParameters,
        RequestVehicleRegistry,
        RequestMission,
        RequestGeoFence,
        RequestRallyPoints,
        SignalInitialConnectComplete,
    };

    explicit InitialConnectStateMachine(Vehicle* vehicle);
    ~InitialConnectStateMachine() override;

    int             stateCount() const override;
    const StateFn*  rgStates() const override;
    void            statesCompleted() const override;
    void            advance() override;

    // Finishes the step expectedState when it is the one running; otherwise nothing moves.
    void advanceIf(State expectedState);
    // Jumps to the final step while the machine runs.
    void forceComplete();

    // Weighted progress with the running step filled to subProgress (0..1).
    float _progress(float subProgress) const;
    int   progressWeightTotal() const { return _progressWeightTotal; }

    static constexpr int cStates = 10;
    static const int _rgProgressWeights[cStates];

    // How long a step may wait for the vehicle before it takes its failure path.
    static constexpr int kStateTimeoutMsecs = 45000;
    int  stateTimeoutMsecs() const { return _stateTimeoutMsecs; }
    void setStateTimeoutMsecs(int msecs) { _stateTimeoutMsecs = msecs; }
    // How long the steps before the parameters (capabilities, standard modes, component
    // information) may keep them waiting, all together. They take a second or two on a
    // sound link, and about half a minute from a vehicle that acknowledges no request;
    // on a link too poor for them the step still running then takes its failure path,
    // the operator is told, and the parameters are asked for.
    static constexpr int kStepsBeforeParametersMsecs = 40000;
    int  stepsBeforeParametersMsecs() const { return _stepsBeforeParametersMsecs; }
    void setStepsBeforeParametersMsecs(int msecs) { _stepsBeforeParametersMsecs = msecs; }

signals:
    void progressUpdate(float value);

protected:
    void stateTimedOut(int stateIndex) override;

private slots:
    void _standardModesRequestCompleted();
    void _mavRequestMessageResult(MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t failureCode, mavlink_message_t message);
    void _onSubProgressUpdateChanged(float value);
    void _ftpCommandComplete();
    void _downloadRegistry(const QString& endpoint);
    void _ftpCommandError(const QString& msg);
    void _disconnectFtpSlots();

private:
    // A message about the vehicle (see Vehicle::showAppMessage).
    void _tellUser(const QString& text);
    static void _stateRequestCapabilities(StateMachine* stateMachine);
    static void _stateRequestProtocolVersion(StateMachine* stateMachine);
    static void _stateRequestStandardModes(StateMachine* stateMachine);
    static void _stateRequestCompInfo(StateMachine* stateMachine);
    static void _stateRequestParameters(StateMachine* stateMachine);
    static void _stateRequestVehicleRegistry(StateMachine* stateMachine);
    static void _stateRequestMission(StateMachine* stateMachine);
    static void _stateRequestGeoFence(StateMachine* stateMachine);
    static void _stateRequestRallyPoints(StateMachine* stateMachine);
    static void _stateSignalInitialConnectComplete(StateMachine* stateMachine);

    void _waitForAutopilotVersionResultHandler(MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t failureCode,
                                               const mavlink_message_t& message);
    static void _stateRequestCompInfoComplete(InitialConnectStateMachine* machine);
    static void _ftpRegistryHandler(InitialConnectStateMachine* machine, bool success);
    bool _skipForLinkType() const;
    // The time-out of the step now starting: the steps before the parameters share theirs.
    int  _stepTimeoutMsecs() const;
    void _tellLinkTooPoor(const QString& text);
    // While parameters still load after their step has given up on them, the operator
    // hears how far they are, once per step time-out, and when they are in.
    void _startParameterProgressReports();
    void _reportParameterProgress();
    void _stepsBeforeParametersCut(const char* step);
    void _disconnectSubProgress();
    QString _logVehiclePrefix() const;

    static const StateFn _rgStates[cStates];

    Vehicle*                _vehicle;
    int                     _vehicleId;
    int                     _progressWeightTotal = 0;
    float                   _subProgress = 0;
    bool                    _completionReported = false;
    int                     _stateTimeoutMsecs = kStateTimeoutMsecs;
    int                     _stepsBeforeParametersMsecs = kStepsBeforeParametersMsecs;
    QElapsedTimer           _sequenceClock;         // from the first step on
    bool                    _stepsCutTold = false;
    QMetaObject::Connection _standardModesConnection;
    QMetaObject::Connection _subProgressConnection;
    QMetaObject::Connection _parametersReadyConnection;
    QMetaObject::Connection _parametersReadyReportConnection;
    QTimer                  _parameterProgressTimer;
    QMetaObject::Connection _ftpCompleteConnection;
    QMetaObject::Connection _ftpErrorConnection;
    bool                    _registryCompressed = false;
    // The downloaded registry goes into a folder of this machine's own.
    std::unique_ptr<OrvTemporaryFolder> _registryDir;
};
