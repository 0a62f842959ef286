// The analysis buttons over a real store with a stand-in for the suite's headless program:
// the checks before a run, the console, the audit log, the report converted to DICOM and the
// results that reach the index through staging.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include "manager/analysis/AnalysisExchange.h"
#include "manager/window/ManagerWindow.h"
#include "support/AnalysisTestSupport.h"
#include "support/ImageFixtures.h"
#include "support/ManagerTestSupport.h"
#include "support/WindowDriving.h"

using namespace qv;
using namespace qv::test;

namespace {

const QString kBusy = QStringLiteral("Only one process a time. Please wait for current running process to complete!");

// Google Test builds a new object of this class for each test, so every test starts with its own
// temporary install, prompter and window. A run test goes through the helpers in a fixed order:
// stageAndSelectSeries() gives the launcher a selection, writeStandIn() puts the program in place,
// click() starts the run and finished() waits for its end. After that the console, the audit log,
// the store folder and the index are compared with what the script is known to have left.
class AnalysisLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        window_ = std::make_unique<ManagerWindow>(install_.app, install_.home, prompter_, HRFASTDISPSTATE_);
        window_->sorter().setMinimumAge(std::chrono::milliseconds(0));
        // Several tests compare the whole message list, so whatever was recorded while the window
        // was being built must not remain in it.
        prompter_.messages.clear();
        store_ = window_->folders().STOREPATH;
        // The canonical path resolves the ".." but has no slash at its end, so one is added: a
        // store at /x/dcmshare/dcmdata/ gives /x/dcmshare/. It would be empty for a folder that
        // does not exist, so this must follow the creation of the window and its store.
        dcmshare_ = QFileInfo(store_ + QStringLiteral("..")).canonicalFilePath() + QLatin1Char('/');
        fixtures_ = install_.root.path() + QStringLiteral("/fixtures/");
        QDir().mkpath(fixtures_);
    }
    // Files three images of one series, numbered 1 to 3 at z = 0, 1 and 2, and selects that
    // series. Later expectations rest on these values: three rows, three input files, patient ANN
    // and series number 4. A failed ASSERT in here leaves this helper but not the test that called
    // it.
    void stageAndSelectSeries() {
        for (int k = 0; k < 3; ++k) {
            ImageSpec spec;
            spec.patient = "ANN";
            spec.series = "DWI";
            spec.seriesNumber = 4;
            spec.imageNumber = k + 1;
            spec.position = {0, 0, double(k)};
            const QString f = store_ + QStringLiteral("in-%1.dcm").arg(k);
            ASSERT_TRUE(writeImage(f, spec));
            backdate(f, 10);
        }
        // The tick has to precede the selection, because the files must be filed and indexed
        // before the grid can offer their series.
        tick(*window_);
        selectSeries(*window_, 0, 0);
        // An empty SELECTEDSERIEFILE means that no series is selected. Every later click would
        // then stop at the selection check and the test would fail far from the cause.
        ASSERT_FALSE(window_->selection().SELECTEDSERIEFILE.isEmpty());
    }
    // Finds the button by its object name and presses it synchronously, so the launcher's checks
    // are done when this returns. QAbstractButton::click() also works on a hidden button, which
    // the tests of Button1 need, but does nothing on a disabled one.
    void click(const char* button) {
        auto* b = window_->findChild<QAbstractButton*>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }
    // Waits by processing events, not by sleeping: the thread hands each console line over with a
    // blocking call to the GUI thread and would stand still if that thread slept. The flag is
    // cleared by a destructor at the end of run(), so it falls on the early returns too, and after
    // the last line was shown.
    bool finished() {
        return pumpUntil([this] { return !window_->analysis().RUNNINGPROCSTATE(); });
    }
    QString console() { return window_->consoleText(); }
    // A log that cannot be opened reads as empty, so an expectation on its text fails without a
    // separate check.
    QString audit() {
        QFile f(store_ + QStringLiteral("audit.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Returns -1 when the query gives no row, which keeps a failed query apart from an empty
    // index, whose count is 0.
    int rows() {
        QSqlQuery q(window_->index().database());
        q.exec(QStringLiteral("SELECT COUNT(*) FROM DCMDATA"));
        return q.next() ? q.value(0).toInt() : -1;
    }
    // Lists hidden files too, so a .dcm file whose name starts with a dot would also show up. The
    // order by name lets a test compare the whole list at once.
    QStringList stagedFiles() {
        return QDir(store_).entryList({QStringLiteral("*.dcm")}, QDir::Files | QDir::Hidden, QDir::Name);
    }
    // The suite's headless program: prints, leaves a PDF report and two results of one name in
    // two output folders, and ends with `exitCode`.
    void writeStandIn(int exitCode) {
        // Series number 40 keeps the results apart from the staged series, which has number 4, so
        // that a query can count them alone.
        ImageSpec result;
        result.patient = "ANN";
        result.series = "ADC map";
        result.seriesNumber = 40;
        result.sopPrefix = "1.2.826.0.1.3680043.2.1125.9.";
        ASSERT_TRUE(writeImage(fixtures_ + QStringLiteral("r1.dcm"), result));
        // The second file differs from the first in its image number, so the two are distinct
        // images even though the script gives both the name r.dcm.
        result.imageNumber = 2;
        ASSERT_TRUE(writeImage(fixtures_ + QStringLiteral("r2.dcm"), result));
        QFile pdf(fixtures_ + QStringLiteral("report.pdf"));
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
                  "trailer<</Root 1 0 R>>\n%%EOF\n");
        pdf.close();
        const QString out = dcmshare_ + QStringLiteral("output/");
        // The three-string arg() fills %1 to %3 in one pass and the second arg() fills %4. The
        // backslash before $( keeps the shell from running the substitution, so the PDF is really
        // named "Report $(touch pwned).pdf". The doubled echo tests the dropping of repeated lines
        // and the echo to stderr the merging of both streams. The exit comes last, so a failing
        // run leaves the same files as a good one.
        const QString script = QStringLiteral(
                                   "#!/bin/sh\n"
                                   "echo \"stand-in $1 $2 $3 in $(pwd)\"\n"
                                   "echo \"inputs: $(ls '%1input/dicom-series-in/' | grep -c '[.]dcm$')\"\n"
                                   "echo repeated\n"
                                   "echo repeated\n"
                                   "echo to-stderr >&2\n"
                                   "cp '%2report.pdf' '%3'\"Report \\$(touch pwned)\".pdf\n"
                                   "cp '%2report.pdf' '%3Zeta.pdf'\n"
                                   "mkdir -p '%3dicom-series2-out/deep'\n"
                                   "cp '%2r1.dcm' '%3dicom-series-out/r.dcm'\n"
                                   "cp '%2r2.dcm' '%3dicom-series2-out/deep/r.dcm'\n"
                                   "exit %4\n")
                                   .arg(dcmshare_, fixtures_, out)
                                   .arg(exitCode);
        ASSERT_TRUE(writeProgram(install_.app + QStringLiteral("QuoveraNoGUI"), script));
        // The install is a temporary folder, so the conversion tools are linked into its bin
        // folder from the build.
        QDir().mkpath(install_.app + QStringLiteral("bin"));
        for (const char* tool : {"pdf2dcm", "dcmodify"})
            QFile::link(QStringLiteral(QV_APP_BIN_DIR "/") + QLatin1String(tool),
                        install_.app + QStringLiteral("bin/") + QLatin1String(tool));
    }

    // Members are destroyed in reverse order: the window, declared after the install and the
    // prompter, goes before the folders and the prompter it was given.
    TempInstall install_;
    ScriptedPrompter prompter_;
    bool HRFASTDISPSTATE_ = false;
    std::unique_ptr<ManagerWindow> window_;
    QString store_, dcmshare_, fixtures_;
};

TEST_F(AnalysisLaunchTest, ChecksRunInOrderProgramThenSelection) {
    struct Case {
        const char* button;
        const char* program;  // created before the click when set
        bool select;
        QString message;
    };
    const QString contact = QStringLiteral(": support@marvolt.example");
    // The order of the rows matters, since programs created by one row stay for the next. The
    // first four run with nothing installed and stop at the program check; each of the last three
    // adds the program its button needs and so gets as far as the selection check.
    const Case cases[] = {
        {"DTICompBtn", nullptr, false, QStringLiteral("Quovera not installed. Please contact Marvolt") + contact},
        {"BFBtn", nullptr, false, QStringLiteral("Quovera not installed. Please contact Marvolt") + contact},
        {"HMRCompBtn", nullptr, false, QStringLiteral("CT Perfusion Software not installed. Please contact Marvolt") + contact},
        {"RunQVBtn", nullptr, false, QStringLiteral("Quovera not installed. Please contact Marvolt") + contact},
        {"DTICompBtn", "QuoveraNoGUI", false, QStringLiteral("Select a serie to be processed first!")},
        {"HMRCompBtn", "Hemora", false, QStringLiteral("Select a serie to be processed first!")},
        {"RunQVBtn", "Quovera", false, QStringLiteral("Select a serie to be displayed first!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        if (c.program) {
            // An empty script is enough, as the click is refused for want of a selection and the
            // program is never run.
            ASSERT_TRUE(writeProgram(install_.app + QLatin1String(c.program), QStringLiteral("#!/bin/sh\n")));
        }
        prompter_.messages.clear();
        click(c.button);
        // Comparing the whole list shows that a click stops at its first failed check: with
        // neither program nor selection there is one message, not two.
        EXPECT_EQ(prompter_.messages, QStringList{c.message});
        EXPECT_FALSE(window_->analysis().RUNNINGPROCSTATE());
        EXPECT_FALSE(window_->analysis().lastCommand().has_value());
    }
}

// The address that ends the "not installed" messages is the first line of the application
// folder's contact.ini, which the first start writes with the default.
TEST_F(AnalysisLaunchTest, TheContactAddressIsASettingOfTheApplicationFolder) {
    QFile setting(install_.app + QStringLiteral("contact.ini"));
    ASSERT_TRUE(setting.open(QIODevice::ReadOnly));
    EXPECT_EQ(setting.readAll(), QByteArray("support@marvolt.example\n"));
    setting.close();

    ASSERT_TRUE(setting.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The blanks, the carriage return and the second line are there to be dropped; the message
    // expected below ends with the bare address of the first line.
    setting.write("  help@clinic.example \r\nsecond line\n");
    setting.close();
    // Without this reset the new window would be built while the old one still lived on the same
    // folders, because make_unique runs before the assignment destroys the old object.
    window_.reset();
    window_ = std::make_unique<ManagerWindow>(install_.app, install_.home, prompter_, HRFASTDISPSTATE_);
    prompter_.messages.clear();
    click("HMRCompBtn");
    EXPECT_EQ(prompter_.messages,
              QStringList{QStringLiteral("CT Perfusion Software not installed. Please contact Marvolt: help@clinic.example")});
}

TEST_F(AnalysisLaunchTest, ModuleRunRelaysOutputConvertsTheReportAndStagesEveryResult) {
    stageAndSelectSeries();
    writeStandIn(0);
    const int before = rows();
    ASSERT_EQ(before, 3);
    // Left over from an earlier run: emptied before this one.
    ASSERT_TRUE(writeProgram(dcmshare_ + QStringLiteral("output/dicom-series-out/old.dcm"), QString()));
    // An extra output folder of the last run goes once empty; a sub-folder of the input stays.
    ASSERT_TRUE(QDir().mkpath(dcmshare_ + QStringLiteral("output/dicom-series3-out/Temp")));
    ASSERT_TRUE(writeProgram(dcmshare_ + QStringLiteral("output/dicom-series3-out/old.dcm"), QString()));
    ASSERT_TRUE(QDir().mkpath(dcmshare_ + QStringLiteral("input/dicom-series-in/keep")));

    // With this program present, RunQVBtn passes its program check and is refused because of the
    // run, which is the case wanted here.
    ASSERT_TRUE(writeProgram(install_.app + QStringLiteral("Quovera"), QStringLiteral("#!/bin/sh\n")));

    // The run cannot end before events are processed again, however quick the script is: the
    // thread's first step is a blocking call to the GUI thread. The clicks below therefore surely
    // meet a run that is still going.
    click("DTICompBtn");
    ASSERT_TRUE(window_->analysis().RUNNINGPROCSTATE());
    // A second press while the run is going starts nothing.
    click("StrokeDiffBtn");
    click("RunQVBtn");
    click("HMRCompBtn");
    // The hidden import would convert and stage the files the run is writing.
    click("Button1");
    // StrokeDiffBtn, RunQVBtn and Button1 give the three busy messages. HMRCompBtn gives the
    // fourth message, that its program is not installed.
    EXPECT_EQ(prompter_.messages.count(kBusy), 3) << "Hemora is missing: its own message comes first";
    EXPECT_EQ(prompter_.messages.size(), 4);
    ASSERT_TRUE(finished());

    const auto& command = window_->analysis().lastCommand();
    ASSERT_TRUE(command.has_value());
    // These are still the arguments of the first click, so the refused clicks did not replace the
    // stored command.
    EXPECT_EQ(command->arguments, (std::vector<std::string>{"macro", "docker", "dti"}));

    const QString text = console();
    const QString app = QDir(install_.app).canonicalPath();
    // The thread clears the console and then writes the start text, an empty line, the waiting
    // text and 32 dashes. A file that could not be copied would be reported between the dashes and
    // the program's first line, so this prefix also proves that the copying went well.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Starting DTI Computing\n\nProcess Running, Please Wait...\n") +
                                QString(32, QLatin1Char('-')) + QStringLiteral("\nstand-in macro docker dti in ") + app))
        << text.toStdString();
    // The script counts names that end in .dcm, so the sub-folder "keep" does not add to the three
    // images.
    EXPECT_TRUE(text.contains(QStringLiteral("inputs: 3\n")));
    // The script prints the word twice in a row; a line equal to the one shown just before it is
    // dropped.
    EXPECT_EQ(text.count(QStringLiteral("repeated")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("to-stderr")));
    EXPECT_FALSE(text.contains(QStringLiteral("failure")));
    EXPECT_TRUE(audit().contains(QStringLiteral(": Starting DTI Computing\n")));

    // Only the first report is converted; its name reached pdf2dcm as plain text; the two
    // results of one name both wait.
    EXPECT_FALSE(QFileInfo::exists(install_.app + QStringLiteral("bin/pwned")));
    EXPECT_FALSE(QFileInfo::exists(install_.app + QStringLiteral("pwned")));
    EXPECT_FALSE(QDir(dcmshare_ + QStringLiteral("output/dicom-series3-out")).exists());
    EXPECT_TRUE(QDir(dcmshare_ + QStringLiteral("input/dicom-series-in/keep")).exists());
    const QString report = store_ + QStringLiteral("Report $(touch pwned).dcm");
    // The sort is by character code: the capital R comes before the small r, and "-" before ".",
    // which puts r-1.dcm ahead of r.dcm. Zeta.pdf has left no file here.
    EXPECT_EQ(stagedFiles(), (QStringList{QFileInfo(report).fileName(), QStringLiteral("r-1.dcm"), QStringLiteral("r.dcm")}));
    const QString dump = dcmdumpText(report);
    // The document title and the series description are both the name of the PDF without its
    // extension, with the shell characters unchanged.
    EXPECT_TRUE(dump.contains(QStringLiteral("(0042,0010) ST [Report $(touch pwned)]"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("(0008,103e) LO [Report $(touch pwned)]")));
    EXPECT_TRUE(dump.contains(QStringLiteral("(0008,0020) DA [20200101]")));
    EXPECT_TRUE(dump.contains(QStringLiteral("(0010,0010) PN [ANN]")));

    // The condition does work as well as looking: each turn ticks the window, which moves the
    // filing on, until both results have left the staging folder.
    ASSERT_TRUE(pumpUntil([this] {
        tick(*window_);
        return !QFileInfo::exists(store_ + QStringLiteral("r.dcm")) && !QFileInfo::exists(store_ + QStringLiteral("r-1.dcm"));
    }));
    // A lower bound, because the report may or may not be filed by now: three rows before and two
    // results make 5, and the report would make 6. The query for series 40 below counts the
    // results exactly.
    EXPECT_GE(rows(), before + 2);
    QSqlQuery q(window_->index().database());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM DCMDATA WHERE Serie_Number = 40"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
}

// The report that pdf2dcm wraps is a DICOM object without pixel data, a normal thing for a
// store to hold: it is filed and indexed as a series of the patient. A file that is no DICOM
// at all still goes to the rejected folder.
TEST_F(AnalysisLaunchTest, ConvertedReportBecomesASeriesInTheGridAndNonDicomIsStillRejected) {
    stageAndSelectSeries();
    writeStandIn(0);
    click("ADCCompBtn");
    ASSERT_TRUE(finished());
    const QString junk = store_ + QStringLiteral("junk.dcm");
    ASSERT_TRUE(writeProgram(junk, QStringLiteral("not DICOM at all")));
    backdate(junk, 600);
    // Waits for the store folder to hold no .dcm file at all, so the junk file, the report and the
    // results have all been dealt with before the index is read.
    ASSERT_TRUE(pumpUntil([this] {
        tick(*window_);
        return stagedFiles().isEmpty();
    }));

    const QString report = QStringLiteral("Report $(touch pwned)");
    QSqlQuery q(window_->index().database());
    // The description as written, with the blank that pads it to an even length.
    q.prepare(QStringLiteral("SELECT Patient_Name, Image_File FROM DCMDATA WHERE trim(Serie_Name) = ?"));
    q.addBindValue(report);
    ASSERT_TRUE(q.exec());
    ASSERT_TRUE(q.next()) << "the report has a row";
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("ANN"));
    EXPECT_TRUE(QFileInfo::exists(q.value(1).toString()));
    EXPECT_FALSE(q.next());

    auto* grid = window_->findChild<QTableView*>(QStringLiteral("SeriesGrid"));
    ASSERT_NE(grid, nullptr);
    QStringList series;
    // The names are trimmed because the stored description may carry the padding blank, which
    // would make the comparison with the report's name fail.
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        series << grid->model()->index(row, 1).data().toString().trimmed();
    EXPECT_TRUE(series.contains(report)) << series.join('|').toStdString();

    EXPECT_TRUE(QFileInfo::exists(window_->sorter().rejectedFolder() + QStringLiteral("junk.dcm")));
    EXPECT_TRUE(audit().contains(QStringLiteral("junk.dcm moved to ")));
}

// Each module button carries its caption in the read-only field right under it.
TEST_F(AnalysisLaunchTest, CaptionFieldsUnderTheModuleButtons) {
    for (const AnalysisModule& m : analysisModules()) {
        SCOPED_TRACE(m.button);
        auto* button = window_->findChild<QToolButton*>(QLatin1String(m.button));
        auto* caption = window_->findChild<QLineEdit*>(QLatin1String(m.button) + QStringLiteral("Caption"));
        ASSERT_NE(button, nullptr);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), QLatin1String(m.caption));
        EXPECT_TRUE(caption->isReadOnly());
        EXPECT_EQ(button->toolTip(), QLatin1String(m.hint));
        // A shared parent puts both geometries in the same coordinates, which the position checks
        // below need. QRect::bottom() is the last row inside the rectangle, hence the + 1: a
        // button at y 10 with height 40 has bottom 49, and its caption starts at 50.
        EXPECT_EQ(caption->parentWidget(), button->parentWidget());
        // Right under the button and centred on it.
        EXPECT_EQ(caption->y(), button->geometry().bottom() + 1);
        EXPECT_EQ(caption->geometry().center().x(), button->geometry().center().x());
    }
}

