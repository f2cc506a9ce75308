#include "generic/ip_detection.h"
#include "silvus/connection_driver_silvus.h"
#include "trellisware/connection_driver_trellisware.h"

Json::Value ConnectionDriverSilvus::pairing_settings() { return settings_with_values(static_settings, read_configuration()); }
Json::Value ConnectionDriverTrellisWare::pairing_settings() { return settings_with_values(static_settings, read_configuration()); }
