#include "viewer/film/FilmPrinting.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <cmath>

namespace qv {

DialogPrintHook::DialogPrintHook(QWidget* parent) : parent_(parent) {}

DialogPrintHook::~DialogPrintHook() = default;

bool DialogPrintHook::runPrintDialog() {
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer_.get(), parent_);
    return dialog.exec() == QDialog::Accepted;
}

QPrinter* DialogPrintHook::printerForDocument(int) { return printer_.get(); }

bool printFilmPage(QPrinter& printer, const QImage& page) {
    QPainter painter;
    if (page.isNull() || !painter.begin(&printer)) return false;
    // The page stands off the printable area's corner by a fixed offset and takes as much of the
    // rest of the area as its proportions allow: one fit, in the printer's own pixels.
    constexpr int kLeft = 30, kTop = 25;
    const QRect area = painter.viewport();
    const double scale = std::min(static_cast<double>(area.width() - kLeft) / page.width(),
                                  static_cast<double>(area.height() - kTop) / page.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRect(kLeft, kTop, static_cast<int>(std::lround(page.width() * scale)),
                            static_cast<int>(std::lround(page.height() * scale))),
                      page);
    return painter.end();
}

}  // namespace qv
