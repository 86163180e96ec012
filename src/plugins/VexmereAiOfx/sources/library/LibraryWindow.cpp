/*
 * Keeps two lists of thumbnails in step with the .x02 files of two folders and turns the
 * thumbnails into SDL textures. A load passes through hold, loadHeld and release. In between, the
 * folders are scanned, the lists are trimmed and grown, and worker threads run processImage, each
 * job filling one slot of its own. The `processing` flag guards the lists, which have no lock, so
 * code that reads or changes them during possible loads must hold the library first.
 * oiio_ReadImage at the end stands apart and reads an image file into a raw sample array.
 */
#include "library/LibraryWindow.h"

#include "Image.h"
#include "LUTLoader.h"
#include "PluginLog.h"
#include "PluginParams.h"
#include "ReferenceGrading.h"
#include "RowWorkers.h"
#include "files/FileActions.h"
#include "match/MatchImagePrep.h"

#include "Shared/X01Doc.h"
#include "Util/Base64.h"

#include <OpenImageIO/imageio.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

long long Micros(Clock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); }

}  // namespace

// Destroying a std::thread that is still joinable ends the process, so the load thread is joined
// first.
LibraryWindow::~LibraryWindow() { stopBackgroundLoad(); }

bool LibraryWindow::hold(bool uninterruptibleLoad) {
    bool expected = false;
    // A failed exchange returns before `uninterruptible` is touched, so a refused caller cannot
    // change the setting of the load that is running.
    if (!processing.compare_exchange_strong(expected, true)) return false;
    uninterruptible = uninterruptibleLoad;
    return true;
}

// Exceptions derived from std::exception end here. Otherwise loadThumbnails would skip release()
// and leave `processing` set, and on the background thread the exception would terminate the
// process.
void LibraryWindow::loadHeld() {
    try {
        processImageThumbnails();
    } catch (const std::exception& e) {
        glLog::GetLogger()->error("Library Window: loading failed: {}", e.what());
    }
}

void LibraryWindow::release() {
    uninterruptible = false;
    bailRequested = false;
    // Cleared last: as soon as it is false another caller may take the hold and set
    // `uninterruptible`, which a later reset here would overwrite.
    processing = false;
}

bool LibraryWindow::loadThumbnails(bool uninterruptibleLoad) {
    if (!hold(uninterruptibleLoad)) return false;
    loadHeld();
    release();
    return true;
}

// The request is seen only when a job starts and between the two phases, so a thumbnail already
// being made is finished first. The wait can therefore run out with the load still going;
// `processing` tells which it was.
void LibraryWindow::bailFromProcessing() {
    if (!processing || uninterruptible) return;
    bailRequested = true;
    const auto until = Clock::now() + std::chrono::seconds(4);
    while (processing && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void LibraryWindow::startBackgroundLoad(bool uninterruptibleLoad) {
    std::lock_guard lock(_threadMutex);
    if (_started) return;
    // Stays true after the load has ended, so later calls do nothing.
    _started = true;
    try {
        _thread = std::thread([this, uninterruptibleLoad] { loadThumbnails(uninterruptibleLoad); });
    } catch (const std::system_error& e) {
        // No thread to be had now: the next start tries again.
        _started = false;
        glLog::GetLogger()->error("Unable to start loading the reference library: {}", e.what());
    }
}

// The mutex is held during the join. That cannot deadlock, because the load itself does not take
// `_threadMutex`. An uninterruptible load is waited for to its end. After the join the thread is
// no longer joinable, so a second call, such as the destructor's, returns at once.
void LibraryWindow::stopBackgroundLoad() {
    std::lock_guard lock(_threadMutex);
    if (!_thread.joinable()) return;
    // Only release() clears the request, so one made while nothing runs would stay set and cut the
    // next load short.
    if (processing && !uninterruptible) bailRequested = true;
    _thread.join();
}

std::vector<std::string> LibraryWindow::scanX02Dir(const std::string& folder) {
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        glLog::GetLogger()->error("Cannot scan x02 directory {} - does not exist", folder);
        return {};
    }
    std::vector<std::string> files;
    // The error_code overloads report a folder that cannot be read through `ec` instead of
    // throwing; the walk then ends and the files found so far are returned. Subfolders are not
    // entered, and the order is whatever the file system gives.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string extension = it->path().extension().string();
        if (extension == ".X02" || extension == ".x02") files.push_back(it->path().string());
    }
    return files;
}

