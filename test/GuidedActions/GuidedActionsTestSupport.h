#pragma once

#include "GuidedActions/Utils/GuidedActionsError.h"
#include "Utility/Error.h"
#include "Utility/Result.h"

#include <QString>

// The text of an error code, as a failed Result carries it.
inline QString errorText(guided_actions::Error::Code code)
{
    return util::Error(code).toString();
}

// The error text of a failed result; empty for a success.
template <typename T>
QString errorOf(const Result<T>& result)
{
    return result ? QString() : result.error().toString();
}
