#include "MetalDeviceCache.h"
#include "VexmereAiFxPlugPlugIn.h"

#include "FxPlugHost.h"
#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace vxai::fxplug {
namespace {

using fxplughost::FxPlugHost;

// A render resolves its device from the ID on the tile, so test tiles must carry one that the
// shared cache knows.
std::uint64_t FirstRegistryID() { return MetalDeviceCache::deviceCache().firstDevice()->registryID(); }

// An RGBA32F tile of w x h pixels, rows `pad` pixels longer than needed.
FxImageTile Tile(std::uint32_t w, std::uint32_t h, std::uint32_t pad = 0, float seed = 0.0f) {
    auto s = std::make_shared<FxPixelSurface>();
    s->width = w;
    s->height = h;
    // The stride counts the padding pixels, at 16 bytes each. Tile(33, 3, 2) has rows of 35 * 16 =
    // 560 bytes.
    s->bytesPerRow = static_cast<std::size_t>(w + pad) * 16;
    s->format = FxPixelFormat::RGBA32Float;
    s->pixels = std::shared_ptr<std::byte[]>(new std::byte[s->bytesPerRow * h]());
    for (std::uint32_t y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<float*>(s->pixels.get() + y * s->bytesPerRow);
        // The padding is filled too, so a write into it can be detected. Neighbouring floats
        // differ by 0.013 and each row is shifted by 7 steps, which makes a wrong channel, column
        // or row visible; fmod keeps values below 1. With seed 0.3, channel 2 of pixel (1, 1) is
        // float 6 of its row: 0.3 + 0.013 * (6 + 7) = 0.469.
        for (std::uint32_t i = 0; i < (w + pad) * 4; ++i)
            row[i] = std::fmod(seed + 0.013f * static_cast<float>(i + y * 7), 1.0f);
    }
    return {{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)}, FirstRegistryID(), s};
}

// Goes through the stride, so it also reads padded tiles, including x positions inside the
// padding. In a tile with 560-byte rows, channel 2 of pixel (1, 1) is at byte 560 + 16 + 8 = 584.
float Pixel(const FxImageTile& t, std::uint32_t x, std::uint32_t y, int c) {
    float v;
    std::memcpy(&v, t.ioSurface->pixels.get() + y * t.ioSurface->bytesPerRow + x * 16 + c * 4, 4);
    return v;
}

// Host and effect with the parameters already added, which has to happen before any value is set
// or read. The host is declared first because the effect is built with its address, and members
// are destroyed in reverse order. state() is a snapshot: later changes on the host need another
// call.
struct Effect {
    FxPlugHost host;
    VexmereAiFxPlugPlugIn effect{&host};
    Effect() { EXPECT_TRUE(effect.addParameters(nullptr)); }
    std::vector<std::byte> state(double t = 0.0) {
        std::vector<std::byte> s;
        EXPECT_TRUE(effect.pluginState(&s, FxTime{t}, 0, nullptr));
        return s;
    }
};

TEST(FxPlugEffect, PropertiesAndRects) {
    Effect e;
    FxProperties p;
    EXPECT_TRUE(e.effect.properties(&p, nullptr));
    // The size check catches a property added without a test. The lookups below also pin the
    // stored type, since std::get throws when the variant holds another one.
    EXPECT_EQ(p.size(), 4u);
    EXPECT_EQ(std::get<bool>(p.at("MayRemapTime")), false);
    EXPECT_EQ(std::get<std::int64_t>(p.at("PixelTransformSupport")), 3);
    EXPECT_EQ(std::get<bool>(p.at("VariesWhenParamsAreStatic")), false);
    EXPECT_EQ(std::get<std::int64_t>(p.at("DesiredProcessingColorInfo")), 2);

    const FxImageTile source = Tile(8, 4);
    FxRect rect;
    EXPECT_TRUE(e.effect.destinationImageRect(&rect, {source}, source, nullptr, {}, nullptr));
    EXPECT_EQ(rect, source.imagePixelBounds);
    testing::LogCapture log;
    // The sentinel error shows whether the effect wrote to it. A missing input list is only logged
    // here and the error stays as it was, unlike a render without sources, which fills it in.
    FxError error{"untouched", 1, ""};
    EXPECT_FALSE(e.effect.destinationImageRect(&rect, {}, source, nullptr, {}, &error));
    EXPECT_EQ(log.count("No inputImages list"), 1);
    EXPECT_EQ(error.domain, "untouched");
    // The requested tile comes back unchanged: a pixel of the output needs only the same pixel of
    // the source, with no margin around it.
    const FxRect tile{1, 2, 3, 4};
    FxRect out;
    EXPECT_TRUE(e.effect.sourceTileRect(&out, 0, {source}, tile, source, nullptr, {}, nullptr));
    EXPECT_EQ(out, tile);
}

