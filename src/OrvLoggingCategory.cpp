#include "OrvLoggingCategory.h"
