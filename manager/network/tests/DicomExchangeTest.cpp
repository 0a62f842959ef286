// The DCMTK command lines of search, retrieval and send, the checks before any of them runs,
// and the hand-over of received images to the staging folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "manager/network/DicomExchange.h"
#include "tools/ProcessLauncher.h"

using namespace qv;

namespace {

const LocalNode kLocal{QStringLiteral("QVLOCAL"), QStringLiteral("11112")};
const TDcmNodesRec kNode{QStringLiteral("ARCHIVE"), QStringLiteral("10.0.0.7"), QStringLiteral("104")};

// Splits at every single blank, so it suits only arguments that contain none; "DOE J*" and
// "/store/A B/x.dcm" are appended apart. Two blanks in a row would yield an empty argument.
QStringList words(const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); }

TEST(DicomExchangeTest, StudyQueryCarriesTheSearchFieldsAsKeyValues) {
    struct Case {
        SearchFields fields;
        const char* name;
        const char* date;
        const char* accession;
    };
    // An empty field leaves the bare key, which asks the node to return the attribute without
    // narrowing the search. A name goes out in upper case with a trailing wildcard, "doe j" as
    // "DOE J*", while a date, a date range and an accession number pass unchanged.
    const Case cases[] = {
        {{}, "0010,0010", "0008,0020", "0008,0050"},
        {{QStringLiteral("doe j"), QStringLiteral("20240102"), QStringLiteral("A-7")}, "0010,0010=DOE J*",
         "0008,0020=20240102", "0008,0050=A-7"},
        {{QString(), QStringLiteral("20240101-20240131"), QString()}, "0010,0010", "0008,0020=20240101-20240131",
         "0008,0050"},
    };
    for (const Case& c : cases) {
        QStringList expected = words("-X -S -k 0008,0052=STUDY -k");
        expected << QLatin1String(c.name) << QStringLiteral("-k") << QLatin1String(c.date)
                 << words("-k 0010,0020 -k 0008,0030 -k") << QLatin1String(c.accession)
                 << words("-k 0008,0060 -k 0008,1030 -k 0010,0030 -k 0010,0040 -k 0020,000d -k 0020,0010 -aet QVLOCAL "
                          "-aec ARCHIVE 10.0.0.7 104");
        // Compares whole lists, so the order counts too, and a value that was split at its blank
        // would show as an extra element.
        EXPECT_EQ(studyQueryArguments(kLocal, kNode, c.fields), expected) << c.name;
    }
}

TEST(DicomExchangeTest, SeriesQueryMoveAndSendArguments) {
    EXPECT_EQ(seriesQueryArguments(kLocal, kNode, QStringLiteral("20240102"), studyAnswerName(0)),
              words("-X -S -k 0008,0052=SERIES -k 0008,103e -k 0008,0020=20240102 -k 0020,0011 -k 0008,0021 -k "
                    "0008,0031 -k 0008,0054 -k 0008,0060 -k 0020,000e -k 0010,0020 -k 0010,0010 -k 0020,1209 -aet QVLOCAL -aec "
                    "ARCHIVE 10.0.0.7 104 PS0.dcm"));
    EXPECT_EQ(seriesAnswerName(1, 2), QStringLiteral("PS1Ser2.dcm"));
    // The move destination -aem is the local title itself and +P the local port, since movescu
    // receives the images. -d is needed because MoveAnswerReader takes its counts from the debug
    // lines.
    EXPECT_EQ(moveArguments(kLocal, kNode, QStringLiteral("1.2.3"), QStringLiteral("1.2.3.4")),
              words("-d -aet QVLOCAL -aem QVLOCAL +P 11112 -S -k 0008,0052=SERIES -k 0020,000d=1.2.3 -k 0020,000e=1.2.3.4 "
                    "-aec ARCHIVE 10.0.0.7 104"));
    EXPECT_EQ(sendArguments(kLocal, kNode, QStringLiteral("/store/A B/x.dcm")),
              words("-v -aet QVLOCAL -aec ARCHIVE 10.0.0.7 104") << QStringLiteral("/store/A B/x.dcm"));
}

