// The X01/X02 XML file form: one table of fields drives both reading and
// writing, so that element names and their order live in one place.

#include "Shared/X01Doc.h"

#include "lut/NumberText.h"
#include "Shared/X01LUT.h"
#include "Util/Base64.h"
#include "Util/Compression.h"
#include "Util/RunEach.h"
#include "Util/Scrambler.h"
#include "Util/FileUtils.h"
#include "Util/Log.h"
#include "Util/StringUtils.h"
#include "x01/X01DocInternal.h"

#include <fmt/format.h>
#include <lz4.h>
#include <tinyxml2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>
#include <span>
#include <tuple>

namespace vxai {

namespace internal {

namespace fs = std::filesystem;
using tinyxml2::XMLElement;
using tinyxml2::XMLError;

template <class T>
struct field {
    const char* name;
    std::function<T&(X01Doc&)> get;
};

// Marks the members written only when present and read without failing the
// document on a bad value (FAV, LOCKED, IMPORTED, VISTOALL, CM_BLEND).
template <class T>
struct lenient {
    std::optional<T> value;
};

#define VXAI_XML_FIELD(T, NAME, EXPR) \
    field<T> { NAME, [](X01Doc& d) -> T& { return EXPR; } }

using OptString = std::optional<std::string>;
using StringList = std::vector<std::string>;
using Bytes = std::optional<std::vector<std::byte>>;
using LazyLUT = lazy_field<X01CompressedLUT>;

struct Parser {
    static inline const auto xml_fields = std::make_tuple(
        VXAI_XML_FIELD(bool, "MWCM", d.madeWithChromaloom),
        VXAI_XML_FIELD(std::string, "NAME", d.name),
        VXAI_XML_FIELD(std::string, "UID", d.uid),
        VXAI_XML_FIELD(OptString, "HOST", d.hostInfo),
        VXAI_XML_FIELD(bool, "ARW", d.allowRW),
        VXAI_XML_FIELD(std::string, "NOTE", d.note),
        VXAI_XML_FIELD(X01DocIntent, "INTENT", d.intent),
        VXAI_XML_FIELD(StringList, "TAGS", d.tags),
        VXAI_XML_FIELD(StringList, "CATS", d.categories),
        VXAI_XML_FIELD(bool, "PRPR_F", d.lookParams.preProcessFlag),
        VXAI_XML_FIELD(double, "PRPR_M", d.lookParams.preProcessMix),
        VXAI_XML_FIELD(bool, "CRNCH_F", d.lookParams.crunchFlag),
        VXAI_XML_FIELD(double, "CRNCH", d.lookParams.crunchAmount),
        VXAI_XML_FIELD(bool, "MOD_F", d.lookParams.modifiersFlag),
        VXAI_XML_FIELD(double, "OFF_R", d.lookParams.cdl.plValue.rgb[0]),
        VXAI_XML_FIELD(double, "OFF_G", d.lookParams.cdl.plValue.rgb[1]),
        VXAI_XML_FIELD(double, "OFF_B", d.lookParams.cdl.plValue.rgb[2]),
        VXAI_XML_FIELD(double, "OFF_C", d.lookParams.cdl.plValue.cmy[0]),
        VXAI_XML_FIELD(double, "OFF_M", d.lookParams.cdl.plValue.cmy[1]),
        VXAI_XML_FIELD(double, "OFF_Y", d.lookParams.cdl.plValue.cmy[2]),
        VXAI_XML_FIELD(double, "LIFT_MASTER", d.lookParams.liftMaster),
        VXAI_XML_FIELD(double, "LIFT_R", d.lookParams.liftOffsets.rgb[0]),
        VXAI_XML_FIELD(double, "LIFT_G", d.lookParams.liftOffsets.rgb[1]),
        VXAI_XML_FIELD(double, "LIFT_B", d.lookParams.liftOffsets.rgb[2]),
        VXAI_XML_FIELD(double, "LIFT_C", d.lookParams.liftOffsets.cmy[0]),
        VXAI_XML_FIELD(double, "LIFT_M", d.lookParams.liftOffsets.cmy[1]),
        VXAI_XML_FIELD(double, "LIFT_Y", d.lookParams.liftOffsets.cmy[2]),
        VXAI_XML_FIELD(double, "GAMMA_MASTER", d.lookParams.gammaMaster),
        VXAI_XML_FIELD(double, "GAMMA_R", d.lookParams.gammaOffsets.rgb[0]),
        VXAI_XML_FIELD(double, "GAMMA_G", d.lookParams.gammaOffsets.rgb[1]),
        VXAI_XML_FIELD(double, "GAMMA_B", d.lookParams.gammaOffsets.rgb[2]),
        VXAI_XML_FIELD(double, "GAMMA_C", d.lookParams.gammaOffsets.cmy[0]),
        VXAI_XML_FIELD(double, "GAMMA_M", d.lookParams.gammaOffsets.cmy[1]),
        VXAI_XML_FIELD(double, "GAMMA_Y", d.lookParams.gammaOffsets.cmy[2]),
        VXAI_XML_FIELD(double, "GAIN_MASTER", d.lookParams.gainMaster),
        VXAI_XML_FIELD(double, "GAIN_R", d.lookParams.gainOffsets.rgb[0]),
        VXAI_XML_FIELD(double, "GAIN_G", d.lookParams.gainOffsets.rgb[1]),
        VXAI_XML_FIELD(double, "GAIN_B", d.lookParams.gainOffsets.rgb[2]),
        VXAI_XML_FIELD(double, "GAIN_C", d.lookParams.gainOffsets.cmy[0]),
        VXAI_XML_FIELD(double, "GAIN_M", d.lookParams.gainOffsets.cmy[1]),
        VXAI_XML_FIELD(double, "GAIN_Y", d.lookParams.gainOffsets.cmy[2]),
        VXAI_XML_FIELD(bool, "OFF_RGB_F", d.lookParams.exposureFlag),
        VXAI_XML_FIELD(double, "OFF_RGB", d.lookParams.cdl.plValue.luma),
        VXAI_XML_FIELD(bool, "CONTRAST_F", d.lookParams.contrastFlag),
        VXAI_XML_FIELD(double, "CONTRAST", d.lookParams.cdl.contrast),
        VXAI_XML_FIELD(double, "PIVOT", d.lookParams.cdl.pivot),
        VXAI_XML_FIELD(bool, "PIVOT_F", d.lookParams.pivotFlag),
        VXAI_XML_FIELD(bool, "TMP_F", d.lookParams.tempFlag),
        VXAI_XML_FIELD(double, "TMP", d.lookParams.temp),
        VXAI_XML_FIELD(bool, "PP_F", d.lookParams.pushPullFlag),
        VXAI_XML_FIELD(double, "PP", d.lookParams.pushPull),
        VXAI_XML_FIELD(bool, "SUB_F", d.lookParams.subtractiveFlag),
        VXAI_XML_FIELD(double, "SUB_C", d.lookParams.subtractiveC),
        VXAI_XML_FIELD(double, "SUB_M", d.lookParams.subtractiveM),
        VXAI_XML_FIELD(double, "SUB_Y", d.lookParams.subtractiveY),
        VXAI_XML_FIELD(bool, "SAT_F", d.lookParams.satFlag),
        VXAI_XML_FIELD(double, "SAT", d.lookParams.sat),
        VXAI_XML_FIELD(bool, "N_F", d.lookParams.negativeFlag),
        VXAI_XML_FIELD(OptString, "N_G_N", d.lookParams.negativeGamutUID),
        VXAI_XML_FIELD(double, "N_G_M", d.lookParams.negativeGamutMix),
        VXAI_XML_FIELD(bool, "P_C_F", d.lookParams.printContrastFlag),
        VXAI_XML_FIELD(OptString, "P_C_N", d.lookParams.printContrastUID),
        VXAI_XML_FIELD(double, "P_C_M", d.lookParams.printContrastMix),
        VXAI_XML_FIELD(bool, "P_G_F", d.lookParams.printGamutFlag),
        VXAI_XML_FIELD(OptString, "P_G_N", d.lookParams.printGamutUID),
        VXAI_XML_FIELD(double, "P_G_M", d.lookParams.printGamutMix),
        VXAI_XML_FIELD(bool, "PPR_F", d.lookParams.postProcessFlag),
        VXAI_XML_FIELD(OptString, "PPR_N", d.lookParams.postProcessUID),
        VXAI_XML_FIELD(double, "PPR_M", d.lookParams.postProcessMix),
        VXAI_XML_FIELD(bool, "GLBL_F", d.lookParams.globalFlag),
        VXAI_XML_FIELD(double, "GLBL", d.lookParams.global));
    static_assert(std::tuple_size_v<decltype(xml_fields)> == 71);

