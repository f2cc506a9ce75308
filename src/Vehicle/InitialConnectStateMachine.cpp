/*
 * Takes a newly connected vehicle through a fixed chain of steps, from capabilities and parameters
 * to the rally points. A state function either finishes at once or sends its request and returns;
 * later an answer, a manager's signal or a time-out calls advanceIf() with the step it belongs to,
 * which moves the chain only while that step is current. The steps before the parameters share one
 * time allowance, so that a poor link does not hold the parameters back for long. Where a step
 * fails, a fallback is stored if one is needed and the chain goes on.
 */
#include "InitialConnectStateMachine.h"
#include "Utility/OrvTemporaryFolder.h"

#include "GeoFenceManager.h"
#include "MissionManager.h"
#include "RallyPointManager.h"

#include <QFile>
#include <QTimer>

#include <cstring>

#include "ComponentInformationManager.h"
#include "MAVLinkFTPManager.h"
#include "Utility/Compression/OrvLZMA.h"
#include "Registry.h"

#include "LinkInterface.h"
#include "ParameterManager.h"
#include "StandardModes.h"
#include "Vehicle.h"
#include "VehicleHost.h"

ORV_LOGGING_CATEGORY(InitialConnectStateMachineLog, "InitialConnectStateMachineLog")

const StateMachine::StateFn InitialConnectStateMachine::_rgStates[InitialConnectStateMachine::cStates] = {
    InitialConnectStateMachine::_stateRequestCapabilities,
    InitialConnectStateMachine::_stateRequestProtocolVersion,
    InitialConnectStateMachine::_stateRequestStandardModes,
    InitialConnectStateMachine::_stateRequestCompInfo,
    InitialConnectStateMachine::_stateRequestParameters,
    InitialConnectStateMachine::_stateRequestVehicleRegistry,
    InitialConnectStateMachine::_stateRequestMission,
    InitialConnectStateMachine::_stateRequestGeoFence,
    InitialConnectStateMachine::_stateRequestRallyPoints,
    InitialConnectStateMachine::_stateSignalInitialConnectComplete,
};

// Indexed by state, so the order must match _rgStates. The weights add up to 31: when the
// parameters begin, 1 + 1 + 2 + 5 = 9 are done, and half the load brings the bar to 16.5 / 31,
// about 53 percent.
const int InitialConnectStateMachine::_rgProgressWeights[InitialConnectStateMachine::cStates] = {
    1,  // RequestCapabilities
    1,  // RequestProtocolVersion
    2,  // RequestStandardModes
    5,  // RequestCompInfo
    15, // RequestParameters
    2,  // RequestVehicleRegistry
    2,  // RequestMission
    1,  // RequestGeoFence
    1,  // RequestRallyPoints
    1,  // SignalInitialConnectComplete
};

InitialConnectStateMachine::InitialConnectStateMachine(Vehicle* vehicle)
    : StateMachine(vehicle)
    , _vehicle(vehicle)
    , _vehicleId(vehicle ? vehicle->id() : 0)
{
    // The answers to message requests arrive through this one signal for the whole life of the
    // machine, not per step; _mavRequestMessageResult sorts them by vehicle and message.
    if (_vehicle && _vehicle->mavlinkProtocol()) {
        connect(_vehicle->mavlinkProtocol(), &MAVLinkProtocol::mavRequestMessageResult,
                this, &InitialConnectStateMachine::_mavRequestMessageResult);
    }
    // Summed from the table, so a changed weight needs no second edit.
    for (int weight : _rgProgressWeights) {
        _progressWeightTotal += weight;
    }
}

InitialConnectStateMachine::~InitialConnectStateMachine() = default;

int InitialConnectStateMachine::stateCount() const
{
    return cStates;
}

const StateMachine::StateFn* InitialConnectStateMachine::rgStates() const
{
    return _rgStates;
}

void InitialConnectStateMachine::statesCompleted() const
{
    _vehicle->_initialConnectComplete();
}

QString InitialConnectStateMachine::_logVehiclePrefix() const
{
    return QStringLiteral("V:%1").arg(_vehicleId);
}

void InitialConnectStateMachine::advance()
{
    StateMachine::advance();
    // A step that finishes at once advances from inside this call; the calls that
    // return after the sequence has ended have nothing more to report.
    if (_completionReported) {
        return;
    }
    // The new step starts at zero of its own share, so only the finished steps count here.
    emit progressUpdate(_progress(0));
}

