/*
 * Passes look and reference events, and the helpers that work on lists of looks, to notHandled
 * under a fixed label each. No argument is read and no look is added, removed or stored, so the
 * calls are independent of one another. Messages that arrive as shared_ptr are held only while the
 * call runs.
 */
#include "app-context/AppGeneralControl.h"

namespace vxai {

void AppGeneralControl::ReferenceDeserialized(std::shared_ptr<msg::ReferenceDeserialized>) {
    notHandled("ReferenceDeserialized");
}

void AppGeneralControl::RefDeserializeCancelled(msg::RefDeserializeCancelled*) {
    notHandled("RefDeserializeCancelled");
}

void AppGeneralControl::PurgeLooks(msg::PurgeLooks*) { notHandled("PurgeLooks"); }

void AppGeneralControl::UpdateExistingShowlook(uievent::UpdateExistingShowlook*) {
    notHandled("UpdateExistingShowlook");
}

void AppGeneralControl::EditMetaData(uievent::EditMetaData*) { notHandled("EditMetaData"); }

void AppGeneralControl::ShowlookExportRequest(uievent::ShowlookExportRequest*) { notHandled("ShowlookExportRequest"); }

// The label keeps the method's Ptr suffix, which the message type ShowlookAlbumCoverLoaded does
// not have.
void AppGeneralControl::ShowlookAlbumCoverLoadedPtr(std::shared_ptr<msg::ShowlookAlbumCoverLoaded>) {
    notHandled("ShowlookAlbumCoverLoadedPtr");
}

void AppGeneralControl::NewShowlookFromChromaloom(uievent::NewShowlookFromChromaloom*) {
    notHandled("NewShowlookFromChromaloom");
}

void AppGeneralControl::ReferenceCreated(std::shared_ptr<msg::ReferenceCreated>) { notHandled("ReferenceCreated"); }

void AppGeneralControl::NewShowlooksAdded(uievent::NewShowlooksAdded*) { notHandled("NewShowlooksAdded"); }

void AppGeneralControl::ReferencesLoaded(std::shared_ptr<msg::ReferencesLoaded>) { notHandled("ReferencesLoaded"); }

void AppGeneralControl::ReferenceScopePreviewCompleted(std::shared_ptr<msg::ReferenceScopePreviewCompleted>) {
    notHandled("ReferenceScopePreviewCompleted");
}

void AppGeneralControl::ShowLookUpdateRequest(uievent::ShowLookUpdateRequest*) { notHandled("ShowLookUpdateRequest"); }

void AppGeneralControl::ShowlookModifierRequest(uievent::ShowlookModifierRequest*) {
    notHandled("ShowlookModifierRequest");
}

// Separate from the PurgeLooks event, which does not call it. The strategy and the isReference
// flag are both ignored, so every combination gives the same report.
void AppGeneralControl::PurgeShowLooks(PurgeStrategy /*strategy*/, bool /*isReference*/) {
    notHandled("PurgeShowLooks");
}

// The set is not examined, so an empty set is reported just like a filled one.
void AppGeneralControl::removeUserGeneratedShowlooksFromApp(const std::set<std::string>& /*uuids*/) {
    notHandled("removeUserGeneratedShowlooksFromApp");
}

// The paths are neither opened nor checked, and highlight makes no difference to the outcome.
void AppGeneralControl::synchronizeWithNewUserShowLooks(const std::vector<std::string>& /*paths*/, bool /*highlight*/) {
    notHandled("synchronizeWithNewUserShowLooks");
}

void AppGeneralControl::VisibleLooksChanged(uievent::VisibleLooksChanged*) { notHandled("VisibleLooksChanged"); }

}  // namespace vxai
