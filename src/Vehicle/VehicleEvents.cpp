// The vehicle's status texts, pre-arm error, events and the warnings made from them.

#include "Vehicle.h"

#include "FirmwarePlugin.h"
#include "MAVLinkProtocol.h"
#include "MissionManager.h"
#include "ModeChangeNotice.h"
#include "SafePointLandApproaches.h"
#include "VisualMissionItem.h"
#include "VehicleHost.h"

#include <cmath>

namespace {
// Each non-empty setPrearmError() restarts this time, so a text that is not repeated is cleared 35
// seconds after it last came.
constexpr int kPrearmErrorTimeoutMsecs = 35000;
// Shared by the health warnings and the other-modes alert. The comparison is inclusive: a problem
// back after 9999 ms stays silent, one back after 10000 ms is announced again.
constexpr qint64 kReannounceAfterMsecs = 9999;
// Longest wait, counted from the first warning held, so that a steady stream of new warnings
// cannot put off their release for good.
constexpr qint64 kFailsafeHoldWindowMsecs = 1000;
// Wait after the latest warning held; each further warning restarts it, within the limit of the
// window above.
constexpr int kFailsafeHoldMsecs = 250;
// Both limits must hold together for a returning or landing vehicle to count as near its landing
// point.
constexpr double kDriftNearLandingMeters = 200.0;
constexpr double kDriftNearLandingHeightMeters = 40.0;
const char* const kDriftWarning = "Vehicle may drift with wind. Be prepared to nudge with sticks!";
}

void Vehicle::_initEvents()
{
    _messageHandler = new VehicleMessageHandler(this);
    _modeChangeNotice = new ModeChangeNotice(this);
    // The vehicle's answer to a mode change; the message handler tells the notice of the
    // vehicle's warnings shown.
    connect(this, &Vehicle::mavCommandResult, _modeChangeNotice,
            [this](int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noResponse) {
        // Only an actual answer from this vehicle's default component to a mode change counts;
        // with no response there is no result to put into words.
        if (vehicleId != _id || component != _defaultComponentId || command != MAV_CMD_DO_SET_MODE || noResponse || !_mavlink) {
            return;
        }
        const QString refusal = _mavlink->commandRefusalText(command, result);
        if (!refusal.isEmpty()) {
            _modeChangeNotice->refused(refusal);
        }
    });
    // A refusal the vehicle has told in its own text is only logged, so the user does not get the
    // same news twice.
    connect(_modeChangeNotice, &ModeChangeNotice::refusalTold, this, [this](const QString& text, bool byVehicle) {
        qCInfo(VehicleLog) << "Flight mode change refused:" << text << (byVehicle ? "(told by the vehicle's own text)" : "(told by the station)");
        if (!byVehicle) {
            showAppMessage(text);
        }
    });
    _prearmErrorTimer.setSingleShot(true);
    _prearmErrorTimer.setInterval(kPrearmErrorTimeoutMsecs);
    connect(&_prearmErrorTimer, &QTimer::timeout, this, &Vehicle::_prearmErrorTimeout);
    _failsafeHoldTimer.setSingleShot(true);
    // The hold is short and may be cut to a few milliseconds at the end of the window, so a coarse
    // timer's tolerance is not wanted here.
    _failsafeHoldTimer.setTimerType(Qt::PreciseTimer);
    _failsafeHoldTimer.setInterval(kFailsafeHoldMsecs);
    connect(&_failsafeHoldTimer, &QTimer::timeout, this, &Vehicle::_releaseWarningsHeldForFailsafe);
    connect(&_healthAndArmingCheckReport, &HealthAndArmingCheckReport::updated, this, &Vehicle::_updateOtherModeAlert);
    // Health key times, the hold window and the other-modes alert all read this clock, so it has
    // to run before the first event is handled.
    _warningClock.start();
}

// ---- pre-arm error ----

void Vehicle::setPrearmError(const QString& prearmError)
{
    _prearmError = prearmError;
    emit prearmErrorChanged(_prearmError);
    // An empty text does not start the timer; otherwise the clearing done by the timeout would arm
    // it again without end.
    if (!_prearmError.isEmpty()) {
        _prearmErrorTimer.start();
    }
}

void Vehicle::_prearmErrorTimeout()
{
    // Goes through the setter so that listeners get prearmErrorChanged for the cleared text too.
    setPrearmError(QString());
}

void Vehicle::setQuickCompassCalRequired(bool required)
{
    if (required != _quickCompassCalRequired) {
        _quickCompassCalRequired = required;
        emit compassCalRequiredChanged();
    }
}

