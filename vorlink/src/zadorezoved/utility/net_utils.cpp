/*
 * Finds local interfaces and addresses by walking the system's interface list, and checks or
 * parses address and device texts. The lookups share each_ipv4_address, which hands out addresses
 * in host byte order so that they can be masked and compared as plain numbers. Two of them go
 * through first_interface, which returns name and address in one string, and each keeps its half.
 * The system's order decides which match comes first.
 */
#include "utility/net_utils.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "utility/log.h"

namespace {

// Calls visit(entry, address, mask) for each IPv4 address of the machine's interfaces
// (host byte order) until it returns true.
template <typename F>
void each_ipv4_address(F&& visit) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        // An entry can come without an address, and other families use another structure, so both
        // are tested before the casts below.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !it->ifa_netmask || !it->ifa_name)
            continue;
        const auto addr = ntohl(reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr);
        const auto mask = ntohl(reinterpret_cast<sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr);
        if (visit(*it, addr, mask))
            break;
    }
    // The names in the entries die here, so a visitor has to copy what it wants to keep.
    freeifaddrs(list);
}

template <typename F>
std::string first_interface(F&& match) {
    std::string result;
    each_ipv4_address([&](const ifaddrs& entry, std::uint32_t addr, std::uint32_t mask) {
        if (!match(entry.ifa_name, addr, mask))
            return false;
        char text[INET_ADDRSTRLEN] = {};
        in_addr a{htonl(addr)};
        inet_ntop(AF_INET, &a, text, sizeof text);
        result = std::string(entry.ifa_name) + '\n' + text;
        return true;
    });
    return result;
}

} // namespace

// Each part shifts the value left by 8 bits, and the end fills up the missing parts. "10.16" gives
// 0x0A10 after two parts, then moves 16 bits to 0x0A100000, which is 10.16.0.0.
std::optional<std::uint32_t> parse_partial_ipv4(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    int parts = 0;
    std::size_t pos = 0;
    while (true) {
        std::size_t end = text.find('.', pos);
        const std::string part = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // Rejects "10." and "10..1" through the empty part. At most three digits reach stoi, so it
        // cannot overflow; "010" reads as decimal 10.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const int n = std::stoi(part);
        if (n > 255 || ++parts > 4)
            return std::nullopt;
        value = (value << 8) | static_cast<std::uint32_t>(n);
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    // At least one part was read, so the shift is at most 24; a shift by 32 would be undefined.
    return value << (8 * (4 - parts));
}

bool is_ipv4_literal(const std::string& text) {
    in_addr a{};
    return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

// The pattern rules out an empty name before front() is called. A leading '-' is refused because a
// program could take the name for an option.
bool is_valid_device_name(const std::string& name) {
    static const std::regex pattern("^[A-Za-z0-9_.:-]{1,15}$");
    return std::regex_match(name, pattern) && name.front() != '-';
}

std::string get_preferred_source_address(const std::string& search_for) {
    if (search_for.empty())
        return {};
    const auto target = parse_partial_ipv4(search_for);
    const std::string found = first_interface([&](const char* name, std::uint32_t addr, std::uint32_t mask) {
        if (std::string(name).rfind(search_for, 0) == 0)
            return true;
        return target && (addr & mask) == (*target & mask);
    });
    const auto nl = found.find('\n');
    return nl == std::string::npos ? std::string() : found.substr(nl + 1);
}

// Compares subnets and does not ask the routing table: an address that is reached through a
// gateway gives an empty result.
std::string get_network_interface_for_ip(const std::string& address) {
    if (address.empty())
        return {};
    const auto target = parse_partial_ipv4(address);
    if (!target)
        return {};
    const std::string found = first_interface(
        [&](const char*, std::uint32_t addr, std::uint32_t mask) { return (addr & mask) == (*target & mask); });
    const auto nl = found.find('\n');
    return nl == std::string::npos ? std::string() : found.substr(0, nl);
}

std::optional<InterfaceNetwork> network_of_local_address(const std::string& address) {
    in_addr wanted{};
    if (inet_pton(AF_INET, address.c_str(), &wanted) != 1)
        return std::nullopt;
    std::optional<InterfaceNetwork> result;
    each_ipv4_address([&](const ifaddrs& entry, std::uint32_t addr, std::uint32_t mask) {
        if (addr != ntohl(wanted.s_addr))
            return false;
        InterfaceNetwork n;
        n.interface = entry.ifa_name;
        // An address label ("eth0:radio") gives the index of its device.
        n.index = if_nametoindex(n.interface.c_str());
        // Index 0 means that the system knows no such device; the walk goes on, as another entry
        // may carry the same address.
        if (n.index == 0)
            return false;
        n.address = addr;
        n.mask = mask;
        // The far address shares its storage with the broadcast address on Linux, so the flag must
        // be tested before it is read as a peer.
        if ((entry.ifa_flags & IFF_POINTOPOINT) && entry.ifa_dstaddr && entry.ifa_dstaddr->sa_family == AF_INET)
            n.peer = ntohl(reinterpret_cast<const sockaddr_in*>(entry.ifa_dstaddr)->sin_addr.s_addr);
        result = n;
        return true;
    });
    return result;
}

std::optional<std::uint16_t> get_free_udp_port() {
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (sock < 0) {
        VL_ERROR("Error creating socket");
        return std::nullopt;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = 0;
    if (bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        VL_ERROR("Error binding socket");
        close(sock);
        return std::nullopt;
    }
    // Port 0 let the kernel choose, and only the bound socket can tell which port it was, so this
    // comes before close. Once closed, the port is open to others again, and a later bind by the
    // caller can still fail.
    socklen_t len = sizeof addr;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        VL_ERROR("Error getting socket port");
        close(sock);
        return std::nullopt;
    }
    close(sock);
    return ntohs(addr.sin_port);
}

void set_thread_name(const std::string& name) { (void)pthread_setname_np(pthread_self(), name.c_str()); }
