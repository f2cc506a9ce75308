#include "microhard/connection_driver_microhard.h"

#include "utility/factory_settings.h"
#include "utility/log.h"

namespace microhard {

bool ConnectionDriverMicrohard::init(const Json::Value& configuration) {
    if (!ConnectionDriver::init(configuration))
        return false;
    factory_settings::warn_if_factory_secret("Driver " + name(), configuration);
    _detection.start("Worker" + name());
    return true;
}

void ConnectionDriverMicrohard::exit_preconfigured_mode() { VL_INFO("Driver {} leaves its preconfigured mode", name()); }

Json::Value ConnectionDriverMicrohard::get_configuration() const {
    // The pairing parameters, with the radio's role beside them: both ends of a
    // Microhard link must agree on it.
    Json::Value result = ConnectionDriver::get_configuration();
    const Json::Value cfg = read_configuration();
    if (cfg.isObject() && cfg.isMember(json_driver_mode))
        result[json_driver_mode] = cfg[json_driver_mode];
    return result;
}

} // namespace microhard