TEST(DicomExchangeTest, SeriesTextsOfTheRemoteTree) {
    // The description is stripped before its blanks turn into "_": "T2 FLAIR " with 12 gives
    // "T2_FLAIR_12", not "T2_FLAIR__12", and a single blank counts as no description, leaving "4".
    struct Case {
        const char* description;
        int number;
        const char* expected;
    };
    // A pad blank is no part of the description.
    for (const Case& c : {Case{"AX T1", 2, "AX_T1_2"}, Case{"", 3, "3"}, Case{"T2 FLAIR ", 12, "T2_FLAIR_12"},
                          Case{" ", 4, "4"}})
        EXPECT_EQ(remoteSeriesText(QLatin1String(c.description), c.number), QLatin1String(c.expected));
    EXPECT_EQ(remoteTreeText(QStringLiteral("PHANTOM^CTP ")), QStringLiteral("PHANTOM^CTP"));
    EXPECT_EQ(remoteTreeText(QStringLiteral("DOE JOHN")), QStringLiteral("DOE_JOHN"));
    EXPECT_EQ(remoteTreeText(QStringLiteral("20240102") + QChar(0)), QStringLiteral("20240102"));
}

// Answer files as an archive writes them through findscu: the series' image count is read
// where the archive gave one, whatever the padding of its text.
TEST(DicomExchangeTest, SeriesAnswerTellsHowManyImagesItHolds) {
    QTemporaryDir folder;
    // DICOM values have even length, so "200" is stored as "200 " and "7" as "7 ", and the reader
    // must cope with the pad blank. The third file leaves the element out altogether. With python3
    // -c the folder arrives as sys.argv[1].
    const QString script = QStringLiteral(R"PY(
import sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
for name, count in (("given", "200"), ("odd", "7"), ("none", None)):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.276.0.7230010.3.1.0.1"
    meta.MediaStorageSOPInstanceUID = "1.2.3.9"
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.QueryRetrieveLevel = "SERIES"
    ds.StudyInstanceUID = "1.2.3"
    ds.SeriesInstanceUID = "1.2.3.4"
    if count is not None:
        ds.NumberOfSeriesRelatedInstances = count
    ds.preamble = b"\0" * 128
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.save_as(sys.argv[1] + "/" + name + ".dcm", write_like_original=False)
)PY");
    ProcessOptions options;
    options.program = "/usr/bin/python3";
    options.arguments = {"-c", script.toStdString(), QFile::encodeName(folder.path()).toStdString()};
    // Asserted because the checks below mean nothing without the files; it takes a python3 with
    // pydicom installed.
    ASSERT_TRUE(runProcess(options, std::chrono::seconds(60)).ok());
    EXPECT_EQ(answerInstances(folder.filePath(QStringLiteral("given.dcm"))), 200);
    EXPECT_EQ(answerInstances(folder.filePath(QStringLiteral("odd.dcm"))), 7);
    EXPECT_EQ(answerInstances(folder.filePath(QStringLiteral("none.dcm"))), -1);
    EXPECT_EQ(answerUids(folder.filePath(QStringLiteral("given.dcm"))).series, QStringLiteral("1.2.3.4"));
}

