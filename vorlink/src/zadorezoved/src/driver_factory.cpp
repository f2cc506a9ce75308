#include "driver_factory.h"

#include <algorithm>

#include "doodle_labs/connection_driver_doodle_labs.h"
#include "generic/connection_driver_generic.h"
#include "microhard/connection_driver_microhard.h"
#include "ps_mpu5/connection_driver_ps_mpu5.h"
#include "silvus/connection_driver_silvus.h"
#include "trellisware/connection_driver_trellisware.h"
#include "utility/factory_settings.h"
#include "utility/json_utils.h"

// The built-in texts of every driver type live here, before the registry, so that
// they exist when the registry copies them during static initialisation.

namespace {

namespace fs = factory_settings;

std::string pairing_key() { return fs::get(fs::pairing_key, "5829361740"); }
std::string network_id() { return fs::get(fs::network_id, "TARVEXON"); }
// Every type that pairs on a network id ships with the same one. An installation may
// still give the MPU5 and Silvus radios a network id of their own.
std::string radio_network_id() { return fs::get(fs::radio_network_id, network_id()); }
std::string mpu5_key() {
    std::string digits;
    for (int i = 0; i < 13; ++i)
        digits += "5829361740";
    return fs::get(fs::mpu5_pairing_key, digits);
}
std::string doodle_labs_password() { return fs::get(fs::doodle_labs_password, "$p$velu"); }
std::string microhard_password() { return fs::get(fs::microhard_password, "lomdarqusyv"); }

// A JSON string literal of a value taken from the installation.
std::string q(const std::string& text) { return json_to_string(Json::Value(text), false); }

// The network id validator: letters, digits, '_', '!' and '-', 8 to 64 of them.
const char* kNetworkIdValidator = R"("/^[0-9a-zA-Z_!-]{8,64}$/")";

} // namespace

// --- Generic ---------------------------------------------------------------
const std::string ConnectionDriverGeneric::type = "Generic";
const std::string ConnectionDriverGeneric::static_settings = R"([
  {"name": "name", "description": "Instance name", "value": "Generic"},
  {"name": "ip", "description": "IP Prefix", "value": "tun"},
  {"name": "mavlink", "description": "Stream mavlink", "value": true, "advanced": true}
])";
const std::string ConnectionDriverGeneric::default_settings = R"({
  "type": "Generic", /* Connection driver name */
  "max_instances": 3, /* Maximum allowed number of instances */
  "ip": "tun", /* IP prefix */
  "ip_status": true, /* Connection detection based on IP */
  "streaming_priority": 20, /* Video streaming priority for this connection. Lowest priority connected link is used for video streaming. */
  "mavlink": true, /* Enable/disable mavlink stream when connected */
  "autopair": false
})";

// --- Herelink and Siyi -----------------------------------------------------
namespace {
const char* kHerelinkSiyiStatic = R"([
  {"name": "ip", "description": "IP Prefix", "value": ""},
  {"name": "mavlink", "description": "Stream mavlink", "value": true, "advanced": true}
])";
}
const std::string ConnectionDriverHerelink::type = "Herelink";
const std::string ConnectionDriverHerelink::static_settings = kHerelinkSiyiStatic;
const std::string ConnectionDriverHerelink::default_settings = R"({
  "type": "Herelink", /* Connection driver name */
  "max_instances": 1, /* Maximum allowed number of instances */
  "ip": "192.168.144.11", /* Hardcoded HereLink IP */
  "ip_status": true, /* Connection detection based on IP */
  "streaming_priority": 11, /* Video streaming priority for this connection. Lowest priority connected link is used for video streaming. */
  "mavlink": true, /* Enable/disable mavlink stream when connected */
  "autopair": false
})";
const std::string ConnectionDriverSiyi::type = "Siyi";
const std::string ConnectionDriverSiyi::static_settings = kHerelinkSiyiStatic;
const std::string ConnectionDriverSiyi::default_settings = R"({
  "type": "Siyi", /* Connection driver name */
  "max_instances": 1, /* Maximum allowed number of instances */
  "ip": "192.168.144.11", /* Hardcoded Siyi IP */
  "ip_status": true, /* Connection detection based on IP */
  "streaming_priority": 11, /* Video streaming priority for this connection. Lowest priority connected link is used for video streaming. */
  "mavlink": true, /* Enable/disable mavlink stream when connected */
  "autopair": false
})";

