#pragma once

#include "GuidedActionsTypes.h"

#include <QDebug>
#include <QGeoCoordinate>
#include <QMetaType>

#include <optional>
#include <ostream>
#include <vector>

namespace guided_actions {

// A height tied to a vertical reference (its frame). Every frame but Msl carries the
// altitude above mean sea level of its reference point, so that conversions between
// frames pass through the absolute altitude.
class Altitude
{
    Q_GADGET

public:
    enum class Frame : int {
        Hgt = 0, // above the vehicle's home position
        Agl = 1, // above the ground at the point concerned
        Msl = 2, // above mean sea level
        Rtv = 3, // relative to the vehicle's current position
        Rel = 4, // above the return point of the return-to-launch manoeuvre
    };
    Q_ENUM(Frame)

    using ValueType = float;
    using Frames = std::vector<Frame>;

    // Checks nothing; the create operations are the checked way in.
    Altitude(Frame frame, ValueType value, std::optional<ValueType> referenceHeight);

    static bool isValid(Frame frame);
    static bool requiresReferenceHeight(Frame frame);

    static Result<Altitude> create(Frame frame, ValueType value, std::optional<ValueType> referenceHeight);
    static Result<Altitude> create(Frame frame, ValueType value, const std::optional<QGeoCoordinate>& reference);

    static Result<Altitude> createHgt(ValueType value, std::optional<ValueType> referenceHeight);
    static Result<Altitude> createHgt(ValueType value, const std::optional<QGeoCoordinate>& reference);
    static Result<Altitude> createAgl(ValueType value, std::optional<ValueType> referenceHeight);
    static Result<Altitude> createAgl(ValueType value, const std::optional<QGeoCoordinate>& reference);
    static Result<Altitude> createRtv(ValueType value, std::optional<ValueType> referenceHeight);
    static Result<Altitude> createRtv(ValueType value, const std::optional<QGeoCoordinate>& reference);
    static Result<Altitude> createRel(ValueType value, std::optional<ValueType> referenceHeight);
    static Result<Altitude> createRel(ValueType value, const std::optional<QGeoCoordinate>& reference);
    static Result<Altitude> createMsl(ValueType value);
    static Result<Altitude> createMsl(const std::optional<QGeoCoordinate>& coordinate);

    static Result<Altitude> transform(const Altitude& altitude, Frame target,
                                      std::optional<ValueType> targetReferenceHeight);

    Result<Altitude> toHgt(ValueType referenceHeight) const;
    Result<Altitude> toAgl(ValueType referenceHeight) const;
    Result<Altitude> toRtv(ValueType referenceHeight) const;
    Altitude toMsl() const;

    Frame frame() const { return _frame; }
    ValueType value() const { return _value; }
    std::optional<ValueType> referenceHeightMsl() const { return _referenceHeight; }

    bool operator==(const Altitude& other) const;
    bool operator!=(const Altitude& other) const { return !(*this == other); }
    bool operator<(const Altitude& other) const;
    bool operator>(const Altitude& other) const;

private:
    Frame _frame;
    ValueType _value;
    std::optional<ValueType> _referenceHeight;
};

bool operator==(std::optional<float> a, std::optional<float> b);
bool operator==(const std::optional<Altitude>& a, const std::optional<Altitude>& b);

std::ostream& operator<<(std::ostream& stream, Altitude::Frame frame);
std::ostream& operator<<(std::ostream& stream, const Altitude& altitude);
QDebug operator<<(QDebug stream, Altitude::Frame frame);
QDebug operator<<(QDebug stream, const Altitude& altitude);

} // namespace guided_actions

Q_DECLARE_METATYPE(guided_actions::Altitude::Frames)
Q_DECLARE_METATYPE(std::optional<guided_actions::Altitude>)
Q_DECLARE_METATYPE(std::optional<guided_actions::Altitude::ValueType>)