    static inline const auto album_cover_field = VXAI_XML_FIELD(Bytes, "XAK2", d.albumCover);
    static inline const auto lut_field = VXAI_XML_FIELD(LazyLUT, kLookLUTElement, d.lookLUT);
    static inline const auto pplut_field = VXAI_XML_FIELD(LazyLUT, kPreProcessLUTElement, d.preProcessLUT);
    static inline const auto is_fav_field = VXAI_XML_FIELD(std::optional<bool>, "FAV", d.isFav);
    static inline const auto is_locked_field = VXAI_XML_FIELD(std::optional<bool>, "LOCKED", d.isLocked);
    static inline const auto is_imported_field = VXAI_XML_FIELD(std::optional<bool>, "IMPORTED", d.isImported);
    static inline const auto library_field = VXAI_XML_FIELD(OptString, "LIB", d.library);
    static inline const auto cm_blend_field = VXAI_XML_FIELD(std::optional<float>, "CM_BLEND", d.cmBlend);
    static inline const auto project_owner_field = VXAI_XML_FIELD(OptString, "PROJ", d.projectOwner);
    static inline const auto project_name_field = VXAI_XML_FIELD(OptString, "PROJ_N", d.projectName);
    static inline const auto project_visible_to_other_field =
        VXAI_XML_FIELD(std::optional<bool>, "VISTOALL", d.projectVisibleToOther);
    static inline const auto reference_field = VXAI_XML_FIELD(OptString, "XREF", d.refText);

    // Read only: the first name of the print-contrast flag, taken when P_C_F is absent.
    static inline const auto legacy_print_contrast_field =
        VXAI_XML_FIELD(bool, "P_F", d.lookParams.printContrastFlag);

    // Calls fn on every entry in the file order of the dialect: the effect
    // plug-ins store the pre-process LUT before the look LUT.
    template <class Fn>
    static void forEach(Fn&& fn, X01Dialect dialect) {
        std::apply([&](const auto&... f) { (fn(f), ...); }, xml_fields);
        fn(album_cover_field);
        if (dialect == X01Dialect::eEffect) {
            fn(pplut_field);
            fn(lut_field);
        } else {
            fn(lut_field);
            fn(pplut_field);
        }
        fn(is_fav_field);
        fn(is_locked_field);
        fn(is_imported_field);
        fn(library_field);
        fn(cm_blend_field);
        fn(project_owner_field);
        fn(project_name_field);
        fn(project_visible_to_other_field);
        fn(reference_field);
    }
};

#undef VXAI_XML_FIELD

// ---- Text helpers -------------------------------------------------------------

// A comment inside an element does not end its text: "Fo<!-- c -->o" reads
// "Foo", as an XML event parser reports the characters. The comments go, and
// the texts they separated become one (built once, so that many pieces cost
// no more than their length). Runs over a document before it is read.
void JoinTextAcrossComments(tinyxml2::XMLNode* node) {
    for (tinyxml2::XMLNode* child = node->FirstChild(); child;) {
        tinyxml2::XMLNode* next = child->NextSibling();
        if (child->ToComment()) {
            node->DeleteChild(child);
        } else if (tinyxml2::XMLText* text = child->ToText(); text && next && (next->ToComment() || next->ToText())) {
            // Only a text that something follows is copied: a payload's
            // text of 100 MB is not held twice.
            bool joined = false;
            std::string all = text->Value();
            while (next && (next->ToComment() || next->ToText())) {
                tinyxml2::XMLNode* after = next->NextSibling();
                if (next->ToText()) {
                    all += next->Value();
                    joined = true;
                }
                node->DeleteChild(next);
                next = after;
            }
            if (joined)
                text->SetValue(all.c_str(), false);
        } else if (child->ToElement()) {
            JoinTextAcrossComments(child);
        }
        child = next;
    }
}

// The child element of that name: of several, the effect plug-ins' event
// parser keeps the last one's value, the desktop's reader the first.
const XMLElement* ChildNamed(const XMLElement* parent, const char* name, X01Dialect dialect) {
    return dialect == X01Dialect::eEffect ? parent->LastChildElement(name) : parent->FirstChildElement(name);
}

// Element text with tinyxml2's rule: only a text node as first child counts
// (JoinTextAcrossComments has made it the whole text).
const char* TextOf(const XMLElement* el) {
    const auto* child = el->FirstChild();
    if (child && child->ToText())
        return child->Value();
    return nullptr;
}

// XML 1.0 cannot hold C0 controls other than tab, line feed and carriage
// return, nor invalid UTF-8, not even as character references: such bytes
// would make the whole file unreadable to other XML readers. Controls are
// dropped; invalid UTF-8 bytes and the non-characters U+FFFE/U+FFFF become U+FFFD.
std::string XmlSafeText(std::string_view s) {
    const std::string valid = ToValidUtf8(s);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const auto c = static_cast<unsigned char>(valid[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            continue;
        if (c == 0xEF && i + 2 < valid.size() && valid[i + 1] == '\xBF' &&
            (valid[i + 2] == '\xBE' || valid[i + 2] == '\xBF')) {
            out += "\xEF\xBF\xBD";
            i += 2;
            continue;
        }
        out += char(c);
    }
    return out;
}

// The desktop keeps five significant digits; the effect plug-ins the
// shortest text that reads back as the same value (1234.56, not 1234.6).
template <class T>
std::string FormatNumber(T v, X01Dialect dialect) {
    return dialect == X01Dialect::eEffect ? fmt::format("{}", v) : fmt::format("{:.5g}", v);
}

// The stage UIDs, which the effect plug-ins write also when absent (empty).
bool IsStageUID(const char* name) {
    for (const char* stage : {"N_G_N", "P_C_N", "P_G_N", "PPR_N"})
        if (std::strcmp(name, stage) == 0)
            return true;
    return false;
}

std::string JoinList(const StringList& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i)
            out += ',';
        out += list[i];
    }
    return out;
}

StringList SplitList(const char* text) {
    StringList out;
    if (!text)
        return out;
    std::string_view s(text);
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ',') {
            ++i;
            continue;
        }
        const auto end = std::min(s.find(',', i), s.size());
        out.emplace_back(s.substr(i, end - i));
        i = end;
    }
    return out;
}

