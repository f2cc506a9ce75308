#include "GuidedActionsLogging.h"

// Registered in this order, at static initialisation, so that the filter settings list them.
ORV_LOGGING_CATEGORY(GuidedActionsLog, "GuidedActionsLog")
ORV_LOGGING_CATEGORY(TerrainCollisionLog, "TerrainCollisionLog")
ORV_LOGGING_CATEGORY(GeoJsonLog, "GeoJsonLog")
