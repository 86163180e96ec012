#pragma once
/* The C interface between the RAW engine and a RAW import plug-in library.
 *
 * The engine loads the plug-in with dlopen from its configured folder and binds
 * the entry points below by name; the plug-in is built separately (the project's
 * own stand-in lives in src/tools/vxai-rawplugin). Records whose layout the host
 * fills byte by byte are packed; the rest use the platform's C layout, which both
 * sides compile from this header.
 *
 * Every entry point is plain C, never throws and reports failure as a non-zero
 * int (or a null pointer). Pointers handed out by the plug-in stay owned by it
 * until given back through the matching Destroy entry point. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Text encodings of strings crossing the interface. */
enum NxStringType { kNxStringASCII = 1, kNxStringUTF8 = 8 };

/* File name of the plug-in library inside its folder. */
#define kNxPluginFileName "NXCalibratedImportFile.so"

/* What a host writes at offset 8 of the open settings; a plug-in refuses others. */
#define kNxHostSignature "VXAI-RAWHOST"
#define kNxHostSignatureSize 12

/* Result codes of the stand-in plug-in (the binding's own codes are 1, 4, 5,
 * 10002 and -2). */
enum NxImportResult {
    kNxOk = 0,
    kNxErrBadArgument = 2001,
    kNxErrBadVersion = 2002,
    kNxErrCannotOpen = 2003,
    kNxErrUnsupportedFile = 2004,
    kNxErrFrameOutOfRange = 2005,
    kNxErrBufferTooSmall = 2006,
    kNxErrUnsupportedFormat = 2007,
    kNxErrDecode = 2008,
    kNxErrNotLoaded = 2009,
    kNxErrUnsupported = 2010,
};

/* Pixel-format codes (four characters in memory order). */
#define kNxFormat16bitRGBLE 0x20424752u  /* 'RGB ' three little-endian uint16 per pixel */
#define kNxFormat16bitRGBALE 0x41424752u /* 'RGBA' */
#define kNxFormat16bitBGRLE 0x20524742u  /* 'BGR ' (not accepted by the engine) */

#pragma pack(push, 1)

/* 66 bytes. */
typedef struct NxImportOpenSettings {
    int32_t structVersion;                      /*  0: 1 */
    int32_t structSize;                         /*  4: 66 */
    uint8_t hostSignature[kNxHostSignatureSize]; /*  8: kNxHostSignature, no terminator */
    const char* filePath;                       /* 20 */
    int32_t filePathType;                       /* 28: NxStringType */
    int16_t openMode;                           /* 32: 1 */
    int32_t decodeFlags;                        /* 34: 7 */
    int64_t reserved0;                          /* 38 */
    int32_t threadHint;                         /* 46: 4 */
    int64_t reserved1;                          /* 50 */
    uint8_t reserved2[8];                       /* 58 */
} NxImportOpenSettings;

/* 145 bytes: one streaming read target. The plug-in writes the plane offsets
 * (bytes from the buffer start) and row sizes (bytes) after each read. */
typedef struct NxImportImageRead {
    int32_t structVersion;   /*   0: 1 */
    int32_t structSize;      /*   4: 145 */
    uint8_t reserved0;       /*   8 */
    int64_t frameIndex;      /*   9 */
    int32_t bufferKind;      /*  17: 2 = host memory */
    uint32_t pixelFormat;    /*  21 */
    void* buffer;            /*  25 */
    int64_t bufferSize;      /*  33 */
    uint8_t reserved1[64];   /*  41 */
    int32_t planeOffset[4];  /* 105 */
    int32_t planeRowBytes[4]; /* 121 */
    int32_t width;           /* 137 */
    int32_t height;          /* 141 */
} NxImportImageRead;

/* 24 bytes. */
typedef struct NxImportMetaDataOptions {
    int32_t structVersion; /* 1 */
    int32_t structSize;    /* 24 */
    int32_t kind;          /* 0 file, 2 per frame */
    int32_t property;
    int64_t entry;
} NxImportMetaDataOptions;

#pragma pack(pop)

/* Property 60: the colour interpretation record, 7157 bytes, first int32 = 7157. */
#define kNxColorPropertyId 60
#define kNxColorPropertySize 7157

typedef struct NxImportFileGlobalGPU {
    int32_t structVersion;
    int32_t structSize;
    void* device;
    void* queue;
} NxImportFileGlobalGPU;

#define kNxMaxFormats 16