[[noreturn]] void Fail(XMLError e) { throw e; }

// ---- The effect plug-ins' text conversions -------------------------------------

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// True when the text starts, after white space, a sign and leading zeros,
// with Y, y, T, t or a digit 1 to 9; false for every other text, empty included.
bool LenientBool(const char* text) {
    if (!text)
        return false;
    while (IsSpace(*text))
        ++text;
    if (*text == '+' || *text == '-')
        ++text;
    while (*text == '0')
        ++text;
    const char c = *text;
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// The leading decimal integer after white space and a sign; 0 when there is
// none; saturated at the 32-bit limits.
std::int32_t LenientInt(const char* text) {
    if (!text)
        return 0;
    while (IsSpace(*text))
        ++text;
    const bool negative = *text == '-';
    if (*text == '+' || *text == '-')
        ++text;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t v = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        v = std::min(v * 10 + (*text - '0'), kLimit);
    if (negative)
        return std::int32_t(-v);
    return std::int32_t(std::min<std::int64_t>(v, kLimit - 1));
}

// The leading number; 0 when there is none or it is "nan". A number beyond
// the type's range ("1e999", "-inf", "1e39" for a float) saturates at the
// largest value of its sign, which clampToRange at the document's end brings
// to the element's range (1e999 in TMP reads 1500): nothing non-finite
// reaches the parameters, as with the effect record's numbers.
template <class T>
T LenientNumber(const char* text) {
    const std::optional<double> v = detail::ParseLeadingDouble(text ? text : "");
    if (!v || std::isnan(*v))
        return T(0);
    constexpr double kLargest = std::numeric_limits<T>::max();
    return T(std::clamp(*v, -kLargest, kLargest));
}

// Numbers are read like sscanf("%lf")/("%f") in the "C" locale: the leading
// number counts, the rest of the text is ignored. "nan", "inf" and numbers
// beyond the type's range count as absent: `out` stays as it was, so no
// non-finite value reaches the parameters, their GPU blocks or their JSON form.
template <class T>
XMLError QueryNumber(const XMLElement* el, T& out) {
    const char* text = TextOf(el);
    if (!text)
        return tinyxml2::XML_NO_TEXT_NODE;
    std::optional<T> v;
    if constexpr (std::is_same_v<T, float>)
        v = detail::ParseLeadingFloat(text);
    else
        v = detail::ParseLeadingDouble(text);
    if (!v)
        return tinyxml2::XML_CAN_NOT_CONVERT_TEXT;
    if (std::isfinite(*v))
        out = *v;
    return tinyxml2::XML_SUCCESS;
}

// ---- Reading ------------------------------------------------------------------

// A LUT element whose payload is taken (decoded or checked) once the XML
// text has been let go, so that the text, the payload and the table are
// never held at once.
struct PendingLUT {
    const char* name;
    LazyLUT* field;
};
using PendingLUTs = std::vector<PendingLUT>;

// ---- Reading a file -------------------------------------------------------------

// A file is read without its long payload texts: the text of an <XL_LD>
// element of kLeftTextFrom bytes or more that holds only base64 characters and
// white space right up to its end tag (as every writer's does) stays in the
// file, its element marked with the attribute kLeftTextAttribute, and is
// decoded from the file a part at a time when the LUT is read. tinyxml2 parses
// the rest, and the text of a 100 MB payload is never held beside it.
constexpr std::size_t kLeftTextFrom = 4096;
constexpr const char* kLeftTextAttribute = "vxai-left-text";
constexpr std::size_t kFilePart = std::size_t{1} << 20;

constexpr std::array<bool, 256> MakePlainPayloadTable() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[std::size_t(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '+' || c == '/' || c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
    return table;
}
constexpr auto kPlainPayload = MakePlainPayloadTable();

struct PayloadTexts {
    struct Span {
        off_t offset;
        std::size_t length;
    };
    int fd = -1;
    std::vector<Span> spans;

    // The bytes of a marked element's text, read from the file; nothing for an
    // element without the mark. A file that no longer holds the text fails
    // the document (XML_ERROR_FILE_READ_ERROR).
    std::optional<std::vector<std::byte>> decode(const XMLElement* el) const {
        unsigned k = 0;
        if (spans.empty() || el->QueryUnsignedAttribute(kLeftTextAttribute, &k) != tinyxml2::XML_SUCCESS ||
            k >= spans.size())
            return std::nullopt;
        const Span& span = spans[k];
        std::vector<std::byte> bytes;
        bytes.reserve(span.length / 4 * 3 + 16);  // grown no further: the payload is held once
        std::vector<char> part(std::min(kFilePart, span.length));
        Base64Decoder decoder;
        for (std::size_t done = 0; done < span.length;) {
            const std::size_t want = std::min(part.size(), span.length - done);
            const ssize_t n = ::pread(fd, part.data(), want, span.offset + off_t(done));
            if (n <= 0)
                Fail(tinyxml2::XML_ERROR_FILE_READ_ERROR);
            (void)decoder.feed(std::string_view(part.data(), std::size_t(n)), bytes);
            done += std::size_t(n);
        }
        decoder.finish(bytes);
        return bytes;
    }
};

// Appends the file's `length` bytes from `offset` on; false when the file
// ends first or does not read.
bool AppendFileBytes(int fd, off_t offset, std::size_t length, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + length);
    for (std::size_t done = 0; done < length;) {
        const ssize_t n = ::pread(fd, out.data() + start + done, length - done, offset + off_t(done));
        if (n <= 0) {
            out.resize(start);
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// Where the file's long plain payload texts lie; nothing when it does not read.
std::optional<std::vector<PayloadTexts::Span>> FindLongPayloadTexts(int fd, std::size_t fileSize) {
    static constexpr std::string_view kOpen = "<XL_LD>", kClose = "</XL_LD>";
    std::vector<PayloadTexts::Span> spans;
    std::vector<char> buf(std::clamp(fileSize + 1, kClose.size() + 1, kFilePart));
    off_t at = 0;           // the file offset of buf[0]
    std::size_t have = 0;   // bytes held in buf
    std::size_t i = 0;      // the next byte to look at
    bool ended = false;     // the file's last byte is in buf
    // Lets go of buf's bytes before `from` and reads on after the rest.
    const auto readOn = [&](std::size_t from) {
        std::memmove(buf.data(), buf.data() + from, have - from);
        at += off_t(from);
        have -= from;
        i -= from;
        const ssize_t n = ::pread(fd, buf.data() + have, buf.size() - have, at + off_t(have));
        if (n < 0)
            return false;
        ended = n == 0;
        have += std::size_t(n);
        return true;
    };
    off_t textStart = -1;  // inside a plain text that starts there (-1: outside)
    for (;;) {
        if (textStart < 0) {
            const std::size_t hit = std::string_view(buf.data(), have).find(kOpen, i);
            if (hit != std::string_view::npos) {
                i = hit + kOpen.size();
                textStart = at + off_t(i);
                continue;
            }
            if (ended)
                return spans;
            // An open tag may start in the last few bytes.
            i = have - std::min(have, kOpen.size() - 1);
            if (!readOn(i))
                return std::nullopt;
            continue;
        }
        while (i < have && kPlainPayload[static_cast<unsigned char>(buf[i])])
            ++i;
        if (have - i < kClose.size() && !ended) {
            if (!readOn(i))
                return std::nullopt;
            continue;
        }
        if (i == have)
            return spans;  // the file ends inside the text
        const off_t end = at + off_t(i);
        if (std::string_view(buf.data() + i, std::min(kClose.size(), have - i)) == kClose &&
            std::size_t(end - textStart) >= kLeftTextFrom)
            spans.push_back({textStart, std::size_t(end - textStart)});
        textStart = -1;
    }
}

// The marked elements under `node`.
std::size_t MarkedElements(const tinyxml2::XMLNode* node) {
    std::size_t n = 0;
    for (const XMLElement* el = node->FirstChildElement(); el; el = el->NextSiblingElement())
        n += (el->Attribute(kLeftTextAttribute) ? 1 : 0) + MarkedElements(el);
    return n;
}

// Reads the document file `fp` into `xml`, its long payload texts left in the
// file (`texts`). When the rest does not parse, or the file could hold a mark
// of its own, the whole file is read by tinyxml2 instead, which says what is
// wrong with it.
XMLError LoadDocumentFile(FILE* fp, tinyxml2::XMLDocument& xml, PayloadTexts& texts) {
    const int fd = ::fileno(fp);
    texts.fd = fd;
    struct stat st {};
    const std::size_t size = ::fstat(fd, &st) == 0 ? std::size_t(st.st_size) : 0;
    if (auto spans = FindLongPayloadTexts(fd, size); spans && !spans->empty()) {
        std::string rest;
        off_t from = 0;
        bool read = true;
        for (std::size_t k = 0; k < spans->size() && read; ++k) {
            const PayloadTexts::Span& span = (*spans)[k];
            read = AppendFileBytes(fd, from, std::size_t(span.offset - from), rest) && !rest.empty();
            if (!read)
                break;
            rest.pop_back();  // the open tag's ">", the mark in its place
            rest += fmt::format(" {}=\"{}\">", kLeftTextAttribute, k);
            from = span.offset + off_t(span.length);
        }
        read = read && std::size_t(from) <= size && AppendFileBytes(fd, from, size - std::size_t(from), rest);
        std::size_t marks = 0;
        for (std::size_t at = rest.find(kLeftTextAttribute); at != std::string::npos;
             at = rest.find(kLeftTextAttribute, at + 1))
            ++marks;
        if (read && marks == spans->size() && xml.Parse(rest.data(), rest.size()) == tinyxml2::XML_SUCCESS &&
            MarkedElements(&xml) == spans->size()) {
            texts.spans = std::move(*spans);
            return tinyxml2::XML_SUCCESS;
        }
        xml.Clear();
    }
    texts.spans.clear();
    std::rewind(fp);
    return xml.LoadFile(fp);
}

void ReadLUT(const XMLElement* root, const char* name, LazyLUT& field, X01Dialect dialect, PendingLUTs& pending,
             const PayloadTexts* texts);
bool HasLUTElement(const XMLElement* root, const char* name);

struct Reader {
    const XMLElement* root;
    X01Doc& doc;
    bool deferLUTs;
    PendingLUTs* pending = nullptr;
    const PayloadTexts* texts = nullptr;

    template <class T>
    void operator()(const field<T>& f) const {
        if constexpr (std::is_same_v<T, LazyLUT>) {
            if (deferLUTs)
                f.get(doc).pending = HasLUTElement(root, f.name);
            else
                ReadLUT(root, f.name, f.get(doc), doc.dialect, *pending, texts);
        } else if constexpr (std::is_same_v<T, Bytes>) {
            // The album cover: deferred with the LUTs.
            if (deferLUTs)
                doc.albumCoverPending = root->FirstChildElement(f.name) != nullptr;
            else
                readValue(f);
        } else {
            readValue(f);
        }
    }

    template <class T>
    void readValue(const field<T>& f) const {
        const XMLElement* el = ChildNamed(root, f.name, doc.dialect);
        if (!el)
            return;
        T& member = f.get(doc);
        if (doc.dialect == X01Dialect::eEffect && readLeniently(el, member))
            return;
        if constexpr (std::is_same_v<T, bool>) {
            if (auto e = el->QueryBoolText(&member))
                Fail(e);
        } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
            if (auto e = QueryNumber(el, member))
                Fail(e);
        } else if constexpr (std::is_same_v<T, X01DocIntent>) {
            int v = 0;
            if (auto e = el->QueryIntText(&v))
                Fail(e);
            if (v < 0 || v > 3)
                Fail(tinyxml2::XML_ERROR_PARSING_ELEMENT);
            member = X01DocIntent(v);
        } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, OptString>) {
            const char* text = TextOf(el);
            member = std::string(text ? text : "");
        } else if constexpr (std::is_same_v<T, StringList>) {
            member = SplitList(TextOf(el));
        } else if constexpr (std::is_same_v<T, Bytes>) {
            const char* text = TextOf(el);
            member = base64decode(text ? text : "");
        } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
            bool v = false;  // a value that does not convert reads as false
            (void)el->QueryBoolText(&v);
            member = v;
        } else if constexpr (std::is_same_v<T, std::optional<float>>) {
            // A value that does not convert reads as 0; a non-finite one as absent.
            float v = std::numeric_limits<float>::quiet_NaN();
            if (QueryNumber(el, v) != tinyxml2::XML_SUCCESS)
                member = 0.0f;
            else if (std::isfinite(v))
                member = v;
        } else {
            static_assert(sizeof(T) == 0, "no read routine for this field type");
        }
    }

    // The effect plug-ins' conversions of flags, numbers and INTENT, which
    // never fail; false for the other kinds, which both dialects read alike.
    template <class T>
    static bool readLeniently(const XMLElement* el, T& member) {
        const char* text = TextOf(el);
        if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::optional<bool>>) {
            member = LenientBool(text);
        } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
            member = LenientNumber<T>(text);
        } else if constexpr (std::is_same_v<T, std::optional<float>>) {
            member = LenientNumber<float>(text);
        } else if constexpr (std::is_same_v<T, X01DocIntent>) {
            member = X01DocIntent(LenientInt(text));
        } else {
            return false;
        }
        return true;
    }
};

