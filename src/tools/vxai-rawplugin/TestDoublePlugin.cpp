// A scripted RAW import plug-in for the engine's tests. A "clip" is a small text
// file of key=value lines describing what the plug-in reports:
//   width, height, frames, rate (n/d or "none"), aspect (n/d), camera (kind),
//   formats0, formats1 (comma-separated hex codes), downsample_mask,
//   ds1/ds2/ds4/ds8 (WxH), open_error, start_error, read_error_frame,
//   metadata (name:value, repeatable), no_video=1, zero_tracks=1
// Frames of 'RGB '/'RGBA' hold value (frame * 4096 + y * width + x) & 0xffff in
// every channel (alpha 65535). A file "load-error" in the install folder makes
// the library load fail with the number it holds. Built a second time without
// NXLoadCalibratedImportLibrary to stand for a library lacking an entry point.
//
// Extra exports for the tests: VxaiTestDoubleReadCount, VxaiTestDoubleColorRecord.

#include <MediaEngine/raw/nx-import-plugin.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// C linkage keeps the exported names unmangled, so a host can look them up by their plain names.
#define NX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// These three are shared by all handles of the library. The read count only grows, so a test
// should compare the values before and after a step.
std::atomic<int> s_reads{0};
std::atomic<bool> s_loaded{false};
std::vector<uint8_t> s_lastColorRecord;

// The defaults make an empty clip file valid: 64x32, five frames at 24/1, with one format in the
// first list.
struct Clip {
    int width = 64;
    int height = 32;
    int64_t frames = 5;
    bool hasRate = true;
    int rateNum = 24;
    int rateDen = 1;
    int aspectNum = 1;
    int aspectDen = 1;
    bool hasCamera = false;
    uint32_t camera = 0;
    std::vector<uint32_t> formats[2] = {{kNxFormat16bitRGBLE}, {}};
    uint32_t dsMask = 0;
    // Slots 0 to 3 stand for the factors 1, 2, 4 and 8.
    uint16_t dsW[4] = {};
    uint16_t dsH[4] = {};
    int openError = 0;
    int startError = 0;
    // The default of -1 never triggers, because negative frame indices are rejected before this is
    // compared.
    int64_t readErrorFrame = -1;
    bool noVideo = false;
    bool zeroTracks = false;
    std::vector<std::pair<std::string, std::string>> metadata;
};

// The state behind the void* handle. It owns all memory whose address is given to the host, so
// closing the file ends the life of every info, category and string obtained through it.
struct File {
    Clip clip;
    // A copy whose address is put in the video info; it must stay in place as long as the handle
    // is open.
    uint32_t cameraKind = 0;
    std::vector<uint8_t> colorRecord = std::vector<uint8_t>(kNxColorPropertySize, 0);
    // Keyed by the address given out, so that destroying can check that the pointer came from this
    // handle. The unique_ptr keeps that address fixed while the map changes.
    std::map<void*, std::unique_ptr<std::pair<NxImportGeneralFileInfo, NxImportVideoInfo>>> infos;
    // Text that the metadata entries point into. It is kept until the file is closed, even after
    // its category has been destroyed.
    std::vector<std::unique_ptr<std::vector<std::string>>> strings;
    std::map<void*, std::pair<std::unique_ptr<NxImportMetaDataCategory>, std::unique_ptr<std::vector<NxImportMetaDataEntry>>>>
        categories;
    // Its value is never used; only its address serves, as the session pointer that the host must
    // hand back.
    int sessionToken = 0;
};

// Needs both numbers: "24000/1001" succeeds, while "25" sets n but returns false.
bool ParseRatio(const std::string& v, int& n, int& d) {
    return std::sscanf(v.c_str(), "%d/%d", &n, &d) == 2;
}

