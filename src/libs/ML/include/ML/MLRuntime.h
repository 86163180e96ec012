#pragma once
// The embedded Python runtime that runs the colour models, and the registry
// of the ONNX model files.
//
// Initialize starts the interpreter once per process, on the calling thread
// or, in a program that asked for it with SetBackgroundStart, on a thread of
// its own (importing the packages takes a second or more, which the desktop
// application's start-up does not wait for), and then releases the
// interpreter lock: every later call into Python (the model objects of
// ML/StyleMatcher.h) takes it for its own duration, so pool threads may call
// in. The functions below wait for a start in progress. The registry is built
// once and never refreshed.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vxai::ml {

// Which model list a style matcher runs.
enum class MatchingModel : int { kDefault = 0, kFujiNC = 1, kApLog1X = 2 };

extern const std::vector<std::string> kDefaultOnnxModels;
extern const std::vector<std::string> kAWBOnnxModels;
extern const std::vector<std::string> kApFuijiNCOnnxModels;
extern const std::vector<std::string> kApLog1XOnnxModels;
extern const std::vector<std::string> kDefaultAvmModelsNames;

inline constexpr const char* kPrismindPackage = "Prismind";

// Checks the model folder, the script folder and its "Prismind" package
// folder, records them and starts the interpreter (once). A missing folder
// is logged and gives false (nothing is started); otherwise true, even when
// the interpreter start failed (see PythonReady / PythonStartError).
bool Initialize(const std::filesystem::path& modelpath, const std::filesystem::path& scriptPath);

// Starts the interpreter of a later Initialize on a thread of its own. A
// program that sets it calls WaitForStart before it returns from main: the
// packages the start imports must not be torn down by the process's exit
// while they load.
void SetBackgroundStart(bool background);

// Waits for the interpreter start that Initialize began (none begun: returns at once).
void WaitForStart();
// True while a start that Initialize began on its own thread still runs.
bool StartInProgress();

// True once the interpreter runs and the script package is imported (waits
// for a start in progress).
bool PythonReady();
// Why the interpreter start failed; empty when it did not fail (or has not run).
std::optional<std::string> PythonStartError();

// The model list of a matching model; null for a value outside the enumeration.
const std::vector<std::string>* ModelListFor(MatchingModel model);

// True when every name is a registered model file (true for an empty list).
bool VerifyModels(const std::vector<std::string>& models);
// The names of the list that are not registered.
std::vector<std::string> MissingModels(const std::vector<std::string>& models);
// The full path registered for a model file name.
std::optional<std::filesystem::path> RegisteredModelPath(const std::string& name);
std::size_t RegisteredModelCount();

}  // namespace vxai::ml
