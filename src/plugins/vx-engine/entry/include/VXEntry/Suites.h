#pragma once
// Suites acquired for the length of one operation. A suite the host cannot
// give shows "Not able to acquire AEFX Suite." (when out_data is given) and
// throws A_Err_MISSING_SUITE as a PF_Err, which the entry point returns.

#include "AEHost/Effect.h"

#include <cstdio>

namespace vxai::vxengine {

inline constexpr const char* kMissingSuiteMessage = "Not able to acquire AEFX Suite.";

// Writes a message into return_msg and asks the host to show it.
inline void ShowMessage(PF_OutData* out_data, const char* text) {
    if (!out_data) return;
    std::snprintf(out_data->return_msg, sizeof out_data->return_msg, "%s", text);
    out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
}

template <class Suite>
class ScopedSuite {
public:
    // `missing` is thrown when the suite cannot be acquired; the message is
    // shown only for A_Err_MISSING_SUITE.
    ScopedSuite(const PF_InData* in_data, PF_OutData* out_data, const char* name, int version,
                PF_Err missing = A_Err_MISSING_SUITE)
        : _basic(in_data ? in_data->pica_basicP : nullptr), _name(name), _version(version) {
        const void* suite = nullptr;
        if (!_basic || !_basic->AcquireSuite || _basic->AcquireSuite(name, version, &suite) != 0 || !suite) {
            if (missing == A_Err_MISSING_SUITE) ShowMessage(out_data, kMissingSuiteMessage);
            throw PF_Err{missing};
        }
        _suite = static_cast<const Suite*>(suite);
    }
    ~ScopedSuite() {
        if (_basic && _basic->ReleaseSuite) _basic->ReleaseSuite(_name, _version);
    }
    ScopedSuite(const ScopedSuite&) = delete;
    ScopedSuite& operator=(const ScopedSuite&) = delete;

    const Suite* operator->() const { return _suite; }
    const Suite* get() const { return _suite; }

private:
    SPBasicSuite* _basic;
    const char* _name;
    int _version;
    const Suite* _suite = nullptr;
};

using HandleSuite = ScopedSuite<PF_HandleSuite2>;
inline HandleSuite AcquireHandleSuite(const PF_InData* in_data, PF_OutData* out_data) {
    return HandleSuite(in_data, out_data, kPFHandleSuite, kPFHandleSuiteVersion2);
}

}  // namespace vxai::vxengine
