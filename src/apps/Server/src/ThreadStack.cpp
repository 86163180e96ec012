// Debian's civetweb starts its worker threads with a fixed 100 KiB stack. This
// process carries a large static TLS block (the embedded interpreter and the
// image libraries), which glibc places inside each thread's stack, and glibc's
// printf takes its slow positional path here (libquadmath registers a printf
// type at load), so civetweb's own response writer overflowed that stack on
// the first file request. Small explicit stack sizes are therefore raised to
// kMinThreadStack for every thread the process creates; larger requests and
// threads with the default size are left as they are.

#include <dlfcn.h>
#include <pthread.h>

#include <cstddef>

namespace {

constexpr std::size_t kMinThreadStack = 4u * 1024 * 1024;

using SetStackSizeFn = int (*)(pthread_attr_t*, std::size_t);

SetStackSizeFn RealSetStackSize() {
    static SetStackSizeFn real = reinterpret_cast<SetStackSizeFn>(dlsym(RTLD_NEXT, "pthread_attr_setstacksize"));
    return real;
}

}  // namespace

extern "C" int pthread_attr_setstacksize(pthread_attr_t* attr, std::size_t size) {
    SetStackSizeFn real = RealSetStackSize();
    if (!real) {
        return 0;  // keep the default (8 MiB) stack
    }
    return real(attr, size < kMinThreadStack ? kMinThreadStack : size);
}
