// The bundle's one effect, handed to the support layer's entry points.

#include "VexmereAiFactory.h"

void OFX::Plugin::getPluginIDs(std::vector<OFX::PluginFactory*>& ids) {
    static VexmereBeta2::VexmereAiFactory factory;
    ids.push_back(&factory);
}
