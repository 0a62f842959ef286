/*
 * Gives an image header record its defaults and reduces strings to letters and digits. The
 * record's constructor runs the same reset that a caller uses on a record it fills again, so a new
 * record and a cleared one hold equal values. The two functions share no state.
 */
#include "common/DicomData.h"

#include "common/DicomUids.h"

namespace qv {

// The plain numeric and bool members have no initialisers of their own, so a field added to
// DICOMdata needs a line here or it starts out indeterminate.
void CLEAR_DICOM_DATA(DICOMdata& d) {
    d.XYZDIM.fill(1);
    d.XYZORI.fill(0);
    d.XYZLOC.fill(0.0);
    d.XYZMM.fill(1.0);
    d.XYZXYZ.fill(0.0);
    d.ACQMATRIX.fill(0);
    d.LOCATION = 0;
    d.ROTATE180DEG = false;
    d.FLOAT = false;
    d.RUNLENGTHENCODING = false;
    d.GENESISCPT = false;
    d.JPEGLOSSLESSCPT = false;
    d.JPEGLOSSYCPT = false;
    d.ELSCINTCOMPRESS = false;
    d.MININTENSITYSET = false;
    d.INTENSCALE = 1.0f;
    d.INTENINTERCEPT = 0;
    d.KV = 0;
    d.MA = 0;
    d.TR = 0;
    d.TE = 0;
    d.TI = 0;
    d.SPACING = 0;
    d.DIFFUSIONBVALUE = 0;
    d.DIFFDIRX = 0;
    d.DIFFDIRY = 0;
    d.DIFFDIRZ = 0;
    d.ANGULATIONX = 0;
    d.ANGULATIONY = 0;
    d.ANGULATIONZ = 0;
    d.CTPITCH = 0;
    // Not stated; 0 would claim a sequential slice order.
    d.SIEMENSINTERLEAVED = 2;
    d.SIEMENSSLICES = 0;
    d.SIEMENSMOSAICX = 1;
    d.SIEMENSMOSAICY = 1;
    d.COMPRESSSZ = 0;
    d.COMPRESSOFFSET = 0;
    d.SERIESNUM = 1;
    d.ACQUNUM = 0;
    d.IMAGENUM = 1;
    d.MONOCHROME = 2;
    d.SAMPLESPERPIXEL = 1;
    d.PLANARCONFIG = 0;
    d.IMAGESTART = 0;
    d.LITTLE_ENDIAN_ = 0;
    d.ALLOCBITS_PER_PIXEL = 16;
    d.STOREDBITS_PER_PIXEL = 16;
    d.IMAGESZ = 0;
    d.FRAMES = 1;
    d.WINDOWWIDTH = 0;
    d.WINDOWCENTER = 0;
    d.GENESISPACKHDR = 0;
    d.NAMEPOS = 0;
    d.SERIENAMEPOS = 0;
    d.STUDYDATEPOS = 0;
    d.MININTENSITY = 0;
    d.MAXINTENSITY = 0;
    d.RLEREDOFFSET = 0;
    d.RLEGREENOFFSET = 0;
    d.RLEBLUEOFFSET = 0;
    d.RLEREDSZ = 0;
    d.RLEGREENSZ = 0;
    d.RLEBLUESZ = 0;
    d.NBACQSER = 1;
    d.NBIMGACQ = 1;
    d.ACCESSIONPOS = 0;
    d.SLICESPER3DVOL = 0;
    d.CSAIMAGEHEADERINFOPOS = 0;
    d.CSAIMAGEHEADERINFOSZ = 0;
    // 12:45:00, a valid time: the historical default had 67 seconds.
    d.STUDYTIME = "124500.000000";
    d.ACQTIME = "124500.000000";
    d.IMGTIME = "124500.000000";
    d.PATIENTNAME = "NO NAME";
    d.PATIENTID = "NO ID";
    d.STUDYDATE = "20020202";
    d.MODALITY = "MR";
    d.SERIETAG.clear();
    d.SERIENAME.clear();
    d.STUDYTAG.clear();
    d.FRAMEOFREF.clear();
    d.STUDYID.clear();
    d.PATBIRTHDAY = "19710101";
    d.PATSEX = "F";
    d.SOPUID = DEFAULTSOPINSTANCEUID;
    d.ICUID = IMPLEMENTATIONCLASSUID;
    // MR Image Storage, which agrees with the MODALITY set above; the two defaults have to change
    // together.
    d.MEDIAUID = "1.2.840.10008.5.1.4.1.1.4";
    d.ACCESSION = "1";
    d.IMAGETYPE = "ORIGINAL\\PRIMARY\\OTHER";
    d.PATIENTPOS.clear();
    d.PHILIPSSLICEORIENT.clear();
    d.MANUFACTURER.clear();
    d.SIEMENSLICEORIENT.clear();
    d.STUDDESCRIPT.clear();
    d.REFERRINGPHYSICIAN.clear();
    d.INSTITUTION.clear();
    d.CTPATIENTORIENT.clear();
    d.characterSet.clear();
    d.contentDate.clear();
    d.conversionType.clear();
    d.rescaleType.clear();
}

// Works in place and may leave an empty string: "Ax T2_3" becomes "AxT23" and "---" becomes "".
// The bytes of a multi-byte UTF-8 character fall outside the three ranges, so an accented letter
// is dropped whole.
void APLHANUMERICSTRDICOM(std::string& s) {
    std::string out;
    for (char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    }
    s = out;
}

}  // namespace qv
