/*
 * Loads the RAW plug-in with dlopen, fills a table of function pointers by name, and forwards file
 * operations through it. LoadCalibratedImportLibrary finds the folder, checks the opened file,
 * maps it, resolves the entry points and then runs the plug-in's own initialiser. Each file object
 * copies that table when it opens and keeps the plug-in's handle, which the forwarding methods
 * pass as the first argument. Because the copies point into the mapped library, file objects must
 * be closed before CloseCalibratedImportLibrary unmaps it.
 */
#include "NXCalibratedImportLibrary.h"

#include "MediaEngineRavUzu.h"

#include <Util/Log.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace vxai::MediaEngine {

namespace {

// Buffer the library path is copied into; longer paths are cut (and then fail to load).
constexpr size_t kPathBufferSize = 2048;

// Leaves the slot null when the library does not export the name, so one missing entry point does
// not fail the load; the methods that use a slot test it before calling.
template <typename Fn>
void Resolve(void* library, Fn& slot, const char* name) {
    slot = reinterpret_cast<Fn>(
        NXCalibratedImportLibrary::NxGetImportFileFunctionAddress(library, name, kNxStringASCII));
}

// True when someone other than this process's effective user or root owns the entry, or when its
// group or everyone may write it. For example, root-owned mode 0755 gives false, while root-owned
// 0775 gives true because of the group bit, whichever group it is.
bool WritableByOthers(const struct stat& st) {
    const bool foreignOwner = st.st_uid != ::geteuid() && st.st_uid != 0;
    return foreignOwner || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

std::optional<std::string> GetInstallFolder() {
    const std::optional<std::filesystem::path> path = MediaEngineRavUzu::GetPluginPath();
    // The error_code overload makes is_directory return false on a failed lookup instead of
    // throwing.
    std::error_code ec;
    if (!path || !std::filesystem::is_directory(*path, ec)) {
        Log()->error("RavUzu folder not found");
        return std::nullopt;
    }
    return path->string();
}

std::optional<std::string> GetBundlePath() {
    const std::optional<std::filesystem::path> path = MediaEngineRavUzu::GetPluginPath();
    std::error_code ec;
    if (!path || !std::filesystem::is_directory(*path, ec)) {
        Log()->error("RavUzu folder not found");
        return std::nullopt;
    }
    // Only joins the names, so a missing library file shows up later, when the loader opens this
    // path.
    return (*path / kNxPluginFileName).string();
}

// Tests run from the file to its folder and the first failure supplies the text, which the loader
// puts in its log line.
std::optional<std::string> UnsafeLibraryReason(int fd, const std::string& folder) {
    struct stat st {};
    // Reads the attributes through the descriptor, so they belong to the file that will be loaded
    // even if the name now leads elsewhere.
    if (::fstat(fd, &st) != 0) return std::string("cannot read its attributes");
    // open with O_RDONLY also succeeds on a directory, so this test is what turns one away.
    if (!S_ISREG(st.st_mode)) return std::string("not a regular file");
    if (WritableByOthers(st)) return std::string("the library is writable by other users");
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) return std::string("cannot read its folder's attributes");
    // Anyone who may write the folder may swap the file; a sticky folder (like
    // /tmp) only lets owners rename their own files.
    if (WritableByOthers(dir) && (dir.st_mode & S_ISVTX) == 0)
        return std::string("its folder is writable by other users");
    return std::nullopt;
}

NXCalibratedImportLibrary::~NXCalibratedImportLibrary() {
    CloseCalibratedImportLibrary();
}

// Returns 0 at once while a library handle is held, without running the plug-in's initialiser
// again or looking at gpu. Otherwise the result is -2 or 5 from the steps here, or whatever the
// initialiser returns.
int NXCalibratedImportLibrary::LoadCalibratedImportLibrary(NxImportFileGlobalGPU* gpu) {
    if (_library) return 0;
    const std::optional<std::string> folder = GetInstallFolder();
    const std::optional<std::string> bundle = GetBundlePath();
    if (!folder || !bundle) return -2;

    char pathBuffer[kPathBufferSize] = {};
    // strncpy writes no terminator when it cuts the text. Copying at most 2047 bytes into the
    // zeroed 2048-byte buffer keeps the last byte zero, so the path stays a valid C string.
    std::strncpy(pathBuffer, bundle->c_str(), kPathBufferSize - 1);

    // Open the file once, check that one file, and load that same file through
    // its descriptor: a check on the name followed by dlopen of the name would
    // let the file be swapped in between.
    const int fd = ::open(pathBuffer, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Log()->error("RAW plug-in library not found: {}", pathBuffer);
        _fns = {};
        return 5;
    }
    // The descriptor is closed on this path too, and nothing has been mapped yet, so no plug-in
    // code has run when the file is refused.
    if (const auto reason = UnsafeLibraryReason(fd, *folder)) {
        Log()->error("Refusing to load RAW plug-in library {}: {}", pathBuffer, *reason);
        ::close(fd);
        _fns = {};
        return 5;
    }
    // Linux exposes each open descriptor under this path, for example /proc/self/fd/7 for
    // descriptor 7. The descriptor must stay open until dlopen returns; after that the mapping no
    // longer depends on it.
    const std::string fdPath = "/proc/self/fd/" + std::to_string(fd);
    // RTLD_NOW binds undefined functions during the load, so an unresolved one fails here rather
    // than at its first call. RTLD_LOCAL keeps the plug-in's symbols out of the lookup for
    // libraries loaded later; they are reached through dlsym on this handle.
    _library = ::dlopen(fdPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd);
    if (!_library) {
        // dlerror clears its message when read and may return null, so it is called once and the
        // result is tested before logging.
        const char* why = ::dlerror();
        Log()->error("Failed to load RAW plug-in library {}: {}", pathBuffer, why ? why : "unknown reason");
        _fns = {};
        return 5;
    }

    // The string must match the exported symbol exactly, and the slot's type must match that
    // function's signature, since the cast in Resolve checks neither.
    Resolve(_library, _fns.NXLoadCalibratedImportLibrary, "NXLoadCalibratedImportLibrary");
    Resolve(_library, _fns.NXUnloadCalibratedImportLibrary, "NXUnloadCalibratedImportLibrary");
    Resolve(_library, _fns.NXCalibratedLibraryVersion, "NXCalibratedLibraryVersion");
    Resolve(_library, _fns.ImportOpenFile, "ImportOpenFile");
    Resolve(_library, _fns.ImportSetFileProperty, "ImportSetFileProperty");
    Resolve(_library, _fns.ImportGetFileProperty, "ImportGetFileProperty");
    Resolve(_library, _fns.ImportGetGeneralFileInfo, "ImportGetGeneralFileInfo");
    Resolve(_library, _fns.ImportDestroyGeneralFileInfo, "ImportDestroyGeneralFileInfo");
    Resolve(_library, _fns.ImportCloseFile, "ImportCloseFile");
    Resolve(_library, _fns.ImportRefreshGrowingFile, "ImportRefreshGrowingFile");
    Resolve(_library, _fns.ImportStartStreaming, "ImportStartStreaming");
    Resolve(_library, _fns.ImportReadImageFrame, "ImportReadImageFrame");
    Resolve(_library, _fns.ImportStopStreaming, "ImportStopStreaming");
    Resolve(_library, _fns.ImportStartAudioStreaming, "ImportStartAudioStreaming");
    Resolve(_library, _fns.ImportReadAudioSample, "ImportReadAudioSample");
    Resolve(_library, _fns.ImportStopAudioStreaming, "ImportStopAudioStreaming");
    Resolve(_library, _fns.ImportGetNumFileMetaDataProperties, "ImportGetNumFileMetaDataProperties");
    Resolve(_library, _fns.ImportGetNumRTFileMetaDataInProperty, "ImportGetNumRTFileMetaDataInProperty");
    Resolve(_library, _fns.ImportGetFileMetaDataProperty, "ImportGetFileMetaDataProperty");
    Resolve(_library, _fns.ImportDestroyFileMetaDataProperty, "ImportDestroyFileMetaDataProperty");
    Resolve(_library, _fns.ImportStartRTFileMetaDataStreaming, "ImportStartRTFileMetaDataStreaming");
    Resolve(_library, _fns.ImportStopRTFileMetaDataStreaming, "ImportStopRTFileMetaDataStreaming");
    Resolve(_library, _fns.ImportGetNumImportMajorIssues, "ImportGetNumImportMajorIssues");
    Resolve(_library, _fns.ImportGetNumImportMinorIssues, "ImportGetNumImportMinorIssues");

    // The initialiser is the one entry point required at this stage. The others are tested at the
    // point of use, for example ImportOpenFile when a file is opened.
    if (!_fns.NXLoadCalibratedImportLibrary) return -2;
    // The plug-in receives its folder, not the path of the library file, and its result goes back
    // to the caller unchanged.
    return _fns.NXLoadCalibratedImportLibrary(folder->c_str(), kNxStringUTF8, gpu);
}

// The plug-in's unload function lives in the mapped code, so it has to run before dlclose.
// Clearing the table afterwards removes pointers into unmapped memory and makes a second call,
// such as the destructor's after an explicit close, do nothing.
int NXCalibratedImportLibrary::CloseCalibratedImportLibrary() {
    if (_fns.NXUnloadCalibratedImportLibrary) _fns.NXUnloadCalibratedImportLibrary();
    if (_library) {
        ::dlclose(_library);
        _library = nullptr;
    }
    _fns = {};
    return 0;
}

int NXCalibratedImportLibrary::CalibratedLibraryVersion(int* major, int* minor, int* patch) const {
    if (!_fns.NXCalibratedLibraryVersion) return -2;
    return _fns.NXCalibratedLibraryVersion(major, minor, patch);
}

void* NXCalibratedImportLibrary::NxGetImportFileFunctionAddress(void* library, const char* name,
                                                                 int32_t stringType) {
    // The null test on the library matters because glibc's dlsym treats a null handle as
    // RTLD_DEFAULT and would search the whole process for the name.
    if (!library || !name) return nullptr;
    // The type only gates the lookup: the bytes of the name go to dlsym unconverted for both
    // accepted types.
    if (stringType != kNxStringUTF8 && stringType != kNxStringASCII) return nullptr;
    return ::dlsym(library, name);
}

NXCalibratedImportFile::~NXCalibratedImportFile() {
    if (_handle) ImportCloseFile();
    clear();
}

// Forgets the handle without closing it, so a live handle must have gone through the plug-in's
// close function first.
void NXCalibratedImportFile::clear() {
    _handle = nullptr;
    _library = nullptr;
    _fns = {};
}

// On success the handle and the library pointer are both set; on failure both are null again, so
// the same object can be used for another open.
int NXCalibratedImportFile::ImportOpenFile(NxImportOpenSettings* settings, NXCalibratedImportLibrary* library) {
    // An object already in use is refused before anything changes, so the file it holds stays
    // open.
    if (_handle || _library) return 10002;
    if (!settings || !library || !settings->filePath) return 1;
    _library = library;
    _fns = library->entryPoints();
    // The library-level slots are emptied in this copy, since loading and unloading belong to the
    // library object shared by the files.
    _fns.NXLoadCalibratedImportLibrary = nullptr;
    _fns.NXUnloadCalibratedImportLibrary = nullptr;
    _fns.NXCalibratedLibraryVersion = nullptr;
    if (!_fns.ImportOpenFile) {
        clear();
        return 4;
    }
    const int rc = _fns.ImportOpenFile(&_handle, settings, library);
    if (rc == 0 && _handle) return 0;
    // A plug-in may report an error and still hand out a handle; it is closed here because clear()
    // would otherwise lose it.
    if (_handle && _fns.ImportCloseFile) _fns.ImportCloseFile(_handle);
    clear();
    // A plug-in that reports success without a handle has not opened anything.
    return rc != 0 ? rc : 5;
}

// Returns 0 once a handle was held, whatever the plug-in's close function returns, and the object
// can then open another file. Without a handle it returns a non-zero code.
int NXCalibratedImportFile::ImportCloseFile() {
    if (!_handle) {
        const bool hadLibrary = _library != nullptr;
        clear();
        return hadLibrary ? 4 : 5;
    }
    if (_fns.ImportCloseFile) _fns.ImportCloseFile(_handle);
    clear();
    return 0;
}

// A result of -2 from this guard means the plug-in was not called and the value was left
// untouched. The value pointer itself is passed on unchecked.
int NXCalibratedImportFile::ImportGetFileProperty(int property, void* value) {
    if (!_handle || !_fns.ImportGetFileProperty) return -2;
    return _fns.ImportGetFileProperty(_handle, property, value);
}

int NXCalibratedImportFile::ImportSetFileProperty(int property, void* value) {
    if (!_handle || !_fns.ImportSetFileProperty) return -2;
    return _fns.ImportSetFileProperty(_handle, property, value);
}

// Null covers a closed file and a missing entry point as well as a null from the plug-in.
NxImportGeneralFileInfo* NXCalibratedImportFile::ImportGetGeneralFileInfo() {
    if (!_handle || !_fns.ImportGetGeneralFileInfo) return nullptr;
    return _fns.ImportGetGeneralFileInfo(_handle);
}

// Needs the file still open: after ImportCloseFile it returns -2 and the info is not released, so
// destroy the info before closing.
int NXCalibratedImportFile::ImportDestroyGeneralFileInfo(NxImportGeneralFileInfo* info) {
    if (!_handle || !_fns.ImportDestroyGeneralFileInfo || !info) return -2;
    return _fns.ImportDestroyGeneralFileInfo(_handle, info);
}

int NXCalibratedImportFile::ImportRefreshGrowingFile(NxImportRefreshGrowingSettings* settings) {
    if (!_handle || !_fns.ImportRefreshGrowingFile || !settings) return -2;
    return _fns.ImportRefreshGrowingFile(_handle, settings);
}

// When this returns -2 from its own guard, *session has not been written, so the caller should
// initialise it.
int NXCalibratedImportFile::ImportStartStreaming(NxImportImageRead* request, void** session) {
    if (!_handle || !_fns.ImportStartStreaming || !request) return -2;
    return _fns.ImportStartStreaming(_handle, request, session);
}

int NXCalibratedImportFile::ImportReadImageFrame(NxImportImageRead* request, void* session) {
    if (!_handle || !_fns.ImportReadImageFrame || !request) return -2;
    return _fns.ImportReadImageFrame(_handle, request, session);
}

// Needs the file's handle as well as the session, so streaming has to be stopped before the file
// is closed; afterwards the plug-in is not reached.
int NXCalibratedImportFile::ImportStopStreaming(void* session) {
    if (!_handle || !_fns.ImportStopStreaming) return -2;
    return _fns.ImportStopStreaming(_handle, session);
}

int NXCalibratedImportFile::ImportStartAudioStreaming(NxImportAudioRead* request, void** session) {
    if (!_handle || !_fns.ImportStartAudioStreaming || !request) return -2;
    return _fns.ImportStartAudioStreaming(_handle, request, session);
}

int NXCalibratedImportFile::ImportReadAudioSample(NxImportAudioRead* request, void* session) {
    if (!_handle || !_fns.ImportReadAudioSample || !request) return -2;
    return _fns.ImportReadAudioSample(_handle, request, session);
}

int NXCalibratedImportFile::ImportStopAudioStreaming(void* session) {
    if (!_handle || !_fns.ImportStopAudioStreaming) return -2;
    return _fns.ImportStopAudioStreaming(_handle, session);
}

// Returns 0 instead of a negative code when the file is closed or the entry point is missing, so a
// loop up to the count simply does not run. The caller cannot tell this from a file without such
// properties.
int NXCalibratedImportFile::ImportGetNumFileMetaDataProperties(uint32_t kind) {
    if (!_handle || !_fns.ImportGetNumFileMetaDataProperties) return 0;
    return _fns.ImportGetNumFileMetaDataProperties(_handle, kind);
}

int NXCalibratedImportFile::ImportGetNumRTFileMetaDataInProperty(int index, uint32_t kind) {
    if (!_handle || !_fns.ImportGetNumRTFileMetaDataInProperty) return 0;
    return _fns.ImportGetNumRTFileMetaDataInProperty(_handle, index, kind);
}

// Only the handle and the slot are tested; options and session reach the plug-in as given.
NxImportMetaDataCategory* NXCalibratedImportFile::ImportGetFileMetaDataProperty(NxImportMetaDataOptions* options,
                                                                                void* session) {
    if (!_handle || !_fns.ImportGetFileMetaDataProperty) return nullptr;
    return _fns.ImportGetFileMetaDataProperty(_handle, options, session);
}

int NXCalibratedImportFile::ImportDestroyFileMetaDataProperty(NxImportMetaDataCategory* category) {
    if (!_handle || !_fns.ImportDestroyFileMetaDataProperty || !category) return -2;
    return _fns.ImportDestroyFileMetaDataProperty(_handle, category);
}

// The session comes back through the pointer and belongs to this file, so pass it to
// ImportStopRTFileMetaDataStreaming before closing.
int NXCalibratedImportFile::ImportStartRTFileMetaDataStreaming(uint32_t kind, void** session) {
    if (!_handle || !_fns.ImportStartRTFileMetaDataStreaming) return -2;
    return _fns.ImportStartRTFileMetaDataStreaming(_handle, kind, session);
}

int NXCalibratedImportFile::ImportStopRTFileMetaDataStreaming(void* session) {
    if (!_handle || !_fns.ImportStopRTFileMetaDataStreaming) return -2;
    return _fns.ImportStopRTFileMetaDataStreaming(_handle, session);
}

// As with the metadata counts, 0 can also mean that the question could not be asked.
int NXCalibratedImportFile::ImportGetNumImportMajorIssues() {
    if (!_handle || !_fns.ImportGetNumImportMajorIssues) return 0;
    return _fns.ImportGetNumImportMajorIssues(_handle);
}

int NXCalibratedImportFile::ImportGetNumImportMinorIssues() {
    if (!_handle || !_fns.ImportGetNumImportMinorIssues) return 0;
    return _fns.ImportGetNumImportMinorIssues(_handle);
}

}  // namespace vxai::MediaEngine
