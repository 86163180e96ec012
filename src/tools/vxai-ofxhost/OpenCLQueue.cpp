/*
 * Finds an OpenCL device to render on and moves pictures between host memory and device buffers.
 * Create() hands back a queue with its context, and upload() puts a picture's rows into a buffer
 * held in picture.device. The render's work is queued in between; download() waits for it, reads
 * the rows back into the same vector and drops the buffer.
 */
#include "OpenCLQueue.h"

#include <CL/cl.h>

#include <vector>

namespace vxai::ofxhost {

std::unique_ptr<OpenCLQueue> OpenCLQueue::Create(std::string& error) {
    cl_uint platformCount = 0;
    if (clGetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS || platformCount == 0) {
        error = "no OpenCL platform";
        return nullptr;
    }
    std::vector<cl_platform_id> platforms(platformCount);
    clGetPlatformIDs(platformCount, platforms.data(), nullptr);
    for (cl_platform_id platform : platforms) {
        cl_device_id device = nullptr;
        // One device is asked of each platform; a platform without one, or whose context or queue
        // fails, is passed over for the next.
        if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS || !device) continue;
        cl_int status = CL_SUCCESS;
        cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
        if (status != CL_SUCCESS || !context) continue;
        cl_command_queue queue = clCreateCommandQueue(context, device, 0, &status);
        if (status != CL_SUCCESS || !queue) {
            clReleaseContext(context);
            continue;
        }
        std::unique_ptr<OpenCLQueue> q(new OpenCLQueue);
        q->_context = context;
        q->_queue = queue;
        char name[256] = {};
        // One byte less than the array is offered, so the last zero stays and the name is
        // terminated.
        clGetDeviceInfo(device, CL_DEVICE_NAME, sizeof name - 1, name, nullptr);
        q->_deviceName = name;
        return q;
    }
    error = "no OpenCL device answered";
    return nullptr;
}

OpenCLQueue::~OpenCLQueue() {
    if (_queue) clReleaseCommandQueue(static_cast<cl_command_queue>(_queue));
    if (_context) clReleaseContext(static_cast<cl_context>(_context));
}

namespace {
std::vector<float>& HostRows(Picture& picture) { return picture.staged.empty() ? picture.pixels : picture.staged; }
}  // namespace

bool OpenCLQueue::upload(Picture& picture) {
    // Drops a buffer left from an earlier render, or overwriting picture.device would leak it.
    release(picture);
    cl_int status = CL_SUCCESS;
    std::vector<float>& rows = HostRows(picture);
    const size_t bytes = rows.size() * sizeof(float);
    // OpenCL refuses a buffer of zero bytes, and the copy flag without host memory, so an empty
    // picture gets an uninitialised buffer of one float.
    cl_mem buffer = clCreateBuffer(static_cast<cl_context>(_context),
                                   bytes ? CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR : CL_MEM_READ_WRITE,
                                   bytes ? bytes : sizeof(float), bytes ? rows.data() : nullptr, &status);
    if (status != CL_SUCCESS) return false;
    picture.device = buffer;
    return true;
}

bool OpenCLQueue::download(Picture& picture) {
    if (!picture.device) return false;
    auto queue = static_cast<cl_command_queue>(_queue);
    std::vector<float>& rows = HostRows(picture);
    const bool ok = clFinish(queue) == CL_SUCCESS &&
                    (rows.empty() || clEnqueueReadBuffer(queue, static_cast<cl_mem>(picture.device), CL_TRUE, 0,
                                                         rows.size() * sizeof(float), rows.data(), 0, nullptr,
                                                         nullptr) == CL_SUCCESS);
    // Released after a failed read too, so picture.device is null on return either way.
    release(picture);
    return ok;
}

void OpenCLQueue::release(Picture& picture) {
    if (picture.device) clReleaseMemObject(static_cast<cl_mem>(picture.device));
    picture.device = nullptr;
}

}  // namespace vxai::ofxhost
