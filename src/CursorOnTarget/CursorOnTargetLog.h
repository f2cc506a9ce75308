/*
 * Declares the logging category that the Cursor-on-Target code writes its messages under.
 */
#pragma once

#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(CursorOnTargetLog)
