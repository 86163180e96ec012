// The command-buffer stand-in: queue order, enqueue, blits and completion.

#include "VXEngine/KernelRegistry.h"
#include "VXEngine/VXCommandQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <numeric>
#include <vector>

namespace vxai::vxengine {
namespace {

// A kernel that notes the number its buffer 0 holds, so that the order in
// which passes ran can be read back.
struct Journal {
    std::mutex mutex;
    std::vector<int> order;
};
Journal& TheJournal() {
    static Journal journal;
    return journal;
}

VXCommandBuffer::Pass NotePass(std::shared_ptr<MetalDevice>& device, int number) {
    static const bool registered = [] {
        RegisterKernel("TestNoteNumber", [](const KernelBindings& b, std::uint32_t, std::uint32_t) {
            int n = 0;
            std::memcpy(&n, b.buffers[0]->contents(), sizeof n);
            return PreparedKernel{[n](std::uint32_t, std::uint32_t) {
                                      std::lock_guard lock(TheJournal().mutex);
                                      TheJournal().order.push_back(n);
                                  },
                                  {}};
        });
        return true;
    }();
    (void)registered;
    VXCommandBuffer::Pass pass;
    pass.pipeline.name = "TestNoteNumber";
    pass.pipeline.function = *FindKernel("TestNoteNumber");
    pass.width = pass.height = 1;
    pass.bindings.buffers[0] = device->newBuffer(sizeof number, kResourceStorageModeShared);
    std::memcpy(pass.bindings.buffers[0]->contents(), &number, sizeof number);
    return pass;
}

std::vector<int> TakeJournal() {
    std::lock_guard lock(TheJournal().mutex);
    return std::exchange(TheJournal().order, {});
}

class CommandQueue : public ::testing::Test {
protected:
    void SetUp() override { TakeJournal(); }
    std::shared_ptr<MetalDevice> device = MetalDevice::create();
    VXCommandQueue queue{device};
};

TEST_F(CommandQueue, BuffersCommittedWithoutWaitingRunInQueueOrder) {
    std::vector<std::shared_ptr<VXCommandBuffer>> buffers;
    int handled = 0;  // written by the handlers only, one after another
    for (int i = 0; i < 40; ++i) {
        auto cb = queue.commandBuffer();
        cb->dispatch(NotePass(device, i));
        cb->addCompletedHandler([&handled] { ++handled; });
        cb->commit();
        buffers.push_back(std::move(cb));
    }
    buffers.back()->waitUntilCompleted();
    std::vector<int> expected(40);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(TakeJournal(), expected);
    EXPECT_EQ(handled, 40);  // every earlier buffer had completed
}

TEST_F(CommandQueue, EnqueueTakesThePlace) {
    auto first = queue.commandBuffer();
    first->enqueue();
    auto second = queue.commandBuffer();
    second->dispatch(NotePass(device, 2));
    second->commit();  // held back by the first, which is not committed yet
    first->dispatch(NotePass(device, 1));
    first->commit();
    second->waitUntilCompleted();
    EXPECT_EQ(TakeJournal(), (std::vector<int>{1, 2}));

    // A place taken and then given up does not hold back the queue.
    queue.commandBuffer()->enqueue();
    auto after = queue.commandBuffer();
    after->dispatch(NotePass(device, 3));
    after->commit();
    after->waitUntilCompleted();
    EXPECT_EQ(TakeJournal(), (std::vector<int>{3}));
}

TEST_F(CommandQueue, BlitsCopyBetweenBuffersInOrder) {
    auto source = device->newBuffer(64, kResourceStorageModePrivate);
    auto destination = device->newBuffer(64, kResourceStorageModeShared);
    for (std::size_t i = 0; i < 64; ++i) source->contents()[i] = std::byte(i);
    auto cb = queue.commandBuffer();
    cb->setLabel("VX Engine Blitter");
    cb->blit({source, 8, destination, 0, 32});
    cb->blit({destination, 0, destination, 40, 8});  // sees the first copy
    EXPECT_EQ(cb->passCount(), 2u);
    cb->commit();
    cb->waitUntilCompleted();
    EXPECT_EQ(cb->error(), "");
    EXPECT_EQ(destination->contents()[0], std::byte(8));
    EXPECT_EQ(destination->contents()[31], std::byte(39));
    EXPECT_EQ(destination->contents()[40], std::byte(8));
    EXPECT_EQ(destination->contents()[32], std::byte(0));

    // A range outside either buffer copies nothing and is the buffer's error.
    std::vector<std::byte> before(destination->contents(), destination->contents() + 64);
    auto bad = queue.commandBuffer();
    bad->blit({source, 40, destination, 0, 32});
    bad->blit({source, 0, destination, 60, 8});
    bad->blit({source, 0, nullptr, 0, 8});
    bad->commit();
    bad->waitUntilCompleted();
    EXPECT_NE(bad->error().find("reaches outside"), std::string::npos);
    EXPECT_EQ(std::memcmp(before.data(), destination->contents(), 64), 0);
}

}  // namespace
}  // namespace vxai::vxengine
