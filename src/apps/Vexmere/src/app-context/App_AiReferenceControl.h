#pragma once
// The controller of the AI-reference system: the look and reference library.
// Main thread only; long work runs on the thread pool and reports back with
// messages. An operation whose behaviour is not built yet logs "not handled:
// <operation>".

#include "app-context/AppSystem.h"
#include "app-context/events/ReferenceEvents.h"

namespace vxai {

class App_AiReferenceControl : public SystemControl {
public:
    explicit App_AiReferenceControl(AppContext* appCtx) : SystemControl(appCtx) {}
    ~App_AiReferenceControl() override = default;

    virtual void ReferenceCreateFromShot(uievent::ReferenceCreateFromShot* payload);
    virtual void ShowLookImportRequest(uievent::ShowLookImportRequest* payload);
    virtual void ImportReferences(uievent::ImportReferences* payload);
    virtual void NeuralLooksPreparsed(uievent::NeuralLooksPreparsed* payload);
    virtual void NeuralLookFolderParsed(uievent::NeuralLookFolderParsed* payload);
    virtual void X01MetaDataChanged(uievent::X01MetaDataChanged* payload);
    virtual void SetFavourite(uievent::SetFavourite* payload);
    virtual void SetNeuralLookAsReference(uievent::SetNeuralLookAsReference* payload);
    virtual void ModifyNeuralLookSelection(uievent::ModifyNeuralLookSelection* payload);
    virtual void RequestNewLooksToBePaged(uievent::RequestNewLooksToBePaged* payload);
    virtual void ReferencesSetAndMatch(uievent::ReferencesSetAndMatch* payload);
    virtual void FilterX01Request(uievent::FilterX01Request* payload);
    virtual void ShowLookActiveChanged(uievent::ShowLookActiveChanged* payload);
    virtual void SyncLibrary(uievent::SyncLibrary* payload);
};

}  // namespace vxai
