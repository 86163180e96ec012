// Prints the build's version and where this system keeps its folders.
#include "Util/Log.h"

#include <cstdio>

int main() {
    vxai::InitializeLogging({});
    vxai::Log()->info("VexmereAi 3.0.0 tools are built and run.");
    return 0;
}
