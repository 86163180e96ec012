#pragma once
// Premiere Pro's GPU filter interface as the "VX Engine" effect and its test
// host use it: the registration entry, the filter table, the instance and
// render records and the suites an instance acquires. Suite error codes are
// the host's; the layouts are this tree's own.
//
// Device, command queue and frame memory are handles of the CPU compute
// backend that the effect renders on (framework 2): the device handle is a
// `std::shared_ptr<vxai::vxengine::MetalDevice>*`, the queue a
// `vxai::vxengine::VXCommandQueue*` and a frame's GPU data a
// `std::shared_ptr<vxai::vxengine::MetalBuffer>*`, each owned by the host.

#include "AEHost/Effect.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t prSuiteError;
#define suiteError_NoError ((prSuiteError)0)
#define suiteError_Fail ((prSuiteError)0x80000000)
#define suiteError_InvalidParms ((prSuiteError)0x80000001)
#define suiteError_NotImplemented ((prSuiteError)0x80000004)
#define suiteError_UnsupportedPixelFormat ((prSuiteError)0x80010000)
#define suiteError_ConfigurationFailed ((prSuiteError)0x80090003)

typedef int64_t PrTime;
typedef struct PPix* PPixHand;
typedef char* PrMemoryPtr;
typedef int32_t PrTimelineID;
typedef int32_t PrNodeID;

#define PrGPUFilterInterfaceVersion 2

enum { PrGPUDeviceFramework_CUDA = 0, PrGPUDeviceFramework_OpenCL = 1, PrGPUDeviceFramework_Metal = 2 };

typedef struct {
    SPBasicSuite* basicSuite;
} PrSuites;

typedef struct {
    PrSuites* piSuites;
    PrTimelineID inTimelineID;
    PrNodeID inNodeID;
    uint32_t inDeviceIndex;
    void* ioPrivatePluginData;
    uint8_t outIsRealtime;
} PrGPUFilterInstance;

typedef struct {
    PrTime inClipTime;
    PrTime inSequenceTime;
    int32_t inQuality;
    float inDownsampleFactorX, inDownsampleFactorY;
    uint32_t inRenderWidth, inRenderHeight;
    uint32_t inRenderPARNum, inRenderPARDen;
    int32_t inRenderFieldType;
    PrTime inRenderTicksPerFrame;
} PrGPUFilterRenderParams;

typedef struct {
    int32_t outDependencyType;
    PrTime outSequenceTime;
} PrGPUFilterFrameDependency;

typedef struct {
    prSuiteError (*CreateInstance)(PrGPUFilterInstance* instance);
    prSuiteError (*DisposeInstance)(PrGPUFilterInstance* instance);
    prSuiteError (*GetFrameDependencies)(PrGPUFilterInstance* instance, const PrGPUFilterRenderParams* params,
                                         int32_t* ioQueryIndex, PrGPUFilterFrameDependency* outDependency);
    prSuiteError (*Precompute)(PrGPUFilterInstance* instance, const PrGPUFilterRenderParams* params,
                               int32_t index, PPixHand frame);
    prSuiteError (*Render)(PrGPUFilterInstance* instance, const PrGPUFilterRenderParams* params,
                           const PPixHand* frames, size_t frameCount, PPixHand* outFrame);
} PrGPUFilter;

typedef struct {
    uint32_t outInterfaceVersion;
    const char* outMatchName;
    const char* outDisplayName;
    uint32_t reserved[4];
} PrGPUFilterInfo;

typedef prSuiteError (*PrGPUFilterEntry)(uint32_t hostInterfaceVersion, int32_t* ioIndex, uint8_t startup,
                                         PrSuites* suites, PrGPUFilter* outFilter, PrGPUFilterInfo* outFilterInfo);

// ---- Suites -----------------------------------------------------------------------
typedef struct {
    uint32_t outDeviceFramework;
    void* outPlatformHandle;
    void* outDeviceHandle;
    void* outContextHandle;
    void* outCommandQueueHandle;
} PrGPUDeviceInfo;

typedef struct {
    int16_t top, left, bottom, right;
} prRect;

#define kPrSDKGPUDeviceSuite "MediaCore GPU Device Suite"
#define kPrSDKGPUDeviceSuiteVersion 2
typedef struct {
    prSuiteError (*GetDeviceInfo)(uint32_t suiteVersion, uint32_t deviceIndex, PrGPUDeviceInfo* info);
    prSuiteError (*GetGPUPPixData)(PPixHand frame, void** data);
    prSuiteError (*GetGPUPPixRowBytes)(PPixHand frame, int32_t* rowBytes);
} PrSDKGPUDeviceSuite;

#define kPrSDKGPUImageProcessingSuite "MediaCore GPU Image Processing Suite"
#define kPrSDKGPUImageProcessingSuiteVersion 1
typedef struct {
    prSuiteError (*Reserved)(void);
} PrSDKGPUImageProcessingSuite;

#define kPrSDKMemoryManagerSuite "Premiere Memory Manager Suite"
#define kPrSDKMemoryManagerSuiteVersion 4
typedef struct {
    PrMemoryPtr (*NewPtr)(uint32_t byteCount);
    void (*PrDisposePtr)(PrMemoryPtr ptr);
    uint32_t (*GetPtrSize)(PrMemoryPtr ptr);
} PrSDKMemoryManagerSuite;

#define kPrSDKPPixSuite "Premiere PPix Suite"
#define kPrSDKPPixSuiteVersion 1
typedef struct {
    prSuiteError (*GetPixelFormat)(PPixHand frame, uint32_t* pixelFormat);
    prSuiteError (*GetBounds)(PPixHand frame, prRect* bounds);
} PrSDKPPixSuite;

#define kPrSDKPPix2Suite "Premiere PPix 2 Suite"
#define kPrSDKPPix2SuiteVersion 3
typedef struct {
    prSuiteError (*Reserved)(void);
} PrSDKPPix2Suite;

#define kPrSDKTransitionSuite "PF Transition Suite"
#define kPrSDKTransitionSuiteVersion 2
typedef struct {
    prSuiteError (*Reserved)(void);
} PrSDKTransitionSuite;

enum {
    kPrParamType_Int8 = 1,
    kPrParamType_Int16 = 2,
    kPrParamType_Int32 = 3,
    kPrParamType_Int64 = 4,
    kPrParamType_Float32 = 5,
    kPrParamType_Float64 = 6,
    kPrParamType_Bool = 7,
    kPrParamType_PrMemoryPtr = 12,
};

// A 32-bit type directly followed by the value.
#pragma pack(push, 4)
typedef struct {
    int32_t mType;
    union {
        int8_t mInt8;
        int16_t mInt16;
        int32_t mInt32;
        int64_t mInt64;
        float mFloat32;
        double mFloat64;
        uint8_t mBool;
        PrMemoryPtr mMemoryPtr;
    };
} PrParam;
#pragma pack(pop)

#define kPrSDKVideoSegmentSuite "MediaCore Video Segment Suite"
#define kPrSDKVideoSegmentSuiteVersion 9
typedef struct {
    // The value of the node's parameter at a host index (the input layer is not counted) and time.
    prSuiteError (*GetParam)(PrNodeID nodeID, int32_t index, PrTime time, PrParam* param);
} PrSDKVideoSegmentSuite;

#ifdef __cplusplus
}  // extern "C"
#endif

#ifdef __cplusplus
static_assert(sizeof(PrParam) == 12, "a 32-bit type followed directly by the value");
#endif
