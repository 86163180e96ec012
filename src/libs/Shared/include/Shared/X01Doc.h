#pragma once
// Look documents: X01 show looks and X02 references (an X01 that also carries
// a reference record). Stored as small XML files ("x01Doc" root) that every
// program of the system reads, so element names, order and text forms are fixed.
//
// Threads: a document has no locks. compressedLUT(), compressedPreProcessLUT(),
// albumCoverImageData() and the exports modify the document (deferred fetch,
// host info), so a live document never crosses threads: other threads get
// copies (cmParams() hands out a copy for the same reason).
// exportHostInfoString is process-wide: set it before exporting on several threads.
//
// Old files: the reader also takes the legacy elements that only old documents
// hold (XLK2 and XPLK2: a scrambled .cube text in the length-prefixed LZ4 form;
// XLK and XAK: LZFSE, which this platform cannot decode; P_F for P_C_F). Such a
// document reads with needsToBeUpdated set; the writer stores the current form.

#include "Shared/CDLValue.h"
#include "Shared/CMParams.h"
#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Dialect.h"

#include <glm/vec3.hpp>
#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vxai {

// Only 0..3 are valid; a file with another INTENT does not read.
enum class X01DocIntent : std::int32_t {
    eShowLook = 0,
    eInputTransform = 1,
    eReference = 2,
    eOutputTransform = 3,
};

// A value that a document may fetch from its source file later.
template <class T>
struct lazy_field {
    std::optional<T> value;
    bool loaded = false;   // a read found the field's element (even when its payload failed)
    bool pending = false;  // a deferred read left the element in the source file
};

// The reference record of an X02 document (its JSON text lives in X01Doc::refText).
struct X01Ref {
    std::string fullHDImageData;  // base64 text of the full-HD reference image
    CDLValue cdl;
    std::optional<std::string> idt;
    std::optional<std::string> odt;
    std::optional<std::vector<glm::vec3>> dominantColors;
    std::optional<std::string> originalMedia;

    // True when the record holds image text.
    static bool Validate(const X01Ref& ref) { return !ref.fullHDImageData.empty(); }
    // 0 without image text or without dominant colours; covers the image text,
    // the CDL, idt and odt (not the colours or the media).
    std::size_t hash() const;
};

// The members of the JSON form (its keys).
constexpr auto VxaiFields(const X01Ref*) {
    return std::make_tuple(VXAI_FIELD(X01Ref, fullHDImageData), VXAI_FIELD(X01Ref, cdl),
                           VXAI_FIELD(X01Ref, idt), VXAI_FIELD(X01Ref, odt),
                           VXAI_FIELD(X01Ref, dominantColors), VXAI_FIELD(X01Ref, originalMedia));
}

// Posted on NotificationCenter::defaultCenter(), on the setting thread, with the
// document as the object, whenever setDirtyFlag(true) is called.
inline constexpr const char* kX01ModifiedNotificationName = "kX01ModifiedNotificationName";

// An export refused before anything was written; what() is the reason.
class X01ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a read takes the document's LUT elements.
enum class X01LUTRead {
    eDecoded,   // decoded into `data`; a payload that does not decode to its table is dropped (logged)
    eDeferred,  // left in the file until first asked for (fromFile only; fromData reads eDecoded)
    // Kept compressed (`data` empty, decoded where used), each checked by
    // X01CompressedLUT::checkDecodes and dropped as with eDecoded when it fails:
    // for listings and stores that hold many documents.
    eChecked,
};

