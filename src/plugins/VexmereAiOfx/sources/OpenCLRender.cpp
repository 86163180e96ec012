/*
 * Draws one frame window through OpenCL, either with a kernel or by passing host copies of the
 * rows to a CPU callback. Geometry comes first: PackedFrame or HostFrame turns bounds and row
 * bytes into origins, signed strides and buffer sizes, counted in floats, and both drawing paths
 * check these against the real buffers. The kernel path looks up or builds the queue's kernel
 * under a lock, uploads tables and parameters, sets the arguments in a fixed order, waits for the
 * queue and then reads the captures back. Kernels are kept per queue for the life of the process,
 * while a render's own buffers go when it returns.
 */
#include "OpenCLRender.h"

#include "KernelBlock.h"
#include "PluginLog.h"

#include <CL/cl.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern const char* const kVexmereAiKernelSource;

// The result is 0 even after an error, so a caller has to test the status itself; this only logs.
int CheckError(int status, const char* message) {
    if (status != CL_SUCCESS) glLog::GetLogger()->error("OpenCL Error: {} {}", status, message);
    return 0;
}

// The data is copied while the buffer is created, so the caller may free or reuse its memory
// straight afterwards. On success the caller owns the new buffer; on failure *buffer is null and
// the status is returned.
int copyHostToDeviceOCL(cl_context context, cl_mem* buffer, const void* data, size_t bytes) {
    cl_int status = CL_SUCCESS;
    *buffer = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, bytes, const_cast<void*>(data), &status);
    if (status != CL_SUCCESS) {
        *buffer = nullptr;
        CheckError(status, "clCreateBuffer failed with error");
    }
    return status;
}

// The read blocks (CL_TRUE), so data is filled by the time this returns success.
int copyDeviceToHostOCL(cl_command_queue queue, void* data, cl_mem buffer, size_t bytes) {
    const cl_int status = clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, bytes, data, 0, nullptr, nullptr);
    CheckError(status, "clEnqueueReadBuffer failed with error");
    return status;
}

namespace {

// A mutex that is never destroyed before the maps it guards.
struct Locker {
    std::mutex mutex;
};

// The test seam: a file whose text replaces the kernel source.
std::string KernelSource() {
    // An empty variable counts as unset. The file is read when a kernel is built, so a later edit
    // does not reach a queue that already has its kernel.
    if (const char* file = std::getenv("VXAI_OFX_TEST_KERNEL_FILE"); file && *file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    return kVexmereAiKernelSource;
}

// The kernel of a queue's device, or null (logged) when it cannot be built.
cl_kernel BuildKernel(cl_context context, cl_device_id device) {
    // The string must outlive the create call below, because source points into it. With null
    // lengths, OpenCL reads the text up to its terminating zero.
    const std::string text = KernelSource();
    const char* source = text.c_str();
    cl_int status = CL_SUCCESS;
    cl_program program = clCreateProgramWithSource(context, 1, &source, nullptr, &status);
    if (status != CL_SUCCESS) {
        CheckError(status, "Unable to create program");
        return nullptr;
    }
    status = clBuildProgram(program, 1, &device, nullptr, nullptr, nullptr);
    if (status != CL_SUCCESS) {
        CheckError(status, "Unable to build program");
        size_t size = 0;
        // The first query asks only for the log's length and the second fetches the text. If the
        // length query leaves size at 0, the second is skipped.
        clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
        std::string log(size < (1u << 20) ? size : (1u << 20), '\0');
        if (!log.empty()) clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, log.size(), log.data(), nullptr);
        // The host's standard output is not ours: the build log goes to the plug-in log.
        glLog::GetLogger()->error("OpenCL build log:\n{}", log.c_str());
        clReleaseProgram(program);
        return nullptr;
    }
    cl_kernel kernel = clCreateKernel(program, "applyEffectKernel", &status);
    // The kernel keeps its program alive.
    clReleaseProgram(program);
    if (status != CL_SUCCESS) {
        CheckError(status, "Unable to create kernel");
        return nullptr;
    }
    return kernel;
}

// Device buffers of one render, released on every path.
struct Buffers {
    // Holds only buffers created through add and empty. The host's source and destination must
    // never be put here, or they would be released with the rest.
    std::vector<cl_mem> all;
    ~Buffers() {
        for (cl_mem m : all) clReleaseMemObject(m);
    }
    // A copy of data on the device; null for absent data. False on failure.
    bool add(cl_context context, const void* data, std::size_t bytes, cl_mem& out) {
        out = nullptr;
        // Absent data is a success with a null handle, so an unused table reaches the kernel as a
        // null argument and does not fail the render.
        if (!data || bytes == 0) return true;
        if (copyHostToDeviceOCL(context, &out, data, bytes) != CL_SUCCESS) return false;
        all.push_back(out);
        return true;
    }
    // The contents start undefined, so this suits only buffers that the kernel fills completely.
    bool empty(cl_context context, std::size_t bytes, cl_mem& out) {
        cl_int status = CL_SUCCESS;
        out = clCreateBuffer(context, CL_MEM_READ_WRITE, bytes, nullptr, &status);
        if (status != CL_SUCCESS) return false;
        all.push_back(out);
        return true;
    }
};

// Bytes of a cube with n points per edge and three floats per point: n = 33 gives 35937 * 3 * 4 =
// 431244. The cast comes first so that the whole product is computed in size_t, not in 32 bits.
std::size_t Lut3DBytes(std::uint32_t n) { return std::size_t(n) * n * n * 3 * sizeof(float); }

}  // namespace

