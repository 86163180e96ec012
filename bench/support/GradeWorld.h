#pragma once
// The world of the benchmarks that grade through a look cache.

#include "BaseLooks.h"

#include "Core/ColorPipeline.h"
#include "Core/LUTCache.h"
#include "GPU/Context.h"
#include "Util/ScopedDirInTemp.h"

#include "../BenchLooks.h"

#include <filesystem>
#include <memory>

namespace vxai::bench {

// A grade benchmark's world: a temporary look folder `base` holding the base
// documents and the input, output, negative and print stages of `stages`
// (BenchLooks.h), the compute device, and a pipeline state. The benchmark
// adds its own documents and then opens the cache over the folder.
struct GradeWorld {
    ScopedDirInTemp dir;
    gpu::Context ctx;
    std::filesystem::path base;
    std::unique_ptr<LUTCache> cache;
    ColorPipelineStateObject state;

    GradeWorld() : ctx(std::move(*gpu::Context::create())), base(std::filesystem::path(dir.path()) / kLookFolderName) {
        WriteBaseLooks(base);
        WriteDoc(base / "IDT", stages::kIdt, Warp(33, 0.2f));
        WriteDoc(base / "ODT", stages::kOdt, Warp(33, 0.3f));
        WriteDoc(base / "chromaloom_negative_gamut", stages::kNeg, Warp(33, 0.25f));
        WriteDoc(base / "chromaloom_print_gamut", stages::kPrint, Warp(33, 0.35f));
    }
    void openCache() { cache = LUTCache::CreateForLookFolder(ctx, base); }
};

}  // namespace vxai::bench