// The two buttons that nothing shows: Button1 converts the report and stages the results
// left in the output folders; UpdateBtn, disabled too, would send the results of those folders.
TEST_F(AnalysisLaunchTest, HiddenButtonsImportAndListTheOutputFolders) {
    // Called for the image and PDF fixtures and the linked tools; the program it also writes is
    // not run in this test.
    writeStandIn(0);
    auto* update = window_->findChild<QAbstractButton*>(QStringLiteral("UpdateBtn"));
    ASSERT_NE(update, nullptr);
    // isHidden() reports a widget hidden in its own right, whereas isVisible() would also be false
    // just because a parent is not shown.
    EXPECT_TRUE(update->isHidden());
    EXPECT_FALSE(update->isEnabled());
    auto* button1 = window_->findChild<QAbstractButton*>(QStringLiteral("Button1"));
    ASSERT_NE(button1, nullptr);
    EXPECT_TRUE(button1->isHidden());

    const QString out = dcmshare_ + QStringLiteral("output/");
    struct Placed {
        const char* from;
        const char* to;  // below output/
    };
    // The rows are out of folder order on purpose, so that the sorted listing below cannot come
    // from the order of creation. Three of them must stay out of that listing: d.dcm lies in a
    // sub-folder, Summary.pdf is not DICOM, and notes.txt holds a DICOM image under another kind
    // of name.
    const Placed placed[] = {
        {"r2.dcm", "dicom-series8-out/b.dcm"},  {"r1.dcm", "dicom-series-out/r.dcm"},
        {"r1.dcm", "dicom-series-reports/rep.dcm"}, {"r2.dcm", "dicom-series2-out/deep/d.dcm"},
        {"r1.dcm", "dicom-series2-out/a.dcm"},  {"report.pdf", "Summary.pdf"},
        {"r2.dcm", "dicom-series3-out/notes.txt"},
    };
    for (const Placed& p : placed) {
        QDir().mkpath(QFileInfo(out + QLatin1String(p.to)).path());
        ASSERT_TRUE(QFile::copy(fixtures_ + QLatin1String(p.from), out + QLatin1String(p.to))) << p.to;
    }
    // No run has filled the input folder here, so one image is put there by hand. It must not
    // appear among the output files.
    ASSERT_TRUE(QFile::copy(fixtures_ + QStringLiteral("r1.dcm"), dcmshare_ + QStringLiteral("input/dicom-series-in/t.dcm")));

    // Folder by folder, only their own files, only DICOM names.
    const ExchangeFolders folders = exchangeFoldersOf(store_, install_.app);
    EXPECT_EQ(analysisOutputFiles(folders),
              (QStringList{out + QStringLiteral("dicom-series-out/r.dcm"), out + QStringLiteral("dicom-series-reports/rep.dcm"),
                           out + QStringLiteral("dicom-series2-out/a.dcm"), out + QStringLiteral("dicom-series8-out/b.dcm")}));

    click("Button1");
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('|').toStdString();
    // Button1 works on the calling thread, so its results can be checked without waiting. The
    // converted report lies directly in the output folder and is listed ahead of the files in the
    // series folders.
    EXPECT_EQ(analysisOutputFiles(folders).first(), out + QStringLiteral("Summary.dcm"));
    const QStringList staged = stagedFiles();
    // The six are Summary.dcm, r.dcm, rep.dcm, a.dcm, b.dcm and d.dcm. Staging goes down into
    // sub-folders, which the listing above does not, and leaves notes.txt out.
    EXPECT_EQ(staged.size(), 6) << staged.join('|').toStdString();
    EXPECT_TRUE(staged.contains(QStringLiteral("Summary.dcm")));
    EXPECT_TRUE(staged.contains(QStringLiteral("d.dcm")));
    EXPECT_TRUE(dcmdumpText(store_ + QStringLiteral("Summary.dcm")).contains(QStringLiteral("(0008,103e) LO [Summary]")));
}

