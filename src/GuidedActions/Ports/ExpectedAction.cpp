/*
 * Keeps one task in two copies, the reported one and the commanded one, and decides which of them
 * stands for the vehicle. Incoming data passes _validate first, so refused data leaves the stored
 * records as they were. setTelemetry compares each accepted report with an unconfirmed command and
 * confirms it on a match. The two single-shot timers drop whichever copy has gone stale. The
 * setters, clears and timeouts end in _update, which compares what get() now returns with the last
 * announced record and emits changed() when they differ.
 */
#include "ExpectedAction.h"

#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/Actions/FigureEight.h"
#include "GuidedActions/Actions/LandApproaches/ApproachSectors.h"
#include "GuidedActions/GuidedActionsLogging.h"

#include <QDebug>

namespace guided_actions {

// A timeout of zero or less turns that expiry off: its timer is neither connected here nor started
// later, because the setters test the same value again.
ExpectedAction::ExpectedAction(std::chrono::milliseconds telemetryTimeout,
                               std::chrono::milliseconds confirmationTimeout)
    : QObject(nullptr), _expectedTimeout(confirmationTimeout.count()), _telemetryTimeout(telemetryTimeout.count())
{
    if (_telemetryTimeout > 0) {
        _telemetryTimer.setSingleShot(true);
        _telemetryTimer.setInterval(static_cast<int>(_telemetryTimeout));
        connect(&_telemetryTimer, &QTimer::timeout, this, &ExpectedAction::_onTelemetryTimeout);
    }
    if (_expectedTimeout > 0) {
        _expectedTimer.setSingleShot(true);
        _expectedTimer.setInterval(static_cast<int>(_expectedTimeout));
        connect(&_expectedTimer, &QTimer::timeout, this, &ExpectedAction::_onExpectedTimeout);
    }
}

// Checks that the record's class fits its id and that its content is valid. An id without a case
// here is refused by both setters with NotImplemented, so a new kind of task needs its own case.
Result<void> ExpectedAction::_validate(const QSharedPointer<ActionData>& data) const
{
    if (!data) {
        return fail(Error::Code::ActionDataIsInvalid);
    }
    switch (data->id()) {
    // None carries no data to check, so the plain record is enough.
    case Action::Id::None:
        return {};
    case Action::Id::MultiRotorTakeoff:
    case Action::Id::FixedWingTakeoff:
        return validateActionDataAndReturn<GeoActionData>(data);
    case Action::Id::GoTo:
        return validateActionDataAndReturn<GoToData>(data);
    case Action::Id::Orbit:
        return validateActionDataAndReturn<OrbitData>(data);
    case Action::Id::Poi:
        return validateActionDataAndReturn<PoiData>(data);
    case Action::Id::VtolTakeoff:
        return validateActionDataAndReturn<VtolTakeoffData>(data);
    case Action::Id::FigureEight:
        return validateActionDataAndReturn<FigureEightData>(data);
    case Action::Id::LandApproaches:
        return validateActionDataAndReturn<LandApproachesData>(data);
    default:
        qCritical() << "_validate" << data->id() << "not implemented";
        return fail(Error::Code::NotImplemented);
    }
}

// Takes a report from the vehicle. The signals go out in a fixed order: telemetryChanged, then
// confirmed, then changed.
Result<void> ExpectedAction::setTelemetry(const QSharedPointer<ActionData>& data)
{
    if (!data) {
        return fail(Error::Code::ActionDataIsInvalid);
    }
    if (const auto valid = _validate(data); !valid) {
        qCInfo(GuidedActionsLog) << "setTelemetry" << data->id() << "data invalid";
        return valid;
    }
    // Only a strictly older report is refused; one with the same time stamp replaces the stored
    // one.
    if (_telemetry && _telemetry->timeStamp() > data->timeStamp()) {
        qCWarning(GuidedActionsLog) << "setTelemetry" << data->id() << "cannot replace telemetry with older data";
        return fail(Error::Code::InvalidData);
    }
    // Must be worked out before the assignment below, which overwrites the record it compares
    // with. An equal report is still stored but not announced.
    const bool changedReport = !_telemetry || !(*_telemetry == *data);
    _telemetry = data;
    if (changedReport) {
        emit telemetryChanged(_telemetry);
    }
    if (_expected && !_confirmed) {
        if (*_telemetry == *_expected) {
            qCInfo(GuidedActionsLog) << "setTelemetry" << "received expected telemetry:" << _expected->id();
            // The timer keeps running, so the confirmed command still stands for the task until
            // the confirmation timeout hands over to telemetry.
            confirmExpected(true);
        } else if (_telemetry->id() == Action::Id::LandApproaches && _expected->id() == Action::Id::LandApproaches) {
            // Both are land approaches but differ, so the two records are logged side by side; the
            // command stays unconfirmed.
            const auto expected = _expected.dynamicCast<LandApproachesData>();
            const auto reported = _telemetry.dynamicCast<LandApproachesData>();
            if (!expected || !reported) {
                qCritical() << "setTelemetry" << "Failed to cast LandApproaches data";
                return fail(Error::Code::CastFailed);
            }
            qCInfo(GuidedActionsLog) << "setTelemetry" << "Received LandApproaches telemetry";
            qCInfo(GuidedActionsLog) << "setTelemetry" << "Expected LandApproaches data: " << *expected;
            qCInfo(GuidedActionsLog) << "setTelemetry" << "Telemetry LandApproaches data:" << *reported;
        }
    }
    if (_telemetryTimeout > 0) {
        // Restarted by equal reports too, so telemetry expires only after a full period without an
        // accepted report.
        _telemetryTimer.start();
    }
    _update();
    return {};
}

// Puts a new command in place of the earlier one. Telemetry already stored is not compared here;
// confirmation waits for the next report.
Result<void> ExpectedAction::setExpected(const QSharedPointer<ActionData>& data)
{
    if (!data) {
        return fail(Error::Code::ActionDataIsInvalid);
    }
    if (const auto valid = _validate(data); !valid) {
        qCInfo(GuidedActionsLog) << "setExpected" << data->id() << "invalid";
        return valid;
    }
    if (data->id() == Action::Id::LandApproaches) {
        const auto landApproaches = data.dynamicCast<LandApproachesData>();
        if (!landApproaches) {
            return fail(Error::Code::CastFailed);
        }
        QDebug line = qInfo(GuidedActionsLog);
        line << "setExpected" << landApproaches->coordinate();
        // The list may be empty, and front() on an empty one is undefined.
        if (!landApproaches->sectors().empty()) {
            line << landApproaches->sectors().front().loiterCoordinate();
        }
    }
    qCInfo(GuidedActionsLog) << "setExpected" << data->id();
    _expected = data;
    _confirmed = false;
    if (_expectedTimeout > 0) {
        _expectedTimer.start();
    }
    _update();
    return {};
}

// With keepTimer false the expiry is cancelled, and the command then stays in force until it is
// cleared or replaced.
void ExpectedAction::confirmExpected(bool keepTimer)
{
    if (!_expected) {
        return;
    }
    if (!keepTimer) {
        _expectedTimer.stop();
    }
    qCInfo(GuidedActionsLog) << "confirmExpected" << _expected->id();
    _confirmed = true;
    emit confirmed(_expected);
}

// Listeners learn of this through changed() alone; telemetryChanged is not emitted for a removal.
void ExpectedAction::clearTelemetry()
{
    if (!_telemetry) {
        return;
    }
    qCInfo(GuidedActionsLog) << "clearTelemetry" << _telemetry->id();
    _telemetryTimer.stop();
    _telemetry.reset();
    _update();
}

void ExpectedAction::clearExpected()
{
    if (!_expected) {
        return;
    }
    qCInfo(GuidedActionsLog) << "clearExpected" << _expected->id();
    _confirmed = false;
    _expectedTimer.stop();
    _expected.reset();
    _update();
}

void ExpectedAction::clearAll()
{
    // Telemetry goes first: while a command is set, get() still returns it and the old report is
    // not shown. The other way round, the report would briefly become the current task.
    clearTelemetry();
    clearExpected();
}

void ExpectedAction::_onTelemetryTimeout()
{
    if (!_telemetry) {
        return;
    }
    if (_telemetryHeld && _telemetryHeld()) {
        qCInfo(GuidedActionsLog) << "_onTelemetryTimeout" << _telemetry->id() << "kept: nothing heard that could report it";
        // The timer is single-shot, so without this start the held report would never be checked
        // again.
        _telemetryTimer.start();
        return;
    }
    qCInfo(GuidedActionsLog) << "_onTelemetryTimeout" << _telemetry->id() << "timeout";
    _telemetry.reset();
    _update();
}

// Runs for confirmed commands too. If telemetry equals the dropped command, _update finds no
// difference and the handover is silent.
void ExpectedAction::_onExpectedTimeout()
{
    if (!_expected) {
        return;
    }
    if (_confirmed) {
        qCInfo(GuidedActionsLog) << "Delayed clearing of" << _expected->id() << "after confirmation";
    } else {
        qCInfo(GuidedActionsLog) << "No confirmation of" << _expected->id() << "within timeout period";
    }
    _expected.reset();
    _update();
}

void ExpectedAction::_update()
{
    const QSharedPointer<ActionData> now = get();
    // Compared by value, not by pointer. A null on either side skips this return, so changed() is
    // emitted even when both are null.
    if (_current && now && *_current == *now) {
        return;
    }
    _current = now;
    emit changed();
}

} // namespace guided_actions
