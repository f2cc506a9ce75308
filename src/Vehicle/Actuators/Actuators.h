#pragma once

#include <QJsonDocument>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include "ActuatorActions.h"
#include "ActuatorOutputs.h"
#include "ActuatorTesting.h"
#include "Common.h"
#include "Mixer.h"
#include "MotorAssignment.h"

#include <memory>

class Fact;
class QmlObjectListModel;
class Vehicle;


// The vehicle's actuator configuration, built from the actuator metadata the vehicle
// offers: its output groups with their channels, its configured geometry (mixer),
// the airframe picture and the actuator test, all following the vehicle's parameters.
class Actuators : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel*              actuatorOutputs           READ actuatorOutputs           NOTIFY actuatorOutputsChanged)
    Q_PROPERTY(QmlObjectListModel*              actuatorActions           READ actuatorActions           NOTIFY actuatorActionsChanged)
    Q_PROPERTY(bool                             isMultirotor              READ isMultirotor              NOTIFY actuatorOutputsChanged)
    Q_PROPERTY(bool                             imageRefreshFlag          READ imageRefreshFlag          NOTIFY imageRefreshFlagChanged)
    Q_PROPERTY(bool                             hasUnsetRequiredFunctions READ hasUnsetRequiredFunctions NOTIFY hasUnsetRequiredFunctionsChanged)
    Q_PROPERTY(bool                             motorAssignmentActive     READ motorAssignmentActive     NOTIFY motorAssignmentActiveChanged)
    Q_PROPERTY(bool                             motorAssignmentEnabled    READ motorAssignmentEnabled    NOTIFY motorAssignmentEnabledChanged)
    Q_PROPERTY(QString                          motorAssignmentMessage    READ motorAssignmentMessage    NOTIFY motorAssignmentMessageChanged)
    Q_PROPERTY(ActuatorTesting::ActuatorTest*   actuatorTest              READ actuatorTest              CONSTANT)
    Q_PROPERTY(Mixer::Mixers*                   mixer                     READ mixer                     CONSTANT)
    Q_PROPERTY(ActuatorOutputs::ActuatorOutput* selectedActuatorOutput    READ selectedActuatorOutput    NOTIFY selectedActuatorOutputChanged)

public:
    Actuators(QObject* parent, Vehicle* vehicle);
    ~Actuators() override;

    // Reads the metadata file; the model is built from it by init().
    void load(const QString& jsonFile);
    // The metadata read ahead (by readMetadataFile); the model is built from it by init().
    void setMetadata(const QJsonDocument& metadata) { _jsonMetadata = metadata; }
    // The metadata file as load() reads it; touches nothing else, so it runs on any thread.
    static QJsonDocument readMetadataFile(const QString& jsonFile);
    // Once the parameters are ready: builds the model from the stored metadata (once).
    void init();
    // Whether the metadata's condition for the actuator page holds.
    Q_INVOKABLE bool showUi() const;

    Q_INVOKABLE void selectActuatorOutput(int index);
    Q_INVOKABLE void imageClicked(float x, float y);

    // Motor identification and assignment from the airframe picture.
    Q_INVOKABLE bool initMotorAssignment();
    Q_INVOKABLE void startMotorAssignment();
    Q_INVOKABLE void spinCurrentMotor() { _motorAssignment.spinCurrentMotor(); }
    Q_INVOKABLE void abortMotorAssignment() { _motorAssignment.abort(); }

    QmlObjectListModel* actuatorOutputs() const     { return _actuatorOutputs; }
    QmlObjectListModel* actuatorActions() const     { return _actuatorActions; }
    bool motorAssignmentActive() const              { return _motorAssignment.active(); }
    bool motorAssignmentEnabled() const             { return _motorAssignmentEnabled; }
    QString motorAssignmentMessage() const          { return _motorAssignment.message(); }
    MotorAssignment* motorAssignment()              { return &_motorAssignment; }
    bool isMultirotor() const;
    bool imageRefreshFlag() const                   { return _imageRefreshFlag; }
    bool hasUnsetRequiredFunctions() const          { return _hasUnsetRequiredFunctions; }
    ActuatorTesting::ActuatorTest* actuatorTest()   { return &_actuatorTest; }
    Mixer::Mixers* mixer()                          { return &_mixer; }
    ActuatorOutputs::ActuatorOutput* selectedActuatorOutput() const;
    bool isParsed() const                           { return _init; }

public slots:
    // Follows a change of any parameter the model reads.
    void parametersChanged();

signals:
    void actuatorOutputsChanged();
    void selectedActuatorOutputChanged();
    void imageRefreshFlagChanged();
    void hasUnsetRequiredFunctionsChanged();
    void motorAssignmentActiveChanged();
    void motorAssignmentEnabledChanged();
    void motorAssignmentMessageChanged();
    void actuatorActionsChanged();

private slots:
    void updateGeometryImage();
    void _mavCommandResult(int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle);

private:
    bool parseJson(const QJsonDocument& json);
    void subscribe(Fact* fact);
    Fact* _fact(const QString& name) const;
    void _updateFunctionMetadata();
    void _updateActuatorTest();
    void updateActuatorActions();
    void highlightActuators(bool highlight);
    QList<Fact*> _functionFacts() const;

    QSet<Fact*>                 _subscribedFacts;
    QJsonDocument               _jsonMetadata;
    bool                        _init = false;
    Condition                   _showUi;
    QmlObjectListModel*         _actuatorOutputs;
    QmlObjectListModel*         _actuatorActions;
    QList<QPointer<ActuatorActions::Action>> _actions;
    std::shared_ptr<ActuatorActions::InFlight> _actionInFlight;
    MotorAssignment             _motorAssignment;
    bool                        _motorAssignmentEnabled = false;
    ActuatorTesting::ActuatorTest _actuatorTest;
    Mixer::Mixers               _mixer;
    bool                        _hasUnsetRequiredFunctions = false;
    bool                        _imageRefreshFlag = false;
    int                         _selectedActuatorOutput = 0;
    Vehicle*                    _vehicle;
    QMap<int, QString>          _functionLabels;
    QStringList                 _testSignature;     // what the test list was last built of
};
