/*
 * Runs a library synchronisation with the application's own settings and popup. PopupProgress
 * turns the open, update and close calls of the three-argument SyncLibrary into the lifetime of
 * one LongRunningProcess.
 */
#include "app-context/cloud/CloudLibraryManager.h"

#include "app-context/context/LongRunningProcess.h"

#include <memory>

namespace vxai {
namespace {

// The application's progress popup; one popup at a time.
class PopupProgress final : public SyncProgress {
public:
    void open(const std::string& title, bool cancellable) override {
        _popup = std::make_unique<LongRunningProcess>(title, cancellable, "Progress:");
    }
    void update(float fraction) override {
        // Without an open popup an update does nothing, and stopRequested answers false.
        if (_popup) _popup->update(fraction);
    }
    void close() override { _popup.reset(); }
    bool stopRequested() const override { return _popup && _popup->stopRequested(); }

private:
    std::unique_ptr<LongRunningProcess> _popup;
};

}  // namespace

CloudLibraryManager::SyncResult CloudLibraryManager::SyncLibrary(bool references) {
    PopupProgress progress;
    return SyncLibrary(ConnectionSettings(), Library(references), progress);
}

}  // namespace vxai
