/*
 * Reports the completion message to notHandled without reading its contents.
 */
#include "app-context/AppGeneralControl.h"

namespace vxai {

void AppGeneralControl::MatchShotsToReferenceCompleted(msg::MatchShotsToReferenceCompleted*) {
    notHandled("MatchShotsToReferenceCompleted");
}

}  // namespace vxai
