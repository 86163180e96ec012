#pragma once
// The controller of one library browser (AI references or show looks): it
// binds the facade's library channels, scans the two look folders of its
// kind at start and hands them to the AI-reference system, creates a
// placeholder tile for every look, turns filter changes into filter requests
// and applies the filtered list that comes back, and puts loaded images,
// metadata, selection and activation on the tiles. Main thread only.

#include "ui/library/LookControllerBase.h"

#include <memory>
#include <string>
#include <vector>

namespace vxai {

class NeuralLookPanel;

class NeuralLookControl : public LookControllerBase {
public:
    NeuralLookControl(NeuralLookPanel* panel, const AppToUI* appToUi);
    ~NeuralLookControl() override;

    void initialize(NeuralLookPanelType panelType) override;
    const std::vector<std::string>& getActiveUuids() const override;
    QWidget* getThumbScrollWidget() const override;
    int getThumbScrollAreaWidth() const override;
    void createPlaceHolders(const std::unordered_map<std::string, X01MetaData>& metaData,
                            std::optional<X01FilterType> filter) override;
    void centerOnLook(const std::string& uid) override;

    void addShowLooks(const std::vector<std::string>& uids, std::optional<X01FilterType> filter);
    void unloadShowlooks(const std::vector<std::string>& uids);
    void removeShowlooks(const std::vector<std::string>& uids);
    void updateShowLookView(X01FilterType filter);
    void refreshWithCurrentFilter();
    void onCurrentProjectOptionModified(bool currentProjectOnly);

private:
    bool concerns(bool isReference) const;
    void repaintPanel();
    void editMetaData(const X01MetaData& metaData);

    NeuralLookPanel* _panel;
    std::vector<std::unique_ptr<Subscription>> _subscriptions;
};

}  // namespace vxai
