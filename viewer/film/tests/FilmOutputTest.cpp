// Film pages leaving the window: saved as PNG, JPEG or BMP pictures, printed through the print
// hook (PDF files read back with pdftoppm), and stored as secondary-capture images in the
// staging folder (read back with dcmdump), each filed under its pictures' patient.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QPrinter>
#include <QScrollBar>
#include <functional>
#include <memory>
#include <vector>

#include "dialogs/FileChooser.h"
#include "support/AnalysisTestSupport.h"
#include "support/FilmFixtures.h"
#include "support/ManagerTestSupport.h"
#include "tools/ProcessLauncher.h"
#include "viewer/ViewportImage.h"
#include "viewer/film/FilmPrinting.h"
#include "viewer/film/QVFilmFrm.h"

using namespace qv;
using namespace qv::test;

namespace {

// Stands in for the save dialog: it returns the scripted `answer` and logs what the window asked
// for, so a test can check both the request and its outcome.
class ChosenSaveName : public FileChooser {
public:
    // Choosing files to open or a folder always counts as cancelled; the tests here use only the
    // save dialog.
    std::optional<QStringList> chooseFiles(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> chooseFolder(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> chooseSaveFile(const QString& title, const QString& folder, const QString& filters,
                                          const QString& selectedFilter, const QString& defaultSuffix) override {
        // All five arguments in one string, so one comparison covers title, folder, filters,
        // preselected filter and default suffix.
        asked << QStringList{title, folder, filters, selectedFilter, defaultSuffix}.join(QLatin1Char('|'));
        return answer;
    }
    // Empty until a test sets it, which the window sees as a cancelled dialog.
    std::optional<QString> answer;
    QStringList asked;
};

// Prints every document into its own PDF file at the given resolution.
class PdfPrintHook : public FilmPrintHook {
public:
    PdfPrintHook(QString folder, int dpi, bool confirm) : folder_(std::move(folder)), dpi_(dpi), confirm_(confirm) {}
    bool runPrintDialog() override {
        ++dialogs;
        return confirm_;
    }
    QPrinter* printerForDocument(int document) override {
        // Each document gets a printer of its own, kept by the hook. The pointer returned stays
        // valid when the vector grows, because only the unique_ptr moves and not the printer.
        printers_.push_back(std::make_unique<QPrinter>(QPrinter::HighResolution));
        QPrinter& printer = *printers_.back();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(dpi_);
        // A failing document goes to a folder that does not exist, as to a dead printer.
        documents << folder_ + (failing.contains(document) ? QStringLiteral("/gone") : QString()) +
                         QStringLiteral("/document%1.pdf").arg(document);
        printer.setOutputFileName(documents.last());
        // Recorded in points, since pdftoppm at 72 dots per inch renders one pixel per point and
        // the test can then compare the two directly.
        printableCorners << printer.pageLayout().paintRect(QPageLayout::Point).topLeft();
        return &printer;
    }
    int dialogs = 0;
    QStringList documents;
    QList<QPointF> printableCorners;  // of each document's sheet, in points
    // Must be filled before the hook is handed to the window and printing starts.
    QList<int> failing;

private:
    QString folder_;
    int dpi_;
    bool confirm_;
    std::vector<std::unique_ptr<QPrinter>> printers_;
};

// The first page of a PDF file as pdftoppm renders it at 72 dots per inch.
QImage renderedPdf(const QString& pdf) {
    ProcessOptions o;
    o.program = "pdftoppm";
    // With -singlefile pdftoppm writes only one page and adds no page number, so the output is
    // exactly "<pdf>.page.png".
    o.arguments = {"-r", "72", "-png", "-singlefile", QFile::encodeName(pdf).toStdString(),
                   QFile::encodeName(pdf + QStringLiteral(".page")).toStdString()};
    // A failed or timed-out run gives a null image, which the calling test asserts against.
    if (!runProcess(o, std::chrono::seconds(60)).ok()) return {};
    return QImage(pdf + QStringLiteral(".page.png"));
}

// The part of a printed sheet that is not paper.
QRect printedArea(const QImage& sheet) {
    // Starts empty and grows by each inked pixel; a blank sheet leaves it empty.
    QRect box;
    for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x < sheet.width(); ++x) {
            const QRgb p = sheet.pixel(x, y);
            // One dark channel is enough, so yellow counts as ink through its blue channel, while
            // white paper and faint edge smoothing do not.
            if (qRed(p) < 200 || qGreen(p) < 200 || qBlue(p) < 200) box |= QRect(x, y, 1, 1);
        }
    return box;
}

// A grey picture with a red, green, blue and yellow square in its four corners.
QImage markedPicture() {
    // The squares sit flush with the edges (240 + 60 = 300), and each corner has its own colour,
    // so a mirrored, turned or cropped print shows up as a wrong colour.
    QImage picture = solidPicture(300, 300, QColor(90, 90, 90));
    const struct {
        int x, y;
        QColor colour;
    } markers[] = {{0, 0, Qt::red}, {240, 0, Qt::green}, {0, 240, Qt::blue}, {240, 240, Qt::yellow}};
    for (const auto& m : markers)
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) picture.setPixelColor(m.x + x, m.y + y, m.colour);
    return picture;
}

// Which of the marker colours (or black) a printed pixel is.
QString colourName(QColor c) {
    // Wide thresholds leave room for the colour shifts of printing and rendering. The picture's
    // grey of 90 matches no case and comes back as its hex name, which makes a failed comparison
    // readable.
    const bool r = c.red() > 160, g = c.green() > 160, b = c.blue() > 160;
    if (r && g && !b) return QStringLiteral("yellow");
    if (r && !g && !b) return QStringLiteral("red");
    if (!r && g && !b) return QStringLiteral("green");
    if (!r && !g && b) return QStringLiteral("blue");
    if (c.red() < 40 && c.green() < 40 && c.blue() < 40) return QStringLiteral("black");
    return c.name();
}

// A filming window over its own folders, prompter and viewer state.
struct FilmDesk {
    // The order of the members matters: `staging` is built from `install`, and the window, which
    // is given the prompter and the viewer, is declared after them and so destroyed before them.
    TempInstall install;
    QString staging = install.root.path() + QStringLiteral("/staging/");
    ScriptedPrompter prompter;
    ViewerState viewer;
    std::unique_ptr<QVFilmFrm> window;
    ChosenSaveName* chooser = nullptr;

