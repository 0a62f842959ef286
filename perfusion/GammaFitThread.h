#pragma once
// A thread that fits the concentration curves of one slice, as the in-process fit does, into a
// buffer of its own. The pipeline does not use it; instances can run side by side, since the
// numerical library's settings and error code belong to each thread.
#include <pthread.h>

#include <cstdint>
#include <exception>

#include "perfusion/HemoraState.h"

namespace qv {

class TgammacmtThread {
public:
    // Starts the thread at once, with a stack of 4 MiB, on slice LSTART of DCMIMPORTBUFFER
    // (LASIZEX x LASIZEY x LASIZEZ slices x LASIZET frames). When it is done, CL32PTR holds the
    // slice's curves, frame by frame, row by row ([t][y][x], LASIZET·LASIZEY·LASIZEX values);
    // curves of voxels that are not in range are 0. LFINISH is kept and not used. The state is
    // only read, and must not change until the thread has been waited for.
    TgammacmtThread(int32_t LSTART, int32_t LFINISH, int32_t LASIZEX, int32_t LASIZEY, int32_t LASIZEZ,
                    int32_t LASIZET, float* CL32PTR, const HemoraState& state);
    // Waits for the thread.
    ~TgammacmtThread();
    TgammacmtThread(const TgammacmtThread&) = delete;
    TgammacmtThread& operator=(const TgammacmtThread&) = delete;

    // Waits until the slice is done; rethrows an error that stopped it before it wrote CL32PTR.
    void WaitFor();

private:
    // The thread's work: fits the slice into a private buffer, writes "." to standard output
    // (which takes writes from several threads), then copies the buffer to CT32PTR.
    void Execute();
    static void* start(void* self);

    float* CT32PTR;
    int32_t TSTART, TFINISH, TASIZEX, TASIZEY, TASIZEZ, TASIZET;
    const HemoraState& state_;
    pthread_t thread_{};
    bool running_ = false;
    std::exception_ptr error_;
};

}  // namespace qv
