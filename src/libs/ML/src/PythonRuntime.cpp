/*
 * Starts the embedded Python interpreter once per process, registers the model files and imports
 * the script package, on the calling thread or on a thread of its own. Initialize checks the
 * folders, stores them and triggers the start; the outcome is left in a package pointer on success
 * or an error text on failure. The queries wait for a background start to end before they read
 * these globals, which is what lets most of them go without a lock. After the start the
 * interpreter lock is released, and each user takes it through GilLock.
 */
#include "PythonRuntime.h"

#include "ML/MLRuntime.h"

#include <Util/Filesystem.h>
#include <Util/Log.h>

#include <boost/python/numpy.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <future>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace bp = boost::python;

// Defined by BOOST_PYTHON_MODULE at the end of the file; declared here so that StartPython can
// register it.
extern "C" PyObject* PyInit_PrismindTypes();

namespace vxai::ml {

// The position in a style list is the model's role as numbered by eOnnxStyleModelTypes: index 0 is
// the encoder, index 3 the SNCM predictor, index 5 the cube. Keep that order when replacing a file
// in this list or the three after it.
const std::vector<std::string> kDefaultOnnxModels = {
    "V2eCoreEncoder.onnx",      "V2eCoreNNCMPredictor.onnx", "V2eCoreNNCMPerformer.onnx",
    "V2eCoreSNCMPredictor.onnx", "V2eCoreSNCMPerformer.onnx", "V2ePluginStandardCube.onnx"};
const std::vector<std::string> kAWBOnnxModels = {
    "V2eCoreEncoder.onnx",           "V2eCoreNNCMPredictor.onnx",      "V2eCoreNNCMPerformer.onnx",
    "V2ePluginAWBSNCMPredictor.onnx", "V2ePluginAWBSNCMPerformer.onnx", "V2ePluginStandardCube.onnx"};
const std::vector<std::string> kApFuijiNCOnnxModels = {
    "V2eCoreEncoder.onnx",
    "V2eCoreNNCMPredictor.onnx",
    "V2eCoreNNCMPerformer.onnx",
    "V2ePluginCustomizedSNCMV1Predictor_FujiNC.onnx",
    "V2eCoreSNCMPerformer.onnx",
    "V2ePluginStandardCube.onnx"};
const std::vector<std::string> kApLog1XOnnxModels = {
    "V2eCoreEncoder.onnx",
    "V2ePluginRI1RezE1NNCMPredictor.onnx",
    "V2ePluginRI1RezE1NNCMPerformer.onnx",
    "V2ePluginRI1RezE1SNCMPredictor.onnx",
    "V2ePluginRI1RezE1SNCMPerformer.onnx",
    "V2ePluginStandardCube.onnx"};
// Ordered as ekOnnxAvmModelTypes: index 2, for instance, is the local matcher.
const std::vector<std::string> kDefaultAvmModelsNames = {
    "ImageEncoder_DINOv2_vits14.onnx", "AVM_v1_KMeansCluster.onnx", "AVM_v1_LocalMatcher.onnx",
    "AVM_v1_HueHistColorFilter.onnx"};

namespace {

// Exported to the scripts by the module at the end of the file, so a changed value must also be
// matched by the order of the model lists. The last entry is the length of such a list.
enum eOnnxStyleModelTypes {
    kCoreEncoder = 0,
    kNNCMPredictor = 1,
    kNNCMPerformer = 2,
    kSNCMPredictor = 3,
    kSNCMPerformer = 4,
    kStandardCube = 5,
    kTotalModelCount = 6,
};

enum ekOnnxAvmModelTypes {
    kImageImageEncoderDinoV2 = 0,
    kAvmKmeansClustering = 1,
    kLocalMatcher = 2,
    kHueHistColorFilter = 3,
    kAvmTotalModelCount = 4,
};

// Hashes the path's text. Equal paths can be spelled differently, but the keys here are bare file
// names, where that does not arise.
struct FilePathHash {
    std::size_t operator()(const std::filesystem::path& p) const { return std::hash<std::string>{}(p.string()); }
};

std::optional<std::filesystem::path> _gOnnxRootFolder;
std::optional<std::filesystem::path> _gScriptsPath;
// Bare file name to full path. Filled once during the start and only read afterwards, so readers
// wait for the start instead of locking.
std::unordered_map<std::filesystem::path, std::filesystem::path, FilePathHash> _gOnnxModels;
// Python objects that live until the process ends. They are never released:
// the interpreter is never finalised, and dropping a reference during static
// destruction would run without the interpreter lock.
std::atomic<bp::object*> _gPrismindPackage{nullptr};
// Written only by the start; read it after WaitForStart.
std::optional<std::string> _gStartError;
std::once_flag python_init_flag;
std::mutex _gFolderMutex;  // the folder paths may be replaced by a later Initialize
std::shared_future<void> _gStarted;  // the start's end; guarded by _gFolderMutex
std::atomic<bool> _gBackgroundStart{false};

// The interpreter starts on a thread of its own, joined at process exit
// (a start still running then ends first).
struct StartThread {
    // The holder is created inside Initialize, later than the globals above, so at exit it is
    // destroyed first and the thread is joined while they still exist.
    std::thread thread;
    ~StartThread() {
        if (thread.joinable()) thread.join();
    }
};


// The error_code overload keeps a failed query from throwing; a status that could not be obtained
// counts as absent.
bool Exists(const std::filesystem::path& p) {
    std::error_code ec;
    auto st = std::filesystem::status(p, ec);
    return std::filesystem::status_known(st) && st.type() != std::filesystem::file_type::not_found;
}

std::string ToLower(std::string s) {
    // Takes unsigned char because tolower is undefined for negative values, which a plain char can
    // hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Runs once. It reports failure through _gStartError and a package pointer left null. It must not
// call WaitForStart, directly or through GilLock or PythonReady: on the background thread it would
// wait for itself.
void StartPython() {
    // The module of our enumerations is put into the built-in table so that the
    // scripts can import it; it must be there before the interpreter starts.
    PyImport_AppendInittab("PrismindTypes", &PyInit_PrismindTypes);
    // Left to itself the interpreter finds its home by looking up "python3"
    // on PATH, where a pyenv or virtual-environment Python (without the
    // packages the scripts need) may come first; home and program are those
    // of the Python this program was built against.
    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    // Leaves signal handling, such as Ctrl+C, to the host program.
    config.install_signal_handlers = 0;
    // Each later step runs only if the one before succeeded, so status keeps the first failure.
    PyStatus status = PyConfig_SetBytesString(&config, &config.home, VXAI_PYTHON_HOME);
    if (!PyStatus_Exception(status))
        status = PyConfig_SetBytesString(&config, &config.program_name, VXAI_PYTHON_PROGRAM);
    if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
    // Frees the configuration's strings, needed after success and failure alike. The status stays
    // readable.
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) {
        _gStartError = std::string("the interpreter did not start: ") + (status.err_msg ? status.err_msg : "");
        Log()->error("Failed to initialize Python, reason: {}", *_gStartError);
        // No interpreter exists here, so there is no lock to release and the Python calls below
        // must be skipped.
        return;
    }
    try {
        bp::numpy::initialize(true);
        bp::object sys = bp::import("sys");
        sys.attr("dont_write_bytecode") = true;  // keep the resource folder clean
        // The script folder holds our onnxruntime module too, so it goes onto
        // the search path before the modules are checked.
        sys.attr("path").attr("append")(vxai::to_string(*_gScriptsPath));
        for (const char* name : {"onnxruntime", "numpy", "PIL", "torch"}) {
            bp::object module = bp::import(name);
            if (!module)
                throw std::runtime_error(std::string(name) + " not found!");
        }
        (void)ListAllOnnxModels();
        // Set after the imports and the registry scan: PythonReady takes a non-null pointer to
        // mean that the whole start succeeded.
        _gPrismindPackage = new bp::object(bp::import(kPrismindPackage));
        Log()->info("Python initialized and packages loaded successfully.");
    } catch (const bp::error_already_set&) {
        std::string reason;
        // python_error_string may itself throw, for instance when no error is pending; its message
        // then becomes the reason.
        try {
            reason = python_error_string();
        } catch (const std::exception& e) {
            reason = e.what();
        }
        _gStartError = reason;
        Log()->error("Failed to initialize Python due to a Python error, reason: {}", reason);
    } catch (const std::exception& e) {
        PyErr_Clear();
        _gStartError = e.what();
        Log()->error("Failed to initialize Python, reason: {}", e.what());
    }
    // From here on every caller takes the lock for itself.
    (void)PyEval_SaveThread();
}

}  // namespace

// Takes effect only if called before the first Initialize that finds its folders, since the start
// happens once.
void SetBackgroundStart(bool background) { _gBackgroundStart = background; }

// Returns at once when no background start was made: the future is then not valid.
void WaitForStart() {
    std::shared_future<void> started;
    {
        std::lock_guard lock(_gFolderMutex);
        // Copied under the mutex but waited on outside it. The start takes the same mutex in
        // ListAllOnnxModels, so waiting with it held would never end.
        started = _gStarted;
    }
    if (started.valid()) started.wait();
}

// Does not block. False before a background start, after it has ended, successfully or not, and
// for a start on the calling thread.
bool StartInProgress() {
    std::shared_future<void> started;
    {
        std::lock_guard lock(_gFolderMutex);
        started = _gStarted;
    }
    return started.valid() && started.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

// True means that the folders exist, not that Python runs; ask PythonReady for that. A later call
// replaces the stored paths but neither restarts the interpreter nor scans the models again.
bool Initialize(const std::filesystem::path& modelpath, const std::filesystem::path& scriptPath) {
    if (!(Exists(modelpath) && Exists(scriptPath) && Exists(scriptPath / kPrismindPackage))) {
        Log()->error("Machine-learning runtime not started: model folder {} or script folder {} (with package {}) "
                     "does not exist",
                     vxai::to_string(modelpath), vxai::to_string(scriptPath), kPrismindPackage);
        return false;
    }
    {
        // Released before call_once, because a start on this thread locks the same mutex again.
        std::lock_guard lock(_gFolderMutex);
        _gOnnxRootFolder = modelpath;
        _gScriptsPath = scriptPath;
    }
    std::call_once(python_init_flag, [] {
        if (!_gBackgroundStart) {
            StartPython();
            return;
        }
        static StartThread starter;
        std::promise<void> done;
        {
            std::lock_guard lock(_gFolderMutex);
            // Published before the thread is created, so whoever calls WaitForStart after
            // Initialize has returned finds the future.
            _gStarted = done.get_future().share();
        }
        // The promise is move-only and set_value changes it, hence the move into a mutable lambda.
        // It is set after a failed start too, so waiters are released and then find the error
        // text.
        starter.thread = std::thread([done = std::move(done)]() mutable {
            StartPython();
            done.set_value();
        });
    });
    return true;
}

// Blocks until a background start has ended.
bool PythonReady() {
    WaitForStart();
    return _gPrismindPackage.load() != nullptr;
}

std::optional<std::string> PythonStartError() {
    WaitForStart();
    return _gStartError;
}

// The value is used as an index: 0 to 2 select a list, while -1 or 3 gives null, which
// StyleMatcher::Create reports as an unknown model.
const std::vector<std::string>* ModelListFor(MatchingModel model) {
    static const std::vector<std::string>* const kTable[] = {&kDefaultOnnxModels, &kApFuijiNCOnnxModels,
                                                             &kApLog1XOnnxModels};
    auto i = static_cast<int>(model);
    return i >= 0 && i < 3 ? kTable[i] : nullptr;
}

bp::dict ListAllOnnxModels() {
    // Built on the first call and never released, like the package. The returned object is another
    // reference to the same dictionary, so a change made by a script is seen by all its users.
    static bp::dict* gResult = nullptr;
    static std::once_flag gFlag;
    if (!_gOnnxRootFolder)
        throw std::logic_error("the model registry is used before vxai::ml::Initialize");
    std::call_once(gFlag, [] {
        gResult = new bp::dict();
        std::filesystem::path root;
        {
            std::lock_guard lock(_gFolderMutex);
            root = *_gOnnxRootFolder;
        }
        for (const auto& file : vxai::list_files_in_directory_recurisve(root, {})) {
            std::error_code ec;
            // The extension is compared in lower case, so "A.ONNX" is registered too, under its
            // own spelling.
            if (!std::filesystem::is_regular_file(file, ec) || ToLower(file.extension().string()) != ".onnx")
                continue;
            auto key = file.filename();
            // Subfolders are flattened to file names: with a/x.onnx and b/x.onnx, the one listed
            // first is kept and the other is only logged.
            if (_gOnnxModels.contains(key)) {
                Log()->warn("Duplicate model name: {}", vxai::to_string(key));
                continue;
            }
            _gOnnxModels.emplace(key, file);
            (*gResult)[vxai::to_string(key)] = vxai::to_string(file);
        }
        Log()->info("Registered, {} onnx-models", _gOnnxModels.size());
    });
    return *gResult;
}

// Keeps the order of the request; an empty list has nothing missing.
std::vector<std::string> MissingModels(const std::vector<std::string>& models) {
    WaitForStart();
    std::vector<std::string> missing;
    for (const auto& name : models)
        if (!_gOnnxModels.contains(std::filesystem::path(name)))
            missing.push_back(name);
    return missing;
}

// True for an empty list.
bool VerifyModels(const std::vector<std::string>& models) {
    WaitForStart();
    return std::all_of(models.begin(), models.end(),
                       [](const std::string& n) { return _gOnnxModels.contains(std::filesystem::path(n)); });
}

std::optional<std::filesystem::path> RegisteredModelPath(const std::string& name) {
    WaitForStart();
    auto it = _gOnnxModels.find(std::filesystem::path(name));
    if (it == _gOnnxModels.end())
        return std::nullopt;
    return it->second;
}

std::size_t RegisteredModelCount() {
    WaitForStart();
    return _gOnnxModels.size();
}

// The returned copy counts a new Python reference, which is why the lock must be held here and
// when the copy is destroyed.
std::optional<bp::object> PrismindPackage() {
    WaitForStart();
    auto* package = _gPrismindPackage.load();
    if (!package)
        return std::nullopt;
    return *package;
}

std::string python_error_string() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    // Hands over ownership of the three references and clears the indicator, so that the Python
    // calls below start without a pending error.
    PyErr_Fetch(&type, &value, &traceback);
    if (!type)
        throw std::runtime_error(
            "A Python error was detected but when we called PyErr_Fetch() it returned null indicating that there "
            "was no error.");
    // A fetched error may still be a bare type with arguments; this makes value a real exception
    // object, which can then carry the traceback.
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback && value)
        PyException_SetTraceback(value, traceback);
    // The handles own the references from here on. They are declared outside the try block so that
    // type and value are still alive in the handler; value and traceback may be null and are then
    // passed as None.
    bp::handle<> hType(type);
    bp::handle<> hValue(bp::allow_null(value));
    bp::handle<> hTraceback(bp::allow_null(traceback));
    try {
        bp::object format = bp::import("traceback").attr("format_exception");
        bp::object lines = format(bp::object(hType), hValue ? bp::object(hValue) : bp::object(),
                                  hTraceback ? bp::object(hTraceback) : bp::object());
        bp::object text = bp::str("\n").attr("join")(lines);
        return bp::extract<std::string>(text);
    } catch (const bp::error_already_set&) {
        // Formatting failed (a broken exception object): say so and leave no error behind.
        PyErr_Clear();
        std::string text = "Python error (traceback unavailable)";
        if (PyObject* s = PyObject_Str(value ? value : type)) {
            if (const char* utf8 = PyUnicode_AsUTF8(s))
                text += std::string(": ") + utf8;
            Py_DECREF(s);
        }
        // Covers an error raised by PyObject_Str or PyUnicode_AsUTF8.
        PyErr_Clear();
        return text;
    }
}

}  // namespace vxai::ml