OpenCLFrame PackedFrame(int width, int height, unsigned sourceRowLength, unsigned destinationRowLength) {
    OpenCLFrame f;
    f.width = f.windowWidth = width;
    f.height = f.windowHeight = height;
    // Row lengths count pixels and strides count floats, hence the factor 4 for RGBA.
    f.sourceStride = std::int64_t(sourceRowLength) * 4;
    f.destinationStride = std::int64_t(destinationRowLength) * 4;
    if (width > 0 && height > 0) {
        // The last row needs only its pixels, not its padding. Width 4, height 3 and row length 6
        // give a stride of 24 and 2 * 24 + 16 = 64 floats. With an empty size the counts stay 0,
        // and Drawable later refuses the frame.
        f.sourceFloats = std::size_t(height - 1) * std::size_t(f.sourceStride) + std::size_t(width) * 4;
        f.destinationFloats = std::size_t(height - 1) * std::size_t(f.destinationStride) + std::size_t(width) * 4;
    }
    return f;
}

namespace {
// The stride in floats of an image's rows and the position of its bounds'
// first row in its buffer; false when the row bytes cannot hold the row.
bool RowLayout(OfxRectI bounds, int rowBytes, std::int64_t& stride, std::int64_t& first, std::size_t& floats) {
    // Widened before subtracting, so that extreme bounds cannot overflow int.
    const std::int64_t w = std::int64_t(bounds.x2) - bounds.x1, h = std::int64_t(bounds.y2) - bounds.y1;
    if (w <= 0 || h <= 0 || rowBytes % int(sizeof(float)) != 0) return false;
    // The size is cast to a signed type because rowBytes may be negative; an unsigned division
    // would turn -48 into a huge number instead of -12.
    stride = rowBytes / std::int64_t(sizeof(float));
    const std::int64_t step = stride < 0 ? -stride : stride;
    // Padding may lengthen a row but nothing may shorten it below four floats per pixel. This also
    // rejects row bytes of 0, since w is at least 1 here.
    if (step < w * 4) return false;
    // With a negative stride the y1 row sits last and later rows step backwards. For 2 x 3 pixels
    // and row bytes of -48, the stride is -12, first is 24 and floats is 32: row 0 starts at 24,
    // row 1 at 12 and row 2 at 0.
    first = stride < 0 ? (h - 1) * step : 0;
    floats = std::size_t((h - 1) * step + w * 4);
    return true;
}
// The upper edges are exclusive, so rectangles that share an edge still count as inside.
bool Inside(OfxRectI r, OfxRectI in) { return r.x1 >= in.x1 && r.y1 >= in.y1 && r.x2 <= in.x2 && r.y2 <= in.y2; }
}  // namespace

