#pragma once

#include "Expected.h"
#include "Error.h"

// Either the value of a fallible operation or the error that stopped it.
template <typename T>
using Result = tl::expected<T, util::Error>;