// Guards the chain against late or doubled reports. If the capabilities step has timed out and its
// answer comes during a later step, the expected state no longer equals the current one and the
// call only logs; a plain advance() would skip a step that is still running.
void InitialConnectStateMachine::advanceIf(State expectedState)
{
    if (expectedState > SignalInitialConnectComplete) {
        qCDebug(InitialConnectStateMachineLog) << _logVehiclePrefix() << "Invalid expectedIndex" << expectedState;
        return;
    }
    if (expectedState == _stateIndex) {
        advance();
        return;
    }
    qCDebug(InitialConnectStateMachineLog) << _logVehiclePrefix() << "Ignoring advance from unexpected state. Expected:"
                                           << expectedState << "Current:" << _stateIndex;
}

// Jumps straight to the last step; the ones in between are not run and their fallbacks are not
// stored.
void InitialConnectStateMachine::forceComplete()
{
    move(_stateSignalInitialConnectComplete);
}

float InitialConnectStateMachine::_progress(float subProgress) const
{
    // The index can lie outside the table, so both ends are guarded: below 0 the first weight is
    // used, and past the last step all 31 parts count as done, which gives 31 / 31 = 1 for a
    // subProgress of 0.
    const int index = _stateIndex;
    int completed = 0;
    for (int i = 0; i < qMin(index, static_cast<int>(cStates)); i++) {
        completed += _rgProgressWeights[i];
    }
    float current;
    if (index >= cStates) {
        current = subProgress;
    } else {
        current = subProgress * _rgProgressWeights[qMax(index, 0)];
    }
    return (static_cast<float>(completed) + current) / static_cast<float>(_progressWeightTotal);
}

// Receives the bar of the component information and of the parameters. Both steps must set
// _subProgress to 0 before they connect, because it is the lower limit here: after 0.8 a value of
// 0.3 still gives 0.8, and that would also hold for the next step's bar.
void InitialConnectStateMachine::_onSubProgressUpdateChanged(float value)
{
    // The bar of a step only fills: a source that starts its own bar over (the
    // parameter manager resets its bar at the end of a load) does not move it back.
    _subProgress = qBound(_subProgress, value, 1.0f);
    // Only the parameters get more time this way. The component information has to stay within the
    // time shared by the first steps, however well it advances. The check for a running time-out
    // keeps a late report from starting a new one.
    if (_stateIndex == RequestParameters && _stateTimeoutActive()) {
        // The load is making progress: its time-out counts from now.
        _startStateTimeout(_stateTimeoutMsecs);
    }
    emit progressUpdate(_progress(_subProgress));
}

void InitialConnectStateMachine::_disconnectSubProgress()
{
    // The handle is cleared as well, so a second call does nothing; several ways out of a step
    // lead here.
    if (_subProgressConnection) {
        disconnect(_subProgressConnection);
        _subProgressConnection = QMetaObject::Connection();
    }
}

bool InitialConnectStateMachine::_skipForLinkType() const
{
    // No link gives false, the same as an ordinary link. A step that must not run without a link
    // has to test for it separately, as the mission step does.
    LinkInterface* link = _vehicle ? _vehicle->priorityLink() : nullptr;
    return link && (link->isPX4Flow() || link->isLogReplay());
}

// Gives a step before the parameters what is left of their shared time, but never more than the
// ordinary time-out. With a shared time of 10000 ms and a time-out of 6000, a step starting at
// 1000 gets 6000, one at 7000 gets 3000 and one at 12000 gets 0. From the parameters on, or while
// the clock has not started, the full time-out applies.
int InitialConnectStateMachine::_stepTimeoutMsecs() const
{
    if (_stateIndex >= RequestParameters || !_sequenceClock.isValid()) {
        return _stateTimeoutMsecs;
    }
    const qint64 left = _stepsBeforeParametersMsecs - _sequenceClock.elapsed();
    return static_cast<int>(qBound<qint64>(0, left, _stateTimeoutMsecs));
}

void InitialConnectStateMachine::_tellUser(const QString& text)
{
    // Without a vehicle the message goes through the host, so it is still shown.
    if (_vehicle) {
        _vehicle->showAppMessage(text);
    } else {
        vehicleHost()->showAppMessage(text);
    }
}

