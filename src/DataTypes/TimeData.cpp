/*
 * Turns a count of seconds into text and estimates the time left of a transfer. The unit texts
 * test for a negative value first and cut down to whole units instead of rounding. The compound
 * texts hand small values to the next shorter form, so leading zero units drop out. For the
 * estimate, totalTimeLeft works out the seconds and convertTimeLeft words them, an empty result
 * passing through to the caller.
 */
#include "TimeData.h"

#include <QCoreApplication>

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
    // 6931 s: 6931 / 3600 = 1 h, the remaining 3331 / 60 = 55 m, and 6931 % 60 = 31 s.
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

// 100 of 1000 units done in 50 s leaves 900 * 50 / 100 = 450 s.
std::optional<qint64> TimeData::totalTimeLeft(long long elapsed, long long done, long long total)
{
    // A zero done would divide by zero; a zero elapsed would yield 0 s, which reads as nearly
    // finished.
    if (done == 0 || elapsed == 0) {
        return std::nullopt;
    }
    // The rate done / elapsed is taken as a fraction, so that a transfer slower than
    // one unit a second still has a time left: (total - done) / (done / elapsed),
    // computed exactly in wide integers and truncated like a whole-number division.
    const __int128 secondsLeft = (static_cast<__int128>(total) - done) * elapsed / done;
    // The quotient can exceed 64 bits, so it is clamped before the narrowing cast, which could
    // otherwise change its sign.
    if (secondsLeft > std::numeric_limits<qint64>::max()) {
        return std::numeric_limits<qint64>::max();
    }
    if (secondsLeft < std::numeric_limits<qint64>::min()) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(secondsLeft);
}

std::optional<QString> TimeData::convertTimeLeft(long long secondsLeft)
{
    // A negative count arises when done exceeds total.
    if (secondsLeft < 0) {
        return std::nullopt;
    }
    if (secondsLeft < 60) {
        return QCoreApplication::translate("TimeData", kTemplateLessThan1Min);
    }
    // Whole minutes, cut down: 450 s gives "7 min left" before translation.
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