std::optional<OpenCLFrame> HostFrame(OfxRectI sourceBounds, int sourceRowBytes, OfxRectI destinationBounds,
                                     int destinationRowBytes, OfxRectI window) {
    OpenCLFrame f;
    std::int64_t sourceFirst = 0, destinationFirst = 0;
    if (!RowLayout(sourceBounds, sourceRowBytes, f.sourceStride, sourceFirst, f.sourceFloats) ||
        !RowLayout(destinationBounds, destinationRowBytes, f.destinationStride, destinationFirst,
                   f.destinationFloats))
        return std::nullopt;
    // The window must lie in both images, because every one of its pixels is read from one and
    // written to the other at the same canonical position.
    if (window.x1 >= window.x2 || window.y1 >= window.y2 || !Inside(window, sourceBounds) ||
        !Inside(window, destinationBounds))
        return std::nullopt;
    f.width = sourceBounds.x2 - sourceBounds.x1;
    f.height = sourceBounds.y2 - sourceBounds.y1;
    // From here on positions are relative to the source's corner, so a window at x1 = 110 in a
    // source starting at 100 gets windowX = 10.
    f.windowX = window.x1 - sourceBounds.x1;
    f.windowY = window.y1 - sourceBounds.y1;
    f.windowWidth = window.x2 - window.x1;
    f.windowHeight = window.y2 - window.y1;
    // The destination origin below is where frame pixel (0, 0) would fall in that buffer. With the
    // source at (10, 20), the destination at (0, 0), a stride of 400 and a first row at 0, it is
    // 20 * 400 + 10 * 4 = 8040. It may lie outside the buffer when the destination is smaller than
    // the source; only window pixels are sure to fall inside.
    f.sourceOrigin = sourceFirst;
    // Frame positions count from the source's corner; the destination may lie elsewhere.
    f.destinationOrigin = destinationFirst +
                          std::int64_t(sourceBounds.y1 - destinationBounds.y1) * f.destinationStride +
                          std::int64_t(sourceBounds.x1 - destinationBounds.x1) * 4;
    return f;
}

bool RunOpenCLKernel(void* commandQueue, int width, int height, const RenderParams& params, const float* source,
                     unsigned sourceRowLength, float* destination, unsigned destinationRowLength, int flagA,
                     int flagB) {
    return RunOpenCLKernel(commandQueue, PackedFrame(width, height, sourceRowLength, destinationRowLength), params,
                           source, destination, flagA, flagB);
}

namespace {
// False (logged) when the buffer holds fewer than `floats` floats.
bool HoldsFloats(cl_mem buffer, std::size_t floats, const char* which) {
    // A failed size query counts as a buffer that is too small. The comparison is in bytes: a
    // frame of 64 floats needs at least 256.
    std::size_t bytes = 0;
    if (clGetMemObjectInfo(buffer, CL_MEM_SIZE, sizeof bytes, &bytes, nullptr) != CL_SUCCESS ||
        bytes < floats * sizeof(float)) {
        glLog::GetLogger()->error("OpenCL Error: the {} buffer holds {} bytes, the frame needs {}", which, bytes,
                                  floats * sizeof(float));
        return false;
    }
    return true;
}
// Both drawing paths rely on this: the window has at least one pixel and lies within the frame, so
// a default-constructed frame is refused.
bool Drawable(const OpenCLFrame& f) {
    return f.width > 0 && f.height > 0 && f.windowWidth > 0 && f.windowHeight > 0 && f.windowX >= 0 &&
           f.windowY >= 0 && f.windowX + f.windowWidth <= f.width && f.windowY + f.windowHeight <= f.height;
}
}  // namespace

