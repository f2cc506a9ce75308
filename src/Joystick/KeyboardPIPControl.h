#pragma once

#include <QTimer>

#include "KeyboardControl.h"

Q_DECLARE_LOGGING_CATEGORY(KeyboardPIPControlLog)

/// Steers the camera's object tracker from the arrow keys: each change of the held
/// arrows queues a (pitch, yaw) rate pair, and one pair a tick reaches the tracker.
class KeyboardPIPControl : public KeyboardControl
{
public:
    static constexpr int kTickMsecs = 170;
    static constexpr int kQueueCapacity = 10;   // floats: five pairs

    KeyboardPIPControl(const BasicVehicleControl::KeyboardType& type, int buttonCount,
                       MultiVehicleManager* multiVehicleManager, QObject* parent);

    bool keyPressed(Qt::Key key, bool buttonDown) override;
    /// Repeats of a held arrow go through like presses: every tracker action may
    /// repeat, so a held arrow keeps nudging the tracker.
    bool keyEvent(Qt::Key key, bool buttonDown, bool autoRepeat) override;
    void setMappedButtonAction(Qt::Key button, const QString& action, bool primaryAction) override;
    void setActive(bool active) override;
    void flushKeys() override;

    int  queuedValues() const { return _rates.count(); }
    /// For tests: a shorter tick.
    void setTickInterval(int msecs) { _timer.setInterval(msecs); }

protected:
    void _loadSettings() override;
    void _buildActionList(Vehicle* vehicle) override;
    void _connectKeyboardWithActiveVehicle() override;
    void _disconnectKeyboardControlFromActiveVehicle() override;

private:
    void _convertValidKeys();
    void _appendPIPControlData(float pitch, float yaw);
    void _tick();

    QList<float> _rates;
    QTimer       _timer;
};

Q_DECLARE_METATYPE(KeyboardPIPControl*)
