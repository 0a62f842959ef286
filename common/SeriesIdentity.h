#pragma once
// SeriesIdentity: the patient, study and series a loaded volume belongs to, as its first file
// names them. Both volume records (the viewer's slot and the perfusion program's) are one, so
// a copy from a header or between records is one assignment and cannot leave a field behind.
#include <string>

#include "common/DicomData.h"

namespace qv {

struct SeriesIdentity {
    std::string PNAME, STDATE, SERNAME;  // patient name, study date, series name
    std::string PATID, ACCESSION, DOB, SEX, SOPUID, FRAMEOFREFUID, STUDYTAG, SERIETAG, STUDYID, STUDYDESCRIPT;
    std::string studyTime;  // as read: a new series in the study keeps the study's time

    // The identity part of a volume record, to assign on its own.
    SeriesIdentity& identity() { return *this; }
    const SeriesIdentity& identity() const { return *this; }
};

// The identity a header gives its series.
SeriesIdentity seriesIdentityOf(const DICOMdata& header);

// The patient and study fields of a new series written into the loaded series' study. The
// writer chooses the series name, its UIDs and the frame of reference itself.
void writePatientAndStudy(const SeriesIdentity& identity, DICOMdata& header);

}  // namespace qv