class X01Doc {
public:
    // Read from an old form (a legacy LUT element, or intent 2 with a look LUT):
    // the file should be written again.
    bool needsToBeUpdated = false;
    bool embedded = false;          // read from inside the caller's base folder
    std::optional<std::filesystem::path> srcURL;  // file the document was read from
    // The UID element that file held when it was read (empty when it had none).
    // A deferred LUT is fetched only while the file still holds that UID, so a
    // file rewritten with another look never lends this document its LUT.
    std::optional<std::string> srcUID;
    std::string name = "Untitled Show Look";
    std::string uid;  // a new UUID in every new document
    std::optional<std::string> hostInfo;
    X01DocIntent intent = X01DocIntent::eShowLook;
    bool allowRW = false;
    std::optional<bool> isFav;
    std::optional<bool> isLocked;
    std::optional<bool> isImported;
    std::optional<bool> projectVisibleToOther;
    std::optional<float> cmBlend;
    std::size_t cachedHash = 0;  // a stored hash() of reference documents; 0 when unknown
    std::string note;
    std::vector<std::string> tags;
    std::vector<std::string> categories;
    std::optional<std::string> library;
    std::optional<std::string> projectOwner;
    std::optional<std::string> projectName;
    bool madeWithChromaloom = false;
    bool dirtyFlag = false;  // changed since made or read; writing does not clear it
    std::optional<std::vector<std::byte>> albumCover;  // XAK2 bytes (the LZ4-prefixed image)
    // A deferred read left the album cover in the source file; albumCoverImageData() fetches it.
    bool albumCoverPending = false;
    lazy_field<X01CompressedLUT> lookLUT;
    lazy_field<X01CompressedLUT> preProcessLUT;
    CMParams lookParams;
    std::optional<std::string> refText;   // XREF: the reference record as JSON text
    std::optional<X01Ref> refRecord;      // parsed form; not kept in step with refText
    // The rules the document was read by; its deferred parts are fetched and
    // its exports written by them too.
    X01Dialect dialect = X01Dialect::eDesktop;

    // When set, every export writes it as the document's hostInfo.
    static std::optional<std::string> exportHostInfoString;

    X01Doc();
    X01Doc(const X01Doc&) = default;
    X01Doc(X01Doc&&) = default;
    X01Doc& operator=(const X01Doc&) = default;
    X01Doc& operator=(X01Doc&&) = default;
    ~X01Doc() = default;

    // A new document with the same content: new UUID, no source path (nor srcUID),
    // dirtyFlag and allowRW true, needsToBeUpdated false.
    [[nodiscard]] X01Doc copy() const;

    // ---- Reading and writing -------------------------------------------------
    // From XML text in memory; empty (and one error log line) on failure.
    [[nodiscard]] static std::optional<X01Doc> fromData(const char* data, std::size_t length,
                                                        X01Dialect dialect = X01Dialect::eDesktop,
                                                        X01LUTRead lutRead = X01LUTRead::eDecoded);
    // From a file; the error text on failure ("Failed to open file", a tinyxml2
    // error name, "No <x01Doc> element.", or "Not a look document file ..." for
    // a folder, device or file above 512 MiB). `embedded` is set when the file lies
    // inside `baseFolder` (empty: the working folder). With deferLUTs the two LUT
    // elements and the album cover stay in the file until first asked for
    // (compressedLUT(), compressedPreProcessLUT(), albumCoverImageData()); the
    // first of those reads the file once for all three, and only while it still
    // holds the UID it held when read.
    // A payload is decoded (or checked) only once the file's XML text is let
    // go: the text, the payload and the table are never held at once.
    [[nodiscard]] static std::variant<X01Doc, std::string> fromFile(const std::filesystem::path& file,
                                                                    const std::filesystem::path& baseFolder,
                                                                    bool deferLUTs,
                                                                    X01Dialect dialect = X01Dialect::eDesktop);
    [[nodiscard]] static std::variant<X01Doc, std::string> fromFile(const std::filesystem::path& file,
                                                                    const std::filesystem::path& baseFolder,
                                                                    X01LUTRead lutRead,
                                                                    X01Dialect dialect = X01Dialect::eDesktop);
    // The document as XML text (fetches deferred LUTs first).
    [[nodiscard]] std::string exportToString();
    // Replaces `file` through a temporary file and a rename. Throws
    // std::system_error: "Failed to open file <path>" when the temporary file
    // cannot be made, "Failed to write file <path>" when writing or renaming fails.
    // An eEffect document first needs a path, a name and a uid: without one it
    // logs and throws X01ExportError ("No path specified", "Name Missing",
    // "UID missing") and writes nothing.
    void exportToFile(const std::filesystem::path& file);
    // The non-throwing form: the exception's text as the error.
    [[nodiscard]] tl::expected<void, std::string> tryExportToFile(const std::filesystem::path& file);

