/*
 * Applies the common configuration first, starts a detection worker named after the driver only if
 * that succeeded, and builds the radio's web address.
 */
#include "doodle_labs/connection_driver_doodle_labs.h"

#include "utility/factory_settings.h"
#include "utility/net_utils.h"

namespace doodle_labs {

bool ConnectionDriverDoodleLabs::init(const Json::Value& configuration) {
    if (!ConnectionDriver::init(configuration))
        return false;
    factory_settings::warn_if_factory_secret("Driver " + name(), configuration);
    _detection.start("Worker" + name());
    return true;
}

std::string ConnectionDriverDoodleLabs::get_radio_webpage() {
    const std::string ip = get_ip();
    // Empty unless get_ip yields an IPv4 literal.
    return is_ipv4_literal(ip) ? "http://" + ip : std::string();
}

} // namespace doodle_labs