void InitialConnectStateMachine::_tellLinkTooPoor(const QString& text)
{
    qCWarning(InitialConnectStateMachineLog) << _logVehiclePrefix() << text;
    _tellUser(text);
}

// Keeps the user informed once the sequence has gone on without the complete parameters. Does
// nothing if they are ready or if the reports are already running.
void InitialConnectStateMachine::_startParameterProgressReports()
{
    ParameterManager* parameterManager = _vehicle ? _vehicle->parameterManager() : nullptr;
    if (!parameterManager || parameterManager->parametersReady() || _parameterProgressTimer.isActive()) {
        return;
    }
    // At least one second apart, so a very short time-out does not flood the user with messages.
    _parameterProgressTimer.setInterval(qMax(1000, _stateTimeoutMsecs));
    // The timer outlives a round of reports, so a second start would connect again and double each
    // message; the unique connection prevents that.
    connect(&_parameterProgressTimer, &QTimer::timeout, this, &InitialConnectStateMachine::_reportParameterProgress,
            Qt::UniqueConnection);
    // Reports the end of the load at once instead of at the next tick. A unique connection does
    // not work with a lambda, so the handle is kept and dropped when the load is done.
    _parametersReadyReportConnection = connect(parameterManager, &ParameterManager::parametersReadyChanged, this,
                                               [this](bool ready) {
                                                   if (ready) {
                                                       _reportParameterProgress();
                                                   }
                                               });
    _parameterProgressTimer.start();
}

// Called by the timer and by the ready signal. The first call that finds the load complete stops
// the timer and drops the connection, so the closing message comes once.
void InitialConnectStateMachine::_reportParameterProgress()
{
    ParameterManager* parameterManager = _vehicle ? _vehicle->parameterManager() : nullptr;
    if (!parameterManager) {
        _parameterProgressTimer.stop();
        return;
    }
    const int received = parameterManager->receivedParameterCount();
    const int announced = parameterManager->announcedParameterCount();
    if (parameterManager->parametersReady()) {
        _parameterProgressTimer.stop();
        disconnect(_parametersReadyReportConnection);
        // The manager itself says which parameters it gave up on.
        if (!parameterManager->missingParameters()) {
            _tellUser(tr("Vehicle %1: all %2 parameters have loaded.").arg(_vehicleId).arg(announced));
        }
        return;
    }
    const QString text = tr("Vehicle %1: %2 of %3 parameters have loaded so far; the station keeps asking for the rest.")
                             .arg(_vehicleId).arg(received).arg(announced);
    qCInfo(InitialConnectStateMachineLog) << _logVehiclePrefix() << text;
    _tellUser(text);
}

void InitialConnectStateMachine::_stepsBeforeParametersCut(const char* step)
{
    // Each step that is cut gets a log line, but the user is told only once, since one poor link
    // can cut several steps in a row.
    qCDebug(InitialConnectStateMachineLog) << _logVehiclePrefix() << step << "cut short: the steps before the parameters took"
                                           << _sequenceClock.elapsed() << "ms";
    if (_stepsCutTold) {
        return;
    }
    _stepsCutTold = true;
    // Whole seconds: the division drops the rest, so 12500 ms would read as 12.
    _tellLinkTooPoor(tr("The link to vehicle %1 is too poor: it did not answer within %2 seconds what is asked for before its parameters. "
                        "The station goes on to the parameters without it.")
                         .arg(_vehicleId).arg(_stepsBeforeParametersMsecs / 1000));
}