int QueryLUTChild(const XMLElement* lut, const char* name, X01Dialect dialect) {
    const XMLElement* child = ChildNamed(lut, name, dialect);
    // The effect plug-ins read a missing or unreadable child as 0, which
    // leaves the LUT unready: only that LUT is lost, not the document.
    if (dialect == X01Dialect::eEffect)
        return child ? LenientInt(TextOf(child)) : 0;
    if (!child)
        Fail(tinyxml2::XML_ERROR_PARSING);
    int v = 0;
    if (auto e = child->QueryIntText(&v))
        Fail(e);
    return v;
}

// Why a LUT element is left out of the document.
void LogUnreadLUT(const char* name, const std::string& problem, X01Dialect dialect) {
    if (!problem.empty())
        Log()->warn("{}: {}", name, problem);
    if (dialect == X01Dialect::eDesktop)
        Log()->error("{}: LUT isn't ready to process", name);
    else
        Log()->error("ERR: compressed {}LUT isn't ready to process in {}",
                     std::strcmp(name, kPreProcessLUTElement) == 0 ? "pre-process " : "", "ReadLUTElement");
}

// Takes a pending element's payload: decoded, or with eChecked kept compressed
// once it is known to decode to its table. One that does not is dropped.
void FinishLUT(const PendingLUT& p, X01Dialect dialect, X01LUTRead mode) {
    X01CompressedLUT& lut = *p.field->value;
    if (mode == X01LUTRead::eChecked) {
        if (lut.checkDecodes(dialect, "ReadLUTElement"))
            return;
        p.field->value.reset();
        if (dialect == X01Dialect::eDesktop)
            LogUnreadLUT(p.name, {}, dialect);
        return;
    }
    if (lut.processCompressedData(dialect)) {
        if (lut.fillsTable(dialect, "ReadLUTElement"))
            return;
        // The plug-ins' reader takes what decodes; a table it does not fill
        // is logged as such, and kept out of the document here.
        if (dialect == X01Dialect::eEffect) {
            p.field->value.reset();
            return;
        }
    }
    const std::string problem =
        lut.data.empty() ? std::string()
                         : fmt::format("{} entries for a table of {} dimensions and size {}", lut.data.size(),
                                       lut.numDimensions, lut.size);
    p.field->value.reset();
    LogUnreadLUT(p.name, problem, dialect);
}

