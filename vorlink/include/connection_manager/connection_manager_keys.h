/*
 * Gives code that builds or reads these JSON texts one constant per name, so that writer and
 * reader cannot drift apart in spelling. The strings are the format itself: changing one makes
 * existing files and peers that use the old text unreadable under the new name, while renaming a
 * constant changes nothing outside the program. Several constants hold the same text because the
 * same word appears in different objects, so the enclosing object, not the key, tells them apart.
 * As static objects in a header, each source file that includes it gets its own copies, built
 * during static initialisation.
 */
#pragma once

// The member names of every JSON text that crosses the connection manager: the
// library configuration, the pairing file, the peer datagrams, the drivers'
// configurations and settings lists, and the telemetry they report. Shared by
// Vorlink and the station's radio front end; both use exactly these names.

#include <string>

// Files, library configuration, pairing file and peer messages
static const std::string json_default_configuration_file = "pairing-cm.json";
// Like the constant above, this is a default file name, not a member name.
static const std::string json_default_webservice_configuration_file = "webservice-cm.json";
static const std::string json_machine_name = "machine_name";
static const std::string json_request = "request";
static const std::string json_response = "response";
static const std::string json_broadcast = "broadcast";
static const std::string json_connect = "connect";
static const std::string json_disconnect = "disconnect";
// Distinct from json_driver_reconfigure further down, whose text is "reconfigure_driver".
static const std::string json_reconfigure = "reconfigure";
static const std::string json_status = "status";
static const std::string json_remote_ip = "remote_ip";
static const std::string json_local_ip = "local_ip";
static const std::string json_port = "port";
static const std::string json_use_mavlink_port = "use_mavlink_port";
static const std::string json_enable_dds = "enable_dds";
static const std::string json_coalesce_bytes = "coalesce_bytes";
static const std::string json_coalesce_ms = "coalesce_ms";
static const std::string json_coalesce_nodelay = "coalesce_nodelay";
static const std::string json_auto_connect = "auto_connect";
// The text is "last_connected", longer than the constant's name suggests; search stored files for
// the text.
static const std::string json_last_connect = "last_connected";
static const std::string json_ethernet_device = "ethernet_device";
// The same text as json_driver_encryption_key, so a key found under it belongs to whichever object
// holds it, the library configuration or a driver's.
static const std::string json_encryption_key = "encryption_key";
static const std::string json_configuration_file = "configuration_file";
static const std::string json_webservice_port = "webservice_port";
static const std::string json_webservice_config = "webservice_config";
static const std::string json_aes_encryption = "aes_encryption";
static const std::string json_randomize_encryption_key = "randomize_encryption_key";
static const std::string json_section_pairing = "pairing";
// Shares its text with json_setting_allow_local, where it is a flag inside a settings entry
// instead of a section.
static const std::string json_section_local = "local";
// Abbreviated in the JSON: the member is "seq", not "sequence".
static const std::string json_sequence = "seq";
static const std::string json_timestamp = "timestamp";
static const std::string json_status_broadcast_list = "broadcast_list";
static const std::string json_status_broadcast_info = "broadcast_info";
static const std::string json_status_pair_info = "pair_info";
static const std::string json_status_connected_remotes = "connected_remotes";

// Settings-list entries
static const std::string json_setting_name = "name";
static const std::string json_setting_description = "description";
static const std::string json_setting_advanced = "advanced";
// A boolean in the entry; the TrellisWare test expects true for the transmit power.
static const std::string json_setting_allow_local = "local";
static const std::string json_setting_value = "value";
static const std::string json_setting_validator = "validator";
static const std::string json_setting_hidden = "hidden";
// Zero-based position of the current choice in the "values" array of the same entry. With values
// starting at "1800000000" in steps of 10 MHz, index 70 selects "2500000000". A reader should
// check it against the array size before using it.
static const std::string json_setting_index = "index";
// An array of choices, held as text even when they are numbers: the TrellisWare frequencies are
// strings in Hz.
static const std::string json_setting_values = "values";
static const std::string json_setting_labels = "labels";

