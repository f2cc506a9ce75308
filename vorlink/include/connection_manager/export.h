#pragma once

// Symbols of Vorlink's public interface; everything else stays inside the library.
#define VORLINK_EXPORT __attribute__((visibility("default")))