bool RunOpenCLKernel(void* commandQueue, const OpenCLFrame& frame, const RenderParams& params, const float* source,
                     float* destination, int flagA, int flagB) {
    // Declared before the maps because function statics are destroyed in reverse order of
    // construction, which lets the mutex outlive them.
    static Locker locker;
    static std::map<cl_command_queue, cl_device_id> deviceIdMap;
    static std::map<cl_command_queue, cl_kernel> kernelMap;
    static std::set<cl_command_queue> reportedSkips;

    auto queue = static_cast<cl_command_queue>(commandQueue);
    if (!queue || !Drawable(frame) || !source || !destination) return false;
    const int width = frame.width, height = frame.height;
    cl_kernel kernel = nullptr;
    cl_context context = nullptr;
    {
        // The lock is held through the build, so two threads that meet a new queue cannot both
        // compile for it; the second waits and finds the entry.
        std::lock_guard lock(locker.mutex);
        auto device = deviceIdMap.find(queue);
        if (device == deviceIdMap.end()) {
            cl_device_id id = nullptr;
            const cl_int status = clGetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof id, &id, nullptr);
            CheckError(status, "Unable to get the device");
            device = deviceIdMap.emplace(queue, id).first;
        }
        const cl_int status = clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof context, &context, nullptr);
        if (status != CL_SUCCESS) {
            CheckError(status, "Unable to get the context");
            return false;
        }
        auto it = kernelMap.find(queue);
        // A null result is stored too, so a kernel that fails to build is not compiled again on
        // every frame.
        if (it == kernelMap.end()) it = kernelMap.emplace(queue, BuildKernel(context, device->second)).first;
        kernel = it->second;
        if (!kernel) {
            // Once per queue: every later frame of the queue is drawn by the caller.
            if (reportedSkips.insert(queue).second)
                CheckError(CL_INVALID_KERNEL, "Skipping OpenCL processing due to invalid kernel");
            return false;
        }
    }

    // The block's row lengths are unsigned pixel counts, so the direction is dropped: a stride of
    // -7680 becomes 1920. The signed strides travel separately in the layout arguments.
    const KernelParams block =
        MakeKernelParams(params, width, height, unsigned(std::llabs(frame.sourceStride) / 4),
                         unsigned(std::llabs(frame.destinationStride) / 4), flagA, flagB);
    Buffers buffers;
    cl_mem idt, contrast, negative, print, post, gamut[3], odt, zones, reference, test, guide, blockBuffer, pre;
    // The chain stops at the first failure and leaves the later handles unset, so none of them may
    // be used before made has been tested.
    const bool made =
        buffers.add(context, params.idtLUT, block.idtSize ? Lut3DBytes(block.idtSize) : 0, idt) &&
        buffers.add(context, params.preProcessLUT, block.preProcessSize ? Lut3DBytes(block.preProcessSize) : 0,
                    pre) &&
        buffers.add(context, params.contrastLUT, std::size_t(block.contrastSize) * 3 * sizeof(float), contrast) &&
        buffers.add(context, params.negativeLUT, block.negativeSize ? Lut3DBytes(block.negativeSize) : 0, negative) &&
        buffers.add(context, params.printLUT, block.printSize ? Lut3DBytes(block.printSize) : 0, print) &&
        buffers.add(context, params.postProcessLUT, block.postProcessSize ? Lut3DBytes(block.postProcessSize) : 0,
                    post) &&
        buffers.add(context, params.gamutLUT[0], block.gamutSize[0] ? Lut3DBytes(block.gamutSize[0]) : 0, gamut[0]) &&
        buffers.add(context, params.gamutLUT[1], block.gamutSize[1] ? Lut3DBytes(block.gamutSize[1]) : 0, gamut[1]) &&
        buffers.add(context, params.gamutLUT[2], block.gamutSize[2] ? Lut3DBytes(block.gamutSize[2]) : 0, gamut[2]) &&
        buffers.add(context, params.odtLUT, block.odtSize ? Lut3DBytes(block.odtSize) : 0, odt) &&
        buffers.add(context, params.zonesLUT, block.zonesLUTSize ? Lut3DBytes(block.zonesLUTSize) : 0, zones) &&
        buffers.add(context, params.referenceImage, block.referenceBytes, reference) &&
        buffers.add(context, params.testImage, block.testImageBytes, test) &&
        buffers.add(context, params.zonesOverlay, block.zonesOverlayBytes, guide) &&
        buffers.add(context, &block, sizeof block, blockBuffer);
    if (!made) return false;
    // The two shapers in one buffer, the input's first.
    cl_mem shapers = nullptr;
    if (block.idtShaperSize + block.odtShaperSize > 0) {
        // The output shaper starts at float idtShaperSize * 3. The joined vector can be a local
        // because add copies it to the device at once.
        std::vector<float> both(params.idtShaper, params.idtShaper + std::size_t(block.idtShaperSize) * 3);
        both.insert(both.end(), params.odtShaper, params.odtShaper + std::size_t(block.odtShaperSize) * 3);
        if (!buffers.add(context, both.data(), both.size() * sizeof(float), shapers)) return false;
    }
    // Captures are sized for the whole frame at 8 bytes a pixel, even when only a window is drawn;
    // 1920 x 1080 takes 16588800 bytes. The caller's capture memory must hold that much.
    const std::size_t captureBytes = std::size_t(width) * std::size_t(height) * 8;
    // Both capture pointers are needed, otherwise neither is made. When this is true, both capture
    // locks must be set as well, since they are dereferenced after the draw.
    const bool capture = !params.skipCapture && params.unprocessedCapture && params.processedCapture;
    cl_mem processed = nullptr, unprocessed = nullptr;
    // A window of the frame draws only its part of the captures: the rest is
    // read back as the caller's buffers hold it.
    const bool whole = frame.windowWidth == width && frame.windowHeight == height;
    if (capture && whole &&
        (!buffers.empty(context, captureBytes, processed) || !buffers.empty(context, captureBytes, unprocessed)))
        return false;
    if (capture && !whole &&
        (!buffers.add(context, params.processedCapture, captureBytes, processed) ||
         !buffers.add(context, params.unprocessedCapture, captureBytes, unprocessed)))
        return false;

    // The float pointers are really OpenCL buffer handles in disguise, so they are cast back here
    // and must never be dereferenced.
    auto src = static_cast<cl_mem>(static_cast<void*>(const_cast<float*>(source)));
    auto dst = static_cast<cl_mem>(static_cast<void*>(destination));
    if (!HoldsFloats(src, frame.sourceFloats, "source") || !HoldsFloats(dst, frame.destinationFloats, "destination"))
        return false;
    // The position in this array is the kernel's argument number, so the order must match the
    // parameter list of applyEffectKernel. Buffers take 0 to 19, the window 20 and the row layout
    // 21 to 24.
    const cl_mem args[20] = {blockBuffer, src,  dst,      test,     shapers,  idt,       contrast,
                             negative,    print, gamut[0], gamut[1], gamut[2], post,      odt,
                             zones,       guide, reference, processed, unprocessed, pre};
    // OpenCL's success code is 0, so or-ing the results keeps any failure and one test covers all
    // 25 arguments. The combined value need not be a single error code.
    cl_int status = CL_SUCCESS;
    for (cl_uint i = 0; i < 20; ++i) status |= clSetKernelArg(kernel, i, sizeof(cl_mem), &args[i]);
    // Where the window lies in the frame, and the rows' places in the two buffers.
    const cl_int4 window = {{frame.windowX, frame.windowY, frame.windowWidth, frame.windowHeight}};
    const cl_long layout[4] = {frame.sourceOrigin, frame.sourceStride, frame.destinationOrigin,
                               frame.destinationStride};
    status |= clSetKernelArg(kernel, 20, sizeof window, &window);
    for (cl_uint i = 0; i < 4; ++i) status |= clSetKernelArg(kernel, 21 + i, sizeof(cl_long), &layout[i]);
    if (status != CL_SUCCESS) {
        CheckError(status, "Unable to set kernel arguments");
        return false;
    }
    cl_device_id device = nullptr;
    clGetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof device, &device, nullptr);
    size_t local = 1;
    if (clGetKernelWorkGroupInfo(kernel, device, CL_KERNEL_WORK_GROUP_SIZE, sizeof local, &local, nullptr) != CL_SUCCESS ||
        local == 0)
        local = 1;
    // The global width is rounded up to a multiple of the local size: 1000 pixels with a local
    // size of 256 run as 1024 work items. The extra items lie beyond the window, whose true width
    // is in argument 20.
    const size_t global[2] = {(size_t(frame.windowWidth) + local - 1) / local * local, size_t(frame.windowHeight)};
    const size_t localSize[2] = {local, 1};
    status = clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, global, localSize, 0, nullptr, nullptr);
    // Waiting here makes sure the drawing is complete before the captures are read and before this
    // returns.
    if (status == CL_SUCCESS) status = clFinish(queue);
    if (status != CL_SUCCESS) {
        // Nothing was drawn that can be trusted: no capture is read back.
        CheckError(status, "Unable to enqueue kernel");
        return false;
    }
    if (capture) {
        {
            // Each capture is copied under its own lock, and the first lock is dropped before the
            // second is taken, so the two are never held together.
            std::lock_guard lock(*params.unprocessedCaptureLock);
            if (copyDeviceToHostOCL(queue, params.unprocessedCapture, unprocessed, captureBytes) != CL_SUCCESS)
                return false;
        }
        std::lock_guard lock(*params.processedCaptureLock);
        if (copyDeviceToHostOCL(queue, params.processedCapture, processed, captureBytes) != CL_SUCCESS) return false;
    }
    return true;
}