void ReadLUTElement(const XMLElement* root, const char* name, LazyLUT& field, X01Dialect dialect,
                    PendingLUTs& pending, const PayloadTexts* texts) {
    const XMLElement* el = ChildNamed(root, name, dialect);
    if (!el)
        return;
    field.loaded = true;
    X01CompressedLUT lut;
    lut.numDimensions = QueryLUTChild(el, "XL_ND", dialect);
    lut.size = QueryLUTChild(el, "XL_S", dialect);
    const int code = QueryLUTChild(el, "XL_C", dialect);
    lut.compressor = code;
    lut.algorithm = AlgorithmForCompressionCode(code);
    const XMLElement* data = ChildNamed(el, "XL_LD", dialect);
    if (!data && dialect == X01Dialect::eDesktop)
        Fail(tinyxml2::XML_ERROR_PARSING);
    if (const std::optional<std::vector<std::byte>> left = texts && data ? texts->decode(data) : std::nullopt) {
        lut.compressed = std::move(*left);
    } else {
        const char* text = data ? TextOf(data) : nullptr;
        lut.compressed = base64decode(text ? text : "");
    }

    // A table whose dimensions or size cannot be (or whose payload does not
    // hold exactly size^dimensions entries) is refused here, so that the
    // LUT container built from it later cannot fail.
    const auto expected = lut.expectedEntryCount();
    std::string problem;
    if (!expected && lut.codec() && !lut.compressed.empty())
        problem = fmt::format("impossible table of {} dimensions and size {}", lut.numDimensions, lut.size);
    // An LZ4 frame says what it decodes to before anything is allocated: a
    // hostile frame cannot make the decoder reserve gigabytes for a small table.
    if (problem.empty() && expected && lut.codec() == CompressionAlgorithm::LZ4) {
        const std::uint64_t announced = vx_decompressedLZ4Size(lut.compressed);
        if (announced != 0 && announced != *lut.expectedByteCount())
            problem = fmt::format("payload announces {} bytes, the table needs {}", announced,
                                  *lut.expectedByteCount());
    }
    if (problem.empty() && lut.readyToProcess()) {
        field.value = std::move(lut);
        pending.push_back({name, &field});
        return;
    }
    LogUnreadLUT(name, problem, dialect);
}

// ---- Legacy LUT elements// ---- Legacy LUT elements ----------------------------------------------------------

// The older elements that stand for a LUT element in old files, newest first.
// XPLK, the first pre-process form, is never read.
struct LegacyLUT {
    const char* name;
    bool lzfse;  // LZFSE (XLK) rather than the length-prefixed LZ4 form (XLK2, XPLK2)
};
std::vector<LegacyLUT> LegacyElementsOf(const char* element) {
    if (std::strcmp(element, kLookLUTElement) == 0)
        return {{"XLK2", false}, {"XLK", true}};
    return {{"XPLK2", false}};
}

bool HasLUTElement(const XMLElement* root, const char* name) {
    if (root->FirstChildElement(name))
        return true;
    for (const LegacyLUT& legacy : LegacyElementsOf(name))
        if (root->FirstChildElement(legacy.name))
            return true;
    return false;
}

// A legacy payload's .cube text is bounded by its own size line: no table
// line needs more than kMaxLegacyLineBytes (the writers' lines of three
// ten-decimal numbers take about 40), none fewer than 6 ("0 0 0" and its line
// end), and the lines before the table fit in kLegacyHeaderBytes. The first
// kLegacyHeaderBytes of the text are decoded to find the size line, so that
// a payload that announces more text than its table can need (or a table no
// look document holds) is refused before the text is expanded.
constexpr std::size_t kLegacyHeaderBytes = std::size_t{64} << 10;
constexpr std::uint64_t kMaxLegacyLineBytes = 256;
// Texts from kParallelFrom bytes on are unscrambled in stretches of at least
// kStretch bytes, on up to kMaxThreads threads.
constexpr std::size_t kParallelFrom = std::size_t{8} << 20;
constexpr std::size_t kStretch = std::size_t{4} << 20;
constexpr std::size_t kMaxThreads = 8;

// Why the text of a length-prefixed LZ4 payload cannot be the .cube text of
// a table a look document holds; nothing when it may be (or when the payload
// is too damaged to tell: the full decode then reports it).
std::optional<std::string> LegacyTextOutOfBounds(const std::vector<std::byte>& packed) {
    if (packed.size() < 4)
        return std::nullopt;
    const std::uint64_t length = std::uint64_t(packed[0]) | std::uint64_t(packed[1]) << 8 |
                                 std::uint64_t(packed[2]) << 16 | std::uint64_t(packed[3]) << 24;
    if (length <= kLegacyHeaderBytes)
        return std::nullopt;  // a short text: the reader decides
    std::string prefix(kLegacyHeaderBytes, '\0');
    const int decoded = LZ4_decompress_safe_partial(
        reinterpret_cast<const char*>(packed.data()) + 4, prefix.data(),
        int(std::min<std::size_t>(packed.size() - 4, LZ4_MAX_INPUT_SIZE)), int(prefix.size()), int(prefix.size()));
    if (decoded < 0)
        return std::nullopt;
    prefix.resize(std::size_t(decoded));
    scrambler::doubleCheck(std::as_writable_bytes(std::span(prefix)));
    // Only whole lines: a cut line would read as another number.
    const std::size_t lastLineEnd = prefix.rfind('\n');
    prefix.resize(lastLineEnd == std::string::npos ? 0 : lastLineEnd + 1);
    CubeHeader header;
    (void)ReadCubeLUTText(prefix, &header);
    if (header.dims == 0)
        return fmt::format("{} bytes of text, with no LUT_1D_SIZE or LUT_3D_SIZE line in the first {} bytes", length,
                           kLegacyHeaderBytes);
    X01CompressedLUT probe;
    probe.numDimensions = header.dims;
    probe.size = header.size;
    const std::optional<std::uint64_t> entries = probe.expectedEntryCount();
    if (!entries)
        return fmt::format("a {}D table of size {} is larger than a look document holds", header.dims, header.size);
    if (length > kLegacyHeaderBytes + *entries * kMaxLegacyLineBytes || length + 1 < *entries * 6)
        return fmt::format("{} bytes of text cannot be the {} lines of a {}D table of size {}", length, *entries,
                           header.dims, header.size);
    return std::nullopt;
}

