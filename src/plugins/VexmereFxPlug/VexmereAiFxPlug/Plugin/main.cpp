// The service's entry point: the process belongs to the host framework. It has
// no options of its own but -h / --help; an option it does not know is a usage
// error (status 2).

#include "VexmereAiFxPlugPlugIn.h"

#include "Util/CommandLine.h"

namespace {

constexpr vxai::cli::Usage kUsage{
    "VexmereAiFxPlug-XPC-Service",
    "The effect plug-in's service for its host: the host framework starts it and talks to it; on\n"
    "a platform without that framework it says so in one log line and ends with status 0.",
    "VexmereAiFxPlug-XPC-Service", vxai::cli::Audience::eUsers, 2};

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::cli::CheckArguments(argc, argv, kUsage, {})) return *done;
    return vxai::fxplug::startServicePrincipal();
}
