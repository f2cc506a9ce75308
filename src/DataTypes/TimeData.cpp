#include "TimeData.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

QString TimeData::getInSeconds() const
{
    if (!isValid()) {
        return QLatin1String(INVALID_TIME);
    }
    return QString::number(_seconds) + QLatin1Char('s');
}

QString TimeData::getInMinutes() const
{
    if (!isValid()) {
        return QLatin1String(INVALID_TIME);
    }
    return QString::number(_seconds / 60) + QLatin1Char('m');
}

QString TimeData::getInHours() const
{
    if (!isValid()) {
        return QLatin1String(INVALID_TIME);
    }
    return QString::number((_seconds / 60) / 60) + QLatin1Char('h');
}

QString TimeData::getInMinutesSeconds() const
{
    if (!isValid()) {
        return QLatin1String(INVALID_TIME);
    }
    if (_seconds < 60) {
        return getInSeconds();
    }
    return QStringLiteral("%1m %2s").arg(_seconds / 60).arg(_seconds % 60);
}

QString TimeData::getInHoursMinutesSeconds() const
{
    if (!isValid()) {
        return QLatin1String(INVALID_TIME);
    }
    if (_seconds < 3600) {
        return getInMinutesSeconds();
    }
    return QStringLiteral("%1h %2m %3s").arg(_seconds / 3600).arg((_seconds % 3600) / 60).arg(_seconds % 60);
}

QString TimeData::timeString(TimeFormat format) const
{
    switch (format) {
    case TIME_FORMAT_SS:
        return getInSeconds();
    case TIME_FORMAT_MM:
        return getInMinutes();
    case TIME_FORMAT_HH:
        return getInHours();
    case TIME_FORMAT_MM_SS:
        return getInMinutesSeconds();
    case TIME_FORMAT_HH_MM_SS:
        return getInHoursMinutesSeconds();
    case TIME_FORMAT_UNKNOWN:
        break;
    }
    return QLatin1String(INVALID_TIME);
}

std::optional<qint64> TimeData::totalTimeLeft(long long elapsed, long long done, long long total)
{
    if (done == 0 || elapsed == 0) {
        return std::nullopt;
    }
    // A fractional rate: a transfer slower than one unit per second still has a
    // time left.
    const double rate = static_cast<double>(done) / static_cast<double>(elapsed);
    const double secondsLeft = static_cast<double>(total - done) / rate;
    if (!std::isfinite(secondsLeft)) {
        return std::nullopt;
    }
    constexpr double maxSeconds = static_cast<double>(std::numeric_limits<qint64>::max());
    if (secondsLeft >= maxSeconds) {
        return std::numeric_limits<qint64>::max();
    }
    if (secondsLeft <= -maxSeconds) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(secondsLeft);
}

std::optional<QString> TimeData::convertTimeLeft(long long secondsLeft)
{
    if (secondsLeft < 0) {
        return std::nullopt;
    }
    if (secondsLeft < 60) {
        return QCoreApplication::translate("TimeData", kTemplateLessThan1Min);
    }
    return QCoreApplication::translate("TimeData", kTemplateTimeLeft).arg(secondsLeft / 60);
}

std::optional<QString> TimeData::convertTimeLeft(long long elapsed, long long done, long long total)
{
    const std::optional<qint64> secondsLeft = totalTimeLeft(elapsed, done, total);
    if (!secondsLeft) {
        return std::nullopt;
    }
    return convertTimeLeft(*secondsLeft);
}
