#pragma once
// The settings of a peristimulus plot of an fMRI series: the repetition time, the bins around
// each event, the statistics defaults and the output switches.
#include <cstdint>

namespace qv {

struct TPSPlot {
    float TRSEC;
    float BINWIDTHSEC;
    int32_t NNEGBINS;
    int32_t NPOSBINS;
    int32_t SPMDEFAULTSSTATSFMRIT;
    int32_t SPMDEFAULTSSTATSFMRIT0;
    bool TEXTOUTPUT;
    bool GRAPHOUTPUT;
    bool SLICETIME;
    bool SAVEPSVOL;
    bool BASELINECORRECT;
    bool PCTSIGNAL;
    bool REMOVEREGRESSORVARIABILITY;
    bool TEMPORALDERIV;
    bool PLOTMODEL;
    bool BATCH;
};

}  // namespace qv
