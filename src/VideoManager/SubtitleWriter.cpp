/*
 * Writes a telemetry overlay for a recording as an ASS file that lies beside the video. Starting a
 * capture chooses the value names, notes the start time, opens the file with its header and starts
 * a timer. The timer's ticks read those values from the current vehicle and append one second of
 * events, and stopping ends the timer and closes the file. The ticks reuse the name list, start
 * time and open file that the start has set, so a tick makes sense only after a start.
 */
#include "SubtitleWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QTextStream>

#include <cmath>

#include "Fact.h"
#include "FactValueGrid.h"
#include "InstrumentValueData.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvLoggingCategory.h"
#include "OrvToolbox.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(SubtitleWriterLog, "SubtitleWriterLog")

const int SubtitleWriter::_sampleRate = 1;   // captures per second

namespace {
// events() depends on this text: its positions count in the 1920 by 1080 grid set here, its lines
// name the style Default, and their fields follow the order of the last Format line.
const char* const kHeader =
    "[Script Info]\n"
    "Title: Orvane Subtitle Telemetry file\n"
    "ScriptType: v4.00+\n"
    "WrapStyle: 0\n"
    "ScaledBorderAndShadow: yes\n"
    "YCbCr Matrix: TV.601\n"
    "PlayResX: 1920\n"
    "PlayResY: 1080\n"
    "\n"
    "[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
    "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
    "MarginV, Encoding\n"
    "Style: Default,Monospace,30,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,2,1,10,10,10,1\n"
    "\n"
    "[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

QStringList _namesFrom(QSettings& settings, const char* key)
{
    QStringList names = settings.value(QString::fromLatin1(key)).toStringList();
    for (QString& name : names) {
        // "Vehicle.GroundSpeed" becomes "GroundSpeed", the bare form _flyViewNames() also gives
        // for the vehicle's own values. A missing key yields an empty list, which lets the caller
        // fall back.
        name.remove(QStringLiteral("Vehicle."));
    }
    return names;
}

// The vehicle's values the fly view shows the operator: the Values page as laid out
// (the operator's own layout, else the page's default one), else the values the fly
// view starts with.
QStringList _flyViewNames()
{
    QSettings settings;
    const QStringList groups = settings.childGroups();
    QString group;
    // The order is the priority: the first group that exists in the settings wins, so the
    // operator's layout hides the default one.
    for (const QString& candidate : {VerticalFactValueGrid::valuePageUserSettingsGroupName(),
                                     QString::fromLatin1(VerticalFactValueGrid::valuePageDefaultSettingsGroup)}) {
        if (groups.contains(candidate)) {
            group = candidate;
            break;
        }
    }
    QStringList names;
    if (!group.isEmpty()) {
        settings.beginGroup(group);
        const int rows = settings.beginReadArray(QStringLiteral("rows"));
        for (int row = 0; row < rows; ++row) {
            settings.setArrayIndex(row);
            const int columns = settings.beginReadArray(QStringLiteral("columns"));
            for (int column = 0; column < columns; ++column) {
                settings.setArrayIndex(column);
                const QString groupName = settings.value(QStringLiteral("groupName")).toString();
                const QString factName = settings.value(QStringLiteral("factName")).toString();
                if (factName.isEmpty()) {
                    continue;
                }
                // Values of the vehicle itself stay bare, others get their group in front: group
                // "battery" and fact "voltage" give "battery.voltage".
                names << (groupName.isEmpty() || groupName == QLatin1String(InstrumentValueData::vehicleFactGroupName)
                              ? factName
                              : groupName + QLatin1Char('.') + factName);
            }
            settings.endArray();
        }
        settings.endArray();
        settings.endGroup();
    }
    // Also reached when a stored page exists but has no cell with a fact name.
    if (names.isEmpty()) {
        names = QStringList({QStringLiteral("AltitudeRelative"), QStringLiteral("GroundSpeed"),
                             QStringLiteral("DistanceToHome"), QStringLiteral("FlightDistance"),
                             QStringLiteral("FlightTime")});
    }
    return names;
}
}

SubtitleWriter::SubtitleWriter(QObject* parent) : QObject(parent)
{
    connect(&_timer, &QTimer::timeout, this, &SubtitleWriter::_captureTelemetry);
    // Looked up anew on each call, so a capture follows a change of the active vehicle while it
    // runs.
    _vehicleSource = []() -> Vehicle* {
        OrvApplication* app = orvApp();
        if (!app || !app->toolbox() || !app->toolbox()->multiVehicleManager()) {
            return nullptr;
        }
        return app->toolbox()->multiVehicleManager()->activeVehicle();
    };
}

QString SubtitleWriter::formatTime(qint64 ms)
{
    // Times wrap after a day, and the hundredths are cut, not rounded: 5129 ms gives 0:00:05.12.
    // The time must not be negative, as the remainders would keep the sign.
    ms %= 24LL * 3600 * 1000;
    const qint64 hours = ms / 3600000;
    const qint64 minutes = (ms / 60000) % 60;
    const qint64 seconds = (ms / 1000) % 60;
    const qint64 hundredths = (ms % 1000) / 10;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(hundredths, 2, 10, QLatin1Char('0'));
}

