/*
 * Builds, converts, compares and prints heights that are tied to a vertical frame. The checked
 * factories all end in create() with an optional reference height, which enforces that Msl has
 * none and that each other frame has one that is not NaN. Conversions add the source's reference
 * height to reach the absolute altitude, then subtract the target's. Failures come back as a
 * failed Result with an error code, while toMsl() and the ordering operators built on it check
 * nothing.
 */
#include "Altitude.h"

#include <cmath>

namespace guided_actions {

namespace {

const char* frameText(Altitude::Frame frame)
{
    switch (frame) {
    case Altitude::Frame::Hgt:
        return "HGT";
    case Altitude::Frame::Agl:
        return "AGL";
    case Altitude::Frame::Msl:
        return "MSL";
    case Altitude::Frame::Rtv:
        return "RTV";
    default:
        return "Unknown frame";
    }
}

// A QGeoCoordinate made from latitude and longitude alone has a NaN altitude, so a two-dimensional
// position counts as unusable here.
bool coordinateHasNan(const QGeoCoordinate& coordinate)
{
    return std::isnan(coordinate.latitude()) || std::isnan(coordinate.longitude())
           || std::isnan(coordinate.altitude());
}

} // namespace

Altitude::Altitude(Frame frame, ValueType value, std::optional<ValueType> referenceHeight)
    : _frame(frame), _value(value), _referenceHeight(referenceHeight)
{
}

// An enum class can hold any int after a cast, hence the range test. The upper bound is Rel, so a
// frame added after it must raise the bound as well.
bool Altitude::isValid(Frame frame)
{
    const int value = static_cast<int>(frame);
    return value >= 0 && value <= 4;
}

// The default branch takes Msl but also values outside the enum, so a false result does not prove
// that the frame is valid.
bool Altitude::requiresReferenceHeight(Frame frame)
{
    switch (frame) {
    case Frame::Hgt:
    case Frame::Agl:
    case Frame::Rtv:
    case Frame::Rel:
        return true;
    default:
        return false;
    }
}

// The frame is checked first because the later rules depend on it. A reference height passed with
// Msl is refused rather than ignored: (Msl, 50, 100) fails, while (Hgt, 50, 100) is 150 m above
// sea level.
Result<Altitude> Altitude::create(Frame frame, ValueType value, std::optional<ValueType> referenceHeight)
{
    if (!isValid(frame)) {
        return fail(Error::Code::AltitudeFrameInvalid);
    }
    if (std::isnan(value)) {
        return fail(Error::Code::ValueIsNan);
    }
    if (requiresReferenceHeight(frame)) {
        if (!referenceHeight) {
            return fail(Error::Code::AltitudeFrameRequiresReferenceHeight);
        }
        if (std::isnan(*referenceHeight)) {
            return fail(Error::Code::AltitudeReferenceHeigtIsNan);
        }
        return Altitude(frame, value, referenceHeight);
    }
    if (referenceHeight) {
        return fail(Error::Code::AltitudeFrameDoesNotRequireReferenceHeight);
    }
    return Altitude(frame, value, std::nullopt);
}

Result<Altitude> Altitude::create(Frame frame, ValueType value, const std::optional<QGeoCoordinate>& reference)
{
    if (reference && coordinateHasNan(*reference)) {
        return fail(Error::Code::CoordinateInvalid);
    }
    // A missing coordinate stays a missing height, so the other overload decides: Msl accepts it,
    // and the remaining frames answer that they require a reference height.
    std::optional<ValueType> height;
    if (reference) {
        height = static_cast<ValueType>(reference->altitude());
    }
    return create(frame, value, height);
}

Result<Altitude> Altitude::createHgt(ValueType value, std::optional<ValueType> referenceHeight)
{
    return create(Frame::Hgt, value, referenceHeight);
}

Result<Altitude> Altitude::createHgt(ValueType value, const std::optional<QGeoCoordinate>& reference)
{
    return create(Frame::Hgt, value, reference);
}

Result<Altitude> Altitude::createAgl(ValueType value, std::optional<ValueType> referenceHeight)
{
    return create(Frame::Agl, value, referenceHeight);
}

Result<Altitude> Altitude::createAgl(ValueType value, const std::optional<QGeoCoordinate>& reference)
{
    return create(Frame::Agl, value, reference);
}

Result<Altitude> Altitude::createRtv(ValueType value, std::optional<ValueType> referenceHeight)
{
    return create(Frame::Rtv, value, referenceHeight);
}

Result<Altitude> Altitude::createRtv(ValueType value, const std::optional<QGeoCoordinate>& reference)
{
    return create(Frame::Rtv, value, reference);
}

Result<Altitude> Altitude::createRel(ValueType value, std::optional<ValueType> referenceHeight)
{
    return create(Frame::Rel, value, referenceHeight);
}

Result<Altitude> Altitude::createRel(ValueType value, const std::optional<QGeoCoordinate>& reference)
{
    return create(Frame::Rel, value, reference);
}

Result<Altitude> Altitude::createMsl(ValueType value)
{
    // The empty optional is typed on purpose: a bare std::nullopt would fit both create()
    // overloads and make the call ambiguous.
    return create(Frame::Msl, value, std::optional<ValueType>());
}

Result<Altitude> Altitude::createMsl(const std::optional<QGeoCoordinate>& coordinate)
{
    if (!coordinate || coordinateHasNan(*coordinate)) {
        return fail(Error::Code::CoordinateInvalid);
    }
    return create(Frame::Msl, static_cast<ValueType>(coordinate->altitude()), std::optional<ValueType>());
}

// Hgt 20 with its reference at 100 is 120 above sea level; converted to Agl over ground at 90 it
// becomes 30. A reference height given along with the target Msl is not used.
Result<Altitude> Altitude::transform(const Altitude& altitude, Frame target,
                                     std::optional<ValueType> targetReferenceHeight)
{
    if (!isValid(target)) {
        return fail(Error::Code::AltitudeFrameInvalid);
    }
    // Refused even when the new reference height differs, so this cannot move a value to another
    // reference within its own frame.
    if (target == altitude.frame()) {
        return fail(Error::Code::AltitudeAlreadyInFrame);
    }
    const bool targetNeedsReference = requiresReferenceHeight(target);
    if (targetNeedsReference && !targetReferenceHeight) {
        return fail(Error::Code::AltitudeFrameRequiresReferenceHeight);
    }
    if (targetNeedsReference && std::isnan(*targetReferenceHeight)) {
        return fail(Error::Code::AltitudeReferenceHeigtIsNan);
    }
    const bool sourceHasReference = requiresReferenceHeight(altitude.frame());
    if (sourceHasReference && altitude.referenceHeightMsl()) {
        const ValueType msl = *altitude.referenceHeightMsl() + altitude.value();
        if (targetNeedsReference) {
            return create(target, msl - *targetReferenceHeight, targetReferenceHeight);
        }
        return create(Frame::Msl, msl, std::optional<ValueType>());
    }
    if (sourceHasReference) {
        // Only the unchecked constructor can make such a value.
        return fail(Error::Code::AltitudeInvalid);
    }
    // The source has no reference height, so its value already is the absolute altitude: Msl 120
    // over a reference at 90 gives 30.
    if (targetNeedsReference) {
        return create(target, altitude.value() - *targetReferenceHeight, targetReferenceHeight);
    }
    // A valid Msl source cannot get here, since the target Msl was refused above as the same
    // frame. What remains is a source whose own frame value lies outside the enum.
    return fail(Error::Code::AltitudeFrameInvalid);
}

Result<Altitude> Altitude::toHgt(ValueType referenceHeight) const
{
    return transform(*this, Frame::Hgt, referenceHeight);
}

Result<Altitude> Altitude::toAgl(ValueType referenceHeight) const
{
    return transform(*this, Frame::Agl, referenceHeight);
}

Result<Altitude> Altitude::toRtv(ValueType referenceHeight) const
{
    return transform(*this, Frame::Rtv, referenceHeight);
}

// Unlike transform() it cannot fail and also accepts a height already in Msl. A value without a
// reference height is taken as absolute, whatever its frame.
Altitude Altitude::toMsl() const
{
    const ValueType msl = _referenceHeight ? _value + *_referenceHeight : _value;
    return Altitude(Frame::Msl, msl, std::nullopt);
}

// Equality includes the frame, while the ordering looks at the absolute altitude alone. Hgt 20
// over 100 and Msl 120 are thus not equal, yet neither is below the other.
bool Altitude::operator==(const Altitude& other) const
{
    if (!fuzzyEqual(_value, other._value) || _frame != other._frame) {
        return false;
    }
    if (_referenceHeight.has_value() != other._referenceHeight.has_value()) {
        return false;
    }
    return !_referenceHeight || *_referenceHeight == *other._referenceHeight;
}

// Both sides are brought to sea level first, so heights of different frames can be compared. With
// a NaN on either side both orderings are false.
bool Altitude::operator<(const Altitude& other) const
{
    return other.toMsl().value() > toMsl().value();
}

bool Altitude::operator>(const Altitude& other) const
{
    return toMsl().value() > other.toMsl().value();
}

bool operator==(std::optional<float> a, std::optional<float> b)
{
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || fuzzyEqual(*a, *b);
}

// Two empty values are equal, and an empty one never equals a set one; the contents are compared
// only when both are present.
bool operator==(const std::optional<Altitude>& a, const std::optional<Altitude>& b)
{
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || *a == *b;
}

std::ostream& operator<<(std::ostream& stream, Altitude::Frame frame)
{
    return stream << frameText(frame);
}

std::ostream& operator<<(std::ostream& stream, const Altitude& altitude)
{
    stream << "Altitude(" << altitude.frame() << ", " << altitude.value();
    if (altitude.referenceHeightMsl()) {
        stream << ", " << *altitude.referenceHeightMsl();
    }
    return stream << ")";
}

QDebug operator<<(QDebug stream, Altitude::Frame frame)
{
    stream << frameText(frame);
    return stream;
}

QDebug operator<<(QDebug stream, const Altitude& altitude)
{
    stream.nospace() << "Altitude(" << frameText(altitude.frame()) << ", " << altitude.value();
    if (altitude.referenceHeightMsl()) {
        stream << ", " << *altitude.referenceHeightMsl();
    }
    stream << ")";
    return stream;
}

} // namespace guided_actions
