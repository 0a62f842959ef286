// Anonymisation of the selected series into the store: copies rewritten by dcmodify under
// a new patient, new UIDs, the confidentiality profile applied, the stored sources unchanged;
// a failed rewrite stages nothing, and a typed name never steers a file name.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>

#include "common/tests/support/DicomValidation.h"
#include "manager/exchange/Anonymiser.h"
#include "manager/exchange/ConfidentialityProfile.h"
#include "manager/exchange/Deidentification.h"
#include "manager/network/DicomExchange.h"
#include "manager/window/ManagerWindow.h"
#include "manager/window/StoreGrid.h"
#include "support/ImageFixtures.h"
#include "support/ManagerTestSupport.h"
#include "support/NetworkTestSupport.h"
#include "support/TransferFixtures.h"
#include "support/WindowDriving.h"
#include "tools/ProcessLauncher.h"

using namespace qv;
using namespace qv::test;

namespace {

const char* const kErased[] = {"(0008,0081)", "(0008,1040)", "(0008,1070)", "(0010,1000)",
                               "(0020,4000)", "(0032,1032)", "(0032,1033)"};

// Gives the files every attribute that anonymisation erased from the start, and one frame of
// reference.
bool addIdentifyingAttributes(const QStringList& files) {
    ProcessOptions options;
    options.program = "/usr/bin/dcmodify";
    options.arguments = {"-nb", "-i", "(0008,0080)=General Hospital", "-i", "(0008,0081)=1 Main Street",
                         "-i", "(0008,0090)=REFERRING^DR", "-i", "(0008,1040)=Radiology", "-i", "(0008,1070)=OPERATOR^A",
                         "-i", "(0010,1000)=OTHERID", "-i", "(0020,4000)=comment naming the patient",
                         "-i", "(0032,1032)=REQUESTING^DR", "-i", "(0032,1033)=Neurology",
                         "-i", "(0020,0052)=1.2.7.99"};
    for (const QString& f : files) options.arguments.push_back(QFile::encodeName(f).toStdString());
    return runProcess(options, std::chrono::seconds(60)).ok();
}

QString tagValue(const QString& dump, const char* tag) {
    const QRegularExpression line(QRegularExpression::escape(QLatin1String(tag)) + QStringLiteral(" .. \\[([^\\]]*)\\]"));
    const QRegularExpressionMatch m = line.match(dump);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The distinct values of a tag over the dumps.
QSet<QString> valuesOf(const QStringList& dumps, const char* tag) {
    QSet<QString> values;
    for (const QString& dump : dumps) values.insert(tagValue(dump, tag));
    return values;
}

// The table's rows that name one attribute of a data set (not a repeating group, the private
// row, or the command and file meta groups).
std::vector<const ProfileAttribute*> dataSetRows() {
    std::vector<const ProfileAttribute*> rows;
    for (const ProfileAttribute& row : confidentialityProfile()) {
        const QString tag = QLatin1String(row.tag);
        if (tag.contains(QLatin1Char('X')) || tag.contains(QLatin1Char('G')) || tag.startsWith(QStringLiteral("(0000,")) ||
            tag.startsWith(QStringLiteral("(0002,")))
            continue;
        rows.push_back(&row);
    }
    return rows;
}

// Writes one CT image carrying every attribute of the table with a value that names the patient
// (each UID its own), again in an item of a sequence the table keeps and, a level deeper, a
// few of them; three private blocks (one the Siemens CSA header, one of another creator in
// the same group), two overlays and a curve with typed text, and a series description that
// names the patient. pydicom's dictionary gives each attribute its VR.
bool writeIdentifyingImage(const QString& file) {
    static const char* script = R"PY(
import sys
from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.datadict import dictionary_VR
from pydicom.uid import ExplicitVRLittleEndian
CT = '1.2.840.10008.5.1.4.1.1.2'
meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = CT
meta.MediaStorageSOPInstanceUID = '1.2.9.3'
meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds = FileDataset(None, {}, file_meta=meta, preamble=b'\0' * 128)
uid = [1000]
def value(vr):
    if vr == 'UI':
        uid[0] += 1
        return '1.2.9.%d' % uid[0]
    return {'PN': 'SECRET^NAME', 'DA': '19700101', 'TM': '101010', 'DT': '19700101101010', 'AS': '054Y',
            'DS': '77', 'IS': '77', 'US': 77, 'SS': 77, 'UL': 77, 'SL': 77, 'FL': 77.0, 'FD': 77.0, 'UV': 77, 'SV': 77,
            'OB': b'SECRET', 'OW': b'SECRET', 'UN': b'SECRET', 'UR': 'http://secret', 'CS': 'SECRET'}.get(vr, 'SECRET TEXT')
def fill(target, tags):
    for text in tags:
        tag = int(text[1:5] + text[6:10], 16)
        try:
            vr = dictionary_VR(tag).split(' ')[0]
        except KeyError:
            vr = 'LO'
        if text == '(0008,0201)':  # a time zone, kept with the dates
            target.add_new(tag, vr, '+0100')
        elif vr == 'SQ':
            item = Dataset()
            item.ReferencedSOPClassUID = CT; item.ReferencedSOPInstanceUID = '1.2.9.3'
            item.PatientName = 'SECRET^NAME'
            target.add_new(tag, vr, [item])
        else:
            target.add_new(tag, vr, value(vr))
tags = sys.argv[2:]
fill(ds, tags)
ds.SpecificCharacterSet = 'ISO_IR 100'
ds.SOPClassUID = CT; ds.SOPInstanceUID = '1.2.9.3'
ds.PatientName = 'SECRET^NAME'; ds.PatientID = 'SECRETID'
ds.StudyInstanceUID = '1.2.9.1'; ds.SeriesInstanceUID = '1.2.9.2'; ds.FrameOfReferenceUID = '1.2.9.4'
ds.StudyDate = '20240102'; ds.Modality = 'CT'; ds.SeriesNumber = 3; ds.InstanceNumber = 1
ds.SeriesDescription = 'HEAD 2.5mm SECRET NAME'
kept = Dataset(); fill(kept, tags)
deeper = Dataset(); fill(deeper, ['(0008,0090)', '(0010,0010)', '(0008,1155)', '(0020,4000)', '(0040,A730)'])
deeper.add_new(0x00090010, 'LO', 'ACME 1.0'); deeper.add_new(0x00091002, 'LO', 'SECRET ID')
kept.add_new(0x00082218, 'SQ', [deeper])
ds.add_new(0x00400260, 'SQ', [kept])
ds.add_new(0x00090010, 'LO', 'ACME 1.0'); ds.add_new(0x00091002, 'LO', 'SECRET ID')
ds.add_new(0x00290010, 'LO', 'SIEMENS CSA HEADER'); ds.add_new(0x00290011, 'LO', 'SIEMENS MEDCOM HEADER')
ds.add_new(0x00291010, 'OB', b'SV10\4\3\2\1'); ds.add_new(0x00291020, 'OB', b'SV10\1\2\3\4')
ds.add_new(0x00291110, 'LO', 'SECRET IN THE SAME GROUP')
for group in (0x6000, 0x6002):
    ds.add_new(group << 16 | 0x0010, 'US', 2); ds.add_new(group << 16 | 0x0011, 'US', 2)
    ds.add_new(group << 16 | 0x0022, 'LO', 'SECRET OVERLAY'); ds.add_new(group << 16 | 0x0040, 'CS', 'G')
    ds.add_new(group << 16 | 0x0050, 'SS', [1, 1]); ds.add_new(group << 16 | 0x0100, 'US', 1)
    ds.add_new(group << 16 | 0x0102, 'US', 0); ds.add_new(group << 16 | 0x3000, 'OW', b'\1\0')
    ds.add_new(group << 16 | 0x4000, 'LT', 'SECRET COMMENT')
ds.add_new(0x50000005, 'US', 1); ds.add_new(0x50000022, 'LO', 'SECRET CURVE'); ds.add_new(0x50003000, 'OB', b'SECRET')
ds.Rows = 2; ds.Columns = 2; ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.BitsAllocated = 16; ds.BitsStored = 16; ds.HighBit = 15; ds.PixelRepresentation = 0
ds.PixelData = bytes(8)
ds.save_as(sys.argv[1], write_like_original=False)
)PY";
    ProcessOptions options;
    options.program = "/usr/bin/python3";
    options.arguments = {"-c", script, QFile::encodeName(file).toStdString()};
    for (const ProfileAttribute* row : dataSetRows()) options.arguments.push_back(row->tag);
    options.mergeStderr = false;
    return runProcess(options, std::chrono::seconds(60)).ok();
}

// The dump's line of an attribute of the top level, or empty.
QString topLevelLine(const QString& dump, const QString& tag) {
    const QRegularExpression line(QStringLiteral("^") + QRegularExpression::escape(tag.toLower()) + QStringLiteral(" .*$"),
                                  QRegularExpression::MultilineOption);
    return line.match(dump).captured(0);
}

class AnonymiserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        linkTool(install_.app, "dcmodify");
        linkTool(install_.app, "dcmdump");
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
    // The patient as the index keys it: one ID for every row of the name, the one the copies
    // carry as the reader gives it, pad and all (the grid passes it on as it holds it).
    PatientKey storedPatient(const QString& name, const QString& id) {
        QSqlQuery q(window_->index().database());
        q.prepare(QStringLiteral("SELECT DISTINCT \"Patient_ID\" FROM \"DCMDATA\" WHERE \"Patient_Name\" = ?"));
        q.addBindValue(name);
        QStringList ids;
        if (q.exec())
            while (q.next()) ids << q.value(0).toString();
        EXPECT_EQ(ids.size(), 1) << ids.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(ids.value(0).trimmed(), id);
        return {name, ids.value(0)};
    }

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
        // Type 2: emptied, not removed.
        EXPECT_TRUE(dump.contains(QStringLiteral("(0008,0090) PN (no value available)"))) << r;
        for (const char* uid : {"(0020,000d)", "(0020,000e)", "(0008,0018)"}) {
            EXPECT_FALSE(tagValue(dump, uid).isEmpty()) << uid;
            for (const QString& original : sourceDumps_) EXPECT_NE(tagValue(dump, uid), tagValue(original, uid)) << r << uid;
        }
    }
    // The validator finds nothing wrong with a copy that it does not find with its source.
    const std::vector<std::string> sourceErrors = iodErrors(QFile::encodeName(sources_.first()).toStdString());
    for (const std::string& error : iodErrors(QFile::encodeName(store_ + QStringLiteral("DOE0.dcm")).toStdString()))
        EXPECT_NE(std::find(sourceErrors.begin(), sourceErrors.end(), error), sourceErrors.end()) << error;

    QFile audit(store_ + QStringLiteral("audit.log"));
    ASSERT_TRUE(audit.open(QIODevice::ReadOnly));
    EXPECT_TRUE(audit.readAll().contains(": Anonimizing SMITH_JANE / 0 to DOE\n"));

    // The sorter files them as fifteen images of patient DOE.
    window_->sorter().setMinimumAge(std::chrono::milliseconds(0));
    for (int pass = 0; pass < 3 && !staged().isEmpty(); ++pass) window_->dcmfilesort();
    EXPECT_TRUE(staged().isEmpty());
    EXPECT_EQ(
        window_->index()
            .filesOfStudy(StudyKey{storedPatient(QStringLiteral("DOE"), patientId), QStringLiteral("20240102"), QString()})
            .size(),
        15);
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