// movescu's debug lines of a move that ended with failed sub-operations (as an archive
// answers when some images cannot be sent), fed to the reader; then the judgement over a
// table of reports.
TEST(DicomExchangeTest, MoveAnswersAreReadAndShortfallsNamed) {
    // The reader keeps a reference to this report, so the report has to outlive it and can be read
    // directly after the last line.
    MoveReport read;
    MoveAnswerReader reader(read);
    for (const char* line : {
             "I: Received Move Response 9",
             "D: ===================== INCOMING DIMSE MESSAGE ====================",
             "D: Message Type                  : C-MOVE RSP",
             "D: Remaining Suboperations       : 1",
             "D: Completed Suboperations       : 8",
             "D: Failed Suboperations          : 1",
             "D: Warning Suboperations         : 0",
             "D: DIMSE Status                  : 0xff00: Pending: Sub-operations are continuing",
             "D: ======================= END DIMSE MESSAGE =======================",
             "I: Received Store Request",
             "D: Message Type                  : C-STORE RQ",
             "D: ======================= END DIMSE MESSAGE =======================",
             "D: Message Type                  : C-STORE RSP",
             "D: DIMSE Status                  : 0x0000: Success",
             "D: ======================= END DIMSE MESSAGE =======================",
             "I: Received Final Move Response",
             "D: Message Type                  : C-MOVE RSP",
             "D: Remaining Suboperations       : none",
             "D: Completed Suboperations       : 9",
             "D: Failed Suboperations          : 1",
             "D: Warning Suboperations         : 0",
             "D: DIMSE Status                  : 0xb000: Warning: Sub-operations complete - One or more failures",
             "D: ======================= END DIMSE MESSAGE =======================",
         })
        reader.addLine(line);
    EXPECT_TRUE(read.finalAnswer);
    EXPECT_EQ(read.completed, 9);
    EXPECT_EQ(read.failed, 1);
    EXPECT_EQ(read.warning, 0);
    // The pending response said 1 and the final one "none": the later response replaces the
    // earlier count even when it gives no number.
    EXPECT_EQ(read.remaining, -1);
    // Comes from the last C-MOVE response; the 0x0000 of the C-STORE response in between belongs
    // to another message and must not count.
    EXPECT_EQ(read.status, 0xB000);

    struct Case {
        const char* name;
        MoveReport report;
        int expected;        // from the search; -1 when the archive did not say
        const char* judged;  // empty: complete
    };
    // run.ok is true in every report, so the verdict has to come from the counts, the final answer
    // and the status.
    const auto report = [](int received, bool final, int completed, int failed, int warning, int remaining, int status) {
        MoveReport r;
        r.run.ok = true;
        r.received = received;
        r.finalAnswer = final;
        r.completed = completed;
        r.failed = failed;
        r.warning = warning;
        r.remaining = remaining;
        r.status = status;
        return r;
    };
    // addLine() fills only the answer fields, so the number of files is set by hand: 9 received
    // against 9 completed and 1 failed gives "9 of 10".
    read.received = 9;
    // The total named is the sum of the node's counts, 19 + 0 + 0 + 181 = 200 for the cut
    // transfer, but the search's 200 where the node accounts for only 150. Images stored with a
    // warning count as arrived, so 3 + 2 match the 5 received despite status 0xb000. With no
    // counts and no search number the "of" part is left out. A refusal has nothing missing, 0 of
    // 0, and is told by its status 0xa801.
    const Case cases[] = {
        {"complete", report(200, true, 200, 0, 0, -1, 0), -1, ""},
        {"complete as searched", report(200, true, 200, 0, 0, -1, 0), 200, ""},
        {"stored with warnings", report(5, true, 3, 0, 2, -1, 0xB000), 5, ""},
        {"failed sub-operations", read, -1, "9 of 10 image(s) received; the archive answered 9 completed, 1 failed, 0 warning, - remaining, status 0xb000."},
        {"cut short", report(20, false, 19, 0, 0, 181, 0xFF00), -1,
         "20 of 200 image(s) received; the transfer ended before the archive's final answer (its last counts: 19 "
         "completed, 0 failed, 0 warning, 181 remaining)."},
        {"no answer at all", report(0, false, -1, -1, -1, -1, -1), -1,
         "0 image(s) received; the transfer ended before the archive's final answer (its last counts: - completed, - "
         "failed, - warning, - remaining)."},
        {"fewer than the search said", report(150, true, 150, 0, 0, -1, 0), 200,
         "150 of 200 image(s) received; the archive answered 150 completed, 0 failed, 0 warning, - remaining, status 0x0000."},
        {"fewer files than completed", report(7, true, 8, 0, 0, -1, 0), -1,
         "7 of 8 image(s) received; the archive answered 8 completed, 0 failed, 0 warning, - remaining, status 0x0000."},
        {"refused", report(0, true, 0, 0, 0, -1, 0xA801), -1,
         "0 of 0 image(s) received; the archive answered 0 completed, 0 failed, 0 warning, - remaining, status 0xa801."},
    };
    for (const Case& c : cases) EXPECT_EQ(moveShortfall(c.report, c.expected), QLatin1String(c.judged)) << c.name;
}