// Cleans up after a step that got no answer and stores what the later steps need in its place,
// then advances. The fallback comes before advanceIf(), because the next state function can
// already run inside that call.
void InitialConnectStateMachine::stateTimedOut(int stateIndex)
{
    qCDebug(InitialConnectStateMachineLog) << _logVehiclePrefix() << "No completion of state" << stateIndex << "after"
                                           << _stateTimeoutMsecs << "ms, going on";
    // A step before the parameters ends by their shared time when the link is too
    // poor for what the station asks first.
    const bool cut = stateIndex < RequestParameters && _sequenceClock.isValid() && _sequenceClock.elapsed() >= _stepsBeforeParametersMsecs;
    switch (stateIndex) {
    case RequestCapabilities:
        qCDebug(InitialConnectStateMachineLog) << _logVehiclePrefix() << "Setting no capabilities";
        // Later steps then find a defined value: a vehicle that did not answer counts as having no
        // capabilities.
        _vehicle->_setCapabilities(0);
        if (cut) {
            _stepsBeforeParametersCut("capabilities");
        }
        break;
    case RequestStandardModes:
        // A completion that comes after this no longer reaches the machine.
        disconnect(_standardModesConnection);
        if (cut) {
            _stepsBeforeParametersCut("standard modes");
        }
        break;
    case RequestCompInfo:
        _disconnectSubProgress();
        if (cut) {
            _stepsBeforeParametersCut("component information");
        }
        break;
    case RequestParameters:
        // The parameter manager goes on loading; the rest of the sequence does not wait for
        // it. A vehicle that sent none at all has been told of by the manager itself.
        if (_subProgress > 0) {
            _tellLinkTooPoor(tr("The link to vehicle %1 is too poor: its parameters have made no progress for %2 seconds. "
                                "The connection goes on while they keep loading.")
                                 .arg(_vehicleId).arg(_stateTimeoutMsecs / 1000));
            _startParameterProgressReports();
        }
        break;
    case RequestVehicleRegistry:
        // Disconnected first, so that a download ending later cannot replace the fallback registry
        // applied here.
        _disconnectFtpSlots();
        _vehicle->applyDownloadedRegistry(QString());
        break;
    default:
        break;
    }
    advanceIf(static_cast<State>(stateIndex));
}

// ---------------------------------------------------------------------------
// States

void InitialConnectStateMachine::_stateRequestCapabilities(StateMachine* stateMachine)
{
    // The table holds plain function pointers, so the states are static and get the machine as its
    // base type. The cast holds because only this class hands out the table.
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    Vehicle* vehicle = machine->_vehicle;

    // Leaving here does not start the sequence clock; the standard modes step starts it in that
    // case.
    if (vehicle->priorityLink() && machine->_skipForLinkType()) {
        qCDebug(InitialConnectStateMachineLog) << machine->_logVehiclePrefix() << "Skipping capability request due to link type";
        machine->advanceIf(RequestCapabilities);
        return;
    }

    qCDebug(InitialConnectStateMachineLog) << machine->_logVehiclePrefix() << "Requesting capabilities";
    // The clock has to run before the time-out is worked out: without it _stepTimeoutMsecs() would
    // return the full time-out instead of the share.
    machine->_sequenceClock.start();
    machine->_startStateTimeout(machine->_stepTimeoutMsecs());
    // The answer or the failure comes back through _mavRequestMessageResult. Without a protocol
    // object nothing is asked, and the time-out ends the step.
    if (MAVLinkProtocol* protocol = vehicle->mavlinkProtocol()) {
        auto* request = new MAVLinkProtocol::MessageRequest(vehicle, MAVLINK_MSG_ID_AUTOPILOT_VERSION);
        protocol->requestMavlinkMessage(request, 5);
    }
}

void InitialConnectStateMachine::_stateRequestProtocolVersion(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    Vehicle* vehicle = machine->_vehicle;

    // Without a priority link the link type is unknown; the step asks nothing of the
    // vehicle either way, so it takes the ordinary path.
    if (vehicle->priorityLink() && machine->_skipForLinkType()) {
        qCDebug(InitialConnectStateMachineLog) << machine->_logVehiclePrefix() << "Skipping protocol version request due to link type";
        machine->advanceIf(RequestProtocolVersion);
        return;
    }

    qCDebug(InitialConnectStateMachineLog) << machine->_logVehiclePrefix() << "Skipping protocol version request";
    // The version is set here rather than requested. Value and flag are stored before the call
    // that works out the maximum, so that it finds both, and the step then ends within this same
    // call.
    vehicle->_protocolVersionFromMessage = 200;
    vehicle->_protocolVersionKnown = true;
    vehicle->_setMaxProtoVersionFromBothSources();
    machine->advanceIf(RequestProtocolVersion);
}

