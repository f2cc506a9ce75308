#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

// Short, locale-dependent date and time texts.
class DateUtils
{
public:
    DateUtils() = delete;

    static QString toLocaleDate(const QDateTime& dateTime);
    static QString toLocaleTime(const QDateTime& dateTime);
    // "Today", "Yesterday", "%1 days ago" below the day limit, else the short date.
    static QString toRelativeDate(const QDateTime& dateTime, int dayLimit);
    static QString toLocaleDateTimeShort(const QDateTime& dateTime);
};