// Returns the files that have no entry yet and erases the entries whose file is gone. Slots left
// unfilled by a stopped or failed job have an empty path, so they are erased too and their files
// become jobs again. With files a, b, c and entries a, "", d, the jobs are b and c and the list
// keeps only a.
std::vector<std::string> LibraryWindow::createJobList(const std::vector<std::string>& files,
                                                      std::vector<refImage>& list) {
    std::vector<std::string> jobs;
    for (const std::string& file : files)
        if (std::none_of(list.begin(), list.end(), [&](const refImage& e) { return e.path == file; }))
            jobs.push_back(file);
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const refImage& e) {
                                  return std::find(files.begin(), files.end(), e.path) == files.end();
                              }),
               list.end());
    return jobs;
}

// Job j fills slot firstSlot + j: with 5 entries kept and 3 jobs, slots 5, 6 and 7. The slots are
// distinct, so the workers need no lock, but the list must not be resized while they run.
void LibraryWindow::runPhase(std::vector<refImage>& list, const std::vector<std::string>& jobs,
                             std::size_t firstSlot) {
    // On as many threads as the system gives (the calling one at least).
    ForEachRowRange(std::uint32_t(jobs.size()), [&](std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t j = first; j < end; ++j) {
            // Caught per job, so that one bad file does not stop the rest of its range.
            try {
                processImage(list, jobs[j], int(firstSlot + j));
            } catch (const std::exception& e) {
                glLog::GetLogger()->error("Unable to process library image: {} ({})", jobs[j], e.what());
            }
        }
    });
}

void LibraryWindow::processImageThumbnails() {
    auto log = glLog::GetLogger();
    const auto start = Clock::now();
    const std::string userDir = getX02Path(UserReferences);
    const std::string vxaiDir = getX02Path(VxaiReferences);
    if (userDir.empty() || vxaiDir.empty()) {
        log->error("Unable to process image thumbnails, empty paths");
        log->error("User References: {}", userDir);
        log->error("VXAi References: {}", vxaiDir);
        return;
    }
    log->info("User Reference Directory to scan: {}", userDir);
    log->info("VXAi Reference Directory to scan: {}", vxaiDir);
    const std::vector<std::string> userFiles = scanX02Dir(userDir);
    const std::vector<std::string> vxaiFiles = scanX02Dir(vxaiDir);
    if (userFiles.empty() && vxaiFiles.empty()) {
        log->warn("Library Window: Both directories empty");
        return;
    }
    log->info("Found {} User x02s and {} VXAi x02s", userFiles.size(), vxaiFiles.size());
    const std::vector<std::string> userJobs = createJobList(userFiles, userImages);
    const std::vector<std::string> vxaiJobs = createJobList(vxaiFiles, vxaiImages);
    if (userJobs.empty() && vxaiJobs.empty()) {
        log->info("Library Window: Nothing to process");
        return;
    }
    log->info("Processing {} User x02s and {} VXAi x02s", userJobs.size(), vxaiJobs.size());
    // Read after createJobList, which may have shrunk the lists. Both lists get their full size
    // before any worker starts, because growing a vector can move the entries being written.
    const std::size_t userFirst = userImages.size(), vxaiFirst = vxaiImages.size();
    userImages.resize(userFirst + userJobs.size());
    vxaiImages.resize(vxaiFirst + vxaiJobs.size());
    log->info("Creating {} threads for image processing", WorkerCount());
    const auto userStart = Clock::now();
    log->info("Processing User x02s");
    runPhase(userImages, userJobs, userFirst);
    if (bailRequested) return;
    const auto vxaiStart = Clock::now();
    log->info("Processing VXAi x02s");
    runPhase(vxaiImages, vxaiJobs, vxaiFirst);
    const auto end = Clock::now();
    auto line = [&](const char* label, Clock::duration d) {
        // Right-aligned in eight places filled with asterisks; milliseconds are cut, not rounded.
        // 1234 μs prints as ****1234μs | *******1ms.
        log->info("{}{:*>8}μs | {:*>8}ms", label, Micros(d), Micros(d) / 1000);
    };
    log->info("-------------Library Time-------------");
    line("Pre-Process:   ", userStart - start);
    line("User:          ", vxaiStart - userStart);
    line("VXAi:          ", end - vxaiStart);
    line("Total:         ", end - start);
}

