/*
 * Opens one SDL2 playback device and hands each buffer SDL2 asks for to a replaceable callback.
 * Opening stores the obtained format before the device can be resumed, so the audio thread reads a
 * settled config. Only the callback changes later, under the device lock.
 */
#include "app-context/player/AudioDevice.h"

#include "Util/Log.h"

#include <SDL2/SDL.h>

namespace vxai {
namespace {

class AudioDeviceImpl final : public AudioDevice {
public:
    ~AudioDeviceImpl() override {
        if (_device != 0) SDL_CloseAudioDevice(_device);
        _callback = nullptr;
    }

    void pause(bool paused) override {
        if (_device == 0 || paused == _paused) return;
        SDL_PauseAudioDevice(_device, paused ? 1 : 0);
        _paused = paused;
    }

    void setCallback(Callback callback) override {
        if (_device != 0) SDL_LockAudioDevice(_device);
        _callback = std::move(callback);
        if (_device != 0) SDL_UnlockAudioDevice(_device);
    }

    int getFrequency() const override { return _config.frequency; }
    int getChannels() const override { return _config.channels; }
    bool isPaused() const override { return _paused; }

    static void Trampoline(void* user, Uint8* stream, int length) {
        auto* self = static_cast<AudioDeviceImpl*>(user);
        if (self->_callback)
            self->_callback(std::span<std::uint8_t>(stream, static_cast<std::size_t>(length)), self->_config);
    }

    // 0 means no open device, so after a failed open the destructor skips the close.
    SDL_AudioDeviceID _device = 0;
    Callback _callback;
    SDL_AudioSpec _obtained{};
    Config _config;
    bool _paused = true;
};

}  // namespace

std::unique_ptr<AudioDevice> AudioDevice::open(int frequency, int channels) {
    auto impl = std::make_unique<AudioDeviceImpl>();
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_Init(SDL_INIT_AUDIO) != 0) {
        Log()->error("Failed to initialize SDL audio, reason: {}", SDL_GetError());
        return nullptr;
    }
    SDL_AudioSpec desired{};
    desired.freq = frequency;
    desired.format = AUDIO_S16SYS;
    desired.channels = static_cast<Uint8>(channels);
    desired.samples = 1024;
    desired.callback = &AudioDeviceImpl::Trampoline;
    // SDL2 keeps this raw pointer; the heap object's address holds when its owning pointer is
    // returned.
    desired.userdata = impl.get();
    // With no format changes allowed, SDL2 converts for the hardware itself. The device opens
    // paused, matching the initial _paused.
    impl->_device = SDL_OpenAudioDevice(nullptr, 0, &desired, &impl->_obtained, 0);
    if (impl->_device == 0) {
        Log()->debug("SDL_OpenAudioDevice failed: {}", SDL_GetError());
        return nullptr;
    }
    // Two bytes per 16-bit sample: 48000 Hz stereo gives 48000 x 2 x 2 = 192000 bytes per second.
    impl->_config = {impl->_obtained.freq, impl->_obtained.channels, 2, impl->_obtained.silence};
    return impl;
}

}  // namespace vxai