// Skips lines without '=' and ignores unknown keys. A repeated key overrides the earlier one,
// except metadata, which adds up. Bad numbers make std::stoi and its relatives throw, which
// ImportOpenFile turns into an error code.
Clip ParseClip(std::istream& in) {
    Clip c;
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        if (k == "width") c.width = std::stoi(v);
        else if (k == "height") c.height = std::stoi(v);
        else if (k == "frames") c.frames = std::stoll(v);
        else if (k == "rate") c.hasRate = v != "none" && ParseRatio(v, c.rateNum, c.rateDen);
        else if (k == "aspect") ParseRatio(v, c.aspectNum, c.aspectDen);
        else if (k == "camera") { c.hasCamera = true; c.camera = static_cast<uint32_t>(std::stoul(v)); }
        else if (k == "formats0" || k == "formats1") {
            auto& list = c.formats[k == "formats0" ? 0 : 1];
            // The given list replaces the default one, so "formats0=" leaves no formats at all.
            list.clear();
            std::stringstream ss(v);
            std::string item;
            while (std::getline(ss, item, ','))
                if (!item.empty()) list.push_back(static_cast<uint32_t>(std::stoul(item, nullptr, 16)));
        } else if (k == "downsample_mask") c.dsMask = static_cast<uint32_t>(std::stoul(v));
        else if (k.size() == 3 && k[0] == 'd' && k[1] == 's') {
            const int bit = k[2] - '0';
            // Maps the factor in the key to its slot: "ds4" goes to slot 2, while "ds3" gives -1
            // and is ignored.
            const int slot = bit == 1 ? 0 : bit == 2 ? 1 : bit == 4 ? 2 : bit == 8 ? 3 : -1;
            unsigned w = 0, h = 0;
            if (slot >= 0 && std::sscanf(v.c_str(), "%ux%u", &w, &h) == 2) {
                c.dsW[slot] = static_cast<uint16_t>(w);
                c.dsH[slot] = static_cast<uint16_t>(h);
            }
        } else if (k == "open_error") c.openError = std::stoi(v);
        else if (k == "start_error") c.startError = std::stoi(v);
        else if (k == "read_error_frame") c.readErrorFrame = std::stoll(v);
        else if (k == "no_video") c.noVideo = v == "1";
        else if (k == "zero_tracks") c.zeroTracks = v == "1";
        else if (k == "metadata") {
            // Splits at the first colon only, so "Time:10:20" has the name "Time" and the value
            // "10:20".
            const size_t colon = v.find(':');
            if (colon != std::string::npos) c.metadata.emplace_back(v.substr(0, colon), v.substr(colon + 1));
        }
    }
    return c;
}

File* FileOf(void* h) {
    return static_cast<File*>(h);
}

}  // namespace

#ifndef VXAI_TESTDOUBLE_WITHOUT_LOAD
// Must succeed before ImportOpenFile will work. A GPU struct is accepted only if its device and
// queue are both null.
NX_EXPORT int NXLoadCalibratedImportLibrary(const char* installFolder, int32_t stringType, NxImportFileGlobalGPU* gpu) {
    if (!installFolder || stringType != kNxStringUTF8) return kNxErrBadArgument;
    if (gpu && (gpu->device || gpu->queue)) return kNxErrBadArgument;
    std::ifstream errorFile(std::filesystem::path(installFolder) / "load-error");
    int code = 0;
    // A missing file, text that is not a number, or 0 all count as no error.
    if (errorFile && (errorFile >> code) && code != 0) return code;
    s_loaded = true;
    return kNxOk;
}
#endif

NX_EXPORT int NXUnloadCalibratedImportLibrary(void) {
    s_loaded = false;
    return kNxOk;
}

NX_EXPORT int NXCalibratedLibraryVersion(int* major, int* minor, int* patch) {
    *major = 9;
    *minor = 8;
    *patch = 7;
    return kNxOk;
}

