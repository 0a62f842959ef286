#pragma once
// Printing of film pages: the print dialog and the printers go through a hook, so that tests
// print to PDF files without a print system.
#include <QImage>
#include <memory>

class QPrinter;
class QWidget;

namespace qv {

class FilmPrintHook {
public:
    virtual ~FilmPrintHook() = default;
    // The print dialog; false when the user cancels.
    virtual bool runPrintDialog() = 0;
    // The printer of print document `document` (from 0); null when there is none.
    virtual QPrinter* printerForDocument(int document) = 0;
};

// The real print dialog over the given window, and its printer for every document.
class DialogPrintHook : public FilmPrintHook {
public:
    explicit DialogPrintHook(QWidget* parent = nullptr);
    ~DialogPrintHook() override;
    bool runPrintDialog() override;
    QPrinter* printerForDocument(int document) override;

private:
    QWidget* parent_;
    std::unique_ptr<QPrinter> printer_;  // made at the first dialog: it asks the print system
};

// Prints an export page as one document, 30 and 25 printer pixels right of and below the
// printable area's top-left corner, as large as the rest of the area takes it at its own
// proportions; false when the printer refused the document.
bool printFilmPage(QPrinter& printer, const QImage& page);

}  // namespace qv
