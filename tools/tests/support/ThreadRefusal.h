#pragma once
// A stand-in for the C library's thread start, for the whole test program that links it: while a
// RefusedThreads lives, no thread can be started, as when the system is short of memory or of
// threads; otherwise threads start as usual.
namespace qv::test {

class RefusedThreads {
public:
    RefusedThreads();
    ~RefusedThreads();
    RefusedThreads(const RefusedThreads&) = delete;
    RefusedThreads& operator=(const RefusedThreads&) = delete;
};

}  // namespace qv::test