// Driver configuration
static const std::string json_driver = "driver";
// Equal to json_section_pairing. In a driver's defaults it names the object that holds radio
// values, for example "tx_power" under "pairing".
static const std::string json_driver_section_pairing = "pairing";
// One letter away from json_driver; mixing the two up still compiles and simply finds no member.
static const std::string json_drivers = "drivers";
static const std::string json_driver_type = "type";
static const std::string json_driver_name = "name";
static const std::string json_driver_local_id = "local_id";
static const std::string json_driver_remote_id = "remote_id";
static const std::string json_driver_max_instances = "max_instances";
// The address at which the driver reaches its radio, as in the TrellisWare configuration with "ip"
// and "client_pem_file".
static const std::string json_driver_ip = "ip";
static const std::string json_driver_mavlink = "mavlink";
// A separate member from "mavlink" above; neither stands in for the other.
static const std::string json_driver_mavlink_endpoint = "mavlink_endpoint";
static const std::string json_driver_autopair = "autopair";
static const std::string json_driver_download_bandwidth = "download_bandwidth";
static const std::string json_driver_streaming_priority = "streaming_priority";
static const std::string json_driver_rtsp_jitter_buffer = "rtsp_jitter_buffer";
static const std::string json_driver_section = "section";
static const std::string json_driver_username = "username";
static const std::string json_driver_password = "password";
static const std::string json_driver_mode = "mode";
static const std::string json_driver_network_id = "network_id";
static const std::string json_driver_encryption_key = "encryption_key";
static const std::string json_driver_encryption_method = "encryption_method";
static const std::string json_driver_encryption_type = "encryption_type";
static const std::string json_driver_channel = "channel";
// The TrellisWare driver takes this as text in Hz, so "2450000000" is 2450 MHz. The value does not
// fit a signed 32-bit integer, so convert it with a 64-bit type.
static const std::string json_driver_frequency = "frequency";
static const std::string json_driver_bandwidth = "bandwidth";
// For the TrellisWare driver this is text in milliwatts, such as "500", which it writes both to
// the radio's override and to its document.
static const std::string json_driver_tx_power = "tx_power";
// Just "max", a word too general to identify on its own; it has meaning only within the object
// that contains it.
static const std::string json_driver_tx_power_max = "max";
static const std::string json_driver_tx_rate = "tx_rate";
static const std::string json_driver_max_tx_power_en = "max_tx_power_en";
static const std::string json_driver_em_inf = "em_inf";
static const std::string json_driver_distance = "distance";
static const std::string json_driver_country = "country";
static const std::string json_driver_low_latency = "low_latency";
static const std::string json_driver_nodes_in_network = "nodes_in_network";
static const std::string json_driver_qdetection_enabled = "qdetection_enabled";
static const std::string json_driver_frequency_band = "frequency_band";
static const std::string json_driver_static_ip = "static_ip";
static const std::string json_driver_static_netmask = "static_netmask";
static const std::string json_driver_priority_port = "priority_port";

// Telemetry
static const std::string json_driver_telemetry_rssi = "RSSI";
// Member names are case-sensitive: the signal strengths and "SNR" are in capitals, while the other
// telemetry names are in lower case.
static const std::string json_driver_telemetry_rssi1 = "RSSI1";
static const std::string json_driver_telemetry_rssi2 = "RSSI2";
static const std::string json_driver_telemetry_quality = "quality";
static const std::string json_driver_telemetry_snr = "SNR";
static const std::string json_driver_telemetry_noise = "noise";
static const std::string json_driver_telemetry_bitrate = "bitrate";
static const std::string json_driver_telemetry_txpower = "txpower";
// This and the next three names repeat the text of the driver configuration keys. Merging
// telemetry and configuration into one object would let one value overwrite the other.
static const std::string json_driver_telemetry_channel = "channel";
static const std::string json_driver_telemetry_frequency = "frequency";
static const std::string json_driver_telemetry_bandwidth = "bandwidth";
static const std::string json_driver_telemetry_network_id = "network_id";
static const std::string json_driver_telemetry_tx_packets = "tx_packets";
static const std::string json_driver_telemetry_rx_packets = "rx_packets";
// Also the text of json_driver_tx_rate, so the same caution applies here.
static const std::string json_driver_telemetry_tx_rate = "tx_rate";
static const std::string json_driver_telemetry_rx_rate = "rx_rate";
static const std::string json_driver_telemetry_tx_mhz = "tx_mhz";
static const std::string json_driver_telemetry_rx_mhz = "rx_mhz";
// The text is plain "battery", identical to json_driver_battery among the driver options below.
static const std::string json_driver_telemetry_battery_percentage = "battery";
static const std::string json_driver_telemetry_temperature = "temperature";
static const std::string json_driver_telemetry_gps_status = "gps_status";
static const std::string json_driver_telemetry_gps_lat = "gps_lat";
static const std::string json_driver_telemetry_gps_lon = "gps_lon";
static const std::string json_driver_telemetry_gps_alt = "gps_alt";
static const std::string json_driver_telemetry_beacon_id = "beacon_id";
static const std::string json_driver_telemetry_beacon_delay = "beacon_delay";
static const std::string json_driver_telemetry_beacon_distance = "beacon_distance";
static const std::string json_driver_telemetry_beacon_link_quality = "beacon_link_quality";
// The beacon's position has its own prefixed names, so it can sit in the same object as the "gps_"
// members above without replacing them.
static const std::string json_driver_telemetry_beacon_gps_status = "beacon_gps_status";
static const std::string json_driver_telemetry_beacon_gps_lat = "beacon_gps_lat";
static const std::string json_driver_telemetry_beacon_gps_lon = "beacon_gps_lon";
static const std::string json_driver_telemetry_beacon_gps_alt = "beacon_gps_alt";

// Driver options and peer-visible driver data
static const std::string json_driver_simulation = "simulation";
static const std::string json_driver_battery = "battery";
static const std::string json_driver_hidden = "hidden";
static const std::string json_driver_beacon = "beacon";
static const std::string json_driver_extended_telemetry = "extended_telemetry";
// The text puts the side first, "gcs_driver_webpage", and its vehicle counterpart follows the same
// pattern; neither can be derived from the constant's name.
static const std::string json_driver_gcs_webpage = "gcs_driver_webpage";
static const std::string json_driver_vehicle_webpage = "vehicle_driver_webpage";
static const std::string json_driver_reconfigure = "reconfigure_driver";
static const std::string json_driver_acs_multiband_reset = "acs_multiband_reset";