    FilmDesk() {
        QDir().mkpath(staging);
        FilmContext context;
        context.HOMEDIR = install.home;
        context.stagingFolder = staging;
        window = std::make_unique<QVFilmFrm>(viewer, prompter, context);
        auto saveDialog = std::make_unique<ChosenSaveName>();
        // Taken before ownership passes to the window, so that a test can still script the
        // answers; it is valid only while the window keeps this chooser.
        chooser = saveDialog.get();
        window->setFileChooser(std::move(saveDialog));
    }
    void setPatient(int slot, const std::string& name, const std::string& id) {
        VolumeData& v = viewer.VISUALVOL[slot];
        v.LOADEDSTATE = true;
        v.PNAME = name;
        v.PATID = id;
        // The id must be a letter followed by digits, because the rest of it ends the study UID:
        // "A1" gives a UID ending in ".7.1". An empty id would make substr throw.
        v.STUDYTAG = "1.2.826.0.1.3680043.2.1125.7." + id.substr(1);
    }
    // Hidden files are listed too, so a reserved file left behind by an export would show up in
    // the comparison. The order by name lets tests index the list by page.
    QStringList staged() const { return QDir(staging).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

class FilmOutputTest : public ::testing::Test {
protected:
    // The application object has to exist before FilmDesk creates its window.
    void SetUp() override {
        ensureApplication();
        desk_ = std::make_unique<FilmDesk>();
    }
    std::unique_ptr<FilmDesk> desk_;
};

TEST_F(FilmOutputTest, SavedPageTakesTheFormatOfItsExtension) {
    desk_->window->FilmAddPicture(solidPicture(64, 64, QColor(200, 40, 40)), 0);
    const QString folder = desk_->install.root.path() + QStringLiteral("/saved/");
    QDir().mkpath(folder);
    struct Case {
        const char* chosen;
        const char* written;
        const char* format;
    };
    // The first name has no extension and is expected to come out as PNG with ".png" added; the
    // other two keep their names.
    for (const Case& c : {Case{"page", "page.png", "png"}, Case{"photo.jpg", "photo.jpg", "jpeg"},
                          Case{"plain.bmp", "plain.bmp", "bmp"}}) {
        SCOPED_TRACE(c.chosen);
        desk_->chooser->answer = folder + QLatin1String(c.chosen);
        desk_->window->FSaveBtnClick();
        QImageReader reader(folder + QLatin1String(c.written));
        EXPECT_EQ(reader.format(), QByteArray(c.format));
        const QImage saved = reader.read();
        ASSERT_EQ(saved.size(), QSize(2048, 3072));
        // The saved page has two columns and three rows of 1024-pixel cells, so (512, 512) is the
        // centre of the only picture and (1536, 2560) below the centre of the empty last cell. The
        // tolerance of 4 allows for JPEG loss.
        const QColor cell = saved.pixelColor(512, 512);
        EXPECT_NEAR(cell.red(), 200, 4);
        EXPECT_NEAR(cell.green(), 40, 4);
        EXPECT_EQ(saved.pixelColor(1536, 2560), QColor(Qt::black));
    }
    EXPECT_EQ(desk_->chooser->asked.first(), QStringLiteral("Save Film(s) as...|") + desk_->install.home +
                                           QStringLiteral("Documents/|BMP (*.bmp);;PNG (*.png);;JPEG (*.jpg)|PNG (*.png)|png"));
    EXPECT_TRUE(desk_->prompter.messages.isEmpty());

    // A cancelled dialog and an unsupported extension both leave the folder as it was, but only
    // the second gives a message, which names the file.
    const QStringList before = QDir(folder).entryList(QDir::Files);
    desk_->chooser->answer = std::nullopt;
    desk_->window->FSaveBtnClick();
    desk_->chooser->answer = folder + QStringLiteral("page.tif");
    desk_->window->FSaveBtnClick();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
    ASSERT_EQ(desk_->prompter.messages.size(), 1);
    EXPECT_TRUE(desk_->prompter.messages.first().contains(QStringLiteral("page.tif")));
}

TEST_F(FilmOutputTest, EveryPageIsOnePrintedDocumentFittedToThePaper) {
    // Six pictures to a page: 14 make two full pages and a third with two pictures in its top row.
    for (int i = 0; i < 14; ++i) desk_->window->FilmAddPicture(markedPicture(), 0);
    // The second page is on show so that the checks after the loop can tell whether printing moved
    // the window to another page.
    desk_->window->FilmScb->setValue(1);
    const QImage shownBefore = desk_->window->FilmImg->picture();
    // Two resolutions, because the page's offset is fixed in printer pixels and so changes in
    // points.
    for (int dpi : {300, 600}) {
        SCOPED_TRACE(dpi);
        QTemporaryDir pdfs;
        auto hook = std::make_unique<PdfPrintHook>(pdfs.path(), dpi, true);
        // Ownership goes to the window on the next line; the reference stays usable as long as the
        // window keeps the hook.
        PdfPrintHook& printed = *hook;
        desk_->window->setPrintHook(std::move(hook));
        desk_->prompter.answers = {true};
        desk_->window->FPrintBtnClick();
        EXPECT_EQ(desk_->prompter.questions.last(),
                  QStringLiteral("Print on Paper?|Are you sure you want to print on paper?"));
        ASSERT_EQ(printed.documents.size(), 3);
        for (int page = 0; page < 3; ++page) {
            SCOPED_TRACE(page);
            const QImage sheet = renderedPdf(printed.documents[page]);
            ASSERT_FALSE(sheet.isNull());
            // Empty cells print black, so the area covers the whole film page even where pictures
            // are missing.
            const QRect area = printedArea(sheet);
            // The page starts 30 and 25 printer pixels off the printable area's corner (points
            // are pdftoppm's pixels at 72 dots per inch).
            EXPECT_NEAR(area.left(), printed.printableCorners[page].x() + 30 * 72.0 / dpi, 1.0);
            // 25 printer pixels are 6 points at 300 dots per inch and 3 points at 600.
            EXPECT_NEAR(area.top(), printed.printableCorners[page].y() + 25 * 72.0 / dpi, 1.0);
            // The whole page on the sheet, in its 2:3 proportions, filling the printable height or width.
            EXPECT_NEAR(static_cast<double>(area.width()) / area.height(), 2.0 / 3.0, 0.01);
            EXPECT_GT(std::max(static_cast<double>(area.width()) / sheet.width(),
                               static_cast<double>(area.height()) / sheet.height()),
                      0.85);
            // A tenth of a cell's width. A marker spans 60 of 300 pixels, a fifth of the cell, so
            // this hits its middle: on an area 500 wide the cell is 250, the marker 50 and the
            // inset 25.
            const int inset = area.width() / 2 / 10;
            // The third page has pictures in its top row only, so its lower corners must be black.
            const bool full = page < 2;
            EXPECT_EQ(colourName(sheet.pixelColor(area.left() + inset, area.top() + inset)), "red");
            EXPECT_EQ(colourName(sheet.pixelColor(area.right() - inset, area.top() + inset)), "green");
            EXPECT_EQ(colourName(sheet.pixelColor(area.left() + inset, area.bottom() - inset)),
                      full ? "blue" : "black");
            EXPECT_EQ(colourName(sheet.pixelColor(area.right() - inset, area.bottom() - inset)),
                      full ? "yellow" : "black");
        }
    }
    EXPECT_EQ(desk_->window->FilmScb->value(), 1);
    EXPECT_EQ(desk_->window->FilmImg->picture(), shownBefore);
    EXPECT_TRUE(desk_->prompter.messages.isEmpty());
    // Printing must not leave a Temp folder in the program's directory.
    EXPECT_FALSE(QFileInfo::exists(desk_->install.app + QStringLiteral("Temp")));

    // A cancelled dialog or "No" prints nothing.
    for (const bool confirmDialog : {false, true}) {
        QTemporaryDir pdfs;
        auto hook = std::make_unique<PdfPrintHook>(pdfs.path(), 300, confirmDialog);
        PdfPrintHook& printed = *hook;
        desk_->window->setPrintHook(std::move(hook));
        desk_->prompter.answers = {false};
        desk_->window->FPrintBtnClick();
        // One in both rounds, which also fixes the order: the printer dialog comes before the
        // question, as a "No" given first would leave the count at 0.
        EXPECT_EQ(printed.dialogs, 1);
        EXPECT_TRUE(printed.documents.isEmpty());
    }
}

TEST_F(FilmOutputTest, FailedPrintDocumentsAreCountedAndTheOthersPrinted) {
    for (int i = 0; i < 14; ++i) desk_->window->FilmAddPicture(markedPicture(), 0);
    QTemporaryDir pdfs;
    auto hook = std::make_unique<PdfPrintHook>(pdfs.path(), 300, true);
    // The middle document fails, so the checks below show that the one before it and the one after
    // it are still printed.
    hook->failing = {1};
    PdfPrintHook& printed = *hook;
    desk_->window->setPrintHook(std::move(hook));
    desk_->prompter.answers = {true};
    desk_->window->FPrintBtnClick();
    EXPECT_EQ(desk_->prompter.messages, QStringList{QStringLiteral("1 of 3 Film page(s) could not be printed")});
    // The hook logs a document before anything is printed, so the failed one is counted here as
    // well.
    ASSERT_EQ(printed.documents.size(), 3);
    EXPECT_TRUE(QFileInfo::exists(printed.documents[0]));
    EXPECT_TRUE(QFileInfo::exists(printed.documents[2]));
}

TEST_F(FilmOutputTest, SentPagesAreFiledUnderTheirPicturesPatient) {
    desk_->setPatient(0, "ALPHA^ONE", "A1");
    desk_->setPatient(1, "BETA^TWO", "B2");
    // Twelve pictures from slot 0 fill pages 0 and 1; the two from slot 1 then stand alone on page
    // 2, so no page mixes patients.
    for (int i = 0; i < 12; ++i) desk_->window->FilmAddPicture(markedPicture(), 0);
    desk_->window->FilmAddPicture(markedPicture(), 1);
    desk_->window->FilmAddPicture(markedPicture(), 1);
    // Viewport 1 emptied since: the pages keep the patient their pictures came from.
    desk_->viewer.ClearVFrmVar();
    desk_->window->FSendBtnClick();
    EXPECT_TRUE(desk_->prompter.messages.isEmpty()) << desk_->prompter.messages.join('\n').toStdString();
    ASSERT_EQ(desk_->staged(), (QStringList{QStringLiteral("0-1.dcm"), QStringLiteral("1-2.dcm"), QStringLiteral("2-3.dcm")}));
    const char* patients[] = {"ALPHA^ONE", "ALPHA^ONE", "BETA^TWO"};
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        // Relies on the list being sorted by name, which here is also the page order.
        const QString dump = dcmdumpText(desk_->staging + desk_->staged()[page]);
        // The dump must show an RGB secondary capture of 3072 rows and 2048 columns, the page's
        // own patient, and an image number counted from 1 where the file names count from 0.
        for (const QString& expected :
             {QStringLiteral("(0008,0016) UI =SecondaryCaptureImageStorage"), QStringLiteral("(0028,0004) CS [RGB]"),
              QStringLiteral("(0028,0010) US 3072"), QStringLiteral("(0028,0011) US 2048"),
              QStringLiteral("(0010,0010) PN [%1]").arg(QLatin1String(patients[page])),
              QStringLiteral("(0020,0013) IS [%1]").arg(page + 1)})
            EXPECT_TRUE(dump.contains(expected)) << expected.toStdString() << "\n" << dump.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(desk_->install.app + QStringLiteral("Temp")));
}

// No fixture, because each case needs a fresh FilmDesk: patients, pictures and staged files of one
// case must not reach the next.
TEST(FilmSendingTest, PagesWithoutOnePatientAreNotSentAndCounted) {
    ensureApplication();
    struct Case {
        const char* name;
        // Prepares the desk before the send; the two fields after it are the files expected in
        // staging and the start of the message, empty when none may appear.
        std::function<void(FilmDesk&)> fill;
        QStringList staged;
        QString message;
    };
    const Case cases[] = {
        {"a page mixing two patients",
         [](FilmDesk& d) {
             d.setPatient(0, "ALPHA^ONE", "A1");
             d.setPatient(1, "BETA^TWO", "B2");
             // Seven pictures make two pages. Picture 3 comes from the other patient and spoils
             // page 0, while page 1 holds only picture 6 and is still sent, as "1-2.dcm".
             for (int i = 0; i < 7; ++i) d.window->FilmAddPicture(markedPicture(), i == 3 ? 1 : 0);
         },
         {QStringLiteral("1-2.dcm")},
         QStringLiteral("1 of 2 Film page(s) not sent to the DataBase: 1 with images of different patients")},
        {"an empty film while viewport 1 is empty", [](FilmDesk&) {}, {},
         QStringLiteral("1 of 1 Film page(s) not sent to the DataBase: 1 without a patient (viewport 1 is empty)")},
        {"an empty film with viewport 1 loaded", [](FilmDesk& d) { d.setPatient(0, "GAMMA", "G3"); },
         {QStringLiteral("0-1.dcm")}, QString()},
        {"a staging folder that is gone",
         [](FilmDesk& d) {
             d.setPatient(0, "ALPHA^ONE", "A1");
             d.window->FilmAddPicture(markedPicture(), 0);
             // Removed after the window was built with this path, so the failure occurs while the
             // page is being stored. Listing the missing folder then gives an empty list, as the
             // case expects.
             QDir(d.staging).removeRecursively();
         },
         {}, QStringLiteral("1 of 1 Film page(s) not sent to the DataBase: 1 not written: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilmDesk desk;
        c.fill(desk);
        desk.window->FSendBtnClick();
        EXPECT_EQ(desk.staged(), c.staged);
        // A complete send must stay silent; otherwise there is exactly one message for the whole
        // film, however many pages were held back.
        ASSERT_EQ(desk.prompter.messages.size(), c.message.isEmpty() ? 0 : 1);
        // Only the start is compared, because the last case's message goes on with the reason for
        // the failed write.
        if (!c.message.isEmpty()) EXPECT_TRUE(desk.prompter.messages.first().startsWith(c.message)) << desk.prompter.messages.first().toStdString();
    }
}

}  // namespace
