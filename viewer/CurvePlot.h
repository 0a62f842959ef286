#pragma once
// The curve plot: a series of values, one per frame, drawn over a viewport's picture enlarged to
// 1424 x 1424 pixels: a disc at every point, a thin polyline and a smooth spline through them,
// yellow axes with ticks and value and frame labels, and a red title; the texts cast a blurred
// shadow. A single curve is drawn on its own scale, or every region curve of the slot's store on
// one scale with their outlines. The viewer offers one plot to its tools.
#include <QColor>
#include <QImage>
#include <QString>
#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qv {

class ViewerHost;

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

class CurvePlot {
public:
    // appFolder ends with "/": the fonts are in its DataBase/.
    CurvePlot(ViewerHost& viewer, QString appFolder) : viewer_(viewer), appFolder_(std::move(appFolder)) {}

    // The curve plot of SER1BUFF (one value per frame) over DESTBGRA, which becomes the
    // 1424 x 1424 plot: VOLVOISTATE false plots it alone, true plots every region curve of slot
    // AVPOS's store with its outline (the fourth such plot empties the store). The series is kept
    // in the store in both forms. Fewer than two values plot nothing. A font that cannot be read
    // throws CurvePlotFontError after the store is updated, leaving DESTBGRA as it was.
    void PlotCurve(const std::vector<float>& SER1BUFF, const QString& TITLESTR, QImage& DESTBGRA, int AVPOS,
                   bool VOLVOISTATE);

private:
    ViewerHost& viewer_;
    QString appFolder_;
};

}  // namespace qv
