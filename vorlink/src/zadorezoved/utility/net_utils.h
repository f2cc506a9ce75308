#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The IPv4 address of the first local interface whose name begins with `search_for`
// or whose subnet holds `search_for` read as an IPv4 address (missing trailing parts
// count as 0: "10.16" is 10.16.0.0). Empty for an empty text or when none matches.
std::string get_preferred_source_address(const std::string& search_for);

// The name of the first local interface whose subnet holds `address`; empty when none.
std::string get_network_interface_for_ip(const std::string& address);

// Where a local IPv4 address is: its interface (name, or the address's label such as
// "eth0:radio", and index) and the interface address's network and mask, in host byte
// order. `peer` is the far end of a point-to-point interface, 0 on others.
struct InterfaceNetwork {
    std::string interface;
    unsigned index = 0;
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
    std::uint32_t peer = 0;
};

// The network of the local interface that carries `address` (a full dotted IPv4
// address); nothing when no interface carries it.
std::optional<InterfaceNetwork> network_of_local_address(const std::string& address);

// A UDP port the system hands out right now (bound on all addresses, then closed).
std::optional<std::uint16_t> get_free_udp_port();

// Names the calling thread; names the system refuses (over 15 characters) are ignored.
void set_thread_name(const std::string& name);

// A full dotted IPv4 literal ("a.b.c.d").
bool is_ipv4_literal(const std::string& text);

// "a", "a.b", "a.b.c" or "a.b.c.d", parts 0-255; missing parts count as 0.
std::optional<std::uint32_t> parse_partial_ipv4(const std::string& text);

// A network device name that is safe to hand to another program.
bool is_valid_device_name(const std::string& name);
