#pragma once
// The plug-in's one logger and the shared folder tree it keeps its files in.
//
// The tree's root is the system's shared folder ($VXAI_SHARED_DIR, else
// $XDG_DATA_HOME/VexmereAi), which the desktop application and the match
// server use as well; the folders below it keep their names.

#include <spdlog/spdlog.h>

#include <memory>
#include <string>

namespace glLog {

// Empty until the first GetLogger call.
extern std::shared_ptr<spdlog::logger> s_logger;

// The logger "VXAi OFX": a rotating file "VexmereAi-OFX.log" in the Logs
// folder (5 MiB, 4 older files), level info. Created once per process, also
// when the first calls come from several threads; when the Logs folder or the
// file cannot be made it writes to standard error instead (said there once).
std::shared_ptr<spdlog::logger>& GetLogger();

// At unload the logger leaves the logging library's registry (a host may
// unmap the plug-in, and the registry must then hold nothing of its code);
// a load after an unload in the same mapping registers it again.
void DropRegistration();
void RegisterAgain();

}  // namespace glLog

// The folders of the shared tree.
enum X02PATH {
    UserReferences = 1,
    UserShowlooks = 2,
    VxaiReferences = 3,
    VxaiShowlooks = 4,
    VxaiShared = 5,
    SharedX01s = 6,
    Logs = 7,
    Configs = 8,
};

// The kind's folder, made when missing (with its parents); the root with its
// trailing "/" for a value outside 1 to 8; an existing file of that name is
// returned as it is. "" (and one error line) when a folder cannot be made.
std::string getX02Path(X02PATH kind);
