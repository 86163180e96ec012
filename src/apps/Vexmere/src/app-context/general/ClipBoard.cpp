/*
 * Keeps one list per content kind in a hash map, where a kind that was never set and one that
 * holds an empty list both count as having no content.
 */
#include "app-context/general/ClipBoard.h"

#include "Util/Assert.h"

#include <unordered_map>

namespace vxai {
namespace {

class ClipBoardImp final : public ClipBoard {
public:
    ClipBoardImp() { _contents.max_load_factor(1.0f); }

    void set(const std::vector<std::any>& contents, ContentId id) override {
        std::vector<std::any>& stored = _contents[id];
        // Setting a kind to the very list `get` returned for it leaves that list alone.
        if (&stored != &contents) stored = contents;
    }

    bool hasContent(ContentId id) const override {
        auto it = _contents.find(id);
        return it != _contents.end() && !it->second.empty();
    }

    const std::vector<std::any>& get(ContentId id) const override {
        VXAI_ASSERT(hasContent(id));
        return _contents.find(id)->second;
    }

    // Leaves an empty list behind, which `hasContent` reports as no content.
    void clear(ContentId id) override { _contents[id].clear(); }

    void clearAll() override { _contents.clear(); }

private:
    std::unordered_map<ContentId, std::vector<std::any>> _contents;
};

}  // namespace

std::unique_ptr<ClipBoard> ClipBoard::Create() { return std::make_unique<ClipBoardImp>(); }

}  // namespace vxai