TEST_F(AnalysisLaunchTest, FailingModuleIsReportedInConsoleAndAuditLog) {
    stageAndSelectSeries();
    writeStandIn(3);
    click("FlairBtn");
    ASSERT_TRUE(finished());
    // failureText() builds this from the file name of the program and its exit code; run() sends
    // the same text to the console and to the audit log.
    const QString failure = QStringLiteral("QuoveraNoGUI ended with failure (exit code 3)");
    EXPECT_TRUE(console().contains(failure)) << console().toStdString();
    EXPECT_TRUE(audit().contains(QStringLiteral(": ") + failure));
    // What it left is still imported.
    EXPECT_TRUE(QFileInfo::exists(store_ + QStringLiteral("r.dcm")));

    // A program that cannot be started is reported the same way, and the next run may start.
    ASSERT_TRUE(QFile::setPermissions(install_.app + QStringLiteral("QuoveraNoGUI"), QFile::ReadOwner));
    // Without execute permission the start fails and run() returns early. The running flag must
    // fall on that path too, or the wait below would time out and later runs would be refused.
    click("FlairBtn");
    ASSERT_TRUE(finished());
    EXPECT_TRUE(console().contains(QStringLiteral("Unable to start QuoveraNoGUI"))) << console().toStdString();
}

TEST_F(AnalysisLaunchTest, InteractiveProgramIsStartedWithTheSeriesAndLeft) {
    stageAndSelectSeries();
    const QString record = fixtures_ + QStringLiteral("args");
    // The script writes to a .part file and renames it when it is complete, so once the record
    // exists the test can read both lines.
    ASSERT_TRUE(writeProgram(install_.app + QStringLiteral("Quovera"),
                             QStringLiteral("#!/bin/sh\necho \"$@\" > '%1.part'\nls '%2input/dicom-series-in' | wc -l >> "
                                            "'%1.part'\nmv '%1.part' '%1'\n")
                                 .arg(record, dcmshare_)));
    click("RunQVBtn");
    EXPECT_FALSE(window_->analysis().RUNNINGPROCSTATE()) << "nothing waits for it";
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
    // An exact match: unlike a module run, this start relays no program output to the console.
    EXPECT_EQ(console(), QStringLiteral("Starting Quovera, Please Wait...\n") + QString(32, QLatin1Char('-')));
    EXPECT_TRUE(audit().contains(QStringLiteral(": Starting Quovera with ANN / 4\n")));
    ASSERT_TRUE(pumpUntil([&record] { return QFileInfo::exists(record); }, std::chrono::seconds(60)));
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The arguments carry no module keyword, and the count of 3 shows that the series was copied
    // to the input folder before the program looked.
    EXPECT_EQ(f.readAll(), QByteArray("macro docker\n3\n"));
}

