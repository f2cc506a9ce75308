#pragma once

#include <cstdint>

// The station's motion as a vehicle in a follow flight mode receives it.
struct GCSMotionReport {
    int32_t lat_int = 0;        // degrees * 1e7, cut towards zero
    int32_t lon_int = 0;        // degrees * 1e7, cut towards zero
    double  altMetersAMSL = 0;
    double  headingDegrees = 0;
    double  vxMetersPerSec = 0; // north
    double  vyMetersPerSec = 0; // east
    double  vzMetersPerSec = 0;
    double  pos_std_dev[3] = { 0, 0, 0 };
};