bool RunOnHostCopies(void* commandQueue, const OpenCLFrame& frame, void* sourceBuffer, void* destinationBuffer,
                     const std::function<void(const float*, float*, int, int, int)>& draw) {
    auto queue = static_cast<cl_command_queue>(commandQueue);
    if (!queue || !sourceBuffer || !destinationBuffer || !Drawable(frame)) return false;
    auto srcBuffer = static_cast<cl_mem>(sourceBuffer);
    auto dstBuffer = static_cast<cl_mem>(destinationBuffer);
    if (!HoldsFloats(srcBuffer, frame.sourceFloats, "source") ||
        !HoldsFloats(dstBuffer, frame.destinationFloats, "destination"))
        return false;
    // The destination is not read: only the window's rows are drawn and go
    // back, so other windows of the frame may be drawn beside this one.
    std::vector<float> src(frame.sourceFloats), dst(frame.destinationFloats);
    // The whole source span is read in one blocking call, row padding included, so the float
    // offsets of the frame apply unchanged to the host copy.
    if (copyDeviceToHostOCL(queue, src.data(), srcBuffer, src.size() * sizeof(float)) != CL_SUCCESS) return false;
    cl_int status = CL_SUCCESS;
    const std::size_t rowBytes = std::size_t(frame.windowWidth) * 4 * sizeof(float);
    for (int r = 0; r < frame.windowHeight && status == CL_SUCCESS; ++r) {
        const int y = frame.windowY + r;
        // The same origin and stride formula serves both images; a negative stride simply walks
        // towards the start of the buffer.
        const std::int64_t in = frame.sourceOrigin + std::int64_t(y) * frame.sourceStride + frame.windowX * 4;
        const std::int64_t out =
            frame.destinationOrigin + std::int64_t(y) * frame.destinationStride + frame.windowX * 4;
        draw(src.data() + in, dst.data() + out, frame.windowWidth, frame.windowX, y);
        // Writes are queued without waiting, and each covers just the window's pixels of one row,
        // so padding and neighbouring pixels keep their device contents.
        status = clEnqueueWriteBuffer(queue, dstBuffer, CL_FALSE, std::size_t(out) * sizeof(float), rowBytes,
                                      dst.data() + out, 0, nullptr, nullptr);
    }
    // The rows' host copies live until every write is done.
    const cl_int finished = clFinish(queue);
    // The first error is kept; the result of the final wait counts only if every write was queued.
    if (status == CL_SUCCESS) status = finished;
    CheckError(status, "clEnqueueWriteBuffer failed with error");
    return status == CL_SUCCESS;
}
