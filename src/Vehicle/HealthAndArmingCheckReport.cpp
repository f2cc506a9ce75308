/*
 * Turns the autopilot's check results into the flags, the GPS colour and the two problem lists
 * that the user interface reads. update() drives everything and emits updated() last, when the
 * values are in place. A value the results say nothing about keeps its previous state. Both lists
 * go through rebuildProblems(), which patches a model in place, but only the current mode's list
 * feeds the highest severity and its message.
 */
#include "HealthAndArmingCheckReport.h"

HealthAndArmingCheckReport::HealthAndArmingCheckReport(QObject* parent)
    : QObject(parent)
    , _problemsForCurrentMode(new QmlObjectListModel(this))
    , _problemsForOtherModes(new QmlObjectListModel(this))
{
}

HealthAndArmingCheckReport::~HealthAndArmingCheckReport()
{
    // The models are children of this object and go with it, but their entries are created without
    // a parent, so they are deleted here while the models still exist.
    _problemsForCurrentMode->clearAndDeleteContents();
    _problemsForOtherModes->clearAndDeleteContents();
}

void HealthAndArmingCheckReport::update(uint8_t compid, const events::HealthAndArmingChecks::Results& results, int currentModeGroup)
{
    if (compid != MAV_COMP_ID_AUTOPILOT1) {
        return;
    }
    if (!_supported) {
        _supported = true;
        emit supportedChanged();
    }
    // A group of -1 means that no such mode is known: the flag then keeps its value, which starts
    // as true, so an unknown mode does not block the user.
    if (_missionModeGroup != -1) {
        _canStartMission = results.canArm(_missionModeGroup);
    }
    if (_takeoffModeGroup != -1) {
        _canTakeoff = results.canArm(_takeoffModeGroup);
    }
    _updateGpsState(results);

    // Without a group for the current mode there is nothing to ask canArm() about, so arming is
    // not blocked and the list shows the serious checks of all modes instead.
    if (currentModeGroup == -1) {
        _canArm = true;
        updateProblemsModel(_unscopedChecks(results));
        emit updated();
        return;
    }
    updateProblemsModel(results.checksFor(currentModeGroup));

    // The vehicle's metadata names the groups: one beyond the 64 of a mask has no bit.
    const uint64_t currentModeBit = currentModeGroup >= 0 && currentModeGroup < 64 ? uint64_t(1) << currentModeGroup : 0;
    std::vector<Check> otherModeChecks;
    for (const Check& check : results.allChecks()) {
        // A problem of another mode is listed only if it leaves the current mode alone. With
        // current group 2 the bit is 4: a check with affected groups 6 (bits 2 and 4) is left out,
        // one with 2 stays if the mask holds that bit.
        if (_otherModeGroupsMask != 0 && (check.affectedModeGroups & _otherModeGroupsMask)
            && !(check.affectedModeGroups & currentModeBit)
            && static_cast<uint8_t>(events::externalLogLevel(check.logLevels)) <= static_cast<uint8_t>(events::LogLevel::Warning)
            && !_excludedFromOtherModes(check)) {
            otherModeChecks.push_back(check);
        }
    }
    QString unused;
    rebuildProblems(_problemsForOtherModes, otherModeChecks, unused);

    _canArm = results.canArm(currentModeGroup);
    emit updated();
}

void HealthAndArmingCheckReport::updateProblemsModel(const std::vector<Check>& checks)
{
    QString message;
    const uint8_t severity = rebuildProblems(_problemsForCurrentMode, checks, message);
    setHighestSeverity(severity);
    setMessageHighestSeverity(message);
}

uint8_t HealthAndArmingCheckReport::rebuildProblems(QmlObjectListModel* model, const std::vector<Check>& checks, QString& messageHighestSeverity)
{
    messageHighestSeverity.clear();
    // 9 lies above the levels compared here, and a lower level is more severe. Levels 4, 3, 3 give
    // 3 with the message of the second check, as a tie does not replace the first one found.
    uint8_t highest = 9;
    QList<HealthAndArmingCheckProblem*> fresh;
    for (const Check& check : checks) {
        const uint8_t level = static_cast<uint8_t>(events::externalLogLevel(check.logLevels));
        QString severity;
        if (level <= static_cast<uint8_t>(events::LogLevel::Error)) {
            severity = QStringLiteral("error");
        } else if (level == static_cast<uint8_t>(events::LogLevel::Warning)) {
            severity = QStringLiteral("warning");
        }
        QString description = QString::fromStdString(check.description);
        description.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
        if (level < highest) {
            highest = level;
            messageHighestSeverity = QString::fromStdString(check.message);
        }
        fresh.append(new HealthAndArmingCheckProblem(QString::fromStdString(check.message), description, severity));
    }

    // Problems still reported keep their entries, so the list does not flicker.
    for (int i = model->count() - 1; i >= 0; i--) {
        auto* entry = qobject_cast<HealthAndArmingCheckProblem*>(model->get(i));
        int match = -1;
        if (entry) {
            for (int j = fresh.count() - 1; j >= 0; j--) {
                if (*fresh[j] == *entry) {
                    match = j;
                    break;
                }
            }
        }
        if (match >= 0) {
            delete fresh.takeAt(match);
        } else {
            QObject* removed = model->removeAt(i);
            if (removed) {
                removed->deleteLater();
            }
        }
    }
    // What is left had no equal entry. It goes to the end, so the list order can differ from the
    // order of the checks.
    for (HealthAndArmingCheckProblem* problem : fresh) {
        model->append(problem);
    }
    return highest;
}

void HealthAndArmingCheckReport::setHighestSeverity(uint8_t severity)
{
    if (severity != _highestSeverity) {
        _highestSeverity = severity;
        emit highestSeverityChanged();
    }
}

void HealthAndArmingCheckReport::setMessageHighestSeverity(const QString& message)
{
    if (message != _messageHighestSeverity) {
        _messageHighestSeverity = message;
        emit messageHighestSeverityChanged();
    }
}

void HealthAndArmingCheckReport::_updateGpsState(const events::HealthAndArmingChecks::Results& results)
{
    const auto gps = results.healthComponents.find("gps");
    // Results without a GPS component leave the last colour standing; before the first one it is
    // empty.
    if (gps == results.healthComponents.end()) {
        return;
    }
    const auto& component = gps->second;
    if (component.health.error || component.armingCheck.error) {
        _gpsState = QStringLiteral("red");
    } else if (component.health.warning || component.armingCheck.warning) {
        _gpsState = QStringLiteral("yellow");
    } else {
        _gpsState = QStringLiteral("green");
    }
}

std::vector<HealthAndArmingCheckReport::Check> HealthAndArmingCheckReport::_unscopedChecks(const events::HealthAndArmingChecks::Results& results)
{
    std::vector<Check> checks;
    for (const Check& check : results.allChecks()) {
        // Below Notice means Warning or worse, the same limit that update() sets for the other
        // modes.
        if (static_cast<uint8_t>(events::externalLogLevel(check.logLevels)) < static_cast<uint8_t>(events::LogLevel::Notice)
            && !_excludedFromOtherModes(check)) {
            checks.push_back(check);
        }
    }
    return checks;
}

bool HealthAndArmingCheckReport::_excludedFromOtherModes(const Check& check)
{
    static const QStringList excluded = { QStringLiteral("No offboard signal") };
    // The whole message must match, including case; a longer text that contains it is still
    // listed.
    return excluded.contains(QString::fromStdString(check.message));
}