// Makes one entry: import the document, decode its embedded picture, shrink it, grade it, convert
// it to 8 bits and pad it. The slot is written only after the grade has succeeded, so an earlier
// return leaves a default entry with an empty path and `ready` false.
void LibraryWindow::processImage(std::vector<refImage>& list, const std::string& path, int slot) {
    if (bailRequested) return;
    auto log = glLog::GetLogger();
    vxai::X01Doc doc;
    PluginParams snapshot;
    // Set before the import, so any limit the import writes replaces the 1.0.
    snapshot.gamutLimitR = snapshot.gamutLimitG = snapshot.gamutLimitB = 1.0f;
    if (!LUTLoader::importX02(path, snapshot, &doc)) {
        log->error("Unable to process library image: {}", path);
        return;
    }
    const std::vector<std::byte> png = vxai::base64decode(snapshot.refImageData);
    std::vector<std::uint8_t> bytes(png.size());
    // Skipped when empty, since data() of an empty vector may be null, which memcpy does not allow
    // even for zero bytes.
    if (!png.empty()) std::memcpy(bytes.data(), png.data(), png.size());
    const Image picture(bytes, false);  // bounded to Image::kMaxImageBytes before decoding
    if (picture.getImageSize() < 8) {
        log->error("Unable to load reference image from {}", path);
        return;
    }
    std::uint32_t tw = 0, th = 0;
    // 1920 x 1080 becomes 280 x 158 and 1080 x 1920 becomes 89 x 158. A very thin picture can
    // round to a zero side, as 10000 x 10 does; the resize then returns nothing and the job ends
    // with the error below.
    calcRefSize(picture.getWidth(), picture.getHeight(), tw, th, kThumbWidth, kThumbHeight);
    const std::vector<std::uint16_t> source(picture.samples(),
                                            picture.samples() + std::size_t(picture.getWidth()) * picture.getHeight() * 4);
    // Shrinking comes before grading, so the grade handles at most 280 x 158 pixels.
    const std::vector<std::uint16_t> thumb = imgResize16RGBA(source, picture.getWidth(), picture.getHeight(), tw, th);
    if (thumb.empty()) {
        log->error("Unable to load reference image from {}", path);
        return;
    }
    FillStagePaths(snapshot, true);
    // Overrides whatever the document says about these switches.
    snapshot.useRefTransforms = true;
    snapshot.testOVLut = snapshot.testToneMap = snapshot.showRefOverlay = false;
    const std::vector<std::uint16_t> graded = applyReference(snapshot, tw, th, thumb.data(), 4, false, true);
    if (graded.empty()) {
        log->error("Unable to grade the reference thumbnail of {}: a LUT of its grade could not be loaded", path);
        return;
    }
    std::vector<std::uint8_t> rgba8;
    imgConvert16To8bit(graded.data(), rgba8, tw, th, 4);
    refImage& entry = list[std::size_t(slot)];
    entry.texture = nullptr;
    entry.pixels = padImage(rgba8, tw, th);
    entry.name = snapshot.refName;
    entry.selected = false;
    entry.width = std::int32_t(kThumbWidth);
    entry.height = std::int32_t(kThumbHeight);
    entry.path = path;
    entry.ready = !entry.pixels.empty();
}