void Vehicle::_initialConnectComplete()
{
    // Status texts wait for the events metadata only while the sequence may still bring it.
    _messageHandler->releaseWaitingTexts();
}

std::function<bool()> Vehicle::_vehicleAlive() const
{
    // The returned function holds a guarded pointer instead of the bare this, so it can still be
    // called after the vehicle is destroyed and then gives false.
    QPointer<const Vehicle> guard(this);
    return [guard]() { return !guard.isNull(); };
}

QString Vehicle::_eventPrefix() const
{
    // With one vehicle the texts need no name; with several, each begins like "Name: ".
    return _vehicleCount() > 1 ? name() + QStringLiteral(": ") : QString();
}

// ---- event handlers ----

EventHandler& Vehicle::_eventHandler(uint8_t compid)
{
    // Handlers are made on first use, one per component id. The map holds shared pointers, so a
    // returned reference stays good when other components are added.
    auto it = _events.find(compid);
    if (it != _events.end()) {
        return **it;
    }
    qCDebug(SystemHealthLog) << "_eventHandler" << "received new event with id " << compid;
    // The profile is read once, when the handler is made; switching the advanced UI later does not
    // change handlers that exist already.
    const QString profile = vehicleHost()->showAdvancedUI() ? QStringLiteral("dev") : QStringLiteral("normal");
    const uint8_t ownSystemId = static_cast<uint8_t>(_mavlink ? _mavlink->getSystemId() : 255);
    auto handler = QSharedPointer<EventHandler>::create(
        this, profile,
        [this, compid](std::unique_ptr<events::parser::ParsedEvent> event) { _handleEvent(compid, std::move(event)); },
        [this, ownSystemId](const mavlink_request_event_t& request) {
            // Checked at each request and not just at creation, because the handler outlives any
            // particular link.
            if (!_mavlink || !_priorityLink) {
                return;
            }
            mavlink_message_t message;
            mavlink_msg_request_event_encode_chan(ownSystemId, MAVLinkProtocol::kGcsComponentId, _priorityLink->mavlinkChannel(),
                                                  &message, &request);
            _mavlink->sendMessageOnLink(_priorityLink.data(), message);
        },
        ownSystemId, static_cast<uint8_t>(MAVLinkProtocol::kGcsComponentId), static_cast<uint8_t>(_id), compid);
    // The lambdas capture the bare pointer. A shared pointer captured in the handler's own
    // connections would make the handler keep itself alive.
    EventHandler* raw = handler.data();
    auto updateReport = [this, raw, compid]() {
        const int group = _currentModeGroup(*raw);
        qCDebug(SystemHealthLog) << "System Health update id " << compid << ", group " << group;
        _healthAndArmingCheckReport.update(compid, raw->checkResults(), group);
    };
    connect(raw, &EventHandler::healthAndArmingChecksUpdated, this, updateReport);
    // The same check results mean something else in another mode, so a mode change rebuilds the
    // report from the results at hand. With the handler as context, the connection ends when the
    // handler goes.
    connect(this, &Vehicle::flightModeChanged, raw, [raw, updateReport]() {
        if (raw->checkResultsValid()) {
            updateReport();
        }
    });
    _events.insert(compid, handler);
    return *raw;
}

int Vehicle::_currentModeGroup(EventHandler& handler)
{
    // A commanded mode takes precedence over the reported one, so checks are judged for the mode
    // that was asked for.
    const uint32_t mode = _commandedCustomModeKnown ? _commandedCustomMode : _custom_mode;
    return handler.getModeGroup(static_cast<int32_t>(mode));
}

bool Vehicle::checkHealthAndArmingChecksSupported(uint8_t compid)
{
    // A plain lookup, so that asking about a component does not create a handler for it.
    const auto it = _events.constFind(compid);
    return it != _events.constEnd() && (*it)->healthAndArmingChecksSupported();
}

void Vehicle::setEventsMetadata(uint8_t compid, const QString& metadataJsonFileName, const QString& translationJsonFileName)
{
    Q_UNUSED(translationJsonFileName)
    events::parser::Parser definitions;
    // A missing name or a failed load still goes on with null definitions, so the steps that
    // follow the metadata run in either case.
    const bool loaded = !metadataJsonFileName.isEmpty() && definitions.loadDefinitionsFile(metadataJsonFileName.toStdString());
    setEventsDefinitions(compid, loaded ? &definitions : nullptr);
}

