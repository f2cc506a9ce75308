#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

#include "Common.h"
#include "MAVLinkLib.h"

class QmlObjectListModel;
class Vehicle;

// One-shot configuration commands for a single actuator (beep, 3D mode, spin direction),
// sent as MAV_CMD_CONFIGURE_ACTUATOR.
namespace ActuatorActions {

class Action;

// The action a vehicle has waiting for its answer: one at a time, so every answer to the
// command belongs to the action that sent it.
struct InFlight {
    QPointer<Action> action;
};

// One supported action of an output subgroup.
struct Config {
    enum class Type {
        none = 0,
        beep = 1,
        enable3DMode = 2,
        disable3DMode = 3,
        spinDirection1 = 4,
        spinDirection2 = 5,
    };

    QString typeToLabel() const;

    Type          type = Type::none;
    Condition     condition;
    QSet<QString> actuatorTypes;    ///< empty: every actuator type
};

class Action : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label CONSTANT)

public:
    Action(QObject* parent, const Config& action, const QString& label, int outputFunction, Vehicle* vehicle,
           std::shared_ptr<InFlight> inFlight = {});

    Q_INVOKABLE void trigger();

    QString label() const { return _label; }
    int outputFunction() const { return _outputFunction; }
    Config::Type type() const { return _type; }
    bool commandInProgress() const { return _commandInProgress; }
    /// Once its answer is in (or at once when none is awaited) the action goes.
    void retire();

public slots:
    void _mavCommandResult(int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle);

private:
    void sendMavlinkRequest();

    const QString _label;
    const int _outputFunction;
    const Config::Type _type;
    Vehicle* _vehicle;
    std::shared_ptr<InFlight> _inFlight;
    bool _commandInProgress = false;
    bool _retired = false;
};

class ActionGroup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QmlObjectListModel* actions READ actions CONSTANT)

public:
    ActionGroup(QObject* parent, const QString& label, Config::Type type);

    QString label() const { return _label; }
    QmlObjectListModel* actions() const { return _actions; }
    Config::Type type() const { return _type; }
    void addAction(Action* action);

private:
    const QString _label;
    QmlObjectListModel* _actions;
    const Config::Type _type;
};

} // namespace ActuatorActions
