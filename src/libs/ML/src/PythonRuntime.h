#pragma once
// Internals of the embedded runtime shared by the model objects.

#include "ML/MLRuntime.h"

#include <boost/python.hpp>

#include <optional>
#include <string>

namespace vxai::ml {

// Holds the interpreter lock for its lifetime, on any thread (once the
// interpreter start has ended).
class GilLock {
public:
    GilLock() : _state((WaitForStart(), PyGILState_Ensure())) {}
    ~GilLock() { PyGILState_Release(_state); }
    GilLock(const GilLock&) = delete;
    GilLock& operator=(const GilLock&) = delete;

private:
    PyGILState_STATE _state;
};

// The registry as a Python dictionary (file name -> full path, as text).
// Call with the interpreter lock held.
boost::python::dict ListAllOnnxModels();

// Fetches and clears the pending Python exception; its formatted traceback.
// Throws std::runtime_error when there is none. Lock held.
std::string python_error_string();

// The imported package, or empty when the interpreter start failed. Lock held.
std::optional<boost::python::object> PrismindPackage();

}  // namespace vxai::ml
