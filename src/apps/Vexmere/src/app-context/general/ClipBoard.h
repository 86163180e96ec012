#pragma once
// The application's own clipboard for copy and paste inside a project: one
// list of values per kind of content, so copying a grade keeps copied shots.
// In memory only; never the system clipboard. Main thread only.

#include <any>
#include <cstdint>
#include <memory>
#include <vector>

namespace vxai {

class ClipBoard {
public:
    // What each element of a kind's list holds.
    enum class ContentId : std::int32_t {
        kShots = 0,               // vxai::Shot
        kCmParams = 1,            // vxai::CMParams
        kGrading = 3,             // vxai::CDLValue
        kGradingAndCmParams = 4,  // vxai::GradingParams
    };

    static std::unique_ptr<ClipBoard> Create();
    virtual ~ClipBoard() = default;

    // Makes a copy of `contents` the content of `id`, replacing what was there.
    virtual void set(const std::vector<std::any>& contents, ContentId id) = 0;
    // True when `id` holds at least one element.
    virtual bool hasContent(ContentId id) const = 0;
    // The list of `id`, valid until the next set/clear/clearAll. Asking for an
    // id without content is a fatal assertion: check hasContent first.
    virtual const std::vector<std::any>& get(ContentId id) const = 0;
    virtual void clear(ContentId id) = 0;
    virtual void clearAll() = 0;
};

}  // namespace vxai
