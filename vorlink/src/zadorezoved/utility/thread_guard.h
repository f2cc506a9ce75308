#pragma once

#include <exception>
#include <string>

#include "utility/log.h"

namespace utility {

// Runs the body of one of the library's own threads. An exception that leaves a
// thread's function ends the whole program; one that escapes `body` (outside data
// that the body did not foresee) is logged instead and ends only this thread.
// False when the body ended that way.
template <typename Body>
bool run_guarded(const std::string& thread, Body&& body) noexcept {
    std::string what = "unknown fault";
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        try {
            what = e.what();
        } catch (...) {
        }
    } catch (...) {
    }
    try {
        VL_ERROR("{} stopped by an internal fault: {}", thread, what);
    } catch (...) {
    }
    return false;
}

} // namespace utility