// --- USB-C and Wi-Fi: the vehicle's own fixed networks -----------------------
const std::string ConnectionDriverUSBC::type = "USB-C";
const std::string ConnectionDriverUSBC::static_settings = R"([
  {"name": "mavlink", "description": "Stream mavlink", "value": true, "advanced": true}
])";
const std::string ConnectionDriverUSBC::default_settings = R"({
  "type": "USB-C", /* Connection driver name */
  "max_instances": 1, /* Maximum allowed number of instances */
  "ip": "192.168.7", /* IP prefix */
  "ip_status": true, /* Connection detection based on IP */
  "streaming_priority": 100, /* Video streaming priority for this connection. Lowest priority connected link is used for video streaming. */
  "mavlink": true, /* Enable/disable mavlink stream when connected */
  "autopair": true /* Automatically pair with the vehicle */
})";
const std::string ConnectionDriverWifi::type = "WIFI";
const std::string ConnectionDriverWifi::static_settings = R"([
  {"name": "ip", "description": "IP Prefix", "value": "192.168.4"},
  {"name": "mavlink", "description": "Stream mavlink", "value": true, "advanced": true}
])";
const std::string ConnectionDriverWifi::default_settings = R"({
  "type": "WIFI", /* Connection driver name */
  "max_instances": 1, /* Maximum allowed number of instances */
  "ip": "192.168.4", /* IP on WiFi network interface */
  "ip_status": true, /* Connection detection based on IP */
  "streaming_priority": 90, /* Video streaming priority for this connection. Lowest priority connected link is used for video streaming. */
  "mavlink": true, /* Enable/disable mavlink stream when connected */
  "autopair": false
})";

// --- Doodle Labs -----------------------------------------------------------
const std::string doodle_labs::ConnectionDriverDoodleLabs::type = "DoodleLabs";
const std::string doodle_labs::ConnectionDriverDoodleLabs::static_settings = std::string(R"([
  {"name": "name", "description": "Instance name", "value": "DoodleLabs"},
  {"name": "ip", "description": "Radio IP", "value": "10.223.255.255"},
  {"name": "password", "description": "Password", "value": )") + q(doodle_labs_password()) + R"(, "hidden": true, "validator": "/^[0-9a-zA-Z_-]{1,64}$/"},
  {"name": "network_id", "description": "Network ID", "value": )" + q(network_id()) + R"(, "validator": )" + kNetworkIdValidator + R"(},
  {"name": "country", "description": "Country", "value": "US"}
])";
const std::string doodle_labs::ConnectionDriverDoodleLabs::default_settings = std::string(R"({
  "type": "DoodleLabs",
  "max_instances": 2, /* Maximum allowed number of instances */
  "ip": "10.223.255.255", /* Radio IP */
  "username": "root", /* DoodleLabs configuration username */
  "password": )") + q(doodle_labs_password()) + R"(, /* DoodleLabs configuration password */
  "download_bandwidth": 300000, /* Maximum bandwidth used when downloading (f.e. images), 0 for no limit */
  "streaming_priority": 8, /* Video streaming priority for this connection. Lowest priority connected link is used for video streaming. */
  "rtsp_jitter_buffer": 50, /* Video streaming RTSP jitter buffer */
  "mavlink": true, /* Enable/disable mavlink stream when connected */
  "local": { /* Configuration for local radio */
    "static_ip": "192.168.144.12", /* Static IP for bw-wan interface */
    "static_netmask": "255.255.255.0", /* Static Netmask for bw-wan interface */
    "priority_port": "2000" /* Priority UDP port */
  },
  "pairing": { /* Pairing configuration */
    "network_id": )" + q(network_id()) + R"(, /* Pairing network id */
    "encryption_method": "psk2+ccmp", /* Default encryption method */
    "encryption_key": )" + q(pairing_key()) + R"(, /* Default encryption key */
    "channel": 7, /* Default channel */
    "bandwidth": "15", /* Default bandwidth */
    "distance": "4000", /* Default operating distance */
    "country": "US", /* Default country */
    "frequency_band": "RM-2450", /* Default frequency band */
    "nodes_in_network": "1_to_2", /* Default nodes in network */
    "low_latency": "0", /* Default low latency */
    "qdetection_enabled": "0" /* Default qdetection enabled */
  }
})";

