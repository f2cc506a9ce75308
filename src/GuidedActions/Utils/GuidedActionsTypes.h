#pragma once

#include "Utility/Error.h"
#include "Utility/Result.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>

namespace guided_actions {

// Duration type of timeouts, hold times and update intervals.
using Milliseconds = std::chrono::duration<std::int64_t, std::milli>;

// A value with the bounds it must stay within.
template <typename T>
struct ConstrainedValue
{
    T value{};
    T minimum{};
    T maximum{};
};

// Tolerant equality of floating-point values: equal when both are NaN, or when
// neither is and |a - b| * 100000 <= min(|a|, |b|). A zero equals only zero.
template <typename T>
inline bool fuzzyEqual(T a, T b)
{
    const bool aNan = std::isnan(a);
    const bool bNan = std::isnan(b);
    if (aNan || bNan) {
        return aNan && bNan;
    }
    return std::abs(a - b) * T(100000) <= std::min(std::abs(a), std::abs(b));
}

inline util::Error makeError(Error::Code code) { return util::Error(code); }

inline tl::unexpected<util::Error> fail(Error::Code code) { return tl::make_unexpected(util::Error(code)); }

} // namespace guided_actions