typedef struct NxImportVideoInfo {
    int32_t videoTrackCount;
    int32_t width;
    int32_t height;
    int32_t pixelAspectNum;
    int32_t pixelAspectDen;
    int32_t downsampleOffered;     /* non-zero when reduced decoding is offered */
    uint32_t downsampleMask;       /* bits 1, 2, 4, 8: half, quarter, eighth, sixteenth */
    uint16_t downsampleWidth[4];   /* per level bit 1, 2, 4, 8 */
    uint16_t downsampleHeight[4];
    const uint32_t* cameraKind;    /* null when the camera kind is not known */
    int32_t formatCount[2];        /* at most kNxMaxFormats each */
    uint32_t formats[2][kNxMaxFormats];
} NxImportVideoInfo;

typedef struct NxImportGeneralFileInfo {
    int32_t hasVideo;
    NxImportVideoInfo* videoInfo;
    int32_t hasFrameRate;
    int32_t frameRateNum;
    int32_t frameRateDen;
    int64_t frameCount;
} NxImportGeneralFileInfo;

typedef struct NxImportMetaDataEntry {
    const char* name;
    const char* value;
    int32_t valueType; /* 0 text */
    struct NxImportMetaDataEntry* next;
} NxImportMetaDataEntry;

typedef struct NxImportMetaDataCategory {
    const char* name;
    int64_t entryCount;
    NxImportMetaDataEntry* firstEntry;
} NxImportMetaDataCategory;

typedef struct NxImportRefreshGrowingSettings {
    int32_t structVersion;
    int32_t structSize;
} NxImportRefreshGrowingSettings;

typedef struct NxImportAudioRead {
    int32_t structVersion;
    int32_t structSize;
    int64_t firstSample;
    int64_t sampleCount;
    void* buffer;
    int64_t bufferSize;
} NxImportAudioRead;

/* Entry points, by the symbol name the host looks up. */
typedef int (*NXLoadCalibratedImportLibraryFn)(const char* installFolder, int32_t stringType,
                                               NxImportFileGlobalGPU* gpu);
typedef int (*NXUnloadCalibratedImportLibraryFn)(void);
typedef int (*NXCalibratedLibraryVersionFn)(int* major, int* minor, int* patch);
typedef int (*ImportOpenFileFn)(void** handle, NxImportOpenSettings* settings, void* library);
typedef int (*ImportSetFilePropertyFn)(void* handle, int property, void* value);
typedef int (*ImportGetFilePropertyFn)(void* handle, int property, void* value);
typedef NxImportGeneralFileInfo* (*ImportGetGeneralFileInfoFn)(void* handle);
typedef int (*ImportDestroyGeneralFileInfoFn)(void* handle, NxImportGeneralFileInfo* info);
typedef int (*ImportCloseFileFn)(void* handle);
typedef int (*ImportRefreshGrowingFileFn)(void* handle, NxImportRefreshGrowingSettings* settings);
typedef int (*ImportStartStreamingFn)(void* handle, NxImportImageRead* request, void** session);
typedef int (*ImportReadImageFrameFn)(void* handle, NxImportImageRead* request, void* session);
typedef int (*ImportStopStreamingFn)(void* handle, void* session);
typedef int (*ImportStartAudioStreamingFn)(void* handle, NxImportAudioRead* request, void** session);
typedef int (*ImportReadAudioSampleFn)(void* handle, NxImportAudioRead* request, void* session);
typedef int (*ImportStopAudioStreamingFn)(void* handle, void* session);
typedef int (*ImportGetNumFileMetaDataPropertiesFn)(void* handle, uint32_t kind);
typedef int (*ImportGetNumRTFileMetaDataInPropertyFn)(void* handle, int index, uint32_t kind);
typedef NxImportMetaDataCategory* (*ImportGetFileMetaDataPropertyFn)(void* handle, NxImportMetaDataOptions* options,
                                                                     void* session);
typedef int (*ImportDestroyFileMetaDataPropertyFn)(void* handle, NxImportMetaDataCategory* category);
typedef int (*ImportStartRTFileMetaDataStreamingFn)(void* handle, uint32_t kind, void** session);
typedef int (*ImportStopRTFileMetaDataStreamingFn)(void* handle, void* session);
typedef int (*ImportGetNumImportMajorIssuesFn)(void* handle);
typedef int (*ImportGetNumImportMinorIssuesFn)(void* handle);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(NxImportOpenSettings) == 66, "open settings are 66 bytes");
static_assert(sizeof(NxImportImageRead) == 145, "image read request is 145 bytes");
static_assert(sizeof(NxImportMetaDataOptions) == 24, "metadata options are 24 bytes");
#endif