void InitialConnectStateMachine::_stateRequestStandardModes(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    StandardModes* standardModes = machine->_vehicle->standardModes();

    qCDebug(InitialConnectStateMachineLog) << machine->_logVehiclePrefix() << "_stateRequestStandardModes";
    // Starts the clock only if the capabilities step did not, as a restart would give the first
    // steps their shared time all over again.
    if (!machine->_sequenceClock.isValid()) {
        machine->_sequenceClock.start();
    }
    // Time-out and connection both come before the request. If the request completed at once, a
    // later connection would miss the signal, and a later time-out would be started for a step
    // that is already over.
    machine->_startStateTimeout(machine->_stepTimeoutMsecs());
    machine->_standardModesConnection = connect(standardModes, &StandardModes::requestCompleted,
                                                machine, &InitialConnectStateMachine::_standardModesRequestCompleted);
    standardModes->request();
}

void InitialConnectStateMachine::_standardModesRequestCompleted()
{
    // The mode list can be requested again outside this sequence; those completions should not
    // come here.
    disconnect(_standardModesConnection);
    advanceIf(RequestStandardModes);
}

void InitialConnectStateMachine::_stateRequestCompInfo(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    qCDebug(InitialConnectStateMachineLog) << machine->_logVehiclePrefix() << "_stateRequestCompInfo";
    ComponentInformationManager* compInfo = machine->_vehicle->compInfoManager();
    if (!compInfo) {
        machine->advanceIf(RequestCompInfo);
        return;
    }
    // Only the time left of the steps before the parameters: the information is
    // optional (the firmware's own parameter metadata stands in for it). With none
    // left it is not asked for, so it takes nothing from the parameters' share of a
    // poor link.
    if (machine->_sequenceClock.isValid() && machine->_stepTimeoutMsecs() == 0) {
        machine->_stepsBeforeParametersCut("component information");
        machine->advanceIf(RequestCompInfo);
        return;
    }
    // Has to be reset before connecting, since _onSubProgressUpdateChanged never goes below the
    // stored value.
    machine->_subProgress = 0;
    machine->_subProgressConnection = connect(compInfo, &ComponentInformationManager::progressUpdate,
                                              machine, &InitialConnectStateMachine::_onSubProgressUpdateChanged);
    if (machine->_sequenceClock.isValid()) {
        machine->_startStateTimeout(machine->_stepTimeoutMsecs());
    }
    // Comes last, so that progress or a completion reported from within the call finds the
    // connection and the time-out in place.
    compInfo->requestAllComponentInformation(&InitialConnectStateMachine::_stateRequestCompInfoComplete, machine);
}

void InitialConnectStateMachine::_stateRequestCompInfoComplete(InitialConnectStateMachine* machine)
{
    if (!machine) {
        return;
    }
    machine->_disconnectSubProgress();
    machine->advanceIf(RequestCompInfo);
}

void InitialConnectStateMachine::_stateRequestParameters(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    qCDebug(InitialConnectStateMachineLog) << machine->_logVehiclePrefix() << "_stateRequestParameters";
    ParameterManager* parameterManager = machine->_vehicle->parameterManager();
    // Without a manager the step ends before any time-out or connection is set up, so there is
    // nothing to undo.
    if (!parameterManager) {
        qCDebug(InitialConnectStateMachineLog) << machine->_logVehiclePrefix() << "No parameter manager, skipped";
        machine->advanceIf(RequestParameters);
        return;
    }

    machine->_subProgress = 0;
    // The full time-out, not the shared one, and it starts again with each progress report: it
    // limits the silence between two reports, not the length of the load. A long load on a slow
    // link can therefore finish.
    machine->_startStateTimeout(machine->_stateTimeoutMsecs);
    machine->_subProgressConnection = connect(parameterManager, &ParameterManager::loadProgressChanged,
                                              machine, &InitialConnectStateMachine::_onSubProgressUpdateChanged);
    // Only a completed load ends the step; a load that is not ready yet does not.
    machine->_parametersReadyConnection = connect(parameterManager, &ParameterManager::parametersReadyChanged, machine,
                                                  [machine](bool parametersReady) {
                                                      if (parametersReady) {
                                                          machine->advanceIf(RequestParameters);
                                                      }
                                                  });
    // If the parameters are already there, no change signal may follow, so the step ends here. The
    // connections just made are dropped at the start of the registry step.
    if (parameterManager->parametersReady()) {
        machine->advanceIf(RequestParameters);
        return;
    }
    // Called only after the connections exist, so anything it reports at once is not lost.
    parameterManager->checkParamCache(0);
}

