/*
 * Turns a DICOMdata record and the outcome of a read into lines of text. Two local macros pass
 * each listed field, together with its own spelling as the label, to a scalar or an array helper,
 * and the overloads of text() choose the format from the field's type. The outcome printer writes
 * the record first, then the flags, the messages and the failure reason.
 */
#include "DicomDataDump.h"

#include <charconv>

namespace qv {

namespace {

// Shortest text that reads back to the same value, "." whatever the locale.
template <typename T>
std::string shortest(T v) {
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the buffer has room to spare.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars writes no terminating zero, so the end of the text comes from the returned pointer.
    return std::string(buf, res.ptr);
}

// These overloads must cover the type of each printed field; a field of a new type may need one of
// its own.
std::string text(int32_t v) { return std::to_string(v); }
std::string text(bool v) { return v ? "1" : "0"; }
// Float keeps its own overload because widening to double first would print 0.1f as
// 0.10000000149011612 instead of 0.1.
std::string text(float v) { return shortest(v); }
std::string text(double v) { return shortest(v); }
std::string text(const std::string& v) { return v; }

template <typename T>
void line(std::ostream& out, const char* name, const T& v) {
    out << name << '=' << text(v) << '\n';
}

template <typename T, std::size_t N>
void array(std::ostream& out, const char* name, const OneBased<T, N>& a) {
    // OneBased is indexed from 1, so the loop runs from 1 to N inclusive and the printed index
    // equals the one used in code.
    for (std::size_t i = 1; i <= N; ++i) out << name << '[' << i << "]=" << text(a[i]) << '\n';
}

}  // namespace

// The field list is kept by hand: a field added to DICOMdata shows up in the output only once it
// has a line here.
void printDicomData(std::ostream& out, const DICOMdata& d) {
// The # operator makes the label from the field name as written, so renaming a field also renames
// its output line, and anything that looks the old name up must follow.
#define QV_FIELD(f) line(out, #f, d.f)
#define QV_ARRAY(f) array(out, #f, d.f)
    QV_ARRAY(XYZDIM);
    QV_ARRAY(XYZORI);
    QV_ARRAY(XYZLOC);
    QV_ARRAY(XYZMM);
    QV_ARRAY(XYZXYZ);
    QV_ARRAY(ACQMATRIX);
    QV_FIELD(LOCATION);
    QV_FIELD(ROTATE180DEG);
    QV_FIELD(FLOAT);
    QV_FIELD(RUNLENGTHENCODING);
    QV_FIELD(GENESISCPT);
    QV_FIELD(JPEGLOSSLESSCPT);
    QV_FIELD(JPEGLOSSYCPT);
    QV_FIELD(ELSCINTCOMPRESS);
    QV_FIELD(MININTENSITYSET);
    QV_FIELD(INTENSCALE);
    QV_FIELD(INTENINTERCEPT);
    QV_FIELD(KV);
    QV_FIELD(MA);
    QV_FIELD(TR);
    QV_FIELD(TE);
    QV_FIELD(TI);
    QV_FIELD(SPACING);
    QV_FIELD(DIFFUSIONBVALUE);
    QV_FIELD(DIFFDIRX);
    QV_FIELD(DIFFDIRY);
    QV_FIELD(DIFFDIRZ);
    QV_FIELD(ANGULATIONX);
    QV_FIELD(ANGULATIONY);
    QV_FIELD(ANGULATIONZ);
    QV_FIELD(CTPITCH);
    QV_FIELD(SIEMENSINTERLEAVED);
    QV_FIELD(SIEMENSSLICES);
    QV_FIELD(SIEMENSMOSAICX);
    QV_FIELD(SIEMENSMOSAICY);
    QV_FIELD(COMPRESSSZ);
    QV_FIELD(COMPRESSOFFSET);
    QV_FIELD(SERIESNUM);
    QV_FIELD(ACQUNUM);
    QV_FIELD(IMAGENUM);
    QV_FIELD(MONOCHROME);
    QV_FIELD(SAMPLESPERPIXEL);
    QV_FIELD(PLANARCONFIG);
    QV_FIELD(IMAGESTART);
    // The member's name ends in an underscore but the printed name does not, so the label is
    // spelled out instead of coming from QV_FIELD.
    line(out, "LITTLE_ENDIAN", d.LITTLE_ENDIAN_);
    QV_FIELD(ALLOCBITS_PER_PIXEL);
    QV_FIELD(STOREDBITS_PER_PIXEL);
    QV_FIELD(IMAGESZ);
    QV_FIELD(FRAMES);
    QV_FIELD(WINDOWWIDTH);
    QV_FIELD(WINDOWCENTER);
    QV_FIELD(GENESISPACKHDR);
    QV_FIELD(NAMEPOS);
    QV_FIELD(SERIENAMEPOS);
    QV_FIELD(STUDYDATEPOS);
    QV_FIELD(MININTENSITY);
    QV_FIELD(MAXINTENSITY);
    QV_FIELD(RLEREDOFFSET);
    QV_FIELD(RLEGREENOFFSET);
    QV_FIELD(RLEBLUEOFFSET);
    QV_FIELD(RLEREDSZ);
    QV_FIELD(RLEGREENSZ);
    QV_FIELD(RLEBLUESZ);
    QV_FIELD(NBACQSER);
    QV_FIELD(NBIMGACQ);
    QV_FIELD(ACCESSIONPOS);
    QV_FIELD(SLICESPER3DVOL);
    QV_FIELD(CSAIMAGEHEADERINFOPOS);
    QV_FIELD(CSAIMAGEHEADERINFOSZ);
    QV_FIELD(STUDYTIME);
    QV_FIELD(ACQTIME);
    QV_FIELD(IMGTIME);
    QV_FIELD(PATIENTNAME);
    QV_FIELD(PATIENTID);
    QV_FIELD(STUDYDATE);
    QV_FIELD(MODALITY);
    QV_FIELD(SERIETAG);
    QV_FIELD(SERIENAME);
    QV_FIELD(STUDYTAG);
    QV_FIELD(FRAMEOFREF);
    QV_FIELD(STUDYID);
    QV_FIELD(PATBIRTHDAY);
    QV_FIELD(PATSEX);
    QV_FIELD(SOPUID);
    QV_FIELD(ICUID);
    QV_FIELD(MEDIAUID);
    QV_FIELD(ACCESSION);
    QV_FIELD(IMAGETYPE);
    QV_FIELD(PATIENTPOS);
    QV_FIELD(PHILIPSSLICEORIENT);
    QV_FIELD(MANUFACTURER);
    QV_FIELD(SIEMENSLICEORIENT);
    QV_FIELD(STUDDESCRIPT);
    QV_FIELD(REFERRINGPHYSICIAN);
    QV_FIELD(INSTITUTION);
    QV_FIELD(CTPATIENTORIENT);
    QV_FIELD(characterSet);
#undef QV_FIELD
#undef QV_ARRAY
}

void printReadOutcome(std::ostream& out, const DICOMdata& d, bool headerOk, bool imageOk,
                      const std::vector<std::string>& messages, const std::string& failure) {
    printDicomData(out, d);
    out << "LHDROK=" << (headerOk ? 1 : 0) << '\n';
    out << "LIMAGEFORMATOK=" << (imageOk ? 1 : 0) << '\n';
    // There is one line per message, so the name MESSAGE can occur several times or not at all.
    for (const std::string& m : messages) out << "MESSAGE=" << m << '\n';
    // An empty reason prints no line, so the presence of FAILURE itself tells that a reason was
    // given.
    if (!failure.empty()) out << "FAILURE=" << failure << '\n';
}

}  // namespace qv
