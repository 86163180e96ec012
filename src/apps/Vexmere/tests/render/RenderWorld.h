#pragma once
// The compute context and a LUT cache holding the built-in documents (every
// grade needs the identity and gamut-limit ones), made once per test program.

#include "../../../../libs/Core/tests/pipeline/LookFolderFixture.h"

#include "MediaEngine/media-engine.h"

namespace vxai::testing {

inline gpu::Context& RenderContext() {
    return SharedContext();
}

inline LUTCache& RenderCache() {
    static LookFolder folder;
    static std::unique_ptr<LUTCache> cache = [] {
        MediaEngine::MediaIO::RegisterExtensions();
        return folder.open(SharedContext());
    }();
    return *cache;
}

}  // namespace vxai::testing
