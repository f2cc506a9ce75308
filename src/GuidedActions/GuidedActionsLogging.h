#pragma once

#include "OrvLoggingCategory.h"

// Categories of the guided actions: every guided-actions class, the terrain-collision
// models and the restriction-zone manager.
ORV_DECLARE_LOGGING_CATEGORY(GuidedActionsLog)
ORV_DECLARE_LOGGING_CATEGORY(TerrainCollisionLog)
ORV_DECLARE_LOGGING_CATEGORY(GeoJsonLog)
