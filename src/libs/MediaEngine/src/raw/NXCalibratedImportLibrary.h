#pragma once
// Run-time binding of the RAW import plug-in library: NXCalibratedImportLibrary
// loads it (dlopen) and resolves its entry points by name; NXCalibratedImportFile
// is one open file and forwards every file operation with the plug-in's handle.
//
// Result codes of the binding itself: 1 bad arguments, 4 entry point missing at
// open, 5 library not loadable (or refused), 10002 file object already in use,
// -2 entry point missing / not loaded. Other non-zero codes are the plug-in's.
// Nothing here throws. No locking: the engine serialises loading and uses one
// file object from one thread at a time.

#include <MediaEngine/raw/nx-import-plugin.h>

#include <optional>
#include <string>

namespace vxai::MediaEngine {

// The plug-in folder (the process-wide setting), or empty after the log line
// "RavUzu folder not found" when none is set or it is not an existing folder.
std::optional<std::string> GetInstallFolder();
// "<plug-in folder>/NXCalibratedImportFile.so" under the same condition; the file
// itself is not checked here.
std::optional<std::string> GetBundlePath();

// Why a library file may not be loaded: it, or the folder holding it, can be
// changed by a user other than this process's user (or root). Empty when it is
// safe. `fd` is an open descriptor of the file.
std::optional<std::string> UnsafeLibraryReason(int fd, const std::string& folder);

// The entry points, in slot order.
struct NxEntryPoints {
    NXLoadCalibratedImportLibraryFn NXLoadCalibratedImportLibrary = nullptr;
    NXUnloadCalibratedImportLibraryFn NXUnloadCalibratedImportLibrary = nullptr;
    NXCalibratedLibraryVersionFn NXCalibratedLibraryVersion = nullptr;
    ImportOpenFileFn ImportOpenFile = nullptr;
    ImportSetFilePropertyFn ImportSetFileProperty = nullptr;
    ImportGetFilePropertyFn ImportGetFileProperty = nullptr;
    ImportGetGeneralFileInfoFn ImportGetGeneralFileInfo = nullptr;
    ImportDestroyGeneralFileInfoFn ImportDestroyGeneralFileInfo = nullptr;
    ImportCloseFileFn ImportCloseFile = nullptr;
    ImportRefreshGrowingFileFn ImportRefreshGrowingFile = nullptr;
    ImportStartStreamingFn ImportStartStreaming = nullptr;
    ImportReadImageFrameFn ImportReadImageFrame = nullptr;
    ImportStopStreamingFn ImportStopStreaming = nullptr;
    ImportStartAudioStreamingFn ImportStartAudioStreaming = nullptr;
    ImportReadAudioSampleFn ImportReadAudioSample = nullptr;
    ImportStopAudioStreamingFn ImportStopAudioStreaming = nullptr;
    ImportGetNumFileMetaDataPropertiesFn ImportGetNumFileMetaDataProperties = nullptr;
    ImportGetNumRTFileMetaDataInPropertyFn ImportGetNumRTFileMetaDataInProperty = nullptr;
    ImportGetFileMetaDataPropertyFn ImportGetFileMetaDataProperty = nullptr;
    ImportDestroyFileMetaDataPropertyFn ImportDestroyFileMetaDataProperty = nullptr;
    ImportStartRTFileMetaDataStreamingFn ImportStartRTFileMetaDataStreaming = nullptr;
    ImportStopRTFileMetaDataStreamingFn ImportStopRTFileMetaDataStreaming = nullptr;
    ImportGetNumImportMajorIssuesFn ImportGetNumImportMajorIssues = nullptr;
    ImportGetNumImportMinorIssuesFn ImportGetNumImportMinorIssues = nullptr;
};

class NXCalibratedImportLibrary {
public:
    NXCalibratedImportLibrary() = default;
    NXCalibratedImportLibrary(const NXCalibratedImportLibrary&) = delete;
    NXCalibratedImportLibrary& operator=(const NXCalibratedImportLibrary&) = delete;
    ~NXCalibratedImportLibrary();

    int LoadCalibratedImportLibrary(NxImportFileGlobalGPU* gpu);
    int CloseCalibratedImportLibrary();
    int CalibratedLibraryVersion(int* major, int* minor, int* patch) const;
    // dlsym of `name` for the text types 8 (UTF-8) and 1 (ASCII); null otherwise.
    static void* NxGetImportFileFunctionAddress(void* library, const char* name, int32_t stringType);
    // The dlopen handle, null when not loaded.
    void* GetImportLibrary() const { return _library; }

    const NxEntryPoints& entryPoints() const { return _fns; }

private:
    NxEntryPoints _fns;
    void* _library = nullptr;
};

class NXCalibratedImportFile {
public:
    NXCalibratedImportFile() = default;
    NXCalibratedImportFile(const NXCalibratedImportFile&) = delete;
    NXCalibratedImportFile& operator=(const NXCalibratedImportFile&) = delete;
    ~NXCalibratedImportFile();

    bool isOpen() const { return _handle != nullptr; }

    int ImportOpenFile(NxImportOpenSettings* settings, NXCalibratedImportLibrary* library);
    int ImportCloseFile();
    int ImportGetFileProperty(int property, void* value);
    int ImportSetFileProperty(int property, void* value);
    NxImportGeneralFileInfo* ImportGetGeneralFileInfo();
    int ImportDestroyGeneralFileInfo(NxImportGeneralFileInfo* info);
    int ImportRefreshGrowingFile(NxImportRefreshGrowingSettings* settings);
    int ImportStartStreaming(NxImportImageRead* request, void** session);
    int ImportReadImageFrame(NxImportImageRead* request, void* session);
    int ImportStopStreaming(void* session);
    int ImportStartAudioStreaming(NxImportAudioRead* request, void** session);
    int ImportReadAudioSample(NxImportAudioRead* request, void* session);
    int ImportStopAudioStreaming(void* session);
    int ImportGetNumFileMetaDataProperties(uint32_t kind);
    int ImportGetNumRTFileMetaDataInProperty(int index, uint32_t kind);
    NxImportMetaDataCategory* ImportGetFileMetaDataProperty(NxImportMetaDataOptions* options, void* session);
    int ImportDestroyFileMetaDataProperty(NxImportMetaDataCategory* category);
    int ImportStartRTFileMetaDataStreaming(uint32_t kind, void** session);
    int ImportStopRTFileMetaDataStreaming(void* session);
    int ImportGetNumImportMajorIssues();
    int ImportGetNumImportMinorIssues();

private:
    void clear();

    void* _handle = nullptr;
    NXCalibratedImportLibrary* _library = nullptr;
    NxEntryPoints _fns;  // the file-level entry points are used
};

}  // namespace vxai::MediaEngine