void InitialConnectStateMachine::_stateRequestVehicleRegistry(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    // The parameters step can end by a finished load, a time-out or a missing manager; its
    // connections are dropped here for all of them. The code also runs again on each retry below,
    // where dropping them twice does no harm.
    machine->_disconnectSubProgress();
    disconnect(machine->_parametersReadyConnection);

    Vehicle* vehicle = machine->_vehicle;
    MAVLinkFTPManager* ftp = vehicle->mavlinkFtpManager();
    if (!ftp) {
        vehicle->applyDownloadedRegistry(QString());
        machine->advanceIf(RequestVehicleRegistry);
        return;
    }
    if (ftp->busy()) {
        // Another transfer (a camera definition) holds the client: try again shortly.
        QTimer::singleShot(500, machine, [machine]() {
            if (machine->active() && machine->stateIndex() == RequestVehicleRegistry) {
                _stateRequestVehicleRegistry(machine);
            }
        });
        return;
    }

    qCDebug(InitialConnectStateMachineLog) << machine->_logVehiclePrefix() << "Requesting Vehicle Registry";
    const int customMajor = vehicle->firmwareCustomMajorVersion();
    const int customMinor = vehicle->firmwareCustomMinorVersion();
    // Firmware from custom version 3.3 on is asked for the compressed file: 3.2 gets the plain
    // one, 3.3 and 4.0 the compressed one. The choice is stored because the handler needs it again
    // to know whether to unpack.
    machine->_registryCompressed = customMajor > 3 || (customMajor == 3 && customMinor >= 3);
    machine->_downloadRegistry(machine->_registryCompressed ? QStringLiteral("registry_compressed") : QStringLiteral("registry"));
}

void InitialConnectStateMachine::_downloadRegistry(const QString& endpoint)
{
    MAVLinkFTPManager* ftp = _vehicle->mavlinkFtpManager();
    // Drops the connections of an earlier download, so that one result is not handled twice.
    _disconnectFtpSlots();
    _ftpCompleteConnection = connect(ftp, &MAVLinkFTPManager::ftpCommandComplete, this, &InitialConnectStateMachine::_ftpCommandComplete);
    _ftpErrorConnection = connect(ftp, &MAVLinkFTPManager::ftpCommandError, this, &InitialConnectStateMachine::_ftpCommandError);

    _registryDir = std::make_unique<OrvTemporaryFolder>();
    if (!_registryDir->isValid()) {
        // Takes the same way out as a failed transfer: the handler finds no valid folder, applies
        // an empty text and the step ends.
        _ftpCommandError(QStringLiteral("no temporary folder for the registry"));
        return;
    }
    ftp->downloadFile(endpoint, _registryDir->filePath(QStringLiteral("registry")), 60);
}

void InitialConnectStateMachine::_disconnectFtpSlots()
{
    disconnect(_ftpCompleteConnection);
    disconnect(_ftpErrorConnection);
}

void InitialConnectStateMachine::_ftpCommandComplete()
{
    // Disconnected before anything else, as the client also carries other transfers and their
    // signals would end up here too. The registry is applied before the chain advances.
    _disconnectFtpSlots();
    qCDebug(InitialConnectStateMachineLog) << _logVehiclePrefix() << "FTP download complete";
    _ftpRegistryHandler(this, true);
    advanceIf(RequestVehicleRegistry);
}

void InitialConnectStateMachine::_ftpCommandError(const QString& msg)
{
    _disconnectFtpSlots();
    qCDebug(InitialConnectStateMachineLog) << _logVehiclePrefix() << "FTP download error: " << msg;
    _ftpRegistryHandler(this, false);
    advanceIf(RequestVehicleRegistry);
}