TEST(FxPlugEffect, ErrorsNameTheirCause) {
    // Fixes the length of both messages, so an edit to their wording fails here.
    EXPECT_EQ(std::strlen(kNoRetrievalAPIMessage), 113u);
    EXPECT_EQ(std::strlen(kInvalidParameterMessage), 113u);

    FxPlugHost noCreation;
    noCreation.setProvides(kFxParameterCreationAPI_v5, false);
    VexmereAiFxPlugPlugIn a(&noCreation);
    FxError error;
    EXPECT_FALSE(a.addParameters(&error));
    EXPECT_EQ(error.domain, FxPlugErrorDomain);
    EXPECT_EQ(error.code, 14);
    EXPECT_EQ(error.localizedDescription, kNoFxPlugAPIMessage);

    FxPlugHost refusing;
    // One refused parameter is enough to fail the whole of addParameters, with a different code
    // from the missing API above.
    refusing.refuseCreation(30);
    VexmereAiFxPlugPlugIn b(&refusing);
    EXPECT_FALSE(b.addParameters(&error));
    EXPECT_EQ(error.code, 5);
    EXPECT_EQ(error.localizedDescription, kParametersFailedMessage);

    Effect e;
    std::vector<std::byte> state;
    e.host.setProvides(kFxParameterRetrievalAPI_v6, false);
    EXPECT_FALSE(e.effect.pluginState(&state, {}, 0, &error));
    EXPECT_EQ(error.code, 100020);
    EXPECT_EQ(error.localizedDescription, kNoRetrievalAPIMessage);
    // The API has to be back before the read is refused, or the missing API would be reported
    // first and the refusal never reached.
    e.host.setProvides(kFxParameterRetrievalAPI_v6, true);
    e.host.refuseRead(65);
    EXPECT_FALSE(e.effect.pluginState(&state, {}, 0, &error));
    EXPECT_EQ(error.localizedDescription, kInvalidParameterMessage);
    EXPECT_FALSE(e.effect.pluginState(&state, {}, 0, nullptr));  // no place for the error

    Effect good;
    const std::vector<std::byte> full = good.state();
    // The state has a fixed size of 400 bytes. A blob of 399 tests the size check at its nearest
    // edge.
    ASSERT_EQ(full.size(), 400u);
    const std::vector<std::byte> shortState(full.begin(), full.begin() + 399);
    FxImageTile source = Tile(4, 4), destination = Tile(4, 4);
    // Copying a tile shares its surface pointer, so clearing it on the copy leaves source usable.
    FxImageTile noSurface = source;
    noSurface.ioSurface = nullptr;
    struct Case {
        const FxImageTile* destination;
        std::vector<FxImageTile> sources;
        const std::vector<std::byte>* state;
    };
    // Five ways to call a render with unusable arguments: no state, a short state, a source
    // without a surface, a destination without one, and no source at all. They share one code and
    // message, so the host cannot tell them apart.
    for (const Case& c : {Case{&destination, {source}, nullptr}, Case{&destination, {source}, &shortState},
                          Case{&destination, {noSurface}, &full}, Case{&noSurface, {source}, &full},
                          Case{&destination, {}, &full}}) {
        FxError renderError;
        EXPECT_FALSE(good.effect.renderDestinationImage(*c.destination, c.sources, c.state, {}, &renderError));
        EXPECT_EQ(renderError.code, 5);
        EXPECT_EQ(renderError.localizedDescription, kInvalidStateMessage);
    }
}