// Images of one study stay one study: one new study UID, one new series UID per original
// series, one new frame of reference, in the stored copies and at a peer they are sent to.
TEST_F(AnonymiserTest, TwoSeriesOfOneStudyStayOneStudyWithTwoSeriesHereAndAtAPeer) {
    prompter_.texts = {QStringLiteral("doe")};
    clickButton(*window_, "AnonymBtn");
    ASSERT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(staged().size(), 15);
    QStringList first, second;
    for (int r = 0; r < 15; ++r) (r < 10 ? first : second) << dumpOf(store_ + QStringLiteral("DOE%1.dcm").arg(r));
    const QStringList all = first + second;
    EXPECT_EQ(valuesOf(all, "(0020,000d)").size(), 1);
    EXPECT_EQ(valuesOf(first, "(0020,000e)").size(), 1);
    EXPECT_EQ(valuesOf(second, "(0020,000e)").size(), 1);
    EXPECT_NE(valuesOf(first, "(0020,000e)"), valuesOf(second, "(0020,000e)"));
    EXPECT_EQ(valuesOf(all, "(0020,0052)").size(), 1);
    EXPECT_EQ(valuesOf(all, "(0008,0018)").size(), 15);
    for (const char* uid : {"(0020,000d)", "(0020,000e)", "(0020,0052)"})
        for (const QString& value : valuesOf(all, uid)) {
            EXPECT_TRUE(value.startsWith(QStringLiteral("2.25."))) << uid << " " << value.toStdString();
            EXPECT_FALSE(valuesOf(sourceDumps_, uid).contains(value)) << uid;
        }

    // Stored, and sent by the program to a storescp of the test's own.
    window_->sorter().setMinimumAge(std::chrono::milliseconds(0));
    for (int pass = 0; pass < 3 && !staged().isEmpty(); ++pass) window_->dcmfilesort();
    const QStringList stored = window_->index().filesOfStudy(
        StudyKey{storedPatient(QStringLiteral("DOE"), valuesOf(all, "(0010,0020)").values().value(0)),
                 QStringLiteral("20240102"), QString()});
    ASSERT_EQ(stored.size(), 15);
    QSet<QString> storedFolders;
    for (const QString& file : stored) storedFolders.insert(QFileInfo(file).absolutePath());
    EXPECT_EQ(storedFolders.size(), 2);

    QTemporaryDir received;
    const int port = freeLocalPort();
    ChildProcess peer;
    ProcessOptions listen;
    listen.program = "/usr/bin/storescp";
    listen.arguments = {"-od", QFile::encodeName(received.path()).toStdString(), "-aet", "PEER", std::to_string(port)};
    ASSERT_TRUE(peer.start(listen));
    ASSERT_TRUE(waitForListener(port));
    linkTool(install_.app, "storescu");
    for (const QString& file : stored)
        ASSERT_TRUE(sendFile(install_.app, LocalNode{QStringLiteral("QVLOCAL"), QStringLiteral("104")},
                             TDcmNodesRec{QStringLiteral("PEER"), QStringLiteral("127.0.0.1"), QString::number(port)}, file)
                        .ok)
            << file.toStdString();
    QStringList atPeer;
    for (const QString& name : QDir(received.path()).entryList(QDir::Files)) atPeer << dumpOf(received.path() + QLatin1Char('/') + name);
    ASSERT_EQ(atPeer.size(), 15);
    EXPECT_EQ(valuesOf(atPeer, "(0020,000d)"), valuesOf(all, "(0020,000d)"));
    EXPECT_EQ(valuesOf(atPeer, "(0020,000e)").size(), 2);
}