// Base64 of the length-prefixed LZ4 form of a scrambled .cube text, turned into
// the current payload (raw deflate, code 4). Nothing when any step fails.
std::optional<X01CompressedLUT> ReadLegacyLUT(const XMLElement* el, const LegacyLUT& legacy, X01Dialect dialect) {
    const char* text = TextOf(el);
    if (!text || !*text)
        return std::nullopt;
    if (legacy.lzfse) {
        Log()->error("{}: LZFSE payloads cannot be decoded on this platform; LUT not read", legacy.name);
        return std::nullopt;
    }
    const std::vector<std::byte> packed = base64decode(text);
    if (auto tooLong = LegacyTextOutOfBounds(packed)) {
        Log()->error("{}: legacy LUT payload refused: {}", legacy.name, *tooLong);
        return std::nullopt;
    }
    // The prefix names the text's length; a block that yields less is damaged.
    auto plain = DecompressLZ4SafeExact(packed);
    if (!plain) {
        Log()->error("{}: legacy LUT payload does not decompress", legacy.name);
        return std::nullopt;
    }
    // A text of up to 100 MB is unscrambled in stretches at once.
    const std::span<std::byte> scrambled(*plain);
    RunOverStretches(scrambled.size(), PieceCount(scrambled.size(), kParallelFrom, kStretch, kMaxThreads),
                     [&](std::size_t, std::size_t from, std::size_t to) {
                         scrambler::doubleCheck(scrambled.subspan(from, to - from));
                     });
    auto cube = ReadCubeLUTText(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
    if (!cube) {
        Log()->error("{}: legacy LUT payload is no .cube text: {}", legacy.name, cube.error());
        return std::nullopt;
    }
    plain.reset();  // the text is read: its memory goes before the table is stored again
    std::vector<std::string> notes;
    const X01LUT lut = std::move(*cube).onUnitDomain(&notes);
    for (const std::string& n : notes)
        Log()->warn("{}: {}", legacy.name, n);
    if (dialect == X01Dialect::eEffect)
        return X01CompressedLUT::FromLUT(lut, CompressionCodeForAlgorithm(CompressionAlgorithm::Deflate));
    X01CompressedLUT out(lut.entries.cbegin(), lut.entries.cend(), lut.numDimensions, lut.size,
                         CompressionAlgorithm::Deflate);
    if (out.compressed.empty()) {
        Log()->error("{}: legacy LUT could not be stored again", legacy.name);
        return std::nullopt;
    }
    return out;
}

// The current element when present, else the newest legacy one.
void ReadLUT(const XMLElement* root, const char* name, LazyLUT& field, X01Dialect dialect, PendingLUTs& pending,
             const PayloadTexts* texts) {
    if (root->FirstChildElement(name)) {
        ReadLUTElement(root, name, field, dialect, pending, texts);
        return;
    }
    for (const LegacyLUT& legacy : LegacyElementsOf(name)) {
        if (const XMLElement* el = root->FirstChildElement(legacy.name)) {
            field.loaded = true;
            field.value = ReadLegacyLUT(el, legacy, dialect);
            return;
        }
    }
}

// Any legacy element marks the document for rewriting, whether or not (and
// before) its payload is read.
void MarkLegacyElements(const XMLElement* root, X01Doc& doc) {
    for (const char* name : {"XLK2", "XLK", "XPLK2"}) {
        if (!root->FirstChildElement(name))
            continue;
        doc.needsToBeUpdated = true;
        Log()->warn("************* warning, old LUT path detected! {} ({})",
                    doc.srcURL ? doc.srcURL->string() : std::string("(no file)"), "ReadDocument");
    }
}

void ReadDocument(const XMLElement* root, X01Doc& doc, bool deferLUTs, PendingLUTs& pending,
                  const PayloadTexts* texts = nullptr) {
    const Reader reader{root, doc, deferLUTs, &pending, texts};
    Parser::forEach(reader, doc.dialect);
    if (!root->FirstChildElement("P_C_F"))
        reader.readValue(Parser::legacy_print_contrast_field);
    MarkLegacyElements(root, doc);
    // The element names the pre-process LUT even when it stays in the file
    // (deferred) or does not decode.
    if (root->FirstChildElement(kPreProcessLUTElement) || doc.preProcessLUT.value) {
        // A document without UID names no pre-process LUT.
        if (doc.dialect == X01Dialect::eEffect && doc.uid.empty())
            doc.lookParams.preProcessUID.reset();
        else
            doc.lookParams.preProcessUID = doc.uid;
    }
    doc.lookParams.clampToRange();
}

// The pending payloads taken, once the XML they came from is gone.
void FinishRead(X01Doc& doc, const PendingLUTs& pending, X01LUTRead mode) {
    for (const PendingLUT& p : pending)
        FinishLUT(p, doc.dialect, mode);
    if (doc.intent == X01DocIntent::eReference && doc.lookLUT.value.has_value())
        doc.needsToBeUpdated = true;
}

const char* ErrorName(XMLError e) { return tinyxml2::XMLDocument::ErrorIDToName(e); }

// ---- Writing ------------------------------------------------------------------

// The document's printer. Base64 text holds no character that XML escapes:
// it goes out as it is, without tinyxml2's look at every character for
// entities (a fifth of writing a document of 100 MB). The text is held in a
// string made ready for each payload's text at once (tinyxml2's own buffer
// grows by doubling, copying all the text made at every step), or,
// given somewhere to write, handed on in parts of about a megabyte as it is
// made: the text of a file being written is never held whole.
class DocumentPrinter : public tinyxml2::XMLPrinter {
public:
    using Sink = std::function<bool(std::span<const std::byte>)>;

    DocumentPrinter() : XMLPrinter(nullptr, false, 0) {}
    explicit DocumentPrinter(const Sink& write) : XMLPrinter(nullptr, false, 0), _write(&write) {}

    // Room for `size` characters of the text of the element just opened,
    // which must need no escapes, to be filled before anything else is
    // printed; textWritten() then hands on what is held.
    char* textRoom(std::size_t size) {
        PushText("");  // closes the start tag and marks the element as one of text
        const std::size_t at = _held.size();
        _held.resize(at + size);
        return _held.data() + at;
    }
    void textWritten() {
        if (_write && _held.size() >= kPart)
            (void)flush();
    }

    // Whether the text is handed on as it is made.
    bool streams() const { return _write != nullptr; }

    // Hands on what is still held; false once any part could not be written.
    bool flush() {
        if (_write && _ok && !_held.empty())
            _ok = (*_write)(std::as_bytes(std::span<const char>(_held.data(), _held.size())));
        if (_write)
            _held.clear();
        return _ok;
    }

    // The text printed, when it is held.
    std::string take() { return std::move(_held); }

protected:
    void Print(const char* format, ...) override {
        va_list args, again;
        va_start(args, format);
        va_copy(again, args);
        const int n = std::vsnprintf(nullptr, 0, format, args);
        va_end(args);
        if (n > 0) {
            std::string text(std::size_t(n) + 1, '\0');
            std::vsnprintf(text.data(), text.size(), format, again);
            Write(text.data(), std::size_t(n));
        }
        va_end(again);
    }
    void Write(const char* data, std::size_t size) override {
        _held.append(data, size);
        textWritten();
    }
    void Putc(char ch) override { Write(&ch, 1); }

private:
    static constexpr std::size_t kPart = std::size_t{1} << 20;
    const Sink* _write = nullptr;
    std::string _held;
    bool _ok = true;
};

// Bytes as the text of an element, encoded straight into the printer's
// text. A text that is held is made at once, a large payload's lines on a
// few threads (its text took a tenth of a second per 100 MB on one); a
// file's is made a stretch of whole lines at a time, each handed on before
// the next, so that it is never held whole (threads there, a round of
// stretches at a time, cost more than they saved on a busy machine: the
// writes wait for the slowest).
void PushBase64(DocumentPrinter& out, std::span<const std::byte> bytes) {
    constexpr std::size_t kLine = 57, kLineText = 77;
    constexpr std::size_t kStretch = kLine << 14;  // 934 kB in, 1.26 MB of text
    constexpr std::size_t kMaxEncoders = 8;
    const std::size_t encoders = out.streams() ? 1 : PieceCount(bytes.size(), 2 * kStretch, kStretch, kMaxEncoders);
    const std::size_t round = out.streams() ? kStretch : bytes.size();
    do {
        // A part of whole lines, or the rest of the bytes, which ends the text.
        const bool last = bytes.size() <= round;
        const std::span<const std::byte> part = bytes.first(last ? bytes.size() : round);
        const std::size_t lines = part.size() / kLine;
        char* const text = out.textRoom(last ? base64EncodedSize(part.size()) : lines * kLineText);
        // Pieces of whole lines, one to an encoder; the text's last piece takes the rest.
        const std::size_t pieces = std::max<std::size_t>(1, std::min(encoders, lines));
        RunEach(pieces, [&](std::size_t i) {
            const std::size_t from = lines * i / pieces, to = lines * (i + 1) / pieces;
            if (i + 1 < pieces || !last)
                base64encodeLinesTo(part.subspan(from * kLine, (to - from) * kLine), text + from * kLineText);
            else
                base64encodeTo(part.subspan(from * kLine), text + from * kLineText);
        });
        out.textWritten();
        bytes = bytes.subspan(part.size());
    } while (!bytes.empty());
}

struct Writer {
    DocumentPrinter& out;
    X01Doc& doc;

    void base64Element(const char* name, std::span<const std::byte> bytes) const {
        out.OpenElement(name);
        PushBase64(out, bytes);
        out.CloseElement();
    }

    void element(const char* name, const std::string& text) const {
        out.OpenElement(name);
        // An empty text still closes the start tag: "<TAGS></TAGS>", never "<TAGS/>".
        out.PushText(XmlSafeText(text).c_str());
        out.CloseElement();
    }

    template <class T>
    void operator()(const field<T>& f) const {
        T& member = f.get(doc);
        if constexpr (std::is_same_v<T, bool>) {
            element(f.name, member ? "1" : "0");
        } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
            element(f.name, FormatNumber(member, doc.dialect));
        } else if constexpr (std::is_same_v<T, X01DocIntent>) {
            element(f.name, std::to_string(int(member)));
        } else if constexpr (std::is_same_v<T, std::string>) {
            element(f.name, member);
        } else if constexpr (std::is_same_v<T, OptString>) {
            if (member)
                element(f.name, *member);
            else if (doc.dialect == X01Dialect::eEffect && IsStageUID(f.name))
                element(f.name, "");
        } else if constexpr (std::is_same_v<T, StringList>) {
            element(f.name, JoinList(member));
        } else if constexpr (std::is_same_v<T, Bytes>) {
            if (member)
                base64Element(f.name, *member);
        } else if constexpr (std::is_same_v<T, LazyLUT>) {
            if (!member.value)
                return;
            const X01CompressedLUT& lut = *member.value;
            out.OpenElement(f.name);
            element("XL_ND", std::to_string(lut.numDimensions));
            element("XL_S", std::to_string(lut.size));
            element("XL_C", std::to_string(lut.code()));
            base64Element("XL_LD", lut.compressed);
            out.CloseElement();
        } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
            if (member)
                element(f.name, *member ? "1" : "0");
        } else if constexpr (std::is_same_v<T, std::optional<float>>) {
            if (member)
                element(f.name, FormatNumber(*member, doc.dialect));
        } else {
            static_assert(sizeof(T) == 0, "no write routine for this field type");
        }
    }
};

