#include "startup/base/stack.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace stack_detail {

uintptr_t Low = 0;
uintptr_t High = 0;

void FindStack() {
    pthread_attr_t attr;
    void* address = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &address, &size);
        pthread_attr_destroy(&attr);
    }
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (address == nullptr || size == 0) {
        // Unknown: assume the smallest stack a process is commonly given below this frame.
        constexpr uintptr_t kAssumed_bytes = uintptr_t(1) << 20;
        High = here + 1;
        Low = here > kAssumed_bytes ? here - kAssumed_bytes : 1;
        return;
    }
    Low = reinterpret_cast<uintptr_t>(address);
    High = Low + size;
    // The main thread's stack grows on demand up to the process's limit, which may be below
    // what the mapping reports: the limit counts from the top.
    rlimit limit{};
    if (gettid() == getpid() && getrlimit(RLIMIT_STACK, &limit) == 0 &&
        limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < size && High > limit.rlim_cur) {
        Low = High - limit.rlim_cur;
    }
    if (Low == 0) Low = 1;
}

}  // namespace stack_detail