// An image with every attribute of the table, private blocks, overlays, a curve and nested
// sequences: the copy keeps no identifying value but its dates; the CSA headers stay; Type 2
// attributes are emptied; the series description is kept without the patient's name; the
// method is recorded.
TEST(AnonymiserProfile, CopyKeepsNoIdentifyingValueButItsDates) {
    TempInstall install;
    linkTool(install.app, "dcmodify");
    linkTool(install.app, "dcmdump");
    const QString series = install.root.path() + QStringLiteral("/series/");
    const QString staging = install.root.path() + QStringLiteral("/staging/");
    QDir().mkpath(series);
    QDir().mkpath(staging);
    ASSERT_TRUE(writeIdentifyingImage(series + QStringLiteral("img.dcm")));
    const QString before = dumpOf(series + QStringLiteral("img.dcm"));
    for (const ProfileAttribute* row : dataSetRows())
        ASSERT_FALSE(topLevelLine(before, QLatin1String(row->tag)).isEmpty()) << row->tag;

    const AnonymisationResult result = anonymiseSeries({series + QStringLiteral("img.dcm")}, QStringLiteral("DOE"),
                                                       QStringLiteral("123"), staging, install.app);
    ASSERT_EQ(result.staged, 1) << result.failures.join(QLatin1Char('\n')).toStdString();
    const QString after = dumpOf(staging + QStringLiteral("DOE0.dcm"));
    ASSERT_FALSE(after.isEmpty());

    // Nothing of the patient at any depth: no name, no text, no original UID, no private or
    // overlay or curve text.
    for (const char* identifying : {"SECRET", "secret", "1.2.9."})
        EXPECT_FALSE(after.contains(QLatin1String(identifying))) << identifying << "\n" << after.toStdString();
    // Each attribute of the table keeps its value only where it is a date or time.
    const QRegularExpression sourceValue(QStringLiteral("(\\[|\\s)(77|054Y|19700101|101010|19700101101010)(\\]|\\s)|53\\\\45\\\\43"));
    for (const ProfileAttribute* row : dataSetRows()) {
        const QString line = topLevelLine(after, QLatin1String(row->tag));
        if (row->fullDates == OptionAction::K)
            EXPECT_EQ(line, topLevelLine(before, QLatin1String(row->tag))) << row->tag;
        else
            EXPECT_FALSE(line.contains(sourceValue)) << row->tag << " " << line.toStdString();
    }
    for (const char* type2 : {"(0008,0050)", "(0008,0090)", "(0010,0030)", "(0010,0040)", "(0020,0010)"})
        EXPECT_TRUE(topLevelLine(after, QLatin1String(type2)).contains(QStringLiteral("(no value available)"))) << type2;
    EXPECT_TRUE(after.contains(QRegularExpression(QStringLiteral("\\n {4}\\(0008,0090\\) PN \\(no value available\\)"))))
        << "emptied in a sequence's item too";

    // The CSA headers and their creator stay, byte for byte; no other private element does.
    EXPECT_FALSE(topLevelLine(after, QStringLiteral("(0029,0010)")).isEmpty());
    EXPECT_TRUE(topLevelLine(after, QStringLiteral("(0029,1010)")).contains(QStringLiteral("53\\56\\31\\30\\04\\03\\02\\01")));
    EXPECT_TRUE(topLevelLine(after, QStringLiteral("(0029,1020)")).contains(QStringLiteral("53\\56\\31\\30\\01\\02\\03\\04")));
    for (const char* gone : {"(0009,", "(0029,0011)", "(0029,1110)", "(6000,", "(6002,", "(5000,"})
        EXPECT_FALSE(after.contains(QLatin1String(gone))) << gone;

    // References stay consistent: the nested reference to the image is its new instance UID.
    const QString instance = tagValue(after, "(0008,0018)");
    ASSERT_TRUE(instance.startsWith(QStringLiteral("2.25.")));
    EXPECT_TRUE(after.contains(QStringLiteral("(0008,1155) UI [") + instance + QLatin1Char(']')));

    EXPECT_EQ(tagValue(after, "(0008,103e)"), QStringLiteral("HEAD 2.5mm"));
    EXPECT_EQ(tagValue(after, "(0010,0010)"), QStringLiteral("DOE"));
    EXPECT_EQ(tagValue(after, "(0010,0020)"), QStringLiteral("123"));
    EXPECT_EQ(tagValue(after, "(0008,0080)"), QStringLiteral("Marvolt"));
    EXPECT_EQ(tagValue(after, "(0008,0020)"), QStringLiteral("20240102"));
    EXPECT_EQ(tagValue(after, "(0012,0062)"), QStringLiteral("YES"));
    EXPECT_EQ(tagValue(after, "(0028,0303)"), QStringLiteral("UNMODIFIED"));
    QStringList codes;
    for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral("\\(0008,0100\\) SH \\[(\\d+)\\]")).globalMatch(after))
        codes << m.captured(1);
    EXPECT_EQ(codes, (QStringList{QStringLiteral("113100"), QStringLiteral("113106"), QStringLiteral("113105"),
                                  QStringLiteral("113111")}));
}