void PrepareForExport(X01Doc& doc) {
    if (X01Doc::exportHostInfoString)
        doc.hostInfo = X01Doc::exportHostInfoString;
    // An export must never drop a part that the source file still holds.
    FetchDeferredParts(doc);
}

void PrintDocument(X01Doc& doc, DocumentPrinter& printer) {
    printer.PushDeclaration("xml version=\"1.0\" encoding=\"UTF-8\"");
    printer.OpenElement("x01Doc");
    Parser::forEach(Writer{printer, doc}, doc.dialect);
    printer.CloseElement();
}

std::string WriteDocument(X01Doc& doc) {
    DocumentPrinter printer;
    PrintDocument(doc, printer);
    return printer.take();
}

// ---- Deferred LUT fetch ---------------------------------------------------------

// tinyxml2 reads a whole file into memory at once. The largest documents (an
// X02 with a full-HD reference image) hold some tens of MB; a file far beyond
// that, or one that is no regular file (a folder, a FIFO), is refused first.
constexpr off_t kMaxDocumentFileSize = off_t{512} << 20;

bool IsReasonableDocumentFile(FILE* fp) {
    struct stat st {};
    return ::fstat(::fileno(fp), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxDocumentFileSize;
}

std::optional<std::string> UIDElementText(const XMLElement* root) {
    const XMLElement* el = root->FirstChildElement("UID");
    if (!el)
        return std::nullopt;
    const char* text = TextOf(el);
    return std::string(text ? text : "");
}

std::atomic<std::uint64_t> gDeferredSourceReads{0};

std::uint64_t DeferredSourceReads() { return gDeferredSourceReads.load(); }

void FetchDeferredParts(X01Doc& doc) {
    const bool look = doc.lookLUT.pending, pre = doc.preProcessLUT.pending, cover = doc.albumCoverPending;
    if (!doc.srcURL || !(look || pre || cover))
        return;
    // Each part is fetched at most once, whether or not it reads.
    doc.lookLUT.pending = doc.preProcessLUT.pending = doc.albumCoverPending = false;
    ++gDeferredSourceReads;
    tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
    FILE* fp = std::fopen(doc.srcURL->c_str(), "rb");
    if (!fp) {
        Log()->error("{}: cannot be opened again for its LUTs and album cover", doc.srcURL->string());
        return;
    }
    // Closed once the payloads are read from it.
    const std::unique_ptr<FILE, int (*)(FILE*)> file(fp, &std::fclose);
    if (!IsReasonableDocumentFile(fp))
        return;
    PayloadTexts texts;
    if (LoadDocumentFile(fp, xml, texts) != tinyxml2::XML_SUCCESS)
        return;
    JoinTextAcrossComments(&xml);
    const XMLElement* root = xml.FirstChildElement("x01Doc");
    if (!root)
        return;
    // A file rewritten since the document was read may hold another look now;
    // its parts must not be taken for this one's.
    const std::optional<std::string> fileUID = UIDElementText(root);
    if (fileUID != doc.srcUID) {
        Log()->warn("{} now holds document {}, not {}; its LUTs and album cover not taken", doc.srcURL->string(),
                    fileUID.value_or("(none)"), doc.srcUID.value_or("(none)"));
        return;
    }
    PendingLUTs pending;
    try {
        if (look)
            ReadLUT(root, kLookLUTElement, doc.lookLUT, doc.dialect, pending, &texts);
        if (pre)
            ReadLUT(root, kPreProcessLUTElement, doc.preProcessLUT, doc.dialect, pending, &texts);
        if (cover)
            Reader{root, doc, false}.readValue(Parser::album_cover_field);
    } catch (XMLError e) {
        Log()->error("Deferred part of {} does not read: {}", doc.srcURL->string(), ErrorName(e));
    }
    xml.Clear();
    for (const PendingLUT& p : pending)
        FinishLUT(p, doc.dialect, X01LUTRead::eDecoded);
}

}  // namespace internal