void Vehicle::setEventsDefinitions(uint8_t compid, events::parser::Parser* definitions)
{
    EventHandler& handler = _eventHandler(compid);
    handler.setDefinitions(definitions);

    // Turns a mode name into its group in the metadata: name to custom mode, then custom mode to
    // group. Gives -1 for an empty name, an unknown mode or a mode without a group.
    auto groupOf = [this, &handler](const QString& modeName) {
        uint8_t baseMode = 0;
        uint32_t customMode = 0;
        if (modeName.isEmpty() || !_setFlightModeCustom(modeName, &baseMode, &customMode)) {
            return -1;
        }
        const int group = handler.getModeGroup(static_cast<int32_t>(customMode));
        if (group == -1) {
            qCDebug(VehicleLog) << "Failed to get mode group for mode" << modeName << "(Might not be in metadata)";
        }
        return group;
    };
    _healthAndArmingCheckReport.setModeGroups(groupOf(QStringLiteral("Takeoff")), groupOf(QStringLiteral("Mission")));

    uint64_t otherModes = 0;
    for (const auto& family : _otherModeFamily()) {
        const int group = groupOf(family.first);
        if (group >= 0) {
            // One bit per group: group 3 sets the value 8. Modes sharing a group set the same bit,
            // and the remainder keeps the shift within the 64 bits.
            otherModes |= 1ull << (group % 64);
        }
    }
    _healthAndArmingCheckReport.setOtherModeGroupsMask(otherModes);

    // The autopilot reports its checks when asked.
    MAVLinkProtocol::CommandPayload payload(this, MAV_CMD_RUN_PREARM_CHECKS);
    // Asked for only after the definitions and mode groups are set, so that they are in place when
    // the answer arrives.
    sendMavCommand(payload);

    // Set with null definitions as well: it tells that the metadata step is over, not that
    // definitions were loaded.
    _receivedEventsMetaData = true;
    emit receivedEventsMetaDataChanged();
}

// ---- events ----

// Whether a failsafe of a vehicle without GPS fusion comes while it hovers, lands or
// is about to: near its landing point the failsafe's own text would only alarm, what
// matters is that the wind moves it.
bool Vehicle::_failsafeMeansDrift()
{
    // Hovering or in transition the wind matters in whatever mode, so this comes before the mode
    // is looked at.
    if (_vtolHoverOrTransition) {
        qCDebug(VehicleLog) << "_handleEvent" << "caught by this condition";
        return true;
    }
    const QString mode = flightMode();
    qCDebug(VehicleLog) << "_handleEvent" << "flight mode:" << mode;
    if (_landing || mode == landFlightMode()) {
        return true;
    }
    if (mode == rtlFlightMode() || mode == smartRTLFlightMode()) {
        // Without the approaches there is no landing point to measure from; false lets the
        // failsafe's own text through.
        if (!_homeLandApproaches) {
            qCDebug(VehicleLog) << "_handleEvent" << "returning but land approaches are invalid, cannot determine distance";
            return false;
        }
        const double horizontal = _homeLandApproaches->centerCoordinate().distanceTo(_coordinate);
        const double altitudeDiff = std::fabs(_homeLandApproaches->descendHeightMsl() - _coordinate.altitude());
        qCDebug(VehicleLog) << "_handleEvent" << "returning, land approaches horizontal dist:" << horizontal
                            << "land approaches altitude diff:" << altitudeDiff;
        // For example, 150 m away and 30 m off in height is near; 150 m away and 60 m off is not.
        // A NaN position makes the comparison false, which also leaves the failsafe's own text.
        return horizontal <= kDriftNearLandingMeters && altitudeDiff <= kDriftNearLandingHeightMeters;
    }
    if (mode == missionFlightMode()) {
        VisualMissionItem* item = _missionManager ? _missionManager->currentMissionItem() : nullptr;
        if (!item) {
            qCDebug(VehicleLog) << "_handleEvent" << "mission item or manager is null";
            return false;
        }
        // In a mission only an approach to a land item counts, however low the vehicle flies over
        // other items.
        if (!item->isLandCommand()) {
            return false;
        }
        const double distance = item->coordinate().distanceTo(_coordinate);
        const double altitudeDiff = std::fabs(item->amslEntryAlt() - _coordinate.altitude());
        qCDebug(VehicleLog) << "_handleEvent" << "mission item:" << item->commandName() << "distance to vehicle:" << distance
                            << "altitude diff:" << altitudeDiff;
        return distance <= kDriftNearLandingMeters && altitudeDiff <= kDriftNearLandingHeightMeters;
    }
    return false;
}