// Turns the downloaded file into text and hands it to the vehicle. Each failure, be it the folder,
// the transfer, the unpacking or the opening, leaves the text empty, so the vehicle gets exactly
// one call whatever happened.
void InitialConnectStateMachine::_ftpRegistryHandler(InitialConnectStateMachine* machine, bool success)
{
    Vehicle* vehicle = machine->_vehicle;
    QString text;
    if (machine->_registryDir && machine->_registryDir->isValid()) {
        QString file = machine->_registryDir->filePath(QStringLiteral("registry"));
        bool usable = true;
        if (machine->_registryCompressed) {
            const QString unpacked = machine->_registryDir->filePath(QStringLiteral("registry_decompressed"));
            // Unpacks into a second file, as source and target cannot be the same, and from then
            // on reads that one.
            if (OrvLZMA::inflateLZMAFile(file, unpacked)) {
                QFile::remove(file);
                file = unpacked;
            } else {
                qCDebug(InitialConnectStateMachineLog) << machine->_logVehiclePrefix() << "failed to decompress registry";
                usable = false;
            }
        }
        QFile registryFile(file);
        if (usable && success && registryFile.open(QIODevice::ReadOnly)) {
            QByteArray bytes = registryFile.readAll();
            registryFile.close();
            // Only the part before the first zero byte is text: seven characters followed by two
            // zero bytes are cut to seven. Without a zero byte the whole file is used.
            const int nul = bytes.indexOf('\0');
            if (nul >= 0) {
                bytes.truncate(nul);
            }
            // The file is UTF-8 JSON: read as such, it is cached as the vehicle sent it
            // (taken byte by byte as Latin-1, every non-ASCII character would be encoded twice).
            text = QString::fromUtf8(bytes);
            registryFile.remove();
        }
    }
    // The text is in memory by now, so the folder can be given up before the vehicle is called.
    machine->_registryDir.reset();
    // An empty text takes the registry of the vehicle model, as any failed download.
    vehicle->applyDownloadedRegistry(text);
}

void InitialConnectStateMachine::_stateRequestMission(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    Vehicle* vehicle = machine->_vehicle;

    // Unlike the capabilities step, this one is also skipped when there is no link at all. Neither
    // path advances the chain here: a skip calls the vehicle's completion function, just as the
    // next two steps do when their manager lacks support.
    if (!vehicle->priorityLink() || machine->_skipForLinkType()) {
        qCDebug(InitialConnectStateMachineLog) << machine->_logVehiclePrefix()
                                               << "_stateRequestMission: Skipping first mission load request due to link type";
        vehicle->_firstMissionLoadComplete();
        return;
    }
    qCDebug(InitialConnectStateMachineLog) << machine->_logVehiclePrefix() << "_stateRequestMission";
    vehicle->_missionManager->loadFromVehicle();
}

void InitialConnectStateMachine::_stateRequestGeoFence(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    Vehicle* vehicle = machine->_vehicle;
    qCDebug(InitialConnectStateMachineLog) << machine->_logVehiclePrefix() << "_stateRequestGeoFence";
    // The check keeps the machine from waiting for a load that the vehicle cannot deliver.
    if (vehicle->_geoFenceManager->supported()) {
        vehicle->_geoFenceManager->loadFromVehicle();
    } else {
        qCDebug(InitialConnectStateMachineLog) << machine->_logVehiclePrefix() << "_stateRequestGeoFence: skipped due to no support";
        vehicle->_firstGeoFenceLoadComplete();
    }
}

void InitialConnectStateMachine::_stateRequestRallyPoints(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    Vehicle* vehicle = machine->_vehicle;
    qCDebug(InitialConnectStateMachineLog) << machine->_logVehiclePrefix() << "_stateRequestRallyPoints";
    if (vehicle->_rallyPointManager->supported()) {
        vehicle->_rallyPointManager->loadFromVehicle();
    } else {
        qCDebug(InitialConnectStateMachineLog) << machine->_logVehiclePrefix() << "_stateRequestRallyPoints: skipping due to no support";
        vehicle->_firstRallyPointLoadComplete();
    }
}

void InitialConnectStateMachine::_stateSignalInitialConnectComplete(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    qCDebug(InitialConnectStateMachineLog) << machine->_logVehiclePrefix() << "initialConnectComplete";
    // The order matters: the flag is still unset during this advance, so its progress goes out.
    // Once the flag is set, the outer advance() calls that are still returning stay silent, and
    // the 0 sent below remains the last value and resets the bar.
    machine->advanceIf(SignalInitialConnectComplete);
    machine->_completionReported = true;
    emit machine->progressUpdate(0);
}

// ---------------------------------------------------------------------------
// Message request results