std::vector<std::uint8_t> LibraryWindow::padImage(const std::vector<std::uint8_t>& pixels, unsigned width,
                                                  unsigned height) {
    // Also keeps the unsigned subtractions for `top` and `left` from wrapping.
    if (width > kThumbWidth || height > kThumbHeight || pixels.size() < std::size_t(width) * height * 4) return {};
    if (width == kThumbWidth && height == kThumbHeight) return pixels;
    std::vector<std::uint8_t> canvas(std::size_t(kThumbWidth) * kThumbHeight * 4, 0);
    for (std::size_t i = 3; i < canvas.size(); i += 4) canvas[i] = 255;
    // A 211 x 158 picture gets top 0 and left 34, which leaves 35 black columns on the right.
    const unsigned top = (kThumbHeight - height) / 2, left = (kThumbWidth - width) / 2;
    for (unsigned y = 0; y < height; ++y)
        std::memcpy(&canvas[(std::size_t(y + top) * kThumbWidth + left) * 4], &pixels[std::size_t(y) * width * 4],
                    std::size_t(width) * 4);
    return canvas;
}

// Reads the entries without taking the hold, so the caller must keep loads out meanwhile. Earlier
// texture pointers are dropped, not destroyed; SDL frees textures together with their renderer.
void LibraryWindow::SDLCreateThumbTexture(SDL_Renderer* renderer) {
    for (auto* list : {&vxaiImages, &userImages}) {
        for (refImage& entry : *list) {
            entry.texture = nullptr;
            SDL_Surface* surface = nullptr;
            if (!entry.pixels.empty() &&
                entry.pixels.size() >= std::size_t(entry.width) * std::size_t(entry.height) * 4)
                surface = SDL_CreateRGBSurfaceWithFormatFrom(entry.pixels.data(), entry.width, entry.height, 32,
                                                             entry.width * 4, SDL_PIXELFORMAT_ABGR8888);
            if (surface) {
                entry.texture = SDL_CreateTextureFromSurface(renderer, surface);
                SDL_FreeSurface(surface);
            }
            if (!entry.texture) glLog::GetLogger()->warn("Unable to create SDL texture from x02: {}", entry.path);
        }
    }
}

bool oiio_ReadImage(const std::string& path, std::uint16_t*& pixels, std::size_t& width, std::size_t& height,
                    std::size_t& channels) {
    auto log = glLog::GetLogger();
    auto in = OIIO::ImageInput::open(path);
    if (!in) {
        log->error("[oiio] Could not read the image file: {}", path);
        return false;
    }
    const OIIO::ImageSpec& spec = in->spec();
    width = std::size_t(std::max(spec.width, 0));
    height = std::size_t(std::max(spec.height, 0));
    channels = std::size_t(std::max(spec.nchannels, 0));
    log->info("Reading in image with size: {}x{}x{}", width, height, channels);
    // Checked before allocating; negative sizes were clamped to 0 above and are refused here. On
    // this path `pixels` keeps the caller's value, while a failed read sets it to null.
    if (width == 0 || height == 0 || channels == 0 || width > 16384 || height > 16384 || channels > 16) {
        log->error("[oiio] Failed to read image: {}", path);
        return false;
    }
    pixels = new std::uint16_t[width * height * channels];
    if (!in->read_image(0, 0, 0, int(channels), OIIO::TypeDesc::UINT16, pixels)) {
        delete[] pixels;
        pixels = nullptr;
        log->error("[oiio] Failed to read image: {}", path);
        return false;
    }
    in->close();
    return true;
}
