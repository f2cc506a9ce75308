#include "generic/ip_detection.h"
#include "trellisware/connection_driver_trellisware.h"

Json::Value ConnectionDriverTrellisWare::pairing_settings() { return settings_with_values(static_settings, read_configuration()); }
