#pragma once
// The RAW engine's door into the media facade. Call InstallRavUzuEngine once at
// start-up, before MediaIO::RegisterExtensions and before any media is opened;
// then MediaIO::SetPluginPath(folder) names the folder that holds the RAW import
// plug-in library (kNxPluginFileName in MediaEngine/raw/nx-import-plugin.h).
//
// The library is loaded once per process, on the first RAW open. A library, or
// a folder holding it, that users other than this process's user (or root) can
// write is refused, as is a missing or broken library: RAW files then open as
// the fallback media. MediaIO::ShutDown unloads it for good.

#include <MediaEngine/media-engine-interface.h>

#include <memory>

namespace vxai::MediaEngine {

void InstallRavUzuEngine();

// A new, unopened RAW engine.
std::unique_ptr<MediaEngineBase> CreateRavUzuEngine();

}  // namespace vxai::MediaEngine
