/*
 * Reads RAW clips through an import library held once per process and turns decoded frames into
 * GPU textures or, without a GPU context, into host images. Opening a clip stores its descriptor,
 * size, rate and metadata; starting to read needs that descriptor, reopens the file and sets up
 * one frame buffer with a streaming session. A seek decodes into that buffer and marks the
 * position as pending, so the next read delivers that same frame before reading advances. Stopping
 * releases the session, file description and file but keeps the descriptor, so reading can start
 * again.
 */
#include "MediaEngineRavUzu.h"

#include "ffmpeg/GpuUpload.h"

#include <GPU/Buffer.h>
#include <GPU/Compute.h>
#include <GPU/ComputePass.h>
#include <Util/Assert.h>
#include <Util/Log.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace vxai::MediaEngine {

// One library for all engines of the process; null means it was not loaded, failed to load or has
// been closed.
std::unique_ptr<NXCalibratedImportLibrary> MediaEngineRavUzu::_importLibrary;
std::optional<std::filesystem::path> MediaEngineRavUzu::_maybePluginPath;
std::once_flag MediaEngineRavUzu::_loadOnce;

namespace {

// Picture sizes beyond these come from a damaged file or plug-in; refusing them
// keeps the frame buffer's allocation bounded.
constexpr int64_t kMaxSide = 32768;
// 2^28 is 268,435,456 pixels: 32768 x 8192 just passes, while 32768 x 8193 is refused although
// both sides are allowed.
constexpr int64_t kMaxPixels = int64_t{1} << 28;
// Metadata lists read from the plug-in are cut at these counts.
constexpr int kMaxMetadataProperties = 4096;
constexpr int64_t kMaxMetadataEntries = 4096;
// A time this close below a frame's start (in frames) counts as that frame: the
// microsecond argument of seek_to truncates exact frame times.
constexpr double kFrameSnap = 1e-4;

// Copies bytes because the record offsets used below, such as 4793, are not aligned for an
// int32_t. There is no bounds check, so the offset plus 4 must lie inside the vector.
void Put32(std::vector<uint8_t>& r, size_t offset, int32_t v) {
    std::memcpy(r.data() + offset, &v, 4);
}
void Put64(std::vector<uint8_t>& r, size_t offset, int64_t v) {
    std::memcpy(r.data() + offset, &v, 8);
}

// The sides are tested before the product, so the multiplication sees at most 32768 x 32768 and
// cannot overflow.
bool SizeAcceptable(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

// Builds the value from single bytes, so neither host byte order nor alignment matters: bytes
// 0x34, 0x12 give 0x1234.
uint16_t LE16(const std::byte* p) {
    return static_cast<uint16_t>(std::to_integer<uint16_t>(p[0]) | (std::to_integer<uint16_t>(p[1]) << 8));
}

// Copies the text entries of a category into `out` (later names replace earlier).
void CopyTextEntries(const NxImportMetaDataCategory* category, Metadata& out) {
    // The walk ends at the stated count or at the end of the linked list, whichever comes first,
    // so a count larger than the list does no harm. A negative count copies nothing.
    const NxImportMetaDataEntry* entry = category->firstEntry;
    const int64_t count = std::min(category->entryCount, kMaxMetadataEntries);
    for (int64_t i = 0; i < count && entry; ++i, entry = entry->next) {
        if (entry->name && entry->value && entry->valueType == 0) out[entry->name] = entry->value;
    }
}

}  // namespace

// ---- ImageRead ----

MediaEngineRavUzu::ImageRead::ImageRead(int width, int height, uint32_t format) {
    // A format that is not in the accepted list is sized as one plane of 8 bytes per pixel.
    const std::optional<RavUzuFormat> info = FindAcceptedFormat(format);
    const int64_t bpp = info ? info->rowBytesPerPixel : 8;
    planeCount = info ? info->planeCount : 1;
    std::memset(&request, 0, sizeof request);
    request.structVersion = 1;
    request.structSize = static_cast<int32_t>(sizeof(NxImportImageRead));
    request.bufferKind = 2;
    request.pixelFormat = format;
    request.width = width;
    request.height = height;
    // The cleared request already names frame 0, so a 0 here would make readFrame report frame 0
    // as present before anything was decoded.
    lastReadFrame = -1;
    // Spare pixels per row, spare rows and spare bytes: plug-ins may align rows
    // and planes beyond the picture.
    const int64_t rowSize = (static_cast<int64_t>(width) + 128) * bpp;
    // For 1920 x 1080 at 6 bytes per pixel, a row takes (1920 + 128) * 6 = 12288 bytes, and 1208
    // such rows plus 16384 bytes make 14,860,288.
    const int64_t bufferSize = rowSize * (static_cast<int64_t>(height) + 128) + 16384;
    buffer.assign(static_cast<size_t>(bufferSize), std::byte{0});
    // The request keeps a raw pointer into the vector, so the vector must not be resized or
    // replaced while the request is in use.
    request.buffer = buffer.data();
    request.bufferSize = bufferSize;
}

// Run before another frame is decoded, so that the previous frame's layout is not mistaken for the
// new one. A row size still 0 afterwards is read by convertPicture as tightly packed rows for RGB
// formats.
void MediaEngineRavUzu::ImageRead::clearPlaneValues() {
    std::memset(request.planeOffset, 0, sizeof request.planeOffset);
    std::memset(request.planeRowBytes, 0, sizeof request.planeRowBytes);
}

bool MediaEngineRavUzu::ImageRead::readFrame(NXCalibratedImportFile& file, void* session) {
    // The buffer holds one frame. Asking again for the frame it holds costs nothing, which lets a
    // seek decode a picture and the following read reuse it.
    if (lastReadFrame == request.frameIndex) return true;
    const int rc = file.ImportReadImageFrame(&request, session);
    if (rc != 0) {
        Log()->info("readFrame: error code {}", rc);
        lastReadFrame = -1;  // the buffer may hold a partial picture now
        return false;
    }
    lastReadFrame = request.frameIndex;
    return true;
}

// ---- process-wide library ----

void MediaEngineRavUzu::SetPluginPath(const std::optional<std::filesystem::path>& path) {
    _maybePluginPath = path;
}

std::optional<std::filesystem::path> MediaEngineRavUzu::GetPluginPath() {
    return _maybePluginPath;
}

// A failed load spends the flag as well: it is not tried again, and later opens find a null
// library and return false.
void MediaEngineRavUzu::LoadLibraryOnce() {
    std::call_once(_loadOnce, [] {
        _importLibrary = std::make_unique<NXCalibratedImportLibrary>();
        NxImportFileGlobalGPU gpu{};
        const int rc = _importLibrary->LoadCalibratedImportLibrary(&gpu);
        if (rc != 0) {
            _importLibrary->CloseCalibratedImportLibrary();
            _importLibrary.reset();
            Log()->error("Failed to Load RavUzu SDK, error code is: {}", rc);
            return;
        }
        int major = 0, minor = 0, patch = 0;
        _importLibrary->CalibratedLibraryVersion(&major, &minor, &patch);
        Log()->info("Loaded calibrated library version: {}.{}.{}", major, minor, patch);
    });
}

bool MediaEngineRavUzu::InitializeLib() {
    LoadLibraryOnce();
    return _importLibrary != nullptr;
}

// Once this has run, InitializeLib and open return false for the rest of the process.
void MediaEngineRavUzu::CloseLib() {
    // Spend the load-once flag too, so that no later open loads the library.
    std::call_once(_loadOnce, [] {});
    if (_importLibrary) {
        _importLibrary->CloseCalibratedImportLibrary();
        _importLibrary.reset();
    }
}

// ---- open and stream data ----

MediaEngineRavUzu::~MediaEngineRavUzu() {
    stop_reading();
}

// The description is given back through the file that produced it, so this must run while
// _importFile is still there. The pointer is cleared, so a second call does nothing.
void MediaEngineRavUzu::releaseFileInfo() {
    if (_fileInfo && _importFile) _importFile->ImportDestroyGeneralFileInfo(_fileInfo);
    _fileInfo = nullptr;
}

bool MediaEngineRavUzu::open(const MediaEngineDescriptor& descriptorIn) {
    const MediaEngineDescriptor descriptor = descriptorIn;  // may alias _descriptor
    LoadLibraryOnce();
    if (!_importLibrary) {
        Log()->error("Failed to initialize Tin Man library!");
        return false;
    }
    // Stored before the file is opened because populateMetadata takes the downsample choice from
    // it, and start_reading reopens from it.
    _descriptor = descriptor;
    _requested_range_us = descriptor.range_us;

    // The settings hold a pointer into this string, so it has to outlive the ImportOpenFile call.
    const std::string pathText = descriptor.path.string();
    NxImportOpenSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.structVersion = 1;
    settings.structSize = static_cast<int32_t>(sizeof settings);
    std::memcpy(settings.hostSignature, kNxHostSignature, kNxHostSignatureSize);
    settings.filePath = pathText.c_str();
    settings.filePathType = kNxStringUTF8;
    settings.openMode = 1;
    settings.decodeFlags = 7;
    settings.reserved0 = 0;
    settings.threadHint = 4;
    settings.reserved1 = 0;

    // An earlier file (and its streaming session) goes first.
    stop_reading();
    _importFile = std::make_unique<NXCalibratedImportFile>();
    const int rc = _importFile->ImportOpenFile(&settings, _importLibrary.get());
    if (rc != 0) {
        Log()->error("Failed to open file: {}, error code is: {}", pathText, rc);
        _importFile.reset();
        return false;
    }
    // Must come before readStreamData, which copies the size, rate, aspect ratio and frame count
    // found here.
    if (!populateMetadata()) {
        Log()->error("Failed to retrieve metadata from file: {}", pathText);
        stop_reading();
        return false;
    }
    readStreamData();
    _url = pathText;
    if (_fileInfo && _fileInfo->videoInfo) autoAssignColorTransforms();
    return true;
}

bool MediaEngineRavUzu::populateMetadata() {
    releaseFileInfo();
    _fileInfo = _importFile->ImportGetGeneralFileInfo();
    if (!_fileInfo) {
        Log()->error("Failed to obtain general file info");
        return false;
    }
    const NxImportVideoInfo* video = _fileInfo->videoInfo;
    if (!video || video->videoTrackCount == 0) {
        Log()->error("No video track found");
        return false;
    }

    // Taking the minimum limits only the upper end; a negative count simply skips the loop.
    const int properties = std::min(_importFile->ImportGetNumFileMetaDataProperties(0), kMaxMetadataProperties);
    for (int i = 0; i < properties; ++i) {
        NxImportMetaDataOptions options{1, 24, 0, i, 0};
        NxImportMetaDataCategory* category = _importFile->ImportGetFileMetaDataProperty(&options, nullptr);
        if (!category) continue;
        CopyTextEntries(category, _metadata);
        // Each category obtained from the file is handed back to it, after its texts have been
        // taken over.
        _importFile->ImportDestroyFileMetaDataProperty(category);
    }

    if (!_fileInfo->hasVideo) {
        Log()->error("No video information found!");
        return false;
    }

    int64_t width = video->width;
    int64_t height = video->height;
    if (_descriptor && _descriptor->apply_downsample && _descriptor->downsample != Downsample::eNone &&
        video->downsampleOffered) {
        // Keeps the requested level only if the clip offers it; the single bits 1, 2, 4 and 8
        // select slots 0 to 3. With a requested value of 4 and a mask of 3 the result is 0, the
        // slot is -1 and the full size stays.
        const uint32_t level = static_cast<uint32_t>(_descriptor->downsample) & video->downsampleMask;
        const int slot = level == 1 ? 0 : level == 2 ? 1 : level == 4 ? 2 : level == 8 ? 3 : -1;
        if (slot >= 0 && video->downsampleWidth[slot] > 0 && video->downsampleHeight[slot] > 0) {
            width = video->downsampleWidth[slot];
            height = video->downsampleHeight[slot];
        }
    }
    // Checked after the downsampled size is chosen, so it covers whichever size is used. Later
    // code narrows both sides to int and relies on this limit.
    if (!SizeAcceptable(width, height)) {
        Log()->error("Unsupported picture size {} x {}", width, height);
        return false;
    }
    _size[0] = width;
    _size[1] = height;

    _aspectRatio = Rational(video->pixelAspectNum, video->pixelAspectDen);

    // These values stand for a clip without a usable rate. The frame count then stays 0, so
    // positionAt refuses every position and requestFrame returns nothing.
    _frameRate = Rational(0, 1);
    _timeBase = Rational(0, 1);
    _frameCount = 0;
    // A rate that is not a positive number is no rate at all.
    if (_fileInfo->hasFrameRate && _fileInfo->frameRateNum > 0 && _fileInfo->frameRateDen > 0) {
        _frameRate = Rational(_fileInfo->frameRateNum, _fileInfo->frameRateDen);
        // The time base is the length of one frame: a rate of 24000/1001 gives 1001/24000 seconds.
        _timeBase = Rational(1, 1) / _frameRate;
        _frameCount = std::max<int64_t>(_fileInfo->frameCount, 0);
    }
    return true;
}

// A refused metadata session is not an error: the stream data is stored all the same, only without
// the entries the session would have supplied.
void MediaEngineRavUzu::readStreamData() {
    void* session = nullptr;
    const int rc = _importFile->ImportStartRTFileMetaDataStreaming(0, &session);

    StreamData data;
    data.time_base = _timeBase;
    data.start_time = Rational(0, 1);
    data.duration = duration();
    data.sample_aspect_ratio = _aspectRatio;
    data.frame_rate = _frameRate;
    data.size = {static_cast<int>(_size[0]), static_cast<int>(_size[1])};
    data.nb_frames = _frameCount;

    if (rc == 0) {
        const int properties = std::min(_importFile->ImportGetNumFileMetaDataProperties(2), kMaxMetadataProperties);
        for (int i = 0; i < properties; ++i) {
            const int entries =
                std::min(_importFile->ImportGetNumRTFileMetaDataInProperty(i, 0), kMaxMetadataProperties);
            for (int e = 0; e < entries; ++e) {
                NxImportMetaDataOptions options{1, 24, 2, i, e};
                NxImportMetaDataCategory* category = _importFile->ImportGetFileMetaDataProperty(&options, session);
                // The first missing entry ends this property's list, and the loop goes on with the
                // next property.
                if (!category) break;
                CopyTextEntries(category, data.metadata);
                _importFile->ImportDestroyFileMetaDataProperty(category);
            }
        }
        // The session is only needed for the queries above.
        if (session) _importFile->ImportStopRTFileMetaDataStreaming(session);
    }
    _streamData = std::move(data);
}

void MediaEngineRavUzu::autoAssignColorTransforms() {
    const NxImportVideoInfo* video = _fileInfo->videoInfo;
    if (!video->cameraKind) return;
    const uint32_t kind = *video->cameraKind;

    std::vector<uint8_t> current(kNxColorPropertySize, 0);
    // The record carries its own size in its first four bytes, written before the record is handed
    // to the file.
    Put32(current, 0, kNxColorPropertySize);
    if (_importFile->ImportGetFileProperty(kNxColorPropertyId, current.data()) != 0) return;

    std::vector<uint8_t> record(kNxColorPropertySize, 0);
    Put32(record, 0, kNxColorPropertySize);
    record[4773] = 1;
    // Copies 2383 bytes of the current settings to offsets 4774 up to 7157. The values set per
    // camera kind below all fall inside that block, so they must be written after this copy or it
    // would overwrite them.
    std::memcpy(record.data() + 4774, current.data() + 6, 2389 - 6);

    switch (kind) {
        case 1:
            Put32(record, 4793, 114);
            Put32(record, 4797, 111);
            Put32(record, 4801, 3);
            record[6255] = 0;
            break;
        case 2:
            Put32(record, 6101, 121);
            Put32(record, 6105, 91);
            Put32(record, 6109, 3);
            Put32(record, 6113, 0);
            Put64(record, 6117, 0);
            record[6135] = 0;
            record[7078] = 0;
            break;
        case 6:
            Put32(record, 4799, 150);
            Put32(record, 4803, 152);
            Put32(record, 4807, 3);
            record[4821] = 0;
            break;
        case 7:
            Put32(record, 4791, 130);
            Put32(record, 4795, 135);
            Put32(record, 4799, 3);
            Put32(record, 5235, 5);
            break;
        // Other camera kinds still send the record, with the copied settings unchanged.
        default:
            break;
    }

    if (_importFile->ImportSetFileProperty(kNxColorPropertyId, record.data()) == 0) {
        // The picture description may have changed with the colour settings.
        releaseFileInfo();
        // The new description may be null; start_reading tests for that before it looks at the
        // format lists.
        _fileInfo = _importFile->ImportGetGeneralFileInfo();
    }
}

std::optional<StreamData> MediaEngineRavUzu::stream_data_with_probing(int stream, gpu::Context* ctx) {
    // Probing is a full start: the file is reopened and, if the clip has a length, its first frame
    // is decoded. On success the engine stays ready to read; on failure the stream data is dropped
    // so that the caller gets an empty result.
    if (!start_reading(stream, ctx, TexelFormat::RGBA16UB) && _streamData) _streamData.reset();
    return _streamData;
}

StreamData MediaEngineRavUzu::stream_data(int) const {
    if (!_streamData) {
        Log()->error("Stream data requested from a RAW engine that has none");
        return {};
    }
    return *_streamData;
}

// ---- time helpers ----

Rational MediaEngineRavUzu::duration() const {
    // Frames divided by frames per second: 240 frames at 24 give 10 seconds.
    return Rational(_frameCount, 1) / _frameRate;
}

Rational MediaEngineRavUzu::startTime() const {
    return _timeBase.den == 0 ? Rational(0, 0) : Rational(0, 1);
}

int64_t MediaEngineRavUzu::toTimeStamp(double seconds) const {
    if (_timeBase.num == 0 || _timeBase.den == 0 || !std::isfinite(seconds)) return 0;
    const double v = seconds * static_cast<double>(_timeBase.den) / static_cast<double>(_timeBase.num);
    const double r = std::round(v);  // halves away from zero
    // The limit lies just below 2^63, about 9.22e18, because casting a double beyond the range of
    // int64_t is undefined.
    if (r >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (r <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

int64_t MediaEngineRavUzu::toTimeStamp(const std::optional<Rational>& time) const {
    if (!time) return 0;
    return toTimeStamp(time->toDouble());
}

// ---- reading ----

std::optional<TimeRange> MediaEngineRavUzu::start_reading(int, gpu::Context* ctx, TexelFormat) {
    // open must have been called before, since it is what stores the descriptor.
    VXAI_ASSERT_MSG(_descriptor, "No Descriptor found");
    stop_reading();
    const MediaEngineDescriptor descriptor = *_descriptor;
    if (!open(descriptor)) return std::nullopt;

    const int64_t beginIndex = toTimeStamp(startTime());
    // Indices count frames, so a clip of 240 frames runs from 0 to 240, the end being one past the
    // last frame.
    const int64_t endIndex = beginIndex + toTimeStamp(duration());
    _full_range = TimeRange{Rational(beginIndex, 1) * _timeBase, Rational(endIndex, 1) * _timeBase};
    _requested_range.reset();
    _requested_end_ts.reset();
    if (_requested_range_us) {
        // Requested times are rounded to whole frames: at 24 frames per second, 1,020,000
        // microseconds are 24.48 frames, which becomes frame 24 and a range start of exactly 1
        // second.
        const int64_t first = toTimeStamp(static_cast<double>(_requested_range_us->first) / 1e6);
        const int64_t last = toTimeStamp(static_cast<double>(_requested_range_us->second) / 1e6);
        _requested_end_ts = last;
        _requested_range = TimeRange{Rational(first, 1) * _timeBase, Rational(last, 1) * _timeBase};
    }
    _gpuContext = ctx;

    _format.reset();
    const NxImportVideoInfo* video = _fileInfo ? _fileInfo->videoInfo : nullptr;
    if (video) {
        // Takes the first accepted format, trying the whole first list before the second. The
        // counts come from the plug-in and are clamped to the size of the arrays.
        for (int list = 0; list < 2 && !_format; ++list) {
            const int count = std::clamp(video->formatCount[list], 0, static_cast<int>(kNxMaxFormats));
            for (int i = 0; i < count && !_format; ++i) _format = FindAcceptedFormat(video->formats[list][i]);
        }
    }
    if (!_format) {
        Log()->error("Image Format not supported");
        return std::nullopt;
    }
    Log()->info("Using image format: {}", _format->name);

    VXAI_ASSERT(_imageRead == nullptr && _streamSession == nullptr);
    // Even an accepted picture size can need a buffer of more than 2 GiB, so running out of memory
    // is reported as a failed start.
    try {
        _imageRead = std::make_unique<ImageRead>(static_cast<int>(_size[0]), static_cast<int>(_size[1]), _format->code);
    } catch (const std::bad_alloc&) {
        Log()->error("Not enough memory for a {} x {} frame buffer", _size[0], _size[1]);
        return std::nullopt;
    }
    const int rc = _importFile->ImportStartStreaming(&_imageRead->request, &_streamSession);
    if (rc != 0) {
        Log()->error("Failed to create streaming session, error code: {}", rc);
        _imageRead.reset();
        _streamSession = nullptr;
        return std::nullopt;
    }

    // A fresh session has nothing in its buffer, whatever was positioned before.
    _currentFrame = -1;
    _positionPending = false;
    // A clip whose first frame cannot be decoded is reported here, so that
    // opening a damaged file fails instead of yielding a clip without pictures.
    if (!seek_to(0.0) && _frameCount > 0 && _streamData && _streamData->duration &&
        _streamData->duration->toDouble() > 0.0) {
        // Reached only for clips with frames and a positive duration. Without those, seek_to has
        // no length to work with and returns false, yet reading still starts.
        Log()->error("Failed to read the first frame of {}", _url);
        stop_reading();
        return std::nullopt;
    }

    // After a successful seek above, frame 0 is decoded and pending, so the first read_next_frame
    // delivers frame 0, not frame 1.
    if (_descriptor->range_us && _requested_range) return _requested_range;
    return _full_range;
}

// The session and the file description are released through the file, so both go before
// ImportCloseFile. Pointers are cleared on the way, which makes repeated calls harmless; the
// descriptor and stream data are kept.
void MediaEngineRavUzu::stop_reading() {
    _imageRead.reset();
    _positionPending = false;
    if (_importFile && _importFile->isOpen()) {
        if (_streamSession) _importFile->ImportStopStreaming(_streamSession);
        _streamSession = nullptr;
        releaseFileInfo();
        _importFile->ImportCloseFile();
    }
    _importFile.reset();
    _streamSession = nullptr;
    _fileInfo = nullptr;
}

// With a target this only moves: it returns no frame, and the next call without a target delivers
// the frame sought.
std::optional<Frame> MediaEngineRavUzu::read_next_frame(std::optional<int64_t> target) {
    if (target) {
        seek_to(*target);
        return std::nullopt;
    }
    return requestFrame(true);
}

bool MediaEngineRavUzu::positionAt(double position) {
    if (!_imageRead || !_importFile) return false;
    // Written as negated comparisons so that NaN, for which every comparison is false, is refused
    // too.
    if (!(position >= 0.0) || !(position < static_cast<double>(_frameCount))) return false;
    // With 48 frames, position 11.99995 becomes frame 12. Position 47.99995 would become 48, so
    // the minimum brings it back to the last frame, 47.
    const int64_t index =
        std::min(static_cast<int64_t>(std::floor(position + kFrameSnap)), _frameCount - 1);
    // Set before decoding, so that after a failed decode the next read tries this frame again
    // instead of stepping past it.
    _positionPending = true;
    // Must return before the plane values are cleared: readFrame would skip decoding a frame it
    // already holds, and its layout would be lost.
    if (index == _currentFrame && _imageRead->lastReadFrame == index) return true;
    _currentFrame = index;
    _imageRead->request.frameIndex = index;
    _imageRead->clearPlaneValues();
    return _imageRead->readFrame(*_importFile, _streamSession);
}

bool MediaEngineRavUzu::seek_to(int64_t microseconds) {
    if (!_streamData || !_streamData->duration) return false;
    const double seconds = _streamData->duration->toDouble();
    if (!(seconds > 0.0) || !std::isfinite(seconds)) return false;
    // Scales the time by the clip's length: in a clip of 48 frames and 2 seconds, 500,000
    // microseconds are a quarter of the way, position 12.
    return positionAt(static_cast<double>(microseconds) / 1e6 / seconds * static_cast<double>(_frameCount));
}

bool MediaEngineRavUzu::seek_to(double seconds) {
    if (!std::isfinite(seconds)) return false;
    // At 24 frames per second, frame 1 starts at 41666.67 microseconds and is cut to 41666,
    // position 0.999984; positionAt's tolerance brings it back to frame 1.
    const double us = std::trunc(seconds * 1e6);
    if (std::fabs(us) >= 9.2e18) return false;
    return seek_to(static_cast<int64_t>(us));
}

bool MediaEngineRavUzu::seek_to(const Rational& time) {
    // Exact: the frame position of an exact time needs no rounding through microseconds.
    if (!_streamData || !_streamData->duration || time.den == 0) return false;
    const Rational& d = *_streamData->duration;
    if (d.den == 0 || d.num <= 0) return false;
    // For 1/24 second in a clip of 48 frames and 2 seconds this is 1/24 * 48 / 2 = 1.
    const Rational position = time * Rational(_frameCount, 1) / d;
    return positionAt(position.toDouble());
}

bool MediaEngineRavUzu::seek_to_normalized(double position, bool requested) {
    // Falls back to the full range when no range was requested; before the first successful open
    // in start_reading there may be neither.
    const std::optional<TimeRange>& range = requested && _requested_range ? _requested_range : _full_range;
    if (!range) return false;
    return seek_to(range->getTime(position));
}

std::optional<Frame> MediaEngineRavUzu::requestFrame(bool advance) {
    if (!_imageRead || !_importFile || !_format) return std::nullopt;
    // After a seek the current frame is delivered as it stands and the flag is spent; only later
    // calls step forward.
    if (_positionPending) {
        _positionPending = false;
        if (_currentFrame < 0 || _currentFrame >= _frameCount) return std::nullopt;
    } else {
        if (_currentFrame >= _frameCount) return std::nullopt;
        if (advance) {
            // Stops without moving past the last frame, so further calls keep returning nothing
            // until a seek.
            if (_currentFrame + 1 >= _frameCount) return std::nullopt;
            _currentFrame += 1;
            _imageRead->request.frameIndex = _currentFrame;
            _imageRead->clearPlaneValues();
        }
        if (_currentFrame < 0) return std::nullopt;
    }
    // If decoding fails after a step forward, the position stays on that frame, so the next
    // advancing call goes on to the one after it.
    if (!_imageRead->readFrame(*_importFile, _streamSession)) return std::nullopt;

    Frame frame;
    const Rational timeBase = _streamData ? _streamData->time_base : _timeBase;
    frame.time = Rational(_currentFrame, 1) * timeBase;
    frame.sample_aspect_ratio =
        _streamData && _streamData->sample_aspect_ratio ? *_streamData->sample_aspect_ratio : Rational(1, 1);
    frame.color_model = 0;
    // This reports nothing back: when the layout or the conversion is refused, the frame is still
    // returned with its time but with neither image nor texture.
    convertPicture(frame, *_format);
    return frame;
}

void MediaEngineRavUzu::convertPicture(Frame& frame, const RavUzuFormat& format) {
    const NxImportImageRead& request = _imageRead->request;
    const int width = request.width;
    const int height = request.height;
    const glm::ivec2 size{width, height};
    const int64_t bufferSize = static_cast<int64_t>(_imageRead->buffer.size());

    const bool rgb = format.conversion != RavUzuConversion::eYUV;
    const int channels = format.conversion == RavUzuConversion::eRGBA16 ? 4 : 3;
    // Two bytes per component, so an RGB row of 1920 pixels takes 11520 bytes.
    const int64_t tightRow = static_cast<int64_t>(width) * channels * 2;
    int64_t rowBytes = request.planeRowBytes[0];
    int64_t offset = request.planeOffset[0];
    if (rgb) {
        // The plug-in's row size and offset are outside data: the rows they
        // describe must lie inside the buffer.
        if (rowBytes == 0) rowBytes = tightRow;
        // The last row needs only its pixels, not its padding. With rows of 12288 bytes, 1080 rows
        // of 1920 RGB pixels need 12288 * 1079 + 11520 = 13,270,272 bytes after the offset.
        if (rowBytes < tightRow || offset < 0 || offset + rowBytes * (height - 1) + tightRow > bufferSize) {
            Log()->error("RAW frame {} has an invalid layout (row {} bytes, offset {})", _currentFrame, rowBytes,
                         offset);
            return;
        }
    }
    // Luma/chroma data stays addressed from the start of the buffer, as its plane offsets are
    // passed on to the kernel.
    const std::byte* base = _imageRead->buffer.data() + (rgb ? offset : 0);

    if (!_gpuContext) {
        if (!rgb) return;  // luma/chroma pictures are converted on the GPU only
        // Padding is dropped here: the source advances by rowBytes, the output by exactly one
        // picture width.
        std::vector<uint16_t> values(static_cast<size_t>(width) * static_cast<size_t>(height) *
                                     static_cast<size_t>(channels));
        for (int y = 0; y < height; ++y) {
            const std::byte* row = base + rowBytes * y;
            uint16_t* out = values.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * channels;
            for (int64_t i = 0; i < static_cast<int64_t>(width) * channels; ++i) out[i] = LE16(row + 2 * i);
        }
        frame.image = channels == 4 ? CPUImage::createFromRGBAU16Pixels(values, size)
                                    : CPUImage::createFromRGBU16Pixels(values, size);
        return;
    }

    gpu::Context& ctx = *_gpuContext;
    std::optional<gpu::Texture> texture;
    if (format.conversion == RavUzuConversion::eRGB16) {
        texture = UploadRGB48(ctx, reinterpret_cast<const uint8_t*>(base), static_cast<int>(rowBytes), size);
        VXAI_RECOVERABLE_ASSERT(texture, return);
    } else if (format.conversion == RavUzuConversion::eRGBA16) {
        // The kernel is given no row size, so the rows are packed without padding before the
        // upload.
        std::vector<std::byte> tight(static_cast<size_t>(tightRow) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(tight.data() + tightRow * y, base + rowBytes * y, static_cast<size_t>(tightRow));
        if (auto pass = gpu::ComputePass::create(ctx, "RGBA16UToRGBA32F")) {
            std::optional<gpu::Buffer> buffer = gpu::Buffer::createFromBytes(ctx, tight);
            texture = gpu::Texture::create2D(ctx, TexelFormat::RGBA32F, 1, size);
            VXAI_RECOVERABLE_ASSERT(texture && buffer, return);
            pass->setBuffer(*buffer, "rgbIn");
            pass->setTexture(*texture, "rgbaOut");
            const bool succeed = pass->dispatchAndAwait(size);
            VXAI_RECOVERABLE_ASSERT(succeed, return);
        } else {
            // No kernel for it in this build: expand on the host (same numbers).
            texture = gpu::Texture::create2D(ctx, TexelFormat::RGBA32F, 1, size);
            VXAI_RECOVERABLE_ASSERT(texture, return);
            std::vector<float> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
            // Maps code 0 to 0.0 and code 65535 to 1.0.
            for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<float>(LE16(tight.data() + 2 * i)) / 65535.0f;
            texture->write(std::as_bytes(std::span<const float>(rgba)));
        }
    } else {
        std::optional<gpu::ComputePass> pass = gpu::ComputePass::create(ctx, "RavUzuYUV_To_RGBA32F");
        if (!pass) {
            Log()->error("No conversion kernel for {} pictures", format.name);
            return;
        }
        // The byte layout has to match what the kernel reads as g_imgFmt: five blocks of 16 bytes,
        // then format code, width and height at 80, 84 and 88. The last four bytes stay zero.
        std::byte params[96] = {};
        std::memcpy(params + 0, request.planeRowBytes, 16);
        std::memcpy(params + 16, request.planeOffset, 16);
        std::memcpy(params + 32, format.storageBits.data(), 16);
        std::memcpy(params + 48, format.significantBits.data(), 16);
        std::memcpy(params + 64, format.maxima.data(), 16);
        const int32_t code = static_cast<int32_t>(format.code);
        std::memcpy(params + 80, &code, 4);
        std::memcpy(params + 84, &width, 4);
        std::memcpy(params + 88, &height, 4);
        std::optional<gpu::Buffer> buffer = gpu::Buffer::createFromBytes(ctx, _imageRead->buffer);
        texture = gpu::Texture::create2D(ctx, TexelFormat::RGBA32F, 1, size);
        VXAI_RECOVERABLE_ASSERT(texture && buffer, return);
        pass->setBuffer(*buffer, "g_dataIn");
        pass->setBytes(params, "g_imgFmt");
        pass->setTexture(*texture, "rgbaOut");
        const bool succeed = pass->dispatchAndAwait(size);
        VXAI_RECOVERABLE_ASSERT(succeed, return);
    }

    if (_aspectRatio.num != _aspectRatio.den && _aspectRatio.num > 0 && _aspectRatio.den > 0) {
        // Widens or narrows the picture to square pixels and keeps its height: 1440 pixels at 4:3
        // become 1920. A result outside 1 to 32768 leaves the texture as it is.
        const int64_t stretched = static_cast<int64_t>(width) * _aspectRatio.num / _aspectRatio.den;
        if (stretched > 0 && stretched <= kMaxSide) {
            texture = gpu::ComputeRescaledImage(ctx, *texture, {static_cast<int>(stretched), height});
            if (!texture) return;
        }
    }
    frame.texture = std::move(texture);
}

ExpectedNextFrame MediaEngineRavUzu::expected_next_frame() const {
    // As an unsigned number, -1 is larger than any frame count, so one comparison catches both no
    // position and a position past the end.
    if (static_cast<uint64_t>(_currentFrame) >= static_cast<uint64_t>(_frameCount)) return EndOfStream{};
    // Also the case after a failed decode, which sets the marker back to -1.
    if (!_imageRead || _imageRead->lastReadFrame == -1) return NoFrame{};
    if (_imageRead->lastReadFrame >= _frameCount) return Unknown{};
    const Rational timeBase = _streamData ? _streamData->time_base : _timeBase;
    // A pending frame's time is known exactly. Otherwise the next read steps forward, so only a
    // time after the current frame is promised.
    if (_positionPending) return At{Rational(_imageRead->lastReadFrame, 1) * timeBase};
    if (_currentFrame + 1 >= _frameCount) return EndOfStream{};
    return After{Rational(_currentFrame, 1) * timeBase};
}

}  // namespace vxai::MediaEngine
