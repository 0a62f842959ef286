// Anonymisation of the selected series into the store: copies rewritten by dcmodify under
// a new patient, new UIDs, the identifying attributes erased, the stored sources unchanged;
// a failed rewrite stages nothing, and a typed name never steers a file name.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QTableView>

#include "manager/exchange/Anonymiser.h"
#include "manager/window/ManagerWindow.h"
#include "manager/window/StoreGrid.h"
#include "support/ManagerTestSupport.h"
#include "support/NetworkTestSupport.h"
#include "support/TransferFixtures.h"
#include "support/WindowDriving.h"
#include "tools/ProcessLauncher.h"

using namespace qv;
using namespace qv::test;

namespace {

const char* const kErased[] = {"(0008,0081)", "(0008,0090)", "(0008,1040)", "(0008,1070)",
                               "(0010,1000)", "(0020,4000)", "(0032,1032)", "(0032,1033)"};

// Gives the files every attribute that anonymisation erases.
bool addIdentifyingAttributes(const QStringList& files) {
    ProcessOptions options;
    options.program = "/usr/bin/dcmodify";
    options.arguments = {"-nb", "-i", "(0008,0080)=General Hospital", "-i", "(0008,0081)=1 Main Street",
                         "-i", "(0008,0090)=REFERRING^DR", "-i", "(0008,1040)=Radiology", "-i", "(0008,1070)=OPERATOR^A",
                         "-i", "(0010,1000)=OTHERID", "-i", "(0020,4000)=comment naming the patient",
                         "-i", "(0032,1032)=REQUESTING^DR", "-i", "(0032,1033)=Neurology"};
    for (const QString& f : files) options.arguments.push_back(QFile::encodeName(f).toStdString());
    return runProcess(options, std::chrono::seconds(60)).ok();
}

QString tagValue(const QString& dump, const char* tag) {
    const QRegularExpression line(QRegularExpression::escape(QLatin1String(tag)) + QStringLiteral(" .. \\[([^\\]]*)\\]"));
    const QRegularExpressionMatch m = line.match(dump);
    return m.hasMatch() ? m.captured(1) : QString();
}

class AnonymiserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        linkTool(install_.app, "dcmodify");
        window_ = std::make_unique<ManagerWindow>(install_.app, install_.home, prompter_, HRFASTDISPSTATE_);
        const QString src = install_.root.path() + QStringLiteral("/src/");
        QStringList files = makeSeriesFiles(src + QStringLiteral("a"), QStringLiteral("SMITH^JANE"),
                                            QStringLiteral("1.2.7"), QStringLiteral("1.2.7.1"), 1, QStringLiteral("AX"), 10);
        files << makeSeriesFiles(src + QStringLiteral("b"), QStringLiteral("SMITH^JANE"), QStringLiteral("1.2.7"),
                                 QStringLiteral("1.2.7.2"), 2, QStringLiteral("SAG"), 5);
        ASSERT_EQ(files.size(), 15);
        ASSERT_TRUE(addIdentifyingAttributes(files));
        ASSERT_TRUE(storeThroughStaging(*window_, files));
        auto* patients = window_->findChild<QTableView*>(QStringLiteral("GlobalGrid"));
        emit window_->findChild<StoreGrid*>(QStringLiteral("GlobalGrid"))->rowChosen(0);
        patients->selectionModel()->select(patients->model()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        window_->findChild<QTableView*>(QStringLiteral("SeriesGrid"))->selectionModel()->clearSelection();
        sources_ = window_->SelectGridFiles();
        ASSERT_EQ(sources_.size(), 15);
        for (const QString& f : sources_) sourceDumps_ << dumpOf(f);
        store_ = window_->folders().STOREPATH;
        prompter_.messages.clear();
    }

    QMap<QString, QByteArray> sourceSums() const {
        QMap<QString, QByteArray> sums = checksumsBelow(store_);
        for (auto it = sums.begin(); it != sums.end();)
            it = sources_.contains(store_ + it.key()) ? std::next(it) : sums.erase(it);
        return sums;
    }
    QStringList staged() const { return QDir(store_).entryList({QStringLiteral("*.dcm")}, QDir::Files, QDir::Name); }

    TempInstall install_;
    ScriptedPrompter prompter_;
    bool HRFASTDISPSTATE_ = false;
    std::unique_ptr<ManagerWindow> window_;
    QStringList sources_;
    QStringList sourceDumps_;
    QString store_;
};

}  // namespace

