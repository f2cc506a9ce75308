#include "generic/ip_detection.h"
#include "ps_mpu5/connection_driver_ps_mpu5.h"
#include "silvus/connection_driver_silvus.h"
#include "trellisware/connection_driver_trellisware.h"

Json::Value ps_mpu5::ConnectionDriverPsMpu5::pairing_settings() { return settings_with_values(static_settings, read_configuration()); }
Json::Value ConnectionDriverSilvus::pairing_settings() { return settings_with_values(static_settings, read_configuration()); }
Json::Value ConnectionDriverTrellisWare::pairing_settings() { return settings_with_values(static_settings, read_configuration()); }
