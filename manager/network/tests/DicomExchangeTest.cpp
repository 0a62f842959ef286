// The DCMTK command lines of search, retrieval and send, the checks before any of them runs,
// and the hand-over of received images to the staging folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "manager/network/DicomExchange.h"

using namespace qv;

namespace {

const LocalNode kLocal{QStringLiteral("QVLOCAL"), QStringLiteral("11112")};
const TDcmNodesRec kNode{QStringLiteral("ARCHIVE"), QStringLiteral("10.0.0.7"), QStringLiteral("104")};

QStringList words(const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); }

TEST(DicomExchangeTest, StudyQueryCarriesTheSearchFieldsAsKeyValues) {
    struct Case {
        SearchFields fields;
        const char* name;
        const char* date;
        const char* accession;
    };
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
        EXPECT_EQ(studyQueryArguments(kLocal, kNode, c.fields), expected) << c.name;
    }
}

TEST(DicomExchangeTest, SeriesQueryMoveAndSendArguments) {
    EXPECT_EQ(seriesQueryArguments(kLocal, kNode, QStringLiteral("20240102"), studyAnswerName(0)),
              words("-X -S -k 0008,0052=SERIES -k 0008,103e -k 0008,0020=20240102 -k 0020,0011 -k 0008,0021 -k "
                    "0008,0031 -k 0008,0054 -k 0008,0060 -k 0020,000e -k 0010,0020 -k 0010,0010 -aet QVLOCAL -aec "
                    "ARCHIVE 10.0.0.7 104 PS0.dcm"));
    EXPECT_EQ(seriesAnswerName(1, 2), QStringLiteral("PS1Ser2.dcm"));
    EXPECT_EQ(moveArguments(kLocal, kNode, QStringLiteral("1.2.3"), QStringLiteral("1.2.3.4")),
              words("-aet QVLOCAL -aem QVLOCAL +P 11112 -S -k 0008,0052=SERIES -k 0020,000d=1.2.3 -k 0020,000e=1.2.3.4 "
                    "-aec ARCHIVE 10.0.0.7 104"));
    EXPECT_EQ(sendArguments(kLocal, kNode, QStringLiteral("/store/A B/x.dcm")),
              words("-v -aet QVLOCAL -aec ARCHIVE 10.0.0.7 104") << QStringLiteral("/store/A B/x.dcm"));
}

TEST(DicomExchangeTest, SeriesTextsOfTheRemoteTree) {
    struct Case {
        const char* description;
        int number;
        const char* expected;
    };
    for (const Case& c : {Case{"AX T1", 2, "AX_T1_2"}, Case{"", 3, "3"}, Case{"T2 FLAIR ", 12, "T2_FLAIR__12"}})
        EXPECT_EQ(remoteSeriesText(QLatin1String(c.description), c.number), QLatin1String(c.expected));
}

TEST(DicomExchangeTest, NothingRunsWithoutAChosenAndValidNode) {
    struct Case {
        LocalNode local;
        TDcmNodesRec node;
        const char* expected;  // start of the refusal; empty: the exchange may run
    };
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
        if (*c.expected == 0)
            EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        else
            EXPECT_TRUE(refusal.startsWith(QLatin1String(c.expected))) << c.expected << ": " << refusal.toStdString();
    }
}

TEST(DicomExchangeTest, ReceivedImagesAreStagedAsDcmFilesWithoutReplacingStagedOnes) {
    QTemporaryDir root;
    const QString received = root.path() + QStringLiteral("/NetTemp/Received");
    const QString staging = root.path() + QStringLiteral("/");
    QDir().mkpath(received);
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
    EXPECT_TRUE(QDir(received).entryList(QDir::Files).isEmpty());
    auto content = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };
    EXPECT_EQ(content(staging + QStringLiteral("CT.1.2.3.dcm")), QByteArray("staged earlier"));
    EXPECT_EQ(content(staging + QStringLiteral("CT.1.2.3_1.dcm")), QByteArray("new"));
    EXPECT_EQ(content(staging + QStringLiteral("MR.1.2.4.dcm")), QByteArray("mr"));
}

}  // namespace
