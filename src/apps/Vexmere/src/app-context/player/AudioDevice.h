#pragma once
// The application's audio output: one SDL2 playback device of signed 16-bit
// native-order samples, 1024 sample frames per buffer. SDL2 pulls the bytes
// through the sample callback on its own audio thread.
//
// Threads: open, pause, setCallback and destruction on the main thread; the
// callback on SDL2's audio thread. setCallback takes SDL2's device lock, so a
// callback is never replaced while SDL2 runs it. Destruction closes the device
// first (no more calls), then drops the callback.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace vxai {

class AudioDevice {
public:
    struct Config {
        int frequency = 0;        // obtained samples per second
        int channels = 0;         // obtained channel count
        int bytesPerSample = 2;
        std::uint8_t silence = 0;  // the obtained silence byte

        int bytesPerSecond() const { return frequency * channels * bytesPerSample; }
    };
    using Callback = std::function<void(std::span<std::uint8_t>, const Config&)>;

    // The default output device, paused; null when SDL2's audio cannot be
    // initialised or the device cannot be opened (both logged).
    static std::unique_ptr<AudioDevice> open(int frequency, int channels);

    virtual ~AudioDevice() = default;
    // Pauses (true) or resumes (false); no SDL2 call when the state is unchanged.
    virtual void pause(bool paused) = 0;
    virtual void setCallback(Callback callback) = 0;
    virtual int getFrequency() const = 0;
    virtual int getChannels() const = 0;
    virtual bool isPaused() const = 0;
};

}  // namespace vxai