// --- Microhard -------------------------------------------------------------
const std::string microhard::ConnectionDriverMicrohard::type = "Microhard";
const std::string microhard::ConnectionDriverMicrohard::static_settings = std::string(R"([
  {"name": "name", "description": "Instance name", "value": "Microhard"},
  {"name": "ip", "description": "IP", "value": "", "advanced": true},
  {"name": "password", "description": "Password", "value": )") + q(microhard_password()) + R"(, "hidden": true, "validator": "/^[0-9a-zA-Z_-]{1,64}$/"},
  {"name": "network_id", "description": "Network ID", "value": )" + q(network_id()) + R"(, "validator": )" + kNetworkIdValidator + R"(}
])";
const std::string microhard::ConnectionDriverMicrohard::default_settings = std::string(R"({
  "type": "Microhard", /* Connection driver name */
  "max_instances": 2, /* Maximum allowed number of instances */
  "ip": "", /* Microhard unit IP, or broadcast IP for discovery. */ /* If not set then try to discover on all available networks. */
  "password": )") + q(microhard_password()) + R"(, /* Microhard configuration password */
  "download_bandwidth": 300000, /* Maximum bandwidth used when downloading (f.e. images), 0 for no limit */
  "streaming_priority": 10, /* Video streaming priority for this connection. Lowest priority connected link is used for video streaming. */
  "mavlink": true, /* Enable/disable mavlink stream when connected */
  "autopair": false, /* Enable/disable automatic pairing */
  "local": { /* Configuration for local radio */
    "mode": "0", /* Mode 0=master 1=slave 2=repeater 3=mesh */
    "tx_rate": "8" /* Virtual Interface TX Rate: 8 - BPSK FEC 1/2 */
  },
  "pairing": { /* Pairing configuration */
    "network_id": )" + q(network_id()) + R"(, /* Pairing network id */
    "encryption_key": )" + q(pairing_key()) + R"(, /* Microhard pairing AES encryption key */
    "channel": "36", /* Pairing channel */
    "bandwidth": "0", /* Pairing bandwidth */
    "tx_power": "30" /* Pairing transmit power */
  }
})";

// --- MPU5 ------------------------------------------------------------------
const std::string ps_mpu5::ConnectionDriverPsMpu5::type = "PsMpu5";
const std::string ps_mpu5::ConnectionDriverPsMpu5::static_settings = std::string(R"([
  {"name": "name", "description": "Instance name", "value": "PsMpu5"},
  {"name": "ip", "description": "Radio IP", "value": "10.3.1.254"},
  {"name": "network_id", "description": "Network ID", "value": )") + q(radio_network_id()) + R"(, "validator": )" + kNetworkIdValidator + R"(}
])";
const std::string ps_mpu5::ConnectionDriverPsMpu5::default_settings = std::string(R"({
  "type": "PsMpu5", /* Connection driver name */
  "max_instances": 2, /* Maximum allowed number of instances */
  "ip": "10.3.1.254", /* Radio IP */
  "download_bandwidth": 300000, /* Maximum bandwidth used when downloading (f.e. images), 0 for no limit */
  "streaming_priority": 8, /* Video streaming priority for this connection. Lowest priority connected link is used for video streaming. */
  "mavlink": true, /* Enable/disable mavlink stream when connected */
  "pairing": { /* Pairing configuration */
    "network_id": )") + q(radio_network_id()) + R"(, /* Pairing network id */
    "encryption_key": )" + q(mpu5_key()) + R"(, /* Default encryption key */
    "channel": "2472", /* Pairing channel */
    "bandwidth": "5", /* Pairing bandwidth */
    "tx_power": "16.5" /* Pairing transmit power */
  }
})";

// --- Silvus ----------------------------------------------------------------
const std::string ConnectionDriverSilvus::type = "Silvus";
const std::string ConnectionDriverSilvus::static_settings = std::string(R"([
  {"name": "name", "description": "Instance name", "value": "Silvus"},
  {"name": "ip", "description": "Radio IP", "value": "172.20.145.155"},
  {"name": "network_id", "description": "Network ID", "value": )") + q(radio_network_id()) + R"(, "validator": )" + kNetworkIdValidator + R"(}
])";
const std::string ConnectionDriverSilvus::default_settings = std::string(R"({
  "type": "Silvus", /* Connection driver name */
  "max_instances": 2, /* Maximum allowed number of instances */
  "ip": "", /* Radio IP, autodetect if empty */
  "download_bandwidth": 300000, /* Maximum bandwidth used when downloading (f.e. images), 0 for no limit */
  "streaming_priority": 8, /* Video streaming priority for this connection. Lowest priority connected link is used for video streaming. */
  "rtsp_jitter_buffer": 100, /* Video streaming RTSP jitter buffer */
  "mavlink": true, /* Enable/disable mavlink stream when connected */
  "battery": true, /* Radio battery present, usually true for GCS */
  "pairing": { /* Pairing configuration */
    "encryption_method": "AES ECB 256", /* Pairing encryption profile */
    "encryption_key": )") + q(pairing_key()) + R"(, /* Pairing encryption key */
    "network_id": )" + q(radio_network_id()) + R"(, /* Pairing network id */
    "channel": "2490", /* Pairing channel */
    "bandwidth": "10", /* Pairing bandwidth */
    "tx_power": "30" /* Pairing transmit power */
  }
})";