NX_EXPORT int ImportOpenFile(void** handle, NxImportOpenSettings* settings, void*) {
    if (!s_loaded) return kNxErrNotLoaded;
    // The host must send exactly these values; any difference is reported as a version error, so a
    // test notices a change in the settings it fills in.
    if (settings->structVersion != 1 || settings->structSize != 66 ||
        std::memcmp(settings->hostSignature, kNxHostSignature, kNxHostSignatureSize) != 0 ||
        settings->filePathType != kNxStringUTF8 || settings->openMode != 1 || settings->decodeFlags != 7 ||
        settings->threadHint != 4)
        return kNxErrBadVersion;
    std::ifstream in(settings->filePath);
    if (!in) return kNxErrCannotOpen;
    auto file = std::make_unique<File>();
    // Exceptions must not cross the C interface, so a line such as "width=abc" ends here as an
    // unsupported file.
    try {
        file->clip = ParseClip(in);
    } catch (...) {
        return kNxErrUnsupportedFile;
    }
    // The scripted error returns while the unique_ptr still owns the File, so it is freed and
    // *handle stays untouched.
    if (file->clip.openError) return file->clip.openError;
    file->cameraKind = file->clip.camera;
    // The record starts with its own size in the machine's byte order. From byte 6 on it holds a
    // pattern, i * 7 cut to eight bits: byte 6 is 42 and byte 40 is 280 - 256 = 24. Neighbouring
    // bytes differ, which helps to show a shifted copy.
    const int32_t size = kNxColorPropertySize;
    std::memcpy(file->colorRecord.data(), &size, 4);
    for (int i = 6; i < 2389; ++i) file->colorRecord[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
    *handle = file.release();
    return kNxOk;
}

NX_EXPORT int ImportCloseFile(void* handle) {
    delete FileOf(handle);
    return kNxOk;
}

// The caller's buffer must hold kNxColorPropertySize bytes, as the whole record is copied without
// a length check.
NX_EXPORT int ImportGetFileProperty(void* handle, int property, void* value) {
    if (property != kNxColorPropertyId) return kNxErrUnsupported;
    std::memcpy(value, FileOf(handle)->colorRecord.data(), kNxColorPropertySize);
    return kNxOk;
}

// Stores the record for the whole library, not in the handle, so a test can still read it through
// VxaiTestDoubleColorRecord after the file is closed. ImportGetFileProperty keeps returning the
// record made at open.
NX_EXPORT int ImportSetFileProperty(void*, int property, void* value) {
    if (property != kNxColorPropertyId) return kNxErrUnsupported;
    const auto* bytes = static_cast<const uint8_t*>(value);
    s_lastColorRecord.assign(bytes, bytes + kNxColorPropertySize);
    return kNxOk;
}

// Each call makes a new info and video info in one allocation, which lives until
// ImportDestroyGeneralFileInfo or ImportCloseFile.
NX_EXPORT NxImportGeneralFileInfo* ImportGetGeneralFileInfo(void* handle) {
    File* f = FileOf(handle);
    const Clip& c = f->clip;
    auto pair = std::make_unique<std::pair<NxImportGeneralFileInfo, NxImportVideoInfo>>();
    // Zeroing both structs first makes every field not set below read as zero or null.
    std::memset(&pair->first, 0, sizeof pair->first);
    std::memset(&pair->second, 0, sizeof pair->second);
    NxImportVideoInfo& v = pair->second;
    v.videoTrackCount = c.zeroTracks ? 0 : 1;
    v.width = c.width;
    v.height = c.height;
    v.pixelAspectNum = c.aspectNum;
    v.pixelAspectDen = c.aspectDen;
    v.downsampleOffered = c.dsMask != 0;
    v.downsampleMask = c.dsMask;
    std::memcpy(v.downsampleWidth, c.dsW, sizeof v.downsampleWidth);
    std::memcpy(v.downsampleHeight, c.dsH, sizeof v.downsampleHeight);
    // A null pointer tells the host that the clip names no camera, which differs from a camera of
    // kind 0.
    v.cameraKind = c.hasCamera ? &f->cameraKind : nullptr;
    for (int l = 0; l < 2; ++l) {
        v.formatCount[l] = static_cast<int32_t>(c.formats[l].size());
        for (size_t i = 0; i < c.formats[l].size() && i < kNxMaxFormats; ++i) v.formats[l][i] = c.formats[l][i];
    }
    NxImportGeneralFileInfo& info = pair->first;
    info.hasVideo = c.noVideo ? 0 : 1;
    // Points into the same pair. Moving the unique_ptr into the map later does not move the pair,
    // so this stays valid.
    info.videoInfo = &v;
    info.hasFrameRate = c.hasRate;
    info.frameRateNum = c.rateNum;
    info.frameRateDen = c.rateDen;
    info.frameCount = c.frames;
    NxImportGeneralFileInfo* out = &pair->first;
    f->infos.emplace(out, std::move(pair));
    return out;
}

// Erasing by address frees the pair. A pointer from another handle, or one already destroyed, is
// not found and gives an error.
NX_EXPORT int ImportDestroyGeneralFileInfo(void* handle, NxImportGeneralFileInfo* info) {
    return FileOf(handle)->infos.erase(info) == 1 ? kNxOk : kNxErrBadArgument;
}

NX_EXPORT int ImportRefreshGrowingFile(void*, NxImportRefreshGrowingSettings*) {
    return kNxErrUnsupported;
}

// The scripted start error wins over the request check. No streaming state is created: every start
// on a handle gives the same token address.
NX_EXPORT int ImportStartStreaming(void* handle, NxImportImageRead* request, void** session) {
    File* f = FileOf(handle);
    if (f->clip.startError) return f->clip.startError;
    if (request->structVersion != 1 || request->structSize != 145 || request->bufferKind != 2) return kNxErrBadVersion;
    *session = &f->sessionToken;
    return kNxOk;
}

// Fills the buffer with a value computed from frame, row and column, so a test can tell which
// pixel of which frame it received.
NX_EXPORT int ImportReadImageFrame(void* handle, NxImportImageRead* request, void* session) {
    File* f = FileOf(handle);
    if (session != &f->sessionToken) return kNxErrBadArgument;
    // Counted before the range and error checks, so failed reads count too; only calls with a
    // wrong session do not.
    ++s_reads;
    const int64_t i = request->frameIndex;
    if (i < 0 || i >= f->clip.frames) return kNxErrFrameOutOfRange;
    if (i == f->clip.readErrorFrame) return kNxErrDecode;
    const int w = request->width, h = request->height;
    std::memset(request->planeOffset, 0, sizeof request->planeOffset);
    std::memset(request->planeRowBytes, 0, sizeof request->planeRowBytes);
    auto* out = static_cast<uint8_t*>(request->buffer);
    if (request->pixelFormat == kNxFormat16bitRGBLE || request->pixelFormat == kNxFormat16bitRGBALE) {
        const int ch = request->pixelFormat == kNxFormat16bitRGBLE ? 3 : 4;
        // Rows are packed without padding: 64 pixels of RGB take 64 * 3 * 2 = 384 bytes, and 32
        // such rows need a buffer of 12288.
        const int64_t row = static_cast<int64_t>(w) * ch * 2;
        if (row * h > request->bufferSize) return kNxErrBufferTooSmall;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Frame 2, row 1, column 3 at width 64 gives 8192 + 64 + 3 = 8259, or 0x2043,
                // stored as 43 20. The mask wraps the value, so frame 16 looks the same as frame
                // 0. The width is the requested one, so the pattern changes with the size asked
                // for.
                const uint16_t value = static_cast<uint16_t>((i * 4096 + static_cast<int64_t>(y) * w + x) & 0xffff);
                for (int c = 0; c < ch; ++c) {
                    const uint16_t s = c == 3 ? 0xffff : value;
                    uint8_t* p = out + y * row + (x * ch + c) * 2;
                    p[0] = static_cast<uint8_t>(s & 0xff);
                    p[1] = static_cast<uint8_t>(s >> 8);
                }
            }
        }
        request->planeRowBytes[0] = static_cast<int32_t>(row);
    } else {
        // For other formats the pixels are left unwritten and only a row size is reported, yet the
        // read succeeds.
        request->planeRowBytes[0] = w;
    }
    return kNxOk;
}

