#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class MissionManager;
class Vehicle;

// What the vehicle said of the mission it holds. PX4 acknowledges an upload first and
// checks the mission afterwards (against its geofence, its home position and its own
// settings): right after the upload when its position has settled, else once it has.
// A mission it will not fly is told only in a text of its own (a STATUSTEXT, or the
// event of the same words), never in the mission protocol: MISSION_CURRENT carries no
// verdict. This follows those texts for the mission on the vehicle: awaited for a
// moment after each upload, and kept until the vehicle's mission changes again.
class MissionVerdict : public QObject
{
    Q_OBJECT
    // From the end of an upload until the vehicle has had time to check the mission (or
    // has refused it).
    Q_PROPERTY(bool    awaiting READ awaiting NOTIFY changed)
    // The vehicle's own words against the mission it holds; empty when it said none.
    Q_PROPERTY(QString refusal  READ refusal  NOTIFY changed)

public:
    MissionVerdict(MissionManager* manager, Vehicle* vehicle);

    bool awaiting() const { return _awaiting; }
    QString refusal() const { return _refusal; }

    // Whether a vehicle's text says its check of the mission failed: PX4's texts of a
    // mission it will not fly (a rich event text is judged by its first line).
    static bool isRefusalText(const QString& text);

    // How long after an upload the vehicle's verdict is awaited, ms.
    static constexpr int kAwaitMsecs = 5000;

    // The manager began sending a mission to the vehicle.
    void uploadStarted();

signals:
    void changed();

private:
    void _uploadEnded(bool error);
    void _missionReplaced();
    void _textReceived(int componentId, int severity, const QString& text);
    void _set(bool awaiting, const QString& refusal);

    MissionManager* _manager;
    Vehicle*        _vehicle;
    QTimer          _awaitTimer;
    bool            _uploading = false;
    bool            _awaiting = false;
    QString         _refusal;
    QString         _refusalDuringUpload;   // heard while the upload was still under way
};
