#pragma once
// Text in rendered pictures: the viewport labels that finish every 2D picture, the
// measurement texts of the viewport tools and the labels of film images. One bold font,
// shipped in the application folder's DataBase/, at 96 pixels per inch.
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>

#include "common/DicomData.h"
#include "viewer/core/state/VolumeData.h"

namespace qv {

// The font file in <application folder>/DataBase/.
inline constexpr const char* kAnnotationFontFile = "DejaVuSans-Bold.ttf";

// Registers the font of <appFolder>/DataBase/ for the texts; false when it is missing, and
// the installed DejaVu Sans then stands in.
bool loadAnnotationFont(const QString& appFolder);
// The texts' bold font at the given size in points.
QFont annotationFont(double points);

// What the labels read of one viewport.
struct AnnotationView {
    int32_t ANOTATESTATE = 2;     // 0 none, 1 names, 2 names and settings
    bool HRFASTDISPSTATE = true;  // fast display at 512 rather than 384 pixels
    bool DSPFASTSTATE = false;
    double sliderPosition = 0;    // the viewport's slice slider
    int32_t timePosition = 1;     // its frame track bar
    VPoint VARPANVAL;
    float VARROTVAL = 0;
    float VARZOOMVAL = 1;
    int32_t VVARWINDOWVAL = 0, VVARCENTERVAL = 0;
    std::array<float, 3> ANGLE3D{};
    int32_t LOWDISPTHR = 0;
};

// The side of the finished picture: 768, or in fast display 512 (high resolution) or 384.
int annotatedSide(bool FASTSTATE, bool HRFASTDISPSTATE);

// The finished picture of a viewport: its side, and whether it is resampled finely (labelled)
// or simply stretched (fast display, or no labels).
struct PictureForm {
    int side = 768;
    bool fine = true;
};
PictureForm annotatedForm(const AnnotationView& view, bool FASTSTATE);

// The eight settings labels of level 2.
struct AnnotationTexts {
    QString angle, pan, zoom, threshold, window, centre, timePoint, slice;
};
AnnotationTexts annotationTexts(const DICOMdata& LDICOMDATA, const AnnotationView& view);

// Brings BMP to its display size and, unless FASTSTATE, writes the patient, study and series
// names (level 1) and the viewport's settings (level 2) into the corners. The window and
// centre labels add the viewport's offsets to LDICOMDATA's window as it is.
void AnnotateImg(QImage& BMP, const DICOMdata& LDICOMDATA, const AnnotationView& view, bool FASTSTATE);

// The side of the square canvas a measurement's label is written on.
inline constexpr int kMeasurementCanvasSide = 768;

// Where a point of a picture of `pictureSize` lies on that canvas: the label of a measurement
// released there goes beside it, whatever the picture's size (fast display).
QPoint measurementCanvasPoint(QPointF picturePoint, QSize pictureSize);

// A measurement's three lines in red below and right of (XTXT, YTXT), on a
// kMeasurementCanvasSide square resampled copy of ABGRA.
void TextToBGRA(QImage& ABGRA, const QString& VALTEXT, const QString& LABELTXT1, const QString& LABELTXT2, int XTXT,
                int YTXT);

// One film label in blue: its text beside the end point, a line from the start to the end
// and a dot around the start. The filming window passes the label's text and points.
void CaptionToBGRA(QImage& ABGRA, const QString& text, QPoint start, QPoint end);

}  // namespace qv
