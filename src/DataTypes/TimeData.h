#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

inline constexpr const char* kTemplateLessThan1Min = "Less than 1 min";
inline constexpr const char* kTemplateTimeLeft = "%1 min left";

enum TimeFormat {
    TIME_FORMAT_SS,
    TIME_FORMAT_MM,
    TIME_FORMAT_HH,
    TIME_FORMAT_MM_SS,
    TIME_FORMAT_HH_MM_SS,
    TIME_FORMAT_UNKNOWN,
};

// A duration in whole seconds. Negative means "no time available": every text of
// such a value is INVALID_TIME.
class TimeData
{
public:
    static constexpr const char* INVALID_TIME = "N/A";

    TimeData() = default;
    TimeData(qint64 seconds) : _seconds(seconds) {}
    TimeData& operator=(qint64 seconds)
    {
        _seconds = seconds;
        return *this;
    }

    void setData(qint64 seconds) { _seconds = seconds; }
    qint64 getData() const { return _seconds; }
    bool isValid() const { return _seconds >= 0; }

    QString getInSeconds() const;             // "2911s"
    QString getInMinutes() const;             // "48m"
    QString getInHours() const;               // "0h"
    QString getInMinutesSeconds() const;      // "48m 31s", or "59s" under a minute
    QString getInHoursMinutesSeconds() const; // "1h 55m 31s", or as above under an hour
    QString timeString(TimeFormat format) const;

    // Seconds left of a transfer from the elapsed seconds and the units done of the
    // total; none while nothing is done or no time has passed.
    static std::optional<qint64> totalTimeLeft(long long elapsed, long long done, long long total);
    // "Less than 1 min" or "%1 min left"; none for a negative count.
    static std::optional<QString> convertTimeLeft(long long secondsLeft);
    static std::optional<QString> convertTimeLeft(long long elapsed, long long done, long long total);

    TimeData& operator+=(const TimeData& other)
    {
        _seconds += other._seconds;
        return *this;
    }
    TimeData& operator-=(const TimeData& other)
    {
        _seconds -= other._seconds;
        return *this;
    }

    friend TimeData operator+(const TimeData& a, const TimeData& b) { return {a._seconds + b._seconds}; }
    friend TimeData operator-(const TimeData& a, const TimeData& b) { return {a._seconds - b._seconds}; }
    friend bool operator==(const TimeData& a, const TimeData& b) { return a._seconds == b._seconds; }
    friend bool operator!=(const TimeData& a, const TimeData& b) { return a._seconds != b._seconds; }
    friend bool operator==(const TimeData& a, qint64 b) { return a._seconds == b; }
    friend bool operator!=(const TimeData& a, qint64 b) { return a._seconds != b; }

private:
    qint64 _seconds = 0;
};
