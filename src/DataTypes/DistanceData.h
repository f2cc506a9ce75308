/*
 * Holds one length as a double in metres and derives feet from it on each request. A bare number
 * converts implicitly, in construction as in assignment, and is taken as metres. Arithmetic and
 * comparisons work directly on the stored metres, with no range check, so negative results are
 * kept as they are.
 */
#pragma once

#include <QString>

inline constexpr const char* FEET_UNIT_SYMBOL = "ft";

// A distance in metres, with arithmetic, comparison and fixed-format text.
class DistanceData
{
public:
    static constexpr const char* INVALID_DISTANCE = "N/A";
    static constexpr double METERS_PER_FOOT = 0.3048;

    DistanceData() = default;
    DistanceData(double meters) : _meters(meters) {}
    DistanceData& operator=(double meters)
    {
        _meters = meters;
        return *this;
    }

    void setData(double meters) { _meters = meters; }
    double getData() const { return _meters; }

    // 20 m / 0.3048 is 65.6168 ft, which getInFeetString(2) shows as "65.62ft".
    double toFeet() const { return _meters / METERS_PER_FOOT; }

    // "55.00m", "65.62ft": fixed notation with `decimals` digits after the point.
    QString getInMetersString(int decimals) const;
    QString getInFeetString(int decimals) const;

    DistanceData& operator+=(const DistanceData& other)
    {
        _meters += other._meters;
        return *this;
    }
    DistanceData& operator-=(const DistanceData& other)
    {
        _meters -= other._meters;
        return *this;
    }

    friend DistanceData operator+(const DistanceData& a, const DistanceData& b) { return {a._meters + b._meters}; }
    friend DistanceData operator-(const DistanceData& a, const DistanceData& b) { return {a._meters - b._meters}; }
    // The units cancel, so the result holds a bare ratio: 10 m / 4 m has getData() 2.5.
    friend DistanceData operator/(const DistanceData& a, const DistanceData& b) { return {a._meters / b._meters}; }
    friend DistanceData operator/(const DistanceData& a, double b) { return {a._meters / b}; }

    // Compares the doubles exactly, without tolerance: 0.1 m + 0.2 m is not equal to 0.3 m.
    friend bool operator==(const DistanceData& a, const DistanceData& b) { return a._meters == b._meters; }
    friend bool operator!=(const DistanceData& a, const DistanceData& b) { return a._meters != b._meters; }
    friend bool operator<(const DistanceData& a, const DistanceData& b) { return a._meters < b._meters; }
    friend bool operator>(const DistanceData& a, const DistanceData& b) { return a._meters > b._meters; }
    friend bool operator==(const DistanceData& a, double b) { return a._meters == b; }
    friend bool operator!=(const DistanceData& a, double b) { return a._meters != b; }
    friend bool operator<(const DistanceData& a, double b) { return a._meters < b; }
    friend bool operator>(const DistanceData& a, double b) { return a._meters > b; }

private:
    // A default-constructed distance is a real 0 m, not a marker for a missing value.
    double _meters = 0.0;
};