TEST_F(AnonymiserTest, FifteenImagesBecomePatientDoeWithNewUidsAndSourcesUnchanged) {
    const auto before = sourceSums();
    ASSERT_EQ(before.size(), 15);
    prompter_.texts = {QStringLiteral("doe")};
    clickButton(*window_, "AnonymBtn");
    EXPECT_EQ(prompter_.questions.last(), QStringLiteral("Please Type in the Anonymized Patient Name|Serie Anonymizing"));
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join(QLatin1Char('\n')).toStdString();

    QStringList expected;
    for (int r = 0; r < 15; ++r) expected << QStringLiteral("DOE%1.dcm").arg(r);
    expected.sort();
    EXPECT_EQ(staged(), expected);
    EXPECT_EQ(sourceSums(), before);
    EXPECT_FALSE(QFileInfo::exists(install_.app + QStringLiteral("Temp")));

    // The first series comes first: DOE0 to DOE9 hold its images in display order.
    const QString first = dumpOf(store_ + QStringLiteral("DOE0.dcm"));
    const QString patientId = tagValue(first, "(0010,0020)");
    EXPECT_EQ(tagValue(first, "(0020,0011)"), QStringLiteral("1"));
    EXPECT_EQ(tagValue(first, "(0020,0013)"), QStringLiteral("1"));
    EXPECT_EQ(tagValue(dumpOf(store_ + QStringLiteral("DOE10.dcm")), "(0020,0011)"), QStringLiteral("2"));
    for (int r = 0; r < 15; ++r) {
        const QString dump = dumpOf(store_ + QStringLiteral("DOE%1.dcm").arg(r));
        EXPECT_EQ(tagValue(dump, "(0010,0010)"), QStringLiteral("DOE")) << r;
        EXPECT_EQ(tagValue(dump, "(0010,0020)"), patientId) << r;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,10}$")).match(patientId).hasMatch()) << patientId.toStdString();
        EXPECT_EQ(tagValue(dump, "(0008,0080)"), QStringLiteral("Marvolt")) << r;
        for (const char* tag : kErased) EXPECT_FALSE(dump.contains(QLatin1String(tag))) << r << " " << tag;
        for (const char* uid : {"(0020,000d)", "(0020,000e)", "(0008,0018)"}) {
            EXPECT_FALSE(tagValue(dump, uid).isEmpty()) << uid;
            for (const QString& original : sourceDumps_) EXPECT_NE(tagValue(dump, uid), tagValue(original, uid)) << r << uid;
        }
    }
    QFile audit(store_ + QStringLiteral("audit.log"));
    ASSERT_TRUE(audit.open(QIODevice::ReadOnly));
    EXPECT_TRUE(audit.readAll().contains(": Anonimizing SMITH_JANE / 0 to DOE\n"));

    // The sorter files them as fifteen images of patient DOE.
    window_->sorter().setMinimumAge(std::chrono::milliseconds(0));
    for (int pass = 0; pass < 3 && !staged().isEmpty(); ++pass) window_->dcmfilesort();
    EXPECT_TRUE(staged().isEmpty());
    EXPECT_EQ(window_->index().filesOfStudy(StudyKey{QStringLiteral("DOE"), QStringLiteral("20240102"), QString()}).size(), 15);
    EXPECT_EQ(sourceSums(), before);
}

TEST_F(AnonymiserTest, FailedRewriteStagesNothingAndTypedNameStaysInStaging) {
    const auto before = sourceSums();
    const QStringList outside = filesBelow(install_.root.path());

    // Without dcmodify the copies still name the patient: none may be staged.
    QFile::remove(install_.app + QStringLiteral("bin/dcmodify"));
    prompter_.texts = {QStringLiteral("doe")};
    clickButton(*window_, "AnonymBtn");
    EXPECT_TRUE(staged().isEmpty());
    ASSERT_EQ(prompter_.messages.size(), 1);
    EXPECT_TRUE(prompter_.messages.first().startsWith(QStringLiteral("Anonymization incomplete: 15 image(s)")));

    // A typed path is a name: the value keeps it, the file names do not follow it.
    linkTool(install_.app, "dcmodify");
    prompter_.texts = {QStringLiteral("../../x")};
    prompter_.messages.clear();
    clickButton(*window_, "AnonymBtn");
    EXPECT_TRUE(prompter_.messages.isEmpty());
    const QStringList names = staged();
    ASSERT_EQ(names.size(), 15);
    EXPECT_TRUE(names.contains(QStringLiteral("______X0.dcm")));
    EXPECT_EQ(tagValue(dumpOf(store_ + QStringLiteral("______X0.dcm")), "(0010,0010)"), QStringLiteral("../../X"));
    // Nothing else was written anywhere, but for the audit entries and the series' order files.
    auto written = [&](QStringList files) {
        files.removeIf([](const QString& f) { return f.endsWith(QLatin1String("/audit.log")) || f.endsWith(QLatin1String("/index.ind")); });
        return files;
    };
    QStringList after = written(filesBelow(install_.root.path()));
    for (const QString& n : names) after.removeOne(QDir(install_.root.path()).relativeFilePath(store_ + n));
    EXPECT_EQ(after.join(QLatin1Char('\n')).toStdString(), written(outside).join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(sourceSums(), before);

    // Cancelling the name asks nothing more and stages nothing.
    prompter_.texts = {std::nullopt};
    clickButton(*window_, "AnonymBtn");
    EXPECT_EQ(staged().size(), 15);
}
