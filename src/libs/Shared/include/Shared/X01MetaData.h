#pragma once
// The look library's record of one look document, kept by the LUT cache under
// the document UID. The cache stores, copies and returns it; the look library
// builds it from a document and edits it. Not part of the document itself.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>

namespace vxai {

struct X01MetaData {
    std::filesystem::path path;  // the document file
    std::string name;
    std::string uid;
    std::string projectOwner;  // empty when the document has none
    std::string library;       // empty when the document has none
    std::string note;
    std::unordered_set<std::string> tags;
    std::unordered_set<std::string> categories;
    std::int64_t lastVisibleTime = 0;   // when the look's tile was last on screen; 0 never
    std::int64_t creationTime = 0;      // seconds since the Unix epoch
    std::int64_t modificationTime = 0;  // seconds since the Unix epoch
    std::int32_t loadState = 1;         // 0 loaded, 1 not loaded, 2 load in progress
    bool isFavourite = false;
    bool hasGrade = false;  // a reference whose CDL is not the identity
    bool isUserLook = false;
    bool reservedFlag = false;
    bool hasLookParams = false;
    bool isLocked = false;
    bool isImported = false;
    bool madeWithChromaloom = false;
    std::optional<std::filesystem::path> srcURL;
    std::optional<std::string> projectName;

    X01MetaData() {
        tags.max_load_factor(1.0f);
        categories.max_load_factor(1.0f);
    }
};

}  // namespace vxai
