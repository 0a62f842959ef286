#pragma once
// DICOMdata: the header of one image file, whatever its format, as every reader fills it
// and every writer, loader and renderer reads it.
#include <cstdint>
#include <string>

#include "common/OneBased.h"

namespace qv {

struct DICOMdata;

// Sets every field to its default. Unlike the record's historical behaviour, no field
// carries over: a reused record must not lend one file's maker, description or sizes to
// the next file. A caller that wants a value kept (the perfusion program's CTPITCH) saves
// it around the call.
void CLEAR_DICOM_DATA(DICOMdata& d);

struct DICOMdata {
    OneBased<int32_t, 4> XYZDIM;   // columns, rows, slices or frames in the file, volumes
    OneBased<int32_t, 3> XYZORI;   // origin voxel where a format gives one
    OneBased<double, 3> XYZLOC;    // patient position of the first voxel (0020,0032)
    OneBased<double, 3> XYZMM;     // column spacing, row spacing, slice thickness
    OneBased<double, 6> XYZXYZ;    // row then column direction cosines (0020,0037)
    OneBased<int32_t, 4> ACQMATRIX;
    double LOCATION;
    bool ROTATE180DEG;
    bool FLOAT;
    bool RUNLENGTHENCODING;
    bool GENESISCPT;
    bool JPEGLOSSLESSCPT;
    bool JPEGLOSSYCPT;
    bool ELSCINTCOMPRESS;
    bool MININTENSITYSET;
    float INTENSCALE;
    float INTENINTERCEPT;
    float KV;
    float MA;
    float TR;
    float TE;
    float TI;
    float SPACING;
    float DIFFUSIONBVALUE;
    float DIFFDIRX;
    float DIFFDIRY;
    float DIFFDIRZ;
    float ANGULATIONX;
    float ANGULATIONY;
    float ANGULATIONZ;
    float CTPITCH;  // spiral pitch (0018,9311); only the perfusion program's reading fills it
    int32_t SIEMENSINTERLEAVED;  // 0 sequential, 1 interleaved, 2 not stated
    int32_t SIEMENSSLICES;
    int32_t SIEMENSMOSAICX;
    int32_t SIEMENSMOSAICY;
    int32_t COMPRESSSZ;
    int32_t COMPRESSOFFSET;
    int32_t SERIESNUM;
    int32_t ACQUNUM;
    int32_t IMAGENUM;
    int32_t MONOCHROME;  // 1 MONOCHROME1, 2 MONOCHROME2, 3 other, 4 YBR
    int32_t SAMPLESPERPIXEL;
    int32_t PLANARCONFIG;
    int32_t IMAGESTART;
    int32_t LITTLE_ENDIAN_;  // LITTLE_ENDIAN, a libc macro: byte order of the pixel data, 1 little, 0 big
    int32_t ALLOCBITS_PER_PIXEL;
    int32_t STOREDBITS_PER_PIXEL;
    int32_t IMAGESZ;
    int32_t FRAMES;
    int32_t WINDOWWIDTH;
    int32_t WINDOWCENTER;
    int32_t GENESISPACKHDR;
    int32_t NAMEPOS;
    int32_t SERIENAMEPOS;
    int32_t STUDYDATEPOS;
    int32_t MININTENSITY;
    int32_t MAXINTENSITY;
    int32_t RLEREDOFFSET;
    int32_t RLEGREENOFFSET;
    int32_t RLEBLUEOFFSET;
    int32_t RLEREDSZ;
    int32_t RLEGREENSZ;
    int32_t RLEBLUESZ;
    int32_t NBACQSER;
    int32_t NBIMGACQ;
    int32_t ACCESSIONPOS;
    int32_t SLICESPER3DVOL;
    int32_t CSAIMAGEHEADERINFOPOS;
    int32_t CSAIMAGEHEADERINFOSZ;
    std::string STUDYTIME;
    std::string ACQTIME;
    std::string IMGTIME;
    std::string PATIENTNAME;
    std::string PATIENTID;
    std::string STUDYDATE;
    std::string MODALITY;
    std::string SERIETAG;
    std::string SERIENAME;
    std::string STUDYTAG;
    std::string FRAMEOFREF;
    std::string STUDYID;
    std::string PATBIRTHDAY;
    std::string PATSEX;
    std::string SOPUID;
    std::string ICUID;
    std::string MEDIAUID;
    std::string ACCESSION;
    std::string IMAGETYPE;
    std::string PATIENTPOS;
    std::string PHILIPSSLICEORIENT;
    std::string MANUFACTURER;
    std::string SIEMENSLICEORIENT;
    std::string STUDDESCRIPT;
    std::string REFERRINGPHYSICIAN;
    std::string INSTITUTION;
    std::string CTPATIENTORIENT;
    // The data set's Specific Character Set (0008,0005) as written, empty when it has none. The
    // DICOM reader gives the names, IDs and descriptions in UTF-8 whatever it names.
    std::string characterSet;
    // What only a writer sets, each written when not empty: the date of a new series' Series,
    // Acquisition and Content Date (the study date otherwise), the Conversion Type of a
    // secondary capture, and the Rescale Type of values that are not Hounsfield units.
    std::string contentDate;
    std::string conversionType;
    std::string rescaleType;

    DICOMdata() { CLEAR_DICOM_DATA(*this); }
};

// Keeps the ASCII letters and digits of a non-empty string, in their order.
void APLHANUMERICSTRDICOM(std::string& s);

}  // namespace qv