// --- TrellisWare -----------------------------------------------------------
const std::string ConnectionDriverTrellisWare::type = "TrellisWare";
const std::string ConnectionDriverTrellisWare::static_settings = R"([
  {"name": "name", "description": "Instance name", "value": "TrellisWare"},
  {"name": "ip", "description": "Radio IP", "value": "10.1.0.2"}
])";
const std::string ConnectionDriverTrellisWare::default_settings = R"({
  "type": "TrellisWare",
  "max_instances": 2, /* Maximum allowed number of instances */
  "ip": "10.1.0.2", /* Radio IP */
  "download_bandwidth": 300000, /* Maximum bandwidth used when downloading (f.e. images), 0 for no limit */
  "streaming_priority": 7, /* Video streaming priority for this connection. Lowest priority connected link is used for video streaming. */
  "mavlink": true, /* Enable/disable mavlink stream when connected */
  "pairing": { /* Pairing configuration */
    "frequency": 2500000000, /* Pairing frequency */
    "bandwidth": 10000000, /* Pairing bandwidth */
    "tx_power": 2000 /* Pairing transmit power */
  }
})";

namespace zadorezoved {

const DriverTable factory_functions = {
    {ConnectionDriverGeneric::type, driver_functions<ConnectionDriverGeneric>()},
    {ConnectionDriverHerelink::type, driver_functions<ConnectionDriverHerelink>()},
    {ConnectionDriverSiyi::type, driver_functions<ConnectionDriverSiyi>()},
    {ConnectionDriverUSBC::type, driver_functions<ConnectionDriverUSBC>()},
    {ConnectionDriverWifi::type, driver_functions<ConnectionDriverWifi>()},
    {doodle_labs::ConnectionDriverDoodleLabs::type, driver_functions<doodle_labs::ConnectionDriverDoodleLabs>()},
    {microhard::ConnectionDriverMicrohard::type, driver_functions<microhard::ConnectionDriverMicrohard>()},
    {ps_mpu5::ConnectionDriverPsMpu5::type, driver_functions<ps_mpu5::ConnectionDriverPsMpu5>()},
    {ConnectionDriverSilvus::type, driver_functions<ConnectionDriverSilvus>()},
    {ConnectionDriverTrellisWare::type, driver_functions<ConnectionDriverTrellisWare>()},
};

const DriverTable*& DriverFactory::default_extra() {
    static const DriverTable* extra = nullptr;
    return extra;
}

void DriverFactory::set_default_extra_types(const DriverTable* extra) { default_extra() = extra; }

const DriverFunctions& DriverFactory::lookup(const std::string& type) const {
    if (_extra) {
        auto it = _extra->find(type);
        if (it != _extra->end())
            return it->second;
    }
    return factory_functions.at(type);
}

std::unique_ptr<ConnectionDriver> DriverFactory::create(const std::string& type) const { return lookup(type).create(); }

std::vector<std::string> DriverFactory::supported_types() const {
    // In name order, so that every list built from it is stable from run to run.
    std::vector<std::string> types;
    for (const auto& [name, functions] : factory_functions)
        types.push_back(name);
    if (_extra)
        for (const auto& [name, functions] : *_extra)
            if (!factory_functions.count(name))
                types.push_back(name);
    std::sort(types.begin(), types.end());
    return types;
}

std::string DriverFactory::get_static_settings(const std::string& type) const { return lookup(type).static_settings(); }

std::string DriverFactory::get_default_settings(const std::string& type) const { return lookup(type).default_settings; }

std::string DriverFactory::get_all_default_settings() const {
    std::string all;
    for (const auto& type : supported_types())
        all += get_default_settings(type) + ",";
    if (!all.empty())
        all.pop_back();
    return "[" + all + "]";
}

} // namespace zadorezoved
