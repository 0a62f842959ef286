/*
 * Runs fitSliceCurves for one slice on a POSIX thread that starts inside the constructor. The
 * caller collects the slice with WaitFor, which also passes on an error raised in the thread; the
 * destructor joins too but drops such an error. The output buffer and the state must outlive the
 * thread.
 */
#include "perfusion/GammaFitThread.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "perfusion/ConcentrationCurves.h"

namespace qv {

TgammacmtThread::TgammacmtThread(int32_t LSTART, int32_t LFINISH, int32_t LASIZEX, int32_t LASIZEY, int32_t LASIZEZ,
                                 int32_t LASIZET, float* CL32PTR, const HemoraState& state)
    : CT32PTR(CL32PTR),
      TSTART(LSTART),
      TFINISH(LFINISH),
      TASIZEX(LASIZEX),
      TASIZEY(LASIZEY),
      TASIZEZ(LASIZEZ),
      TASIZET(LASIZET),
      state_(state) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, std::size_t{4} << 20);
    // The thread may run before the constructor returns, which works because the members it reads
    // are already initialised.
    const int failed = pthread_create(&thread_, &attributes, &TgammacmtThread::start, this);
    pthread_attr_destroy(&attributes);
    if (failed != 0) throw HemoraError(std::string("Unable to start a fitting thread: ") + std::strerror(failed));
    running_ = true;
}

TgammacmtThread::~TgammacmtThread() {
    if (running_) pthread_join(thread_, nullptr);
}

void TgammacmtThread::WaitFor() {
    if (running_) {
        pthread_join(thread_, nullptr);
        // A thread may be joined only once; clearing the flag keeps the destructor and a second
        // WaitFor from joining again.
        running_ = false;
    }
    if (error_) std::rethrow_exception(error_);
}

void* TgammacmtThread::start(void* self) {
    auto* thread = static_cast<TgammacmtThread*>(self);
    try {
        thread->Execute();
    } catch (...) {
        // An exception leaving the thread function would end the whole program, so it is stored
        // for WaitFor to rethrow.
        thread->error_ = std::current_exception();
    }
    return nullptr;
}

void TgammacmtThread::Execute() {
    const SeriesShape shape{TASIZEX, TASIZEY, TASIZEZ, TASIZET};
    const std::size_t sliceSize = static_cast<std::size_t>(TASIZEX) * TASIZEY;
    std::vector<float> slice(sliceSize * static_cast<std::size_t>(TASIZET), 0.0f);
    fitSliceCurves(state_, shape, TSTART, slice.data(), sliceSize);
    std::cout << '.' << std::flush;
    // The copy comes last, so a fit that throws leaves the caller's buffer untouched.
    std::copy(slice.begin(), slice.end(), CT32PTR);
}

}  // namespace qv