void Vehicle::_handleEvent(uint8_t compid, std::unique_ptr<events::parser::ParsedEvent> event)
{
    const int externalLevel = static_cast<int>(event->externalLogLevel());
    // Levels 0 to 6 are kept; 7 and above become -1, which later keeps health and default events
    // silent. Calibration events are passed on even with -1.
    const int severity = externalLevel < 7 ? externalLevel : -1;
    const std::string& name = event->name();

    // Without GPS fusion a failsafe near the ground means the wind moves the vehicle.
    if (_gpsCtrlFact && _gpsCtrlFact->rawValue().toInt() == 0
        && (name == "commander_failsafe_enter_generic" || name == "commander_failsafe_enter_autopilot_disengaged")) {
        if (_failsafeMeansDrift()) {
            // The drift warning replaces the failsafe's text altogether. The early return also
            // leaves held health warnings alone; their timer releases them.
            _messageHandler->handleEventMessage(severity, QString(), QString::fromLatin1(kDriftWarning), true,
                                                VehicleHost::SpeechFailsafeAction, {});
            return;
        }
    }

    // Only the flag changes here, without returning, so the event itself still goes through the
    // group handling below.
    if (name == "check_estimator_mag_interference" && !_quickCompassCalRequired && !_externalSensorEstimateFused) {
        setQuickCompassCalRequired(true);
    } else if (name == "ekf2_yaw_align" && _quickCompassCalRequired) {
        setQuickCompassCalRequired(false);
    }

    const std::string& group = event->group();
    // This summary opens a report and the health summary closes it. Keys gathered between the two
    // make up the current set, so it has to start empty.
    if (group == "arming_check" && event->type() == "summary") {
        _currentHealthKeys.clear();
        return;
    }
    if (group == "health" && event->type() == "summary") {
        const qint64 now = _warningClock.elapsed();
        // A key in the last report but not in this one has just gone. With {A, B} before and {B}
        // now, A gets the time, which _handleHealthWarning() checks if A returns.
        for (const QString& key : qAsConst(_previousHealthKeys)) {
            if (!_currentHealthKeys.contains(key)) {
                _healthKeyDisappearedAt[key] = now;
            }
        }
        _previousHealthKeys = _currentHealthKeys;
        // Until the first report has ended there is nothing to compare with, so problems already
        // there at connection are recorded but not announced.
        _healthReportComplete = true;
        return;
    }
    if (group == "health" || group == "arming_check") {
        _handleHealthWarning(compid, *event, severity);
        return;
    }
    if (group == "calibration") {
        // Ownership moves from the unique pointer to a shared one, so receivers may keep the event
        // after this method returns.
        emit calibrationEventReceived(_id, compid, severity, QSharedPointer<events::parser::ParsedEvent>(event.release()));
        return;
    }
    if (group != "default" || severity == -1) {
        return;
    }

    QString message = QString::fromStdString(event->message());
    const QString description = QString::fromStdString(event->description());
    QStringList failsafeList;
    const bool appendChecks = event->type() == "append_health_and_arming_messages";
    if (appendChecks && event->numArguments() > 0) {
        EventHandler& handler = _eventHandler(compid);
        // The event's first argument is the custom mode whose checks explain the failsafe.
        const int modeGroup = handler.getModeGroup(static_cast<int32_t>(event->argumentValueInt(0)));
        if (modeGroup >= 0) {
            for (const auto& check : handler.checkResults().checksFor(modeGroup)) {
                // Only levels 0 to 4, warning and worse, are listed as reasons.
                if (static_cast<int>(events::externalLogLevel(check.logLevels)) < 5) {
                    failsafeList << QString::fromStdString(check.message);
                }
            }
        }
        if (!message.isEmpty() && !failsafeList.isEmpty()) {
            message += QStringLiteral("<br/>");
        }
        // A single reason follows as plain text; several become lines such as "- A<br/>- B<br/>".
        if (failsafeList.count() == 1) {
            message += failsafeList.first();
        } else {
            for (const QString& entry : qAsConst(failsafeList)) {
                message += QStringLiteral("- ") + entry + QStringLiteral("<br/>");
            }
        }
    }
    if (message.isEmpty()) {
        return;
    }
    QString text = message;
    // The description goes only into the text message; the handler's message below stays short.
    if (!description.isEmpty()) {
        text += QStringLiteral("<br/><small><small>") + QString(description).replace(QLatin1Char('\n'), QStringLiteral("<br/>"))
                + QStringLiteral("</small></small>");
    }
    emit textMessageReceived(_id, compid, severity, text);
    const int alertClass = QString::fromStdString(name).startsWith(QStringLiteral("commander_failsafe_"))
                               ? VehicleHost::SpeechFailsafeAction : VehicleHost::SpeechCondition;
    _messageHandler->handleEventMessage(severity, _eventPrefix(), message, true, alertClass, {});
    // Comes after the failsafe's own message, so that the warnings it lists are handed over behind
    // it. An empty list releases every held warning on its own.
    if (appendChecks) {
        _voiceWarningsBehindFailsafe(failsafeList);
    }
}

