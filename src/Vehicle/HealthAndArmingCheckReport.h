#pragma once

#include <QObject>
#include <QString>

#include "QmlObjectListModel.h"
#include "EventsLibrary.h"

// One problem of the health and arming checks, as the check report lists it.
class HealthAndArmingCheckProblem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString message     READ message     CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString severity    READ severity    CONSTANT)

public:
    HealthAndArmingCheckProblem(const QString& message, const QString& description, const QString& severity)
        : _message(message), _description(description), _severity(severity) {}

    QString message() const     { return _message; }
    QString description() const { return _description; }
    QString severity() const    { return _severity; }   // "error", "warning" or empty

    bool operator==(const HealthAndArmingCheckProblem& other) const
    {
        return _message == other._message && _description == other._description && _severity == other._severity;
    }
    bool operator!=(const HealthAndArmingCheckProblem& other) const { return !(*this == other); }

private:
    QString _message;
    QString _description;
    QString _severity;
};

// The autopilot's health and arming checks summed up for the user interface: whether
// the vehicle can arm, take off and start a mission, the GPS health colour, and the
// problems of the current mode and of other modes. Unsupported (and blocking nothing)
// until the autopilot's first check results arrive.
class HealthAndArmingCheckReport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool                 supported               READ supported              NOTIFY supportedChanged)
    Q_PROPERTY(bool                 canArm                  READ canArm                 NOTIFY updated)
    Q_PROPERTY(bool                 canTakeoff              READ canTakeoff             NOTIFY updated)
    Q_PROPERTY(bool                 canStartMission         READ canStartMission        NOTIFY updated)
    Q_PROPERTY(QString              gpsState                READ gpsState               NOTIFY updated)
    Q_PROPERTY(QmlObjectListModel*  problemsForCurrentMode  READ problemsForCurrentMode NOTIFY updated)
    Q_PROPERTY(QmlObjectListModel*  problemsForOtherModes   READ problemsForOtherModes  NOTIFY updated)
    Q_PROPERTY(bool                 hasOtherModeProblems    READ hasOtherModeProblems   NOTIFY updated)

public:
    explicit HealthAndArmingCheckReport(QObject* parent = nullptr);
    ~HealthAndArmingCheckReport() override;

    bool    supported() const                       { return _supported; }
    bool    canArm() const                          { return _canArm; }
    bool    canTakeoff() const                      { return _canTakeoff; }
    bool    canStartMission() const                 { return _canStartMission; }
    QString gpsState() const                        { return _gpsState; }
    QmlObjectListModel* problemsForCurrentMode() const { return _problemsForCurrentMode; }
    QmlObjectListModel* problemsForOtherModes() const  { return _problemsForOtherModes; }
    bool    hasOtherModeProblems() const            { return _problemsForOtherModes->count() > 0; }

    // New check results of a component; only the autopilot's count.
    void    update(uint8_t compid, const events::HealthAndArmingChecks::Results& results, int currentModeGroup);
    void    setModeGroups(int takeoffModeGroup, int missionModeGroup)
    {
        _takeoffModeGroup = takeoffModeGroup;
        _missionModeGroup = missionModeGroup;
    }
    void    setOtherModeGroupsMask(uint64_t mask)   { _otherModeGroupsMask = mask; }

    // Worst severity of the current mode's problems (a MAV_SEVERITY number; 9: none)
    // and the message of its first problem.
    uint8_t highestSeverity() const                 { return _highestSeverity; }
    QString messageHighestSeverity() const          { return _messageHighestSeverity; }

signals:
    void updated();
    void supportedChanged();
    void highestSeverityChanged();
    void messageHighestSeverityChanged();

protected:
    using Check = events::HealthAndArmingChecks::Check;
    void    updateProblemsModel(const std::vector<Check>& checks);
    uint8_t rebuildProblems(QmlObjectListModel* model, const std::vector<Check>& checks, QString& messageHighestSeverity);
    void    setHighestSeverity(uint8_t severity);
    void    setMessageHighestSeverity(const QString& message);
    void    _updateGpsState(const events::HealthAndArmingChecks::Results& results);
    static std::vector<Check> _unscopedChecks(const events::HealthAndArmingChecks::Results& results);
    static bool _excludedFromOtherModes(const Check& check);

    bool                _supported = false;
    bool                _canArm = true;
    bool                _canTakeoff = true;
    bool                _canStartMission = true;
    QString             _gpsState;
    int                 _takeoffModeGroup = -1;
    int                 _missionModeGroup = -1;
    uint64_t            _otherModeGroupsMask = 0;
    QmlObjectListModel* _problemsForCurrentMode;
    QmlObjectListModel* _problemsForOtherModes;
    uint8_t             _highestSeverity = 9;
    QString             _messageHighestSeverity;
};
