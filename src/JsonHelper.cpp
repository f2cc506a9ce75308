#include "JsonHelper.h"
