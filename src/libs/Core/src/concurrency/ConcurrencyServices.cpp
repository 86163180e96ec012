#include "Core/ConcurrencyServices.h"

#include "Util/Assert.h"

#include <mutex>
#include <thread>

namespace vxai {
namespace {

struct Services {
    // Declared before the pool so that it is destroyed after it: tasks that
    // the dying pool still runs may send messages.
    MessageReceiver receiver;
    std::unique_ptr<ThreadPool> pool;
    std::once_flag once;

    // The dying pool still runs its queued tasks, and those may queue more
    // through GetThreadPool(): keep handing out the pool until it is gone.
    ~Services() {
        delete pool.get();
        (void)pool.release();
    }
};

// Constructed on first use, i.e. after the program set up logging, so that it
// is destroyed (running the pool's last tasks) before the logger.
Services& TheServices() {
    static Services services;
    return services;
}

}  // namespace

int ThreadPoolSizeForHardwareThreads(unsigned hardwareThreads) {
    return hardwareThreads > 3 ? static_cast<int>(hardwareThreads / 2) : 1;
}

void InitializeConcurrencyServices(MessageReceiver receiver) {
    Services& services = TheServices();
    bool called = false;
    std::call_once(services.once, [&] {
        services.receiver = std::move(receiver);
        services.pool = ThreadPool::create(ThreadPoolSizeForHardwareThreads(std::thread::hardware_concurrency()));
        called = true;
    });
    VXAI_ASSERT(called && "InitializeConcurrencyServices called more then once");
}

void SendToAppAsync(Message&& message, int delay) {
    // An empty receiver throws std::bad_function_call to the sender.
    TheServices().receiver(std::move(message), delay);
}

ThreadPool* GetThreadPool() { return TheServices().pool.get(); }

}  // namespace vxai