void Vehicle::_handleHealthWarning(uint8_t compid, const events::parser::ParsedEvent& event, int severity)
{
    const QString message = QString::fromStdString(event.message());
    if (severity < 0 || severity > MAV_SEVERITY_WARNING || message.isEmpty()) {
        return;
    }
    // The key tells whether two events are the same problem. Float arguments are left out because
    // a changing reading would look like a new problem: id 1234 with 2, 11.3 and 1 gives
    // "1234:2:1".
    QString key = QString::number(event.id());
    for (int i = 0; i < event.numArguments(); i++) {
        if (!event.argumentValue(i).isFloat) {
            key += QLatin1Char(':') + QString::number(event.argumentValueInt(i));
        }
    }
    // Recorded before the tests for silence, so that a warning not announced still counts as
    // present in this report.
    _currentHealthKeys.insert(key);

    const qint64 now = _warningClock.elapsed();
    const auto disappeared = _healthKeyDisappearedAt.constFind(key);
    // Keeps a flickering check quiet: gone at 20000 and back at 29999 is silent, back at 30000 is
    // announced.
    const bool recentlyGone = disappeared != _healthKeyDisappearedAt.constEnd() && now - *disappeared <= kReannounceAfterMsecs;
    if (!_healthReportComplete || _previousHealthKeys.contains(key) || recentlyGone) {
        return;
    }
    // In flight only problems that touch the current mode are announced; disarmed, all new ones
    // are.
    if (_armed && !_healthArmingCheckAffectsCurrentMode(compid, event)) {
        return;
    }

    const QString description = QString::fromStdString(event.description());
    QString text = message;
    if (!description.isEmpty()) {
        text += QStringLiteral("<br/><small><small>") + QString(description).replace(QLatin1Char('\n'), QStringLiteral("<br/>"))
                + QStringLiteral("</small></small>");
    }
    // The text goes out at once; only the message through the handler waits for a possible
    // failsafe.
    emit textMessageReceived(_id, compid, severity, text);

    QPointer<Vehicle> guard(this);
    // The armed state of this moment decides whether the warning is spoken, even if it changes
    // during the hold. The last member lets the handler ask later whether the problem persists:
    // both key sets are searched because the current one is emptied at the start of each report.
    WarningAwaitingFailsafe warning{ severity, _eventPrefix(), message, description, _armed,
                                     [guard, key]() {
                                         return guard && (guard->_previousHealthKeys.contains(key) || guard->_currentHealthKeys.contains(key));
                                     } };
    _warningsAwaitingFailsafe.append(warning);
    if (_warningsAwaitingFailsafe.count() == 1) {
        _holdWindowStart = now;
    }
    const qint64 left = kFailsafeHoldWindowMsecs - (now - _holdWindowStart);
    // Waits 250 ms, or less when the window ends sooner. With the first warning at 1000 and
    // another at 1900, 100 ms are left, so all are released at 2000; a window already over gives
    // 0.
    _failsafeHoldTimer.start(static_cast<int>(qBound<qint64>(0, left, kFailsafeHoldMsecs)));
    qCDebug(VehicleLog) << "warning holding for failsafe association:" << message;
}

bool Vehicle::_healthArmingCheckAffectsCurrentMode(uint8_t compid, const events::parser::ParsedEvent& event)
{
    // When the effect cannot be told, here or for an unknown group below, the answer is true, so
    // the warning is given rather than lost.
    if (event.numArguments() == 0 || !_events.contains(compid)) {
        return true;
    }
    const int group = _currentModeGroup(*_events.value(compid));
    if (group < 0) {
        return true;
    }
    // The first argument is a bit mask of mode groups. For group 3, a mask of 8 gives 1 (affected)
    // and a mask of 4 gives 0.
    return (static_cast<uint64_t>(event.argumentValueInt(0)) >> (group % 64)) & 1u;
}

