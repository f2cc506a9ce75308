#pragma once

// A mission item as a check of a mission's positions reads it: its command and its
// position (param5 and param6), without the item itself.
struct MissionItemPosition {
    int command;
    double latitude;
    double longitude;
};
