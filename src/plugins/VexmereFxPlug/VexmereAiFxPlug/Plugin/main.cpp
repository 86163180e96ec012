// The service's entry point: the process belongs to the host framework.

#include "VexmereAiFxPlugPlugIn.h"

int main() { return vxai::fxplug::startServicePrincipal(); }
