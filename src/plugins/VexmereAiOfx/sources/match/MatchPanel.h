#pragma once
// The match-server side of the effect's panel: the process-wide server
// interface, its connection record and the job progress; connecting when an
// instance is made; the Connect button, the address field, the Match,
// Balance, White Balance, Apply, Reset Match and Show Reference buttons, and
// the nudge of the hidden dummyVariable that every change gives.
//
// Seams until the effect instance and its render block are in place: the
// frame capture (match/MatchJobs.h), the loaded reference (below) and the
// look write-back of Match, which is not written yet (MatchPanel.cpp says so).

#include "server/VXAiInterface.h"

#include "OpenFX/OfxSupport.h"
#include "Shared/X01Doc.h"

#include <atomic>
#include <optional>
#include <string>

namespace VexmereBeta2 {

SrvConnStatus& ConnectionRecord();
vxai::VXAiInterface& ServerInterface();
// The running job's progress: 0 at the start, -1 on failure, 1 with a result.
std::atomic<double>& MatchProgress();

// Seam: the reference that Import X02 loaded; empty until one is.
std::optional<vxai::X01Doc>& LoadedReference();

// The first instance in the process reads the settings file and connects;
// every instance then shows the connection state.
void ConnectAtInstanceCreation(OFX::ImageEffect& effect);

// At unload: the server interface's threads (client loop, watchdog, I/O)
// end and the protocol library's log route leaves the logging registry; the
// next instance after a load connects afresh.
void ShutdownMatchClient();

// The reactions of the server and match controls to a parameter change.
// True when `name` was one of them (the caller then has nothing more to do for it).
bool HandleMatchParamChange(OFX::ImageEffect& effect, const OFX::InstanceChangedArgs& args, const std::string& name);

// Brings the connection controls up to date when they no longer say what the
// connection is (the server went away or came back, a background attempt
// ended); a server that went away is sought again in the background. For
// the actions in which the host takes parameter writes on its own thread
// without a user's change (sync private data, the start of an edit) as well
// as for every user change.
void RefreshConnectionControls(OFX::ImageEffect& effect);

// Shows the server-dependent controls while connected and labels Connect.
void vxaiSetUI(OFX::ImageEffect& effect, bool connected);

}  // namespace VexmereBeta2
