#pragma once
// The curve plot: a series of values, one per frame, drawn over a viewport's picture enlarged to
// 1424 x 1424 pixels: a disc at every point, a thin polyline and a smooth spline through them,
// yellow axes with ticks and value and frame labels, and a red title; the texts cast a blurred
// shadow. VisualFrm::PlotCurve draws it (a single curve on its own scale, or every region curve of
// the slot's store on one scale with their outlines); this header holds what callers and tests
// need to know of its drawing.
#include <QColor>
#include <QString>
#include <array>
#include <stdexcept>

namespace qv {

inline constexpr int kCurvePlotSize = 1424;
// The plot area: the first value at x = 200, the last at 1224; the top edge is the largest value.
inline constexpr int kCurvePlotLeft = 200;
inline constexpr int kCurvePlotRight = 1224;

// The colours of the four region curves of a slot's store, in store order.
inline const std::array<QColor, 4> kRegionCurveColours = {QColor(255, 0, 0), QColor(255, 128, 0),
                                                          QColor(255, 0, 255), QColor(255, 255, 255)};

// Tick labels and title are drawn in these fonts of the application folder's DataBase/: a plot
// whose font cannot be read is not drawn. The title font is not free and does not ship with the
// program; where the user has not put it, DejaVu Sans Bold stands in.
inline constexpr char kCurveLabelFont[] = "DataBase/FreeMono.ttf";
inline constexpr char kCurveTitleFont[] = "DataBase/msss.ttf";
inline constexpr char kCurveTitleStandInFont[] = "DataBase/DejaVuSans-Bold.ttf";

// A font of the plot that cannot be read.
class CurvePlotFontError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace qv