void SubtitleWriter::startCapturingTelemetry(const QString& videoFile)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("ValuesWidget"));
    // Both lists are read inside the open settings group; the large values come first and so fill
    // the overlay's columns first.
    _values = _namesFrom(settings, "large") + _namesFrom(settings, "small");
    settings.endGroup();
    if (_values.isEmpty()) {
        // Nothing names the subtitles' values: those of the fly view, not a blank overlay.
        _values = _flyViewNames();
    }

    _startTime = QDateTime::currentDateTime();

    const QFileInfo video(videoFile);
    // Only the last suffix is replaced: "a.b.mkv" gives "a.b.ass" in the same directory.
    const QString path = QStringLiteral("%1/%2.ass").arg(video.path(), video.completeBaseName());
    qCDebug(SubtitleWriterLog) << "Writing overlay to file:" << path;
    // QFile must not be renamed while it is open, so a capture still running is closed first.
    if (_file.isOpen()) {
        _file.close();
    }
    _file.setFileName(path);
    // A file left by an earlier recording of the same name is replaced, not
    // overwritten in part.
    if (!_file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        qCWarning(SubtitleWriterLog) << "Unable to write subtitle data to file";
        return;
    }
    QTextStream stream(&_file);
    stream << kHeader;
    stream.flush();
    // The interval of 1000 ms equals the length events() gives its lines. Another sample rate
    // alone would make them overlap or leave gaps.
    _timer.start(1000 / _sampleRate);
}

void SubtitleWriter::stopCapturingTelemetry()
{
    qCDebug(SubtitleWriterLog) << "Stopping writing";
    _timer.stop();
    _file.close();
}

void SubtitleWriter::_captureTelemetry()
{
    Vehicle* vehicle = _vehicleSource ? _vehicleSource() : nullptr;
    if (!vehicle) {
        qCWarning(SubtitleWriterLog) << "Attempting to capture fact data with no active vehicle!";
        return;
    }
    QStringList names;
    QStringList values;
    for (const QString& name : qAsConst(_values)) {
        // A name the vehicle has no value for is left out.
        Fact* fact = vehicle->getFact(name);
        if (!fact) {
            continue;
        }
        // Name and value are appended together, so equal positions in the two lists belong
        // together; events() cuts both by the same ranges.
        names << QStringLiteral("%1:").arg(fact->shortDescription());
        values << QStringLiteral("%2 %3").arg(fact->cookedValueString(), fact->cookedUnits());
    }

    // Only times of day are compared, so the difference turns negative past midnight and a day is
    // added. From 23:59:50 to 00:00:05 it is -86385000 ms, which becomes 15000.
    const qint64 startMs = (_startTime.time().msecsTo(QTime::currentTime()) + 24LL * 3600 * 1000) % (24LL * 3600 * 1000);
    QTextStream stream(&_file);
    stream << events(names, values, startMs,
                     QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    stream.flush();
}

QString SubtitleWriter::events(const QStringList& names, const QStringList& values, qint64 startMs, const QString& clock)
{
    const QString start = formatTime(startMs);
    const QString end = formatTime(startMs + 1000);
    QString text;
    // Columns are filled from top to bottom: 7 names give 3 rows and columns of 3, 3 and 1.
    const int rows = static_cast<int>(std::ceil(names.count() / 3.0));
    for (int column = 0; column < 3; ++column) {
        // The columns meet at x 305, 960 and 1615. Names end 10 units left of that, aligned right
        // by \an3; values begin at it with the style's left alignment.
        const int x = 305 + 655 * column;
        const QStringList columnNames = rows > 0 ? names.mid(column * rows, rows) : QStringList();
        const QStringList columnValues = rows > 0 ? values.mid(column * rows, rows) : QStringList();
        // The number has to be filled in first, as arg() replaces the lowest marker. The three
        // texts then go in together, so a percent sign in one of them is not taken for a marker.
        text += QStringLiteral("Dialogue: 0,%2,%3,Default,,0,0,0,,{\\an3\\pos(%1,1075)}%4\n")
                    .arg(x - 10)
                    .arg(start, end, columnNames.join(QStringLiteral("\\N")));
        text += QStringLiteral("Dialogue: 0,%2,%3,Default,,0,0,0,,{\\pos(%1,1075)}%4\n")
                    .arg(x)
                    .arg(start, end, columnValues.join(QStringLiteral("\\N")));
    }
    text += QStringLiteral("Dialogue: 0,%1,%2,Default,,0,0,0,,{\\pos(10,35)}%3\n").arg(start, end, clock);
    return text;
}

QString SubtitleWriter::header()
{
    return QString::fromLatin1(kHeader);
}