void Vehicle::_voiceWarningsBehindFailsafe(const QStringList& failsafeMessages)
{
    if (_warningsAwaitingFailsafe.isEmpty()) {
        return;
    }
    // The failsafe has come, so the timer must not release the same warnings a second time.
    _failsafeHoldTimer.stop();
    for (const WarningAwaitingFailsafe& warning : qAsConst(_warningsAwaitingFailsafe)) {
        // Matched by the exact message text, which is what the failsafe's list was built from. A
        // match is already shown there, so it is only voiced, and only if it was raised while
        // armed.
        if (failsafeMessages.contains(warning.message)) {
            qCDebug(VehicleLog) << "deferring voice behind the failsafe:" << warning.message;
            if (warning.say) {
                _messageHandler->voiceEventMessage(warning.severity, warning.message, VehicleHost::SpeechCondition, warning.stillValid);
            }
        } else {
            qCDebug(VehicleLog) << "claimant's banner left it out, releasing standalone:" << warning.message;
            _messageHandler->handleEventMessage(warning.severity, warning.prefix, warning.message, warning.say,
                                                VehicleHost::SpeechCondition, warning.stillValid);
        }
    }
    _warningsAwaitingFailsafe.clear();
}

void Vehicle::_releaseWarningsHeldForFailsafe()
{
    // Copied and cleared first, so that a warning added while these are handled starts a new list
    // and a new window.
    const QList<WarningAwaitingFailsafe> held = _warningsAwaitingFailsafe;
    _warningsAwaitingFailsafe.clear();
    for (const WarningAwaitingFailsafe& warning : held) {
        qCDebug(VehicleLog) << "no failsafe within the window, releasing standalone:" << warning.message;
        _messageHandler->handleEventMessage(warning.severity, warning.prefix, warning.message, warning.say,
                                            VehicleHost::SpeechCondition, warning.stillValid);
    }
}

// ---- other modes ----

QList<QPair<QString, QString>> Vehicle::_otherModeFamily() const
{
    if (!_firmwarePlugin) {
        return {};
    }
    // Each pair holds the firmware's mode name, used for lookup and comparison, and the translated
    // label shown to the user.
    return { { _firmwarePlugin->positionFlightMode(), tr("Position") },
             { _firmwarePlugin->rtlFlightMode(), tr("RTL") },
             { _firmwarePlugin->pauseFlightMode(), tr("Hold") } };
}

QStringList Vehicle::otherModeFamilyLabels() const
{
    QStringList labels;
    const QString current = flightMode();
    for (const auto& family : _otherModeFamily()) {
        // The current mode is not an "other" mode, and a mode the firmware does not name cannot be
        // offered.
        if (!family.first.isEmpty() && family.first != current) {
            labels << family.second;
        }
    }
    return labels;
}

void Vehicle::_updateOtherModeAlert()
{
    const int problems = _healthAndArmingCheckReport.problemsForOtherModes()->count();
    // During the first report the state is only remembered, so problems present from the start do
    // not raise the alert.
    if (!_healthReportComplete) {
        _otherModeAlertShown = problems > 0;
        return;
    }
    const qint64 now = _warningClock.elapsed();
    if (problems == 0) {
        if (_otherModeAlertShown) {
            _otherModeAlertShown = false;
            // Starts the quiet time for a quick return; a negative value means the alert has not
            // been cleared yet.
            _otherModeAlertClearedAt = now;
        }
        return;
    }
    if (_otherModeAlertShown) {
        return;
    }
    // Set before the quiet-time test, so an alert held back as a quick return is not raised by the
    // next update either, until the problems clear.
    _otherModeAlertShown = true;
    if (_otherModeAlertClearedAt >= 0 && now - _otherModeAlertClearedAt <= kReannounceAfterMsecs) {
        return;
    }
    const QStringList labels = otherModeFamilyLabels();
    const QString text = labels.isEmpty() ? tr("Other Auto Modes may be Degraded or Unavailable")
                                          : labels.join(QStringLiteral(", ")) + tr(", and other Auto Modes may be Degraded or Unavailable");
    // Passed with false, so this alert is shown but not spoken. With labels it reads like
    // "Position, RTL, and other Auto Modes may be Degraded or Unavailable".
    _messageHandler->handleEventMessage(MAV_SEVERITY_WARNING, _eventPrefix(), text, false, VehicleHost::SpeechCondition, {});
}
