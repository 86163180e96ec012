#pragma once
// The host's OpenCL mode: one command queue on the first OpenCL device (pocl
// on the test machines), and the buffers a render's pictures live in.

#include "HostObjects.h"

#include <memory>
#include <string>

namespace vxai::ofxhost {

class OpenCLQueue {
public:
    // The queue, or null with the reason in `error` when no device answers.
    static std::unique_ptr<OpenCLQueue> Create(std::string& error);
    ~OpenCLQueue();
    OpenCLQueue(const OpenCLQueue&) = delete;
    OpenCLQueue& operator=(const OpenCLQueue&) = delete;

    void* queue() const { return _queue; }
    std::string deviceName() const { return _deviceName; }
    // Puts the picture's pixels into a new buffer (picture.device), in the
    // render's row layout when it is staged (padded or top-down rows: the
    // buffer then holds the staged rows as they lie in memory, so a top-down
    // picture has the row of its bounds' y1 last); false on failure.
    bool upload(Picture& picture);
    // Reads the buffer back (into the staged rows when staged, else into the
    // pixels) and releases it; false on failure.
    bool download(Picture& picture);
    void release(Picture& picture);

private:
    OpenCLQueue() = default;
    void* _context = nullptr;
    void* _queue = nullptr;
    std::string _deviceName;
};

}  // namespace vxai::ofxhost
