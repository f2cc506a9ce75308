#pragma once

#include "GuidedActions/Actions/Action.h"
#include "GuidedActions/Utils/GuidedActionsTypes.h"

#include <QObject>
#include <QSharedPointer>
#include <QTimer>

#include <chrono>
#include <functional>

namespace guided_actions {

// One kind of flight task in two versions: what the vehicle last reported, and what
// was just commanded and is expected to show up in the reports. Until it does, the
// expected version stands for the vehicle's task; a matching report confirms it, and
// without one it is dropped after the confirmation timeout. Reports themselves expire
// after the telemetry timeout (0: never).
class ExpectedAction : public QObject
{
    Q_OBJECT

public:
    ExpectedAction(std::chrono::milliseconds telemetryTimeout, std::chrono::milliseconds confirmationTimeout);

    const QSharedPointer<ActionData>& get() const { return _expected ? _expected : _telemetry; }
    const QSharedPointer<ActionData>& telemetry() const { return _telemetry; }
    const QSharedPointer<ActionData>& expected() const { return _expected; }
    bool isConfirmed() const { return _confirmed; }

    Result<void> setTelemetry(const QSharedPointer<ActionData>& data);
    Result<void> setExpected(const QSharedPointer<ActionData>& data);
    void confirmExpected(bool keepTimer);
    void clearTelemetry();
    void clearExpected();
    void clearAll();
    // Reports that were due to expire are kept while held() is true (nothing came that
    // could have reported them); their timeout starts again.
    void setTelemetryHeldWhile(std::function<bool()> held) { _telemetryHeld = std::move(held); }

signals:
    void changed();
    void confirmed(QSharedPointer<guided_actions::ActionData> data);
    void telemetryChanged(QSharedPointer<guided_actions::ActionData> data);

private slots:
    void _onTelemetryTimeout();
    void _onExpectedTimeout();
    void _update();

private:
    Result<void> _validate(const QSharedPointer<ActionData>& data) const;

    QTimer _telemetryTimer;
    QTimer _expectedTimer;
    qint64 _expectedTimeout;
    qint64 _telemetryTimeout;
    bool _confirmed = false;
    QSharedPointer<ActionData> _telemetry;
    QSharedPointer<ActionData> _expected;
    QSharedPointer<ActionData> _current;
    std::function<bool()> _telemetryHeld;
};

// Success when the data is a valid record of type T; CastFailed when it is not a T
// (or null), InvalidData when the record is not valid.
template <typename T>
Result<void> validateActionDataAndReturn(QSharedPointer<ActionData> data)
{
    const auto typed = data.dynamicCast<T>();
    if (!typed) {
        return fail(Error::Code::CastFailed);
    }
    if (!typed->isValid()) {
        return fail(Error::Code::InvalidData);
    }
    return {};
}

} // namespace guided_actions