using namespace internal;

std::string EncodeLegacyLUTPayload(std::string_view cubeText) {
    std::vector<std::byte> bytes(cubeText.size());
    if (!bytes.empty())
        std::memcpy(bytes.data(), cubeText.data(), bytes.size());
    scrambler::check(bytes);
    const auto packed = CompressLZ4Safe(bytes);
    return packed ? base64encode(*packed) : std::string();
}

namespace {

// The document a read starts from: the effect plug-ins leave the name and uid
// empty until the file names them.
X01Doc StartingDocument(X01Dialect dialect) {
    X01Doc doc;
    doc.dialect = dialect;
    if (dialect == X01Dialect::eEffect) {
        doc.name.clear();
        doc.uid.clear();
    }
    return doc;
}

}  // namespace

std::optional<X01Doc> X01Doc::fromData(const char* data, std::size_t length, X01Dialect dialect,
                                       X01LUTRead lutRead) {
    tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
    const XMLError parseError = xml.Parse(data ? data : "", data ? length : 0);
    if (parseError != tinyxml2::XML_SUCCESS) {
        Log()->error("Error parsing xml: {}", ErrorName(parseError));
        return std::nullopt;
    }
    JoinTextAcrossComments(&xml);
    const XMLElement* root = xml.FirstChildElement("x01Doc");
    if (!root) {
        Log()->error("Not an X01/X02 doc");
        return std::nullopt;
    }
    X01Doc doc = StartingDocument(dialect);
    PendingLUTs pending;
    try {
        ReadDocument(root, doc, false, pending);
    } catch (XMLError e) {
        Log()->error("Error parsing fields: {}", ErrorName(e));
        return std::nullopt;
    }
    xml.Clear();
    FinishRead(doc, pending, lutRead == X01LUTRead::eChecked ? lutRead : X01LUTRead::eDecoded);
    doc.embedded = false;
    return doc;
}

std::variant<X01Doc, std::string> X01Doc::fromFile(const fs::path& file, const fs::path& baseFolder,
                                                   bool deferLUTs, X01Dialect dialect) {
    return fromFile(file, baseFolder, deferLUTs ? X01LUTRead::eDeferred : X01LUTRead::eDecoded, dialect);
}

std::variant<X01Doc, std::string> X01Doc::fromFile(const fs::path& file, const fs::path& baseFolder,
                                                   X01LUTRead lutRead, X01Dialect dialect) {
    const bool deferLUTs = lutRead == X01LUTRead::eDeferred;
    // The effect plug-ins log why a file gives no document; the desktop's
    // callers log the error text they are handed.
    const auto unopened = [&](std::string error) -> std::variant<X01Doc, std::string> {
        if (dialect == X01Dialect::eEffect)
            Log()->error("ERR: unable to parse XML doc A ({}), {}", "fromFile", file.string());
        return error;
    };
    const auto unparsed = [&](std::string error) -> std::variant<X01Doc, std::string> {
        if (dialect == X01Dialect::eEffect)
            Log()->error("ERR: unable to parse XML doc ({}), ({}), {}", error, "fromFile", file.string());
        return error;
    };
    FILE* fp = std::fopen(file.c_str(), "rb");
    if (!fp)
        return unopened("Failed to open file");
    if (!IsReasonableDocumentFile(fp)) {
        std::fclose(fp);
        return unopened("Not a look document file (a folder, a device or larger than 512 MiB)");
    }
    // The file stays open while its payload texts are read from it.
    const auto close = [&] {
        if (fp && std::fclose(fp) != 0)
            Log()->error("Failed to close file in function {}, {}", "fromFile", file.string());
        fp = nullptr;
    };
    struct Closing {
        const decltype(close)& run;
        ~Closing() { run(); }
    } closing{close};
    tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
    PayloadTexts texts;
    const XMLError loadError = LoadDocumentFile(fp, xml, texts);
    if (loadError != tinyxml2::XML_SUCCESS)
        return unparsed(ErrorName(loadError));
    JoinTextAcrossComments(&xml);
    const XMLElement* root = xml.FirstChildElement("x01Doc");
    if (!root)
        return unparsed("No <x01Doc> element.");
    X01Doc doc = StartingDocument(dialect);
    doc.srcURL = file;
    doc.srcUID = UIDElementText(root);
    PendingLUTs pending;
    try {
        ReadDocument(root, doc, deferLUTs, pending, &texts);
    } catch (XMLError e) {
        return unparsed(ErrorName(e));
    }
    close();
    xml.Clear();
    FinishRead(doc, pending, lutRead);
    // A base folder that does not exist (or cannot be resolved) contains nothing.
    std::error_code ec;
    const fs::path base = baseFolder.empty() ? fs::current_path(ec) : fs::absolute(baseFolder, ec);
    const fs::path canonicalBase = ec ? fs::path() : fs::canonical(base, ec);
    const fs::path canonicalFile = ec ? fs::path() : fs::canonical(file, ec);
    bool inside = false;
    if (!ec && fs::is_directory(canonicalBase, ec) && !ec) {
        auto b = canonicalBase.begin();
        auto f = canonicalFile.begin();
        for (; b != canonicalBase.end() && f != canonicalFile.end() && *b == *f; ++b, ++f) {
        }
        inside = b == canonicalBase.end() && f != canonicalFile.end();
    }
    doc.embedded = inside;
    return doc;
}

std::string X01Doc::exportToString() {
    PrepareForExport(*this);
    return WriteDocument(*this);
}

void X01Doc::exportToFile(const fs::path& file) {
    if (dialect == X01Dialect::eEffect) {
        // What the plug-ins need of a document before it is stored.
        const auto refuse = [](const char* log, const char* reason) {
            Log()->error("ERR: unable to export, {} in {}", log, "exportToFile");
            throw X01ExportError(reason);
        };
        if (file.empty())
            refuse("dst path is nil", "No path specified");
        if (name.empty())
            refuse("name missing", "Name Missing");
        if (uid.empty())
            refuse("uid missing", "UID missing");
    }
    PrepareForExport(*this);
    // Printed into the file as it is made: a document of a large table is
    // never held whole as text.
    const auto content = [this](const DocumentPrinter::Sink& write) {
        DocumentPrinter printer(write);
        PrintDocument(*this, printer);
        return printer.flush();
    };
    if (auto written = WriteFileAtomically(file, content); !written) {
        const WriteStage stage = written.error().stage;
        const char* what = stage == WriteStage::eResolve || stage == WriteStage::eCreateTemp
                               ? "Failed to open file "
                               : "Failed to write file ";
        throw std::system_error(written.error().error, what + file.string());
    }
}

tl::expected<void, std::string> X01Doc::tryExportToFile(const fs::path& file) {
    try {
        exportToFile(file);
        return {};
    } catch (const std::exception& e) {
        return tl::make_unexpected(std::string(e.what()));
    }
}

}  // namespace vxai