TEST(FxPlugEffect, NeutralStateRendersTheInputAndAGradeChangesIt) {
    Effect e;
    e.host.setText(64, "");
    e.host.setText(65, "00000000-0000-0000-0000-000000000000");
    const auto neutral = e.state();
    // 33 pixels: the grid runs past the width to whole groups of 32.
    const FxImageTile source = Tile(33, 3, 2, 0.3f);
    // Seeded differently from the source, so a pixel the render skipped cannot pass as a correct
    // copy.
    FxImageTile destination = Tile(33, 3, 2, 0.9f);
    // Taken before the render and including the padding: 35 pixels * 4 channels * 3 rows. Padding
    // pixel (33, 1) is found at (35 + 33) * 4 = 272.
    const std::vector<float> before(reinterpret_cast<const float*>(destination.ioSurface->pixels.get()),
                                    reinterpret_cast<const float*>(destination.ioSurface->pixels.get()) + 35 * 4 * 3);
    ASSERT_TRUE(e.effect.renderDestinationImage(destination, {source}, &neutral, {}, nullptr));
    // Pixels are compared exactly, so a neutral state may not add even a rounding error. Two
    // groups of 32 make 64 threads per row, past both the width of 33 and the stride of 35; the
    // extra threads must write nothing.
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 33; ++x)
            for (int c = 0; c < 4; ++c) ASSERT_EQ(Pixel(destination, x, y, c), Pixel(source, x, y, c)) << x;
        // The row padding is left alone.
        for (std::uint32_t x = 33; x < 35; ++x) EXPECT_EQ(Pixel(destination, x, y, 0), before[(y * 35 + x) * 4]);
    }

    // Red gain 2 and blue lift: slope and offset of the shot's SOP.
    e.host.setValue(11, 2.0);
    e.host.setValue(7, 0.1);
    // The neutral blob does not follow the host, so the new values need a fresh state.
    const auto graded = e.state();
    ASSERT_TRUE(e.effect.renderDestinationImage(destination, {source}, &graded, {}, nullptr));
    // Steps of 8 end at x = 32, the one column in the second thread group. Lift raises black while
    // white stays at 1, hence slope 0.9 and offset 0.1 for blue: 0.4 becomes 0.46. Green and alpha
    // have no control changed and must come through.
    for (std::uint32_t x = 0; x < 33; x += 8) {
        EXPECT_NEAR(Pixel(destination, x, 1, 0), std::min(2.0f * Pixel(source, x, 1, 0), 1.0f), 1e-5);  // the ASC CDL clamps
        EXPECT_NEAR(Pixel(destination, x, 1, 1), Pixel(source, x, 1, 1), 1e-6);
        EXPECT_NEAR(Pixel(destination, x, 1, 2), 0.9f * Pixel(source, x, 1, 2) + 0.1f, 1e-5);
        EXPECT_EQ(Pixel(destination, x, 1, 3), Pixel(source, x, 1, 3));
    }
}

TEST(FxPlugEffect, SixthRenderInFlightFailsAtOnce) {
    Effect e;
    const auto state = e.state();
    const FxImageTile source = Tile(16, 2);
    FxImageTile destination = Tile(16, 2);
    MetalDeviceCache& cache = MetalDeviceCache::deviceCache();
    std::vector<std::shared_ptr<VXCommandQueue>> held;
    // Takes every queue of the device from the shared cache, so the next render finds none. It has
    // to return false without waiting and leave the error alone.
    for (std::size_t i = 0; i < kMaxCommandQueues; ++i) held.push_back(cache.commandQueueWithRegistryID(FirstRegistryID()));
    for (const auto& q : held) ASSERT_TRUE(q);
    FxError error{"untouched", 1, ""};
    EXPECT_FALSE(e.effect.renderDestinationImage(destination, {source}, &state, {}, &error));
    EXPECT_EQ(error.domain, "untouched");
    // A queue of no cached device changes nothing.
    cache.returnCommandQueueToCache(std::make_shared<VXCommandQueue>(cache.firstDevice()));
    EXPECT_FALSE(e.effect.renderDestinationImage(destination, {source}, &state, {}, nullptr));
    cache.returnCommandQueueToCache(held.back());
    // The returned queue is dropped from the list so that the final loop does not hand it back a
    // second time.
    held.pop_back();
    EXPECT_TRUE(e.effect.renderDestinationImage(destination, {source}, &state, {}, nullptr));
    for (const auto& q : held) cache.returnCommandQueueToCache(q);

    // A device that is not there.
    FxImageTile elsewhere = source;
    // The queues are free again by now, so this failure comes from the unknown device and not from
    // a busy one. Only the source carries the bad ID.
    elsewhere.deviceRegistryID = 0xdead;
    EXPECT_FALSE(e.effect.renderDestinationImage(destination, {elsewhere}, &state, {}, nullptr));
}

