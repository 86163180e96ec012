#pragma once
// The controller of the AI-reference system: the look and reference library.
// It makes shots and library looks the current reference, imports references
// and show looks, filters and pages the library, keeps the selection and the
// active look, writes metadata edits back to the look documents and starts
// the cloud-library sync. Its state lives in the LUT cache, the look files,
// the UI state and the preferences.
//
// Main thread only; long work runs on the thread pool and reports back with
// messages.

#include "app-context/context/AppSystem.h"
#include "app-context/cloud/CloudLibraryManager.h"
#include "app-context/events/ReferenceEvents.h"

#include "Core/ThreadPool.h"

#include <functional>
#include <optional>

namespace vxai {

class App_AiReferenceControl : public SystemControl {
public:
    // Downloads one library (true: AI references) and reports the outcome.
    using LibrarySyncFn = std::function<CloudLibraryManager::SyncResult(bool references)>;

    explicit App_AiReferenceControl(AppContext* appCtx);
    // Stops a running paging task.
    ~App_AiReferenceControl() override;

    virtual void ReferenceCreateFromShot(uievent::ReferenceCreateFromShot* payload);
    virtual void ShowLookImportRequest(uievent::ShowLookImportRequest* payload);
    virtual void ImportReferences(uievent::ImportReferences* payload);
    virtual void NeuralLooksPreparsed(uievent::NeuralLooksPreparsed* payload);
    virtual void X01MetaDataChanged(uievent::X01MetaDataChanged* payload);
    virtual void SetFavourite(uievent::SetFavourite* payload);
    virtual void SetNeuralLookAsReference(uievent::SetNeuralLookAsReference* payload);
    virtual void RequestNewLooksToBePaged(uievent::RequestNewLooksToBePaged* payload);
    virtual void ReferencesSetAndMatch(uievent::ReferencesSetAndMatch* payload);
    virtual void FilterX01Request(uievent::FilterX01Request* payload);
    virtual void ShowLookActiveChanged(uievent::ShowLookActiveChanged* payload);
    virtual void ModifyNeuralLookSelection(uievent::ModifyNeuralLookSelection* payload);
    virtual void NeuralLookFolderParsed(uievent::NeuralLookFolderParsed* payload);
    virtual void SyncLibrary(uievent::SyncLibrary* payload);

    // The download the sync command runs (CloudLibraryManager::SyncLibrary
    // unless replaced, as tests do).
    void setLibrarySync(LibrarySyncFn fn) { _librarySync = std::move(fn); }

private:
    // Records "Create Reference" from the current reference to `params`.
    void createReference(const RefCreateParamsWithSrc& params, std::optional<SelectionType> selection);

    // One paging task per library kind (show looks, references): a request of
    // one browser stops only its own kind's task.
    std::optional<TaskHandle> pagingTask[2];
    LibrarySyncFn _librarySync;
};

}  // namespace vxai