NX_EXPORT int ImportStopStreaming(void* handle, void* session) {
    return session == &FileOf(handle)->sessionToken ? kNxOk : kNxErrBadArgument;
}

NX_EXPORT int ImportStartAudioStreaming(void*, NxImportAudioRead*, void**) {
    return kNxErrUnsupported;
}
NX_EXPORT int ImportReadAudioSample(void*, NxImportAudioRead*, void*) {
    return kNxErrUnsupported;
}
NX_EXPORT int ImportStopAudioStreaming(void*, void*) {
    return kNxErrUnsupported;
}

// Kind 0 has one property if the clip file lists metadata; kind 2 has one for every clip.
NX_EXPORT int ImportGetNumFileMetaDataProperties(void* handle, uint32_t kind) {
    if (kind == 0) return FileOf(handle)->clip.metadata.empty() ? 0 : 1;
    return kind == 2 ? 1 : 0;
}

// The host asks with kind 0 for the entries of a per-frame property.
NX_EXPORT int ImportGetNumRTFileMetaDataInProperty(void*, int index, uint32_t) {
    // Must agree with the entry range 0 to 1 that ImportGetFileMetaDataProperty accepts for kind
    // 2.
    return index == 0 ? 2 : 0;
}

// Serves two kinds of request: kind 0 without a session returns all the clip's metadata in one
// category, and kind 2 with a session returns a single frame tag chosen by the entry number. Any
// other mix gives null. The category belongs to the handle and is released with
// ImportDestroyFileMetaDataProperty.
NX_EXPORT NxImportMetaDataCategory* ImportGetFileMetaDataProperty(void* handle, NxImportMetaDataOptions* o, void* s) {
    File* f = FileOf(handle);
    if (o->structVersion != 1 || o->structSize != 24) return nullptr;
    std::vector<std::pair<std::string, std::string>> items;
    if (o->kind == 0 && o->property == 0 && o->entry == 0 && s == nullptr) {
        items = f->clip.metadata;
        items.emplace_back("Binary", "ignored");  // a non-text entry
    } else if (o->kind == 2 && o->property == 0 && o->entry >= 0 && o->entry < 2 && s != nullptr) {
        items.emplace_back("FrameTag" + std::to_string(o->entry), "tag" + std::to_string(o->entry));
    } else {
        return nullptr;
    }
    auto text = std::make_unique<std::vector<std::string>>();
    text->reserve(items.size() * 2);
    for (auto& [k, v] : items) {
        text->push_back(k);
        text->push_back(v);
    }
    // Created at full size, so the addresses linked through next stay valid.
    auto entries = std::make_unique<std::vector<NxImportMetaDataEntry>>(items.size());
    // Names and values alternate in text, so entry 1 uses strings 2 and 3. The last entry has a
    // null next, which ends the list.
    for (size_t i = 0; i < items.size(); ++i) {
        (*entries)[i].name = (*text)[2 * i].c_str();
        (*entries)[i].value = (*text)[2 * i + 1].c_str();
        (*entries)[i].valueType = (*text)[2 * i] == "Binary" ? 3 : 0;
        (*entries)[i].next = i + 1 < items.size() ? &(*entries)[i + 1] : nullptr;
    }
    auto cat = std::make_unique<NxImportMetaDataCategory>();
    cat->name = "cat";
    cat->entryCount = static_cast<int64_t>(items.size());
    cat->firstEntry = entries->data();
    // The address is taken before the move below empties cat.
    NxImportMetaDataCategory* out = cat.get();
    // Only the unique_ptr moves; the strings stay where they are, so the pointers in the entries
    // remain good.
    f->strings.push_back(std::move(text));
    f->categories.emplace(out, std::make_pair(std::move(cat), std::move(entries)));
    return out;
}