TEST(FxPlugDeviceCache, TwoDevicesKeepTheirOwnQueues) {
    const auto first = vxengine::MetalDevice::create(), second = vxengine::MetalDevice::create();
    MetalDeviceCache cache({first, second});
    EXPECT_EQ(cache.firstDevice(), first);
    std::vector<std::shared_ptr<VXCommandQueue>> a;
    // Uses up the first device. Asking without an ID must then fail as well: it does not fall back
    // to the second device, which still has queues.
    for (std::size_t i = 0; i < kMaxCommandQueues; ++i) a.push_back(cache.commandQueueWithRegistryID(first->registryID()));
    EXPECT_FALSE(cache.commandQueueWithRegistryID(first->registryID()));
    EXPECT_FALSE(cache.getCommandQueue());
    const auto b = cache.commandQueueWithRegistryID(second->registryID());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->device(), second);
    EXPECT_NE(cache.effectPipelineStateWithRegistryID(first->registryID()),
              cache.effectPipelineStateWithRegistryID(second->registryID()));
    // Returning the second device's queue frees nothing on the first.
    cache.returnCommandQueueToCache(b);
    cache.returnCommandQueueToCache(b);  // already free: stays free
    EXPECT_FALSE(cache.commandQueueWithRegistryID(first->registryID()));
    // The only free queue on the first device is now a[2], so the next request has to yield that
    // same object.
    cache.returnCommandQueueToCache(a[2]);
    EXPECT_EQ(cache.commandQueueWithRegistryID(first->registryID()), a[2]);
    EXPECT_EQ(cache.deviceWithRegistryID(second->registryID()), second);
    EXPECT_FALSE(cache.deviceWithRegistryID(0xdead));
    EXPECT_FALSE(cache.cacheItemWithRegistryID(0xdead));

    // A device without the kernel gets no item.
    const auto noLibrary = vxengine::MetalDevice::create("/nonexistent/fxplug.metallib");
    testing::LogCapture log;
    // Creating the item fails as a whole when the pipeline cannot be built, and the cause is
    // logged once.
    EXPECT_FALSE(MetalDeviceCacheItem::initWithDevice(noLibrary));
    EXPECT_EQ(log.count("Error generating VexmereAi pipeline state"), 1);
}

TEST(FxPlugDeviceCache, DispatchCoversTheWidthInWholeGroups) {
    // The group count is rounded up: 1921 / 32 is just over 60, so 61 groups cover 1952 columns,
    // where 60 would lose the last one. Rows need no rounding, as a group is one row high. An
    // exact multiple such as 64 gets no spare group, and a group width of 0 must still give one
    // group instead of dividing by zero.
    const DispatchSize d = DispatchSizeFor(1921, 1080, 32);
    EXPECT_EQ(d.threadsPerGroup, 32u);
    EXPECT_EQ(d.groupsX, 61u);
    EXPECT_EQ(d.groupsY, 1080u);
    EXPECT_EQ(DispatchSizeFor(64, 1, 32).groupsX, 2u);
    EXPECT_EQ(DispatchSizeFor(1, 1, 0).groupsX, 1u);
}

TEST(FxPlugEffect, LaterInstancesDoNotReload) {
    Effect first;
    ASSERT_TRUE(VexmereAiFxPlugPlugIn::gPluginContext());
    // Capturing starts after the first instance, so its own loading is not counted. The equal
    // states below also require that the blob holds nothing specific to an instance.
    testing::LogCapture log;
    Effect second;
    EXPECT_EQ(log.count("Parsed"), 0);
    EXPECT_EQ(second.state(), first.state());
}

// Renders and state reads of several instances at once: each render either
// grades its frame or finds every queue busy and fails without an error.
TEST(FxPlugEffect, ConcurrentRendersAndStateReads) {
    constexpr int kThreads = 8;
    std::atomic<int> rendered{0}, busy{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread owns its host, effect and tiles; the device cache, the plug-in context and
        // the counters are what they share. The gain differs per thread, from 1.0 to 1.875, so a
        // state or frame mixed up between threads gives a wrong pixel.
        threads.emplace_back([&, t] {
            Effect e;
            e.host.setValue(11, 1.0 + t * 0.125);
            const FxImageTile source = Tile(40, 6, 0, 0.1f * static_cast<float>(t));
            FxImageTile destination = Tile(40, 6);
            for (int i = 0; i < 10; ++i) {
                const auto state = e.state();
                FxError error{"untouched", 1, ""};
                if (!e.effect.renderDestinationImage(destination, {source}, &state, {}, &error)) {
                    EXPECT_EQ(error.domain, "untouched");
                    ++busy;
                    // A busy render leaves no new frame to check.
                    continue;
                }
                ++rendered;
                // Checks the last pixel of the frame. For t = 7 the source is 0.7 + 0.013 * (156 +
                // 35) = 3.183, wrapped to 0.183, and a gain of 1.875 gives about 0.343.
                EXPECT_NEAR(Pixel(destination, 39, 5, 0), std::min((1.0f + t * 0.125f) * Pixel(source, 39, 5, 0), 1.0f), 1e-5);
            }
        });
    }
    for (auto& t : threads) t.join();
    // How many renders find a queue depends on scheduling, so only the total of 80 is fixed, along
    // with at least one success.
    EXPECT_EQ(rendered + busy, kThreads * 10);
    EXPECT_GT(rendered.load(), 0);
}

}  // namespace
}  // namespace vxai::fxplug
