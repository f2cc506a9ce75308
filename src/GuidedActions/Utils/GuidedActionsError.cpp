#include "GuidedActionsError.h"
