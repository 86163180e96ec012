#pragma once
// The compiled-in art (assets/assets.qrc) lives in a static library, whose
// resource object the linker keeps only when something refers to it: every
// user of ":/assets/..." paths calls this first. Any number of calls.

namespace vxai {

void EnsureUiResources();

}  // namespace vxai
