/*
 * Copies patient, study and series fields between a DICOMdata header and a SeriesIdentity, all of
 * them on the way in and only the patient and study ones on the way out.
 */
#include "common/SeriesIdentity.h"

namespace qv {

SeriesIdentity seriesIdentityOf(const DICOMdata& header) {
    SeriesIdentity id;
    id.PNAME = header.PATIENTNAME;
    id.STDATE = header.STUDYDATE;
    id.SERNAME = header.SERIENAME;
    id.PATID = header.PATIENTID;
    id.ACCESSION = header.ACCESSION;
    id.DOB = header.PATBIRTHDAY;
    id.SEX = header.PATSEX;
    id.SOPUID = header.SOPUID;
    id.FRAMEOFREFUID = header.FRAMEOFREF;
    id.STUDYTAG = header.STUDYTAG;
    id.SERIETAG = header.SERIETAG;
    id.STUDYID = header.STUDYID;
    id.STUDYDESCRIPT = header.STUDDESCRIPT;
    id.studyTime = header.STUDYTIME;
    return id;
}

// The series name, SOPUID, frame of reference, STUDYTAG and SERIETAG are not written, so header
// keeps whatever it held there.
void writePatientAndStudy(const SeriesIdentity& identity, DICOMdata& header) {
    header.PATIENTNAME = identity.PNAME;
    header.PATIENTID = identity.PATID;
    header.PATBIRTHDAY = identity.DOB;
    header.PATSEX = identity.SEX;
    header.ACCESSION = identity.ACCESSION;
    header.STUDYDATE = identity.STDATE;
    header.STUDYTIME = identity.studyTime;
    header.STUDYID = identity.STUDYID;
    header.STUDDESCRIPT = identity.STUDYDESCRIPT;
}

}  // namespace qv