    // ---- Accessors ------------------------------------------------------------
    // Fetches a deferred album cover first; the const form returns what is held.
    std::optional<std::vector<std::byte>>& albumCoverImageData();
    const std::optional<std::vector<std::byte>>& albumCoverImageData() const { return albumCover; }
    void setAlbumCoverData(const std::optional<std::vector<std::byte>>& data) {
        albumCover = data;
        albumCoverPending = false;
    }
    std::optional<std::string>& refDataAsString() { return refText; }
    const std::optional<std::string>& refDataAsString() const { return refText; }
    std::optional<X01Ref>& refData() { return refRecord; }
    const std::optional<X01Ref>& refData() const { return refRecord; }
    bool hasReference() const { return refText.has_value(); }

    // The LUT payloads, fetched from the source file first when deferred. Never
    // throw: a LUT element that does not read is logged and leaves the field empty;
    // a source file that now holds another document (other UID) is not used.
    std::optional<X01CompressedLUT>& compressedLUT();
    std::optional<X01CompressedLUT>& compressedPreProcessLUT();

    // A copy: a render thread keeps its own while the document changes.
    CMParams cmParams() const { return lookParams; }
    // Stores the parameters; marks the document dirty (setDirtyFlag) when they
    // differ (by CMParams::isEqualTo in the eEffect dialect).
    void setCMParams(const CMParams& params);
    // Setting true also posts kX01ModifiedNotificationName.
    void setDirtyFlag(bool dirty);
    bool isFavourite() const { return isFav.value_or(false); }
    void setFavourite(bool fav) { isFav = fav; }
    bool isLockedOrNot() const { return isLocked.value_or(false); }
    bool isImportedOrNot() const { return isImported.value_or(false); }

    // Comma-joined lists (no spaces, no escaping; "" for none).
    std::string tagsAsTokenString() const;
    std::string categoriesAsTokenString() const;
    // Split at commas, trimmed, sorted case-insensitively; marks the document
    // dirty only when the list changes.
    void setTagsFromTokenString(const std::string& text);
    void setCategoriesFromTokenString(const std::string& text);

    // Built with the look builder, no pre-process LUT, identity parameters. In
    // the eEffect dialect a pre-process LUT still left in the source file by a
    // deferred read counts as one.
    bool isDefinitelyIdentity() const;
    // Ordering for sorted lists: negative, 0 or positive as this document sorts
    // before, with or after `other`, by name (or the UID when the name is empty),
    // case-insensitively. A null `other` sorts first.
    int nameCompare(const X01Doc* other) const;
    // "<X01Doc UID (name) 0|1>", the digit being `embedded`.
    std::string description() const;
    // Stable 64-bit hash of the parameters, name, note, tags, categories,
    // library, project owner, reference text and album cover.
    std::size_t hash() const;
};

// The text of a legacy LUT element (XLK2, XPLK2) holding the given .cube text:
// scrambled, in the length-prefixed LZ4 form, base64 in lines of 76. Nothing
// in the system writes such elements; tools and tests make old files with it.
// Empty when the text is too large for one LZ4 block.
[[nodiscard]] std::string EncodeLegacyLUTPayload(std::string_view cubeText);

// Case-insensitive "a sorts before b" (C toupper per character; a prefix sorts first).
bool lexicographical_compare_case_insensitive(std::string_view a, std::string_view b);

}  // namespace vxai
