#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

// A refused flight-mode change is told to the operator once. An autopilot that refuses a
// mode mostly says why in a text of its own, sent with its refusal (PX4: "Switching to
// mode ... is currently not possible" with its reasons), which the window's message area
// shows; the station then adds nothing. When the vehicle says nothing around its refusal,
// the station's own text says it, once the vehicle has had a moment to speak. A mode
// change sent without its refusal shown (the mission mode) tells nothing.
class ModeChangeNotice : public QObject
{
    Q_OBJECT

public:
    // A text of the vehicle counts as its reason for a refusal when it came at most this
    // long before the refusal (and after the request) or this long after it.
    static constexpr int kTextBeforeMsecs = 1000;
    static constexpr int kTextAfterMsecs = 1500;

    explicit ModeChangeNotice(QObject* parent = nullptr);

    // A mode change went out; tellRefusal: its refusal is the operator's concern.
    void requested(bool tellRefusal);
    // The vehicle refused the last mode change; refusalText is what the station says for it.
    void refused(const QString& refusalText);
    // A warning or error of the vehicle was shown to the operator.
    void vehicleTextShown();
    // A refusal waits for the vehicle's own text.
    bool waiting() const { return _pending.isActive(); }

signals:
    // Once per refusal told: by the vehicle's own text, or else by the station's text.
    void refusalTold(const QString& refusalText, bool byVehicle);

private:
    void _tellOwnText();

    bool          _tellRefusal = false;
    QElapsedTimer _sinceRequest;
    QElapsedTimer _sinceVehicleText;
    QTimer        _pending;
    QString       _pendingText;
};
