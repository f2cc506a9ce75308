/*
 * Formats dates and times in the short format of the system locale, with words in place of the
 * date for recent days.
 */
#include "DateUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>

QString DateUtils::toLocaleDate(const QDateTime& dateTime)
{
    return QLocale::system().toString(dateTime.date(), QLocale::ShortFormat);
}

QString DateUtils::toLocaleTime(const QDateTime& dateTime)
{
    return QLocale::system().toString(dateTime.time(), QLocale::ShortFormat);
}

QString DateUtils::toRelativeDate(const QDateTime& dateTime, int dayLimit)
{
    // Counts calendar days, not 24-hour spans: 23:50 yesterday is one day ago at 00:10.
    const qint64 days = dateTime.daysTo(QDateTime::currentDateTime());
    if (days == 0) {
        return QCoreApplication::translate("QObject", "Today");
    }
    if (days == 1) {
        return QCoreApplication::translate("QObject", "Yesterday");
    }
    // With a limit of 7, six days back gives a count and seven the date; a future day is negative
    // and also gets the date.
    if (days > 1 && days < dayLimit) {
        return QCoreApplication::translate("QObject", "%1 days ago").arg(days);
    }
    return toLocaleDate(dateTime);
}

QString DateUtils::toLocaleDateTimeShort(const QDateTime& dateTime)
{
    return toLocaleDate(dateTime) + QLatin1Char(' ') + toLocaleTime(dateTime);
}
