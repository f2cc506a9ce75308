#pragma once

// Registers the plan classes with QML: the plan master controller (creatable) and the
// geofence, rally point and mission segment classes (reference only) of
// "Orvane.Controllers". Once per process; later calls do nothing.
void registerPlanQmlTypes();