TEST(DicomExchangeTest, NothingRunsWithoutAChosenAndValidNode) {
    struct Case {
        LocalNode local;
        TDcmNodesRec node;
        const char* expected;  // start of the refusal; empty: the exchange may run
    };
    // {} is a node with nothing filled in, as when none is chosen. A title or address that begins
    // with a dash is refused because a tool would read it as an option. The refusal opens with the
    // remote node's title, or with "Host" when the local node's own setting is wrong.
    const Case cases[] = {
        {kLocal, kNode, ""},
        {kLocal, {}, "No Dicom Node selected"},
        {kLocal, {QStringLiteral("ARCHIVE"), QStringLiteral("10.0.0.7"), QStringLiteral("0")}, "ARCHIVE: The port"},
        {kLocal, {QStringLiteral("-od"), QStringLiteral("10.0.0.7"), QStringLiteral("104")}, "-od: The application"},
        {kLocal, {QStringLiteral("ARCHIVE"), QStringLiteral("--help"), QStringLiteral("104")}, "ARCHIVE: The address"},
        {{QStringLiteral("QVLOCAL"), QStringLiteral("eleven")}, kNode, "Host: The port"},
        {{QString(), QStringLiteral("11112")}, kNode, "Host: The application"},
    };
    for (const Case& c : cases) {
        const QString refusal = checkExchange(c.local, c.node);
        // Tests for an empty C string, the mark of an exchange that may run. Otherwise only the
        // start of the refusal is compared, so the rest of its wording may change.
        if (*c.expected == 0)
            EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        else
            EXPECT_TRUE(refusal.startsWith(QLatin1String(c.expected))) << c.expected << ": " << refusal.toStdString();
    }
}

TEST(DicomExchangeTest, ReceivedImagesAreStagedAsDcmFilesWithoutReplacingStagedOnes) {
    QTemporaryDir root;
    // Received lies inside the staging folder and so on the same file system, which renaming
    // needs.
    const QString received = root.path() + QStringLiteral("/NetTemp/Received");
    const QString staging = root.path() + QStringLiteral("/");
    QDir().mkpath(received);
    // A failed ASSERT leaves only this lambda, not the test, which would then go on without the
    // file.
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(received + QStringLiteral("/CT.1.2.3"), "new");
    write(received + QStringLiteral("/MR.1.2.4"), "mr");
    write(staging + QStringLiteral("CT.1.2.3.dcm"), "staged earlier");

    QStringList failures;
    EXPECT_EQ(stageReceivedFiles(received, staging, &failures), 2);
    EXPECT_TRUE(failures.isEmpty());
    // The emptied folder shows that the files were moved, not copied; one left behind would be
    // staged again by the next call.
    EXPECT_TRUE(QDir(received).entryList(QDir::Files).isEmpty());
    // The marker text tells a file that is not there from one that is there but empty.
    auto content = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };
    EXPECT_EQ(content(staging + QStringLiteral("CT.1.2.3.dcm")), QByteArray("staged earlier"));
    // The number goes before the extension, so the renamed file still ends in .dcm.
    EXPECT_EQ(content(staging + QStringLiteral("CT.1.2.3_1.dcm")), QByteArray("new"));
    EXPECT_EQ(content(staging + QStringLiteral("MR.1.2.4.dcm")), QByteArray("mr"));
}

}  // namespace
