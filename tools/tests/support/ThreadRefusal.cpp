#include "support/ThreadRefusal.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> refuseThreads{false};

}  // namespace

// Stands in for the C library's for the whole program; the real one when threads may start.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) {
    if (refuseThreads) return EAGAIN;
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    return real(thread, attributes, start, argument);
}

namespace qv::test {

RefusedThreads::RefusedThreads() { refuseThreads = true; }

RefusedThreads::~RefusedThreads() { refuseThreads = false; }

}  // namespace qv::test
