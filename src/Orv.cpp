#include "Orv.h"
