#include "Util/System.h"

#include <arpa/inet.h>
#include <cstdio>
#include <fmt/format.h>
#include <functional>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace vxai {

int GetCurrentProcessId() { return static_cast<int>(::getpid()); }

std::size_t GetThreadId() { return std::hash<std::thread::id>{}(std::this_thread::get_id()); }

std::string GetHostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name) != 0) return {};
    name[sizeof name - 1] = '\0';  // a truncated name need not be terminated
    return name;
}

namespace {

struct InterfaceList {
    ifaddrs* head = nullptr;
    InterfaceList() {
        if (::getifaddrs(&head) != 0) {
            std::perror("getifaddrs");
            head = nullptr;
        }
    }
    ~InterfaceList() {
        if (head) ::freeifaddrs(head);
    }
    InterfaceList(const InterfaceList&) = delete;
    InterfaceList& operator=(const InterfaceList&) = delete;
};

bool IsUpNonLoopback(const ifaddrs* entry) {
    return (entry->ifa_flags & IFF_UP) && !(entry->ifa_flags & IFF_LOOPBACK) && entry->ifa_addr;
}

}  // namespace

std::string GetMachineIP(const std::string& /*hostName*/) {
    InterfaceList list;
    if (!list.head) return {};
    for (const ifaddrs* entry = list.head; entry; entry = entry->ifa_next) {
        if (!IsUpNonLoopback(entry) || entry->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (!::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) continue;
        if (std::string_view(text) != "127.0.0.1") return text;
    }
    for (const ifaddrs* entry = list.head; entry; entry = entry->ifa_next) {
        if (!IsUpNonLoopback(entry) || entry->ifa_addr->sa_family != AF_INET6) continue;
        char text[INET6_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
        if (!::inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text)) continue;
        if (std::string_view(text) != "::1") return text;
    }
    return {};
}

std::optional<std::string> GetMACAddress(const std::string& interfaceName) {
    InterfaceList list;
    if (!list.head) return std::nullopt;
    for (const ifaddrs* entry = list.head; entry; entry = entry->ifa_next) {
        // Linux reports the link level as AF_PACKET entries.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        if (!entry->ifa_name || interfaceName != entry->ifa_name) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen != 6) continue;
        const unsigned char* a = link->sll_addr;
        return fmt::format("{:02x}:{:02x}:{:02x}:{:02x}:{:02x}:{:02x}", a[0], a[1], a[2], a[3], a[4], a[5]);
    }
    return std::nullopt;
}

}  // namespace vxai
