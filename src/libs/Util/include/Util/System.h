#pragma once
// Identity of the process, thread and machine (log lines, temporary folder
// names, the identity a plug-in reports to the match server). Stateless and
// thread-safe.

#include <cstddef>
#include <optional>
#include <string>

namespace vxai {

int GetCurrentProcessId();

// The standard library's hash of the calling thread's id: the same number on
// every call from one thread.
std::size_t GetThreadId();

// The host name, or empty when the system refuses.
std::string GetHostName();

// One address of this machine as text: the first IPv4 address of an up,
// non-loopback interface, else the first such IPv6 address other than "::1";
// empty when there is none. `hostName` is not consulted.
std::string GetMachineIP(const std::string& hostName);

// The 6-byte hardware address of the interface named exactly `interfaceName`
// as "xx:xx:xx:xx:xx:xx" (lower-case hex); empty when there is none.
std::optional<std::string> GetMACAddress(const std::string& interfaceName);

}  // namespace vxai
