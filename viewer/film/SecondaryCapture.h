#pragma once
// ExportBGRAToDcm: a picture (a film page) stored as a secondary-capture DICOM image of 8-bit
// RGB pixels in the staging folder, with the patient and study of one of the viewer's volume
// slots; the sorter files it into the store at its next pass.
#include <QDateTime>
#include <QImage>
#include <QString>
#include <cstdint>
#include <string>

#include "common/DicomData.h"
#include "viewer/core/state/ViewerState.h"
#include "viewer/core/state/VolumeData.h"

namespace qv {

// The series number of every exported picture.
inline constexpr int32_t kSecondaryCaptureSeries = 99999;

// The record of one page of `width` × `height` pixels, page index FPOS from 0, exported at
// `when`; `sequence` tells apart pages exported within one millisecond.
DICOMdata secondaryCaptureRecord(const VolumeData& slot, int32_t width, int32_t height, int32_t FPOS,
                                 const QDateTime& when, uint32_t sequence);

// The patient name as stored: "_" read as a blank, trailing blanks dropped.
std::string secondaryCapturePatientName(const std::string& name);
// A study or frame-of-reference UID tidied: one trailing blank or "." dropped, inner blanks
// turned into dots.
std::string tidiedUid(const std::string& uid);

struct SecondaryCaptureResult {
    QString file;   // the staged file
    QString error;  // why nothing was staged
    bool ok() const { return error.isEmpty(); }
};

// Writes the page into `stagingFolder` as "<FPOS>-<FPOS+1>.dcm", or a free variant of that
// name when a page of an earlier send still waits there. A failed write leaves nothing in
// staging.
SecondaryCaptureResult ExportBGRAToDcm(const QImage& ABGRA, const VolumeData& slot, int32_t FPOS,
                                       const QString& stagingFolder,
                                       const QDateTime& when = QDateTime::currentDateTime());

// The filming window's form: the page takes the patient and study of the viewer's slot VPOS
// (0 to 7); another VPOS stores nothing.
SecondaryCaptureResult ExportBGRAToDcm(const QImage& ABGRA, const ViewerState& viewer, int32_t VPOS, int32_t FPOS,
                                       const QString& stagingFolder);

}  // namespace qv