NX_EXPORT int ImportDestroyFileMetaDataProperty(void* handle, NxImportMetaDataCategory* category) {
    return FileOf(handle)->categories.erase(category) == 1 ? kNxOk : kNxErrBadArgument;
}

NX_EXPORT int ImportStartRTFileMetaDataStreaming(void* handle, uint32_t kind, void** session) {
    // Unlike the property calls, starting accepts only kind 0.
    if (kind != 0) return kNxErrBadArgument;
    *session = &FileOf(handle)->sessionToken + 1;
    return kNxOk;
}

NX_EXPORT int ImportStopRTFileMetaDataStreaming(void*, void*) {
    return kNxOk;
}

NX_EXPORT int ImportGetNumImportMajorIssues(void*) {
    return 0;
}
NX_EXPORT int ImportGetNumImportMinorIssues(void*) {
    return 0;
}

NX_EXPORT int VxaiTestDoubleReadCount(void) {
    return s_reads.load();
}

// Copies the last colour record the host set; returns its size (0 when none).
NX_EXPORT int VxaiTestDoubleColorRecord(uint8_t* out, int size) {
    if (s_lastColorRecord.empty()) return 0;
    // Copies at most size bytes but returns the full length, so a caller with a buffer of 100
    // bytes gets 100 and can see that there was more.
    const int n = std::min<int>(size, static_cast<int>(s_lastColorRecord.size()));
    std::memcpy(out, s_lastColorRecord.data(), static_cast<size_t>(n));
    return static_cast<int>(s_lastColorRecord.size());
}