void InitialConnectStateMachine::_mavRequestMessageResult(MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t failureCode,
                                                          mavlink_message_t message)
{
    // The protocol object reports the results of all vehicles. A failure, too, counts only if its
    // message carries this vehicle's id and the number of the requested message.
    if (message.sysid != _vehicleId) {
        return;
    }
    switch (message.msgid) {
    case MAVLINK_MSG_ID_AUTOPILOT_VERSION:
        _waitForAutopilotVersionResultHandler(failureCode, message);
        break;
    case MAVLINK_MSG_ID_AVAILABLE_MODES:
        if (StandardModes* standardModes = _vehicle->standardModes()) {
            // A request that is answered by its message reports before the vehicle has
            // been handed that same message; the standard modes take the result after it.
            QMetaObject::invokeMethod(standardModes, [standardModes, failureCode, message]() {
                standardModes->gotMessage(failureCode, message);
            }, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
}

void InitialConnectStateMachine::_waitForAutopilotVersionResultHandler(MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t failureCode,
                                                                       const mavlink_message_t& message)
{
    // A failed request ends like a time-out: no capabilities, then on to the next step, without
    // waiting for the timer.
    if (failureCode != MAVLinkProtocol::RequestMessageSucceeded) {
        qCDebug(InitialConnectStateMachineLog) << _logVehiclePrefix() << "AUTOPILOT_VERSION timeout";
        qCDebug(InitialConnectStateMachineLog) << _logVehiclePrefix() << "Setting no capabilities";
        _vehicle->_setCapabilities(0);
        advanceIf(RequestCapabilities);
        return;
    }

    qCDebug(InitialConnectStateMachineLog) << _logVehiclePrefix() << "AUTOPILOT_VERSION received";
    mavlink_autopilot_version_t version;
    mavlink_msg_autopilot_version_decode(&message, &version);

    _vehicle->_uid = version.uid;
    emit _vehicle->vehicleUIDChanged();

    // 0 means that no version was given, so the stored one stays. Otherwise each byte is one part:
    // 0x010F03FF gives 1, 15, 3 and type 255.
    if (version.flight_sw_version != 0) {
        const int majorVersion = (version.flight_sw_version >> 24) & 0xFF;
        const int minorVersion = (version.flight_sw_version >> 16) & 0xFF;
        const int patchVersion = (version.flight_sw_version >> 8) & 0xFF;
        const auto versionType = static_cast<FIRMWARE_VERSION_TYPE>(version.flight_sw_version & 0xFF);
        _vehicle->setFirmwareVersion(majorVersion, minorVersion, patchVersion, versionType);
    }

    // PX4 uses the eight custom bytes twice: the lowest three hold the custom version, highest
    // part last, and all of them make up the hash. Other firmware puts text there.
    if (_vehicle->px4Firmware()) {
        _vehicle->setFirmwareCustomVersion(version.flight_custom_version[2], version.flight_custom_version[1],
                                           version.flight_custom_version[0]);
        if (version.middleware_sw_version != 0) {
            _vehicle->setFirmwareOemVersion((version.middleware_sw_version >> 24) & 0xFF,
                                            (version.middleware_sw_version >> 16) & 0xFF,
                                            (version.middleware_sw_version >> 8) & 0xFF);
        }
        QString hash;
        // Starts at the last byte, two digits each with a leading zero: byte 7 = 0xab and byte 6 =
        // 0x0c begin the hash with "ab0c", and the result has 16 digits.
        for (int i = 7; i >= 0; i--) {
            hash.append(QStringLiteral("%1").arg(version.flight_custom_version[i], 2, 16, QLatin1Char('0')));
        }
        _vehicle->_gitHash = hash;
    } else {
        const char* text = reinterpret_cast<const char*>(version.flight_custom_version);
        // A text that fills all eight bytes has no closing zero, so the length is limited to the
        // size of the field.
        _vehicle->_gitHash = QString::fromLatin1(text, static_cast<int>(strnlen(text, sizeof(version.flight_custom_version))));
    }
    emit _vehicle->gitHashChanged(_vehicle->_gitHash);

    // Set last, so that versions and hash are stored when the chain moves on. If the answer comes
    // after the time-out, these values still replace the fallback, and only the advance is
    // ignored.
    _vehicle->_setCapabilities(version.capabilities);
    advanceIf(RequestCapabilities);
}
