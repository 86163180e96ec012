#pragma once
// The reference library behind the reference picker: the X02 documents of
// the user's "User-references" folder and the shipped "vxai-references"
// folder, each graded with its own document's grade into a 280 x 158 8-bit
// RGBA thumbnail on worker threads, and made into SDL textures for the
// picker's renderer.
//
// One load runs at a time (`processing`, tested and set in one step); the
// picker holds the library the same way while its window is open. An
// interruptible load stops early when bailFromProcessing asks it to; its
// unfilled slots are filled by the next load. The first effect instance
// starts a background load with startBackgroundLoad; stopBackgroundLoad (at
// unload) asks it to stop and joins its thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SDL_Texture;
struct SDL_Renderer;

struct refImage {
    SDL_Texture* texture = nullptr;
    std::vector<std::uint8_t> pixels;
    std::string name;
    bool selected = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string path;
    bool ready = false;
};

class LibraryWindow {
public:
    static constexpr std::uint32_t kThumbWidth = 280;
    static constexpr std::uint32_t kThumbHeight = 158;

    LibraryWindow() = default;
    ~LibraryWindow();
    LibraryWindow(const LibraryWindow&) = delete;
    LibraryWindow& operator=(const LibraryWindow&) = delete;

    // One load unless one is running (then at once, false).
    bool loadThumbnails(bool uninterruptible);
    // The library held for one caller that loads it and then reads its
    // entries (the picker): true when no load ran, and then `processing`
    // stays set until release(), so no other load starts and rewrites the
    // entries meanwhile; the test of `processing` is the hold itself, one
    // atomic step. False when another load holds it.
    bool hold(bool uninterruptible);
    // A load by the holder.
    void loadHeld();
    void release();
    // Asks a running interruptible load to stop; waits up to 4 s for it.
    void bailFromProcessing();
    // Textures of every entry on `renderer` (VXAi first, then user).
    void SDLCreateThumbTexture(SDL_Renderer* renderer);

    // A load on a thread of the library's own (once per process); joined by
    // stopBackgroundLoad.
    void startBackgroundLoad(bool uninterruptible);
    void stopBackgroundLoad();

    std::atomic<bool> processing{false};
    std::atomic<bool> bailRequested{false};
    std::atomic<bool> uninterruptible{false};
    std::vector<refImage> vxaiImages;
    std::vector<refImage> userImages;

    // The steps of a load, public for tests.
    void processImageThumbnails();
    static std::vector<std::string> scanX02Dir(const std::string& folder);
    static std::vector<std::string> createJobList(const std::vector<std::string>& files, std::vector<refImage>& list);
    void processImage(std::vector<refImage>& list, const std::string& path, int slot);
    // An 8-bit RGBA picture that fits the canvas (w = 280 or h = 158) centred
    // on 280 x 158 with opaque black bars (an odd extra row or column at the
    // bottom or right); empty when the picture does not fit or is short.
    static std::vector<std::uint8_t> padImage(const std::vector<std::uint8_t>& pixels, unsigned width,
                                              unsigned height);

private:
    void runPhase(std::vector<refImage>& list, const std::vector<std::string>& jobs, std::size_t firstSlot);

    std::mutex _threadMutex;
    std::thread _thread;
    bool _started = false;
};

// Any OpenImageIO file as interleaved 16-bit samples (the caller delete[]s
// `pixels`); false (logged) when it cannot be read. Images beyond 16384 on a
// side or 16 channels are refused.
bool oiio_ReadImage(const std::string& path, std::uint16_t*& pixels, std::size_t& width, std::size_t& height,
                    std::size_t& channels);
