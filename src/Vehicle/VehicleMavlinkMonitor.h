/*
 * Keeps the latest sent and duplicate totals as ready-made text, with one change signal shared by
 * both properties.
 */
#pragma once

#include <QObject>
#include <QString>

// The MAVLink traffic counters the protocol reports for one vehicle, for display.
class VehicleMavlinkMonitor : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString mavlinkSentCount      READ mavlinkSentCount      NOTIFY mavlinkStatusChanged)
    Q_PROPERTY(QString mavlinkDuplicateCount READ mavlinkDuplicateCount NOTIFY mavlinkStatusChanged)

public:
    VehicleMavlinkMonitor(QObject* parent, int vehicleId);

    QString mavlinkSentCount() const        { return _mavlinkSentCount; }
    QString mavlinkDuplicateCount() const   { return _mavlinkDuplicateCount; }

signals:
    void mavlinkStatusChanged();

private:
    // Stores both totals before emitting mavlinkStatusChanged, so a reader reacting to the signal
    // gets two values from the same report.
    void _mavlinkMessageStatus(int uasId, const QString& totalSent, const QString& totalDuplicate);

private:
    int     _vehicleId;
    QString _mavlinkSentCount;
    QString _mavlinkDuplicateCount;
};