// A result that another process keeps open for writing is waited for only so long; the rest
// is staged and the run ends.
TEST(AnalysisThread, ResultNeverReadyIsLeftAfterTheWaitAndTheRunEnds) {
    // Uses the launcher alone, without a window, because the test needs its own ready limit and
    // hooks. It therefore has to create the folder layout itself.
    ensureApplication();
    QTemporaryDir root;
    const QString base = root.path() + QLatin1Char('/');
    for (const char* sub : {"app", "dcmshare/dcmdata", "dcmshare/input/dicom-series-in", "series",
                            "dcmshare/output/dicom-series-out/deep"})
        ASSERT_TRUE(QDir().mkpath(base + QLatin1String(sub)));
    const ExchangeFolders folders = exchangeFoldersOf(base + QStringLiteral("dcmshare/dcmdata/"), base + QStringLiteral("app/"));
    ASSERT_EQ(folders.dcmshare, base + QStringLiteral("dcmshare/"));
    ImageSpec spec;
    ASSERT_TRUE(writeImage(base + QStringLiteral("series/a.dcm"), spec));
    // Below a sub-folder of an output folder: the emptying before the run leaves it.
    const QString held = folders.output() + QStringLiteral("dicom-series-out/deep/held.dcm");
    ASSERT_TRUE(writeImage(held, spec));
    // An flock() lock belongs to the open file description, so it also conflicts with another
    // opening of the file in this same process, where the launcher's thread runs. It is held until
    // the run has ended.
    const int fd = ::open(QFile::encodeName(held).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    ASSERT_TRUE(writeProgram(folders.appFolder + QStringLiteral("QuoveraNoGUI"),
                             QStringLiteral("#!/bin/sh\ncp '%1series/a.dcm' '%2dicom-series-out/fresh.dcm'\n")
                                 .arg(base, folders.output())));

    ScriptedPrompter prompter;
    // The hooks write to these lists by reference, so they must outlive the launcher, whose
    // destructor waits for the thread. Being declared before it, they are destroyed after it.
    QStringList lines, entries;
    ConsoleHooks hooks{[&lines] { lines.clear(); }, [&lines](const QString& l) { lines << l; },
                       [&entries](const QString& e) { entries << e; }, {}};
    AnalysisSettings settings;
    // Replaces the default of one minute, so that the run gives up on the held file after 300 ms.
    settings.readyLimit = std::chrono::milliseconds(300);
    AnalysisLauncher launcher(folders, prompter, hooks,
                              [&base] { return AnalysisSelection{base + QStringLiteral("series/a.dcm"), {}, {}, 0}; },
                              settings);
    launcher.moduleButtonClick(QStringLiteral("VBMBtn"));
    ASSERT_TRUE(launcher.RUNNINGPROCSTATE());
    EXPECT_TRUE(pumpUntil([&launcher] { return !launcher.RUNNINGPROCSTATE(); }));
    ::close(fd);
    // One entry means that the program started and succeeded, since either failure would have
    // added a second.
    EXPECT_EQ(entries, QStringList{QStringLiteral("Starting T1 Atrophy Process")});
    EXPECT_TRUE(lines.contains(QStringLiteral("Result not ready, left in place: ") + held)) << lines.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(folders.staging + QStringLiteral("fresh.dcm")));
    EXPECT_FALSE(QFileInfo::exists(folders.staging + QStringLiteral("held.dcm")));
    EXPECT_TRUE(QFileInfo::exists(folders.input() + QStringLiteral("a.dcm")));
}

TEST_F(AnalysisLaunchTest, ClosingTheWindowLetsARunningAnalysisGoOn) {
    stageAndSelectSeries();
    const QString marker = fixtures_ + QStringLiteral("survived");
    // The second echo comes after the window has gone and nobody reads the output any more. The
    // marker is made after that echo, so its existence shows that the program outlived the loss of
    // its reader.
    ASSERT_TRUE(writeProgram(install_.app + QStringLiteral("QuoveraNoGUI"),
                             QStringLiteral("#!/bin/sh\necho started\nsleep 1\necho still writing\ntouch '%1'\n").arg(marker)));
    click("ADCCompBtn");
    // Seeing this line proves that the program is running; closing earlier could test a run that
    // had not reached it.
    ASSERT_TRUE(pumpUntil([this] { return console().contains(QStringLiteral("started")); }));
    // The window waits for its thread, which lets the analysis go; the analysis is not stopped.
    window_.reset();
    // The script sleeps for a second, while the thread looks every 200 ms whether it has been
    // released. A missing marker shows that closing the window did not wait for the analysis to
    // end.
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_TRUE(pumpUntil([&marker] { return QFileInfo::exists(marker); }, std::chrono::seconds(60)));
}

}  // namespace
