#include "Util/Assert.h"

#include "Util/Log.h"

#include <exception>

namespace vxai {

namespace {
void (*g_terminate_handler)() = nullptr;

void FlushLog() {
    // The process is about to end: make sure the line that says why reaches the file.
    Log()->flush();
}
}  // namespace

void terminate() {
    if (g_terminate_handler) g_terminate_handler();
    std::terminate();
}

void set_terminate(void (*handler)()) { g_terminate_handler = handler; }

void AssertRecoveryOverrun(const char* file, int line) {
    Log()->critical("ASSERT recovery branch did not bail out in {}:{}", file, line);
    FlushLog();
    vxai::terminate();
}

namespace detail {

void AssertFailed(const char* condition, const char* file, int line) {
    Log()->critical("Assertion failed: {} in {}:{}", condition, file, line);
    FlushLog();
    vxai::terminate();
}

void AssertFailedWithMessage(const std::string& message, const char* condition, const char* file,
                             int line) {
    Log()->critical("Assertion failed: {}, condition: {} in {}:{}", message, condition, file, line);
    FlushLog();
    vxai::terminate();
}

void UnreachableReached(const char* file, int line) {
    Log()->critical("Unreachable line reached in {}:{}", file, line);
    FlushLog();
    vxai::terminate();
}

void RecoverableFailed(const char* condition, const char* file, int line) {
    Log()->error("Recoverable assertion failed: {} in {}:{}", condition, file, line);
}

void RecoverableFailedWithMessage(const std::string& message, const char* condition,
                                  const char* file, int line) {
    Log()->error("Recoverable assertion failed: {}, condition: {} in {}:{}", message, condition,
                 file, line);
}

void RecoverableFailMark(const char* file, int line) {
    Log()->error("Recoverable assertion failed in {}:{}", file, line);
}

}  // namespace detail
}  // namespace vxai