// The series description loses every word of the patient's name and ID, whatever their case
// and separators, and nothing else.
TEST(AnonymiserProfile, SeriesDescriptionIsCleanedOfNameAndId) {
    struct Case {
        std::string description, name, id, characterSet, cleaned;
    };
    const Case cases[] = {
        {"HEAD 2.5mm DOE JOHN", "DOE^JOHN", "123", "", "HEAD 2.5mm"},
        {"DOE^JOHN HEAD", "DOE^JOHN", "123", "", "HEAD"},
        {"Doe, John: T1 FLAIR", "DOE^JOHN", "123", "", "T1 FLAIR"},
        {"CT 4711 brain (doe)", "DOE^JANE", "4711", "", "CT brain"},
        {"SMITH-JONES perfusion", "SMITH-JONES^ANNA", "1", "", "perfusion"},
        {"T1 1.0mm", "DOE", "1", "", "T1 1.0mm"},
        {"DOE JOHN", "DOE^JOHN", "123", "", ""},
        {"Sch\xC3\xA4" "del M\xC3\x9C" "LLER", "M\xC3\xBCller^J\xC3\xBCrgen", "9", "ISO_IR 192", "Sch\xC3\xA4" "del"},
        {"Sch\xE4" "del M\xDC" "LLER", "M\xFC" "ller^J\xFC" "rgen", "9", "ISO_IR 100", "Sch\xE4" "del"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanedDescription(c.description, c.name, c.id, c.characterSet), c.cleaned) << c.description;
}

// A pseudonym beyond ASCII is written as UTF-8 under ISO_IR 192, the copy's other texts
// converted with it; an ASCII one leaves the file's character set as it is. pydicom reads each
// copy's name as typed and the texts kept as the source held them.
TEST(AnonymiserPseudonym, NamesAreWrittenInACharacterSetThatHoldsThem) {
    TempInstall install;
    linkTool(install.app, "dcmodify");
    linkTool(install.app, "dcmconv");
    linkTool(install.app, "dcmdump");
    struct Source {
        const char* label;
        std::string characterSet, name, model;  // as the file holds them
    };
    const Source sources[] = {
        {"latin-1", "ISO_IR 100", "M\xFCller^J\xFCrgen", "R\xF6ntgen 3000"},
        {"no character set", "", "M\xFCller^J\xFCrgen", "R\xF6ntgen 3000"},
        {"utf-8", "ISO_IR 192", "Ωμέγα^Άλφα", "Röntgen 3000"},
    };
    const QString pseudonyms[] = {QStringLiteral("doe"), QStringLiteral("Pseudo^Jörg"), QStringLiteral("Ψευδώνυμο")};
    static const char* script = R"PY(
import sys, json, pydicom
ds = pydicom.dcmread(sys.argv[1])
cs = ds.get('SpecificCharacterSet', '')
print(json.dumps({'name': str(ds.PatientName), 'cs': cs if isinstance(cs, str) else '\\'.join(cs),
                  'model': str(ds.ManufacturerModelName)}))
)PY";
    int run = 0;
    for (const Source& source : sources) {
        for (const QString& typed : pseudonyms) {
            SCOPED_TRACE(std::string(source.label) + " / " + typed.toStdString());
            const QString series = install.root.path() + QStringLiteral("/series%1/").arg(run);
            const QString staging = install.root.path() + QStringLiteral("/staging%1/").arg(run++);
            QDir().mkpath(series);
            QDir().mkpath(staging);
            ASSERT_TRUE(writeImage(series + QStringLiteral("img.dcm"), ImageSpec{}));
            ASSERT_TRUE(writeTexts(series + QStringLiteral("img.dcm"), source.characterSet,
                                   {{"(0010,0010)", source.name}, {"(0008,1090)", source.model}}));
            const QString name = anonymisedPatientName(typed);
            const AnonymisationResult result = anonymiseSeries({series + QStringLiteral("img.dcm")}, name,
                                                               QStringLiteral("123"), staging, install.app);
            ASSERT_EQ(result.staged, 1) << result.failures.join(QLatin1Char('\n')).toStdString();
            const QStringList copies = QDir(staging).entryList({QStringLiteral("*.dcm")}, QDir::Files);
            ASSERT_EQ(copies.size(), 1);

            ProcessOptions options;
            options.program = "/usr/bin/python3";
            options.arguments = {"-c", script, QFile::encodeName(staging + copies.first()).toStdString()};
            options.output = ChildOutput::Relay;
            options.mergeStderr = false;
            std::string json;
            options.onLine = [&json](const std::string& line) { json += line; };
            ASSERT_TRUE(runProcess(options, std::chrono::seconds(60)).ok());
            const QJsonObject read = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
            EXPECT_EQ(read.value(QStringLiteral("name")).toString(), name);
            const bool ascii = typed == QStringLiteral("doe");
            EXPECT_EQ(read.value(QStringLiteral("cs")).toString(),
                      ascii ? QString::fromStdString(source.characterSet) : QStringLiteral("ISO_IR 192"));
            EXPECT_EQ(read.value(QStringLiteral("model")).toString().trimmed(), QStringLiteral("Röntgen 3000"));
        }
    }
}