// The enumerations of model kinds, for the scripts (module "PrismindTypes").
BOOST_PYTHON_MODULE(PrismindTypes) {
    // The value names are not exported to the module itself, so scripts reach them through the
    // enumeration type.
    bp::enum_<vxai::ml::eOnnxStyleModelTypes>("eOnnxStyleModelTypes")
        .value("kCoreEncoder", vxai::ml::kCoreEncoder)
        .value("kNNCMPredictor", vxai::ml::kNNCMPredictor)
        .value("kNNCMPerformer", vxai::ml::kNNCMPerformer)
        .value("kSNCMPredictor", vxai::ml::kSNCMPredictor)
        .value("kSNCMPerformer", vxai::ml::kSNCMPerformer)
        .value("kStandardCube", vxai::ml::kStandardCube)
        .value("kTotalModelCount", vxai::ml::kTotalModelCount);
    // The count is named kTotalModelCount here as well. In C++ the two need different names,
    // because unscoped enumerators share the namespace.
    bp::enum_<vxai::ml::ekOnnxAvmModelTypes>("ekOnnxAvmModelTypes")
        .value("kImageImageEncoderDinoV2", vxai::ml::kImageImageEncoderDinoV2)
        .value("kAvmKmeansClustering", vxai::ml::kAvmKmeansClustering)
        .value("kLocalMatcher", vxai::ml::kLocalMatcher)
        .value("kHueHistColorFilter", vxai::ml::kHueHistColorFilter)
        .value("kTotalModelCount", vxai::ml::kAvmTotalModelCount);
}
