#include "ui/widgets/Resources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE names a function of the global namespace.
static void InitAssets() { Q_INIT_RESOURCE(assets); }

namespace vxai {

void EnsureUiResources() {
    static std::once_flag once;
    std::call_once(once, InitAssets);
}

}  // namespace vxai
