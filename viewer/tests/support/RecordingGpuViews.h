#pragma once
// A stand-in for the viewports' 3D side that records what the handlers ask of it, in order.
#include <string>
#include <vector>

#include "viewer/GpuViews.h"

namespace qv::test {

struct RecordingGpuViews : GpuViews {
    std::vector<std::string> calls;
    void LOADMEM(int k) override { calls.push_back("LOADMEM " + std::to_string(k)); }
    void SETDISPLAYMINMAX(float lo, float hi, int k) override {
        calls.push_back("SETDISPLAYMINMAX " + std::to_string(lo) + " " + std::to_string(hi) + " " + std::to_string(k));
    }
    void invalidate(int k) override { calls.push_back("invalidate " + std::to_string(k)); }
    // The viewports of the LOADMEM calls, in order.
    std::vector<int> rebuilt() const {
        std::vector<int> viewports;
        for (const std::string& call : calls)
            if (call.rfind("LOADMEM ", 0) == 0) viewports.push_back(std::stoi(call.substr(8)));
        return viewports;
    }
};

}  // namespace qv::test
