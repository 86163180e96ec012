#pragma once
// What the library tests share: a UI harness with a look cache, a browser
// panel of either kind over its facade, looks put straight into the look
// cache's metadata store, and a reading of the payloads' look UIDs.

#include "UiHarness.h"

#include "app-context/context/UIState.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/events/LookEvents.h"
#include "app-context/events/ReferenceEvents.h"
#include "app-context/facade/AppToUI.h"
#include "ui/widgets/FlowLayout.h"
#include "ui/library/LookControllerBase.h"
#include "ui/library/NeuralLookPanel.h"
#include "ui/library/ThumbnailScrollArea.h"
#include "ui/library/ThumbnailWidget.h"
#include "ui/widgets/ToolButton.h"

#include "Core/LUTCache.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vxai::testing {

inline AppHarness::Options LibraryOptions() {
    AppHarness::Options o;
    o.gpu = true;
    o.lookFolder = MakeTransformLookFolder({{"ODT-A", "Rec.709"}}, {});
    return o;
}

// The UID that a library request names, for the payloads the tiles and menus post.
inline std::optional<std::string> UidOf(const Message& m) {
    if (auto* p = std::any_cast<uievent::ShowlookModifierRequest>(&m.payload)) return p->uuid;
    if (auto* p = std::any_cast<uievent::SetFavourite>(&m.payload)) return p->uuid;
    if (auto* p = std::any_cast<uievent::EditMetaData>(&m.payload)) return p->uuid;
    if (auto* p = std::any_cast<uievent::OpenUUIDLocation>(&m.payload)) return p->uuid;
    if (auto* p = std::any_cast<uievent::ReferencesSetAndMatch>(&m.payload)) return p->uuid;
    if (auto* p = std::any_cast<uievent::SetNeuralLookAsReference>(&m.payload)) return p->uuid;
    if (auto* p = std::any_cast<uievent::ReferencePasteGrading>(&m.payload)) return p->uuid;
    if (auto* p = std::any_cast<uievent::ShowLookActiveChanged>(&m.payload)) return p->uuid;
    if (auto* p = std::any_cast<uievent::ModifyNeuralLookSelection>(&m.payload)) return p->uuid;
    if (auto* p = std::any_cast<uievent::ShowlookExportRequest>(&m.payload)) return p->uuid;
    return std::nullopt;
}

class LibraryTest : public ::testing::Test {
protected:
    LibraryTest() : ui(LibraryOptions()), posted(ui.app()) {}

    AppToUI& facade() { return ui.app().facade(); }
    UIState& state() { return ui.app().context().getUIState(); }
    LUTCache& cache() { return *ui.app().context().getLUTCache(); }

    // A look in the look cache's metadata store (as the general controller keeps it).
    X01MetaData addLook(const std::string& uid, const std::string& name, bool reference, int loadState = 0) {
        X01MetaData m;
        m.uid = uid;
        m.name = name;
        m.path = "/library/" + uid + (reference ? ".x02" : ".x01");
        m.srcURL = m.path;
        m.loadState = loadState;
        cache().setMetaData(uid, m);
        return m;
    }
    void update(const X01MetaData& m) { cache().setMetaData(m.uid, m); }

    // A browser of `type` with a grid `width` wide, initialised over the facade.
    NeuralLookPanel& makePanel(NeuralLookPanelType type, int width = 700) {
        panel = std::make_unique<NeuralLookPanel>();
        panel->initialize(&facade(), type);
        panel->_thumbnailScrollArea->resize(width, 400);
        return *panel;
    }
    LookControllerBase& controller() { return *panel->getController(); }

    // What the AI-reference controller does: placeholders first, then the filtered list.
    void preparse(const std::vector<X01MetaData>& looks, bool reference) {
        std::unordered_map<std::string, X01MetaData> table;
        for (const X01MetaData& m : looks) table.emplace(m.uid, m);
        facade().looksPreparsed.notify(table, reference, std::nullopt);
    }
    void applyList(const std::vector<std::string>& uids, NeuralLookPanelType type, bool sorting = true,
                   X01FilterType filter = X01FilterType{20}) {
        (type == NeuralLookPanelType::kReference ? state().neuralLookView.activeReferenceUuids
                                                 : state().neuralLookView.activeShowLookUuids) = uids;
        facade().lookFilterChanged.notify(filter, sorting, type);
    }

    // `count` looks "Look 0", "Look 1", ... (UIDs prefix + number) placed and listed in a browser of `type`.
    void showLooks(const std::string& prefix, int count, NeuralLookPanelType type) {
        const bool reference = type == NeuralLookPanelType::kReference;
        std::vector<X01MetaData> looks;
        std::vector<std::string> uids;
        for (int i = 0; i < count; ++i) {
            looks.push_back(addLook(prefix + std::to_string(i), "Look " + std::to_string(i), reference));
            uids.push_back(looks.back().uid);
        }
        preparse(looks, reference);
        applyList(uids, type);
    }

    // The titles of the tiles in the grid, in grid order.
    std::vector<std::string> gridNames() const {
        std::vector<std::string> names;
        FlowLayout* flow = panel->flowLayout();
        for (int i = 0; i < flow->count(); ++i) {
            auto* tile = qobject_cast<ThumbnailWidgetBase*>(flow->itemAt(i)->widget());
            names.push_back(tile ? tile->_title.toStdString() : "?");
        }
        return names;
    }
    ThumbnailWidgetBase* tile(const std::string& uid) const { return panel->getController()->getWidget(uid); }

    UiHarness ui;
    PostedMessages posted;
    std::unique_ptr<NeuralLookPanel> panel;
};

}  // namespace vxai::testing
