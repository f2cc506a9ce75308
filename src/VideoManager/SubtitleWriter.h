#pragma once

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTimer>

class Vehicle;

/// Writes the vehicle's telemetry once a second as ASS subtitles beside a video
/// recording, for players to show over the recorded picture.
class SubtitleWriter : public QObject
{
    Q_OBJECT

public:
    explicit SubtitleWriter(QObject* parent = nullptr);

    void startCapturingTelemetry(const QString& videoFile);
    void stopCapturingTelemetry();

    /// Where the telemetry comes from; by default the active vehicle.
    void setVehicleSource(std::function<Vehicle*()> source) { _vehicleSource = std::move(source); }

    /// A time as ASS writes it: 0:00:05.12.
    static QString formatTime(qint64 ms);
    /// One second of events: three columns of names and values, and the clock.
    static QString events(const QStringList& names, const QStringList& values, qint64 startMs, const QString& clock);
    static QString header();

private slots:
    void _captureTelemetry();

private:
    QTimer _timer;
    QStringList _values;
    QDateTime _startTime;
    QFile _file;
    std::function<Vehicle*()> _vehicleSource;
    static const int _sampleRate;
};
