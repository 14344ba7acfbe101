// Records the call stack wherever a C++ exception is thrown. The program's own __cxa_throw
// takes the place of the runtime's (static linking puts it first), records the stack while
// tracking is on, and hands the exception to the runtime's __cxa_throw.
// No header is included that declares __cxa_throw, so this definition is the only one seen.
#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <typeinfo>

namespace qv::exceptionhook {

constexpr int kMaxFrames = 64;
std::atomic<bool> tracking{false};
thread_local void *frames[kMaxFrames];
thread_local int frameCount = 0;
thread_local bool capturing = false;

} // namespace qv::exceptionhook

namespace qv {

void setExceptionTracking(bool on)
{
    if (on) {
        void *warmUp[1];
        ::backtrace(warmUp, 1);   // the first call loads the unwinder; do it outside any throw
    }
    exceptionhook::tracking.store(on, std::memory_order_relaxed);
}

bool exceptionTracking() { return exceptionhook::tracking.load(std::memory_order_relaxed); }

} // namespace qv

extern "C" [[noreturn]] void __cxa_throw(void *thrown, std::type_info *type, void (*destructor)(void *))
{
    using namespace qv::exceptionhook;
    using RealThrow = void (*)(void *, std::type_info *, void (*)(void *));
    static const RealThrow realThrow = reinterpret_cast<RealThrow>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    if (tracking.load(std::memory_order_relaxed) && !capturing) {
        capturing = true;
        frameCount = ::backtrace(frames, kMaxFrames);
        capturing = false;
    }
    if (!realThrow)
        std::abort();
    realThrow(thrown, type, destructor);
    std::abort();   // the runtime's __cxa_throw does not return
}
