// The viewer's series list over a real store: its lines for the patient chosen in the main
// window, its banded drawing, and the press that prepares a series' slice-ordered files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>

#include <algorithm>

#include "app/ManagerApplication.h"
#include "support/ImageFixtures.h"
#include "support/ManagerTestSupport.h"
#include "support/MouseEvents.h"
#include "support/ProgramWindows.h"
#include "support/WindowDriving.h"
#include "viewer/SeriesList.h"

using namespace qv;
using namespace qv::test;

namespace {

QStringList lines(const QListWidget& list) {
    QStringList texts;
    for (int i = 0; i < list.count(); ++i) texts << list.item(i)->text();
    return texts;
}

QStringList readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The image numbers of the files, in list order.
std::vector<int> imageNumbers(const QStringList& files) {
    std::vector<int> numbers;
    for (const QString& f : files) numbers.push_back(readBack(f).imageNumber);
    return numbers;
}

class SeriesListTest : public ProgramWindowsTest {
protected:
    SeriesList& list() { return *viewer().findChild<SeriesList*>(QStringLiteral("VisualLst")); }
    QWidget* surface() { return list().viewport(); }
    QPoint lineCentre(int i) { return list().visualItemRect(list().item(i)).center(); }

    QString folderOfLine(int i) {
        return QFileInfo(main().seriesListQuery().VISUALLSTBUFF().at(i)).path() + QLatin1Char('/');
    }
};

// Rows as the index holds them, the patient's name with a quote that the sorter would have
// replaced: it reaches the query as a bound value.
TEST_F(SeriesListTest, OneLinePerSeriesNameInNumberOrderForTheChosenPatient) {
    const struct {
        const char* patient;
        const char* name;
        int number;
    } rows[] = {{"O'BRIEN", "S10", 10}, {"O'BRIEN", "S2", 2}, {"O'BRIEN", "DUP", 4},
                {"O'BRIEN", "S1", 1},   {"O'BRIEN", "DUP", 7}, {"ZED", "Z", 3}};
    int image = 0;
    for (const auto& r : rows) {
        const QString file = install_.root.path() + QStringLiteral("/rows/%1.dcm").arg(++image);
        QDir().mkpath(QFileInfo(file).path());
        QFile(file).open(QIODevice::WriteOnly);
        DICOMdata h;
        h.PATIENTNAME = r.patient;
        h.SERIENAME = r.name;
        h.SERIESNUM = r.number;
        h.IMAGENUM = 1;
        ASSERT_TRUE(main().addtodatabase(h, file));
    }
    tick(main());
    // No patient chosen yet: nobody's series.
    EXPECT_TRUE(lines(list()).isEmpty());
    EXPECT_TRUE(main().seriesListQuery().VISUALLSTBUFF().isEmpty());

    choosePatient(QStringLiteral("O'BRIEN"));
    const QStringList shown = lines(list());
    ASSERT_EQ(shown.size(), 4) << shown.join('|').toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("1: S1"));
    EXPECT_EQ(shown[1], QStringLiteral("2: S2"));
    EXPECT_TRUE(shown[2] == QStringLiteral("4: DUP") || shown[2] == QStringLiteral("7: DUP")) << shown[2].toStdString();
    EXPECT_EQ(shown[3], QStringLiteral("10: S10"));
    const QStringList& files = main().seriesListQuery().VISUALLSTBUFF();
    ASSERT_EQ(files.size(), 4);
    EXPECT_EQ(files[0], install_.root.path() + QStringLiteral("/rows/4.dcm"));
    EXPECT_EQ(files[3], install_.root.path() + QStringLiteral("/rows/1.dcm"));

    choosePatient(QStringLiteral("ZED"));
    EXPECT_EQ(lines(list()), QStringList{QStringLiteral("3: Z")});
    // The timer's refresh refills it too.
    tick(main());
    EXPECT_EQ(lines(list()), QStringList{QStringLiteral("3: Z")});
}

// A locked or missing index keeps the list as it was, without a message, and the list's
// connection never creates a database file.
TEST_F(SeriesListTest, AnUnreadableIndexKeepsTheList) {
    storeSeries({{"ANN", "A", 1, 1}, {"ANN", "B", 2, 1}});
    choosePatient(QStringLiteral("ANN"));
    const QStringList before = lines(list());
    ASSERT_EQ(before.size(), 2);
    const QString db = main().index().fileName();
    {
        QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        locker.setDatabaseName(db);
        ASSERT_TRUE(locker.open());
        QSqlQuery q(locker);
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM DCMDATA")));
        viewer().queryforvisuallst();
        EXPECT_EQ(lines(list()), before);
        q.exec(QStringLiteral("ROLLBACK"));
        locker.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    main().index().close();
    ASSERT_TRUE(QFile::rename(db, db + QStringLiteral(".away")));
    viewer().queryforvisuallst();
    EXPECT_EQ(lines(list()), before);
    EXPECT_EQ(main().seriesListQuery().VISUALLSTBUFF().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(db));
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
}

// The press takes the line under the pointer, whatever a refill did since the last move; a
// series without index.ind gets one, a series with one is read from it; right and middle
// presses and a press below the lines do nothing.
TEST_F(SeriesListTest, ALeftPressPreparesTheSeriesUnderThePointer) {
    storeSeries({{"ANN", "A", 1, 5}, {"ANN", "B", 2, 3}});
    choosePatient(QStringLiteral("ANN"));
    ASSERT_EQ(list().count(), 2);
    const QString folderA = folderOfLine(0), folderB = folderOfLine(1);
    ASSERT_FALSE(QFileInfo::exists(folderA + QStringLiteral("index.ind")));
    EXPECT_FALSE(main().SERFILELST().has_value());

    mouseMove(surface(), lineCentre(0), Qt::NoButton);
    EXPECT_EQ(state().VISUALLSTIND, 0);
    tick(main());
    mousePress(surface(), lineCentre(1), Qt::LeftButton);
    ASSERT_TRUE(main().SERFILELST().has_value());
    EXPECT_EQ(imageNumbers(*main().SERFILELST()), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(main().SERFILELST()->first().startsWith(folderB));
    EXPECT_EQ(readLines(folderB + QStringLiteral("index.ind")), *main().SERFILELST());
    EXPECT_TRUE(list().item(1)->isSelected());

    const QStringList ofB = *main().SERFILELST();
    for (Qt::MouseButton other : {Qt::RightButton, Qt::MiddleButton}) {
        mousePress(surface(), lineCentre(0), other);
        EXPECT_EQ(*main().SERFILELST(), ofB);
    }
    mousePress(surface(), QPoint(4, surface()->height() - 2), Qt::LeftButton);
    EXPECT_EQ(*main().SERFILELST(), ofB);

    mousePress(surface(), lineCentre(0), Qt::LeftButton);
    const QStringList ofA = *main().SERFILELST();
    EXPECT_EQ(imageNumbers(ofA), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(readLines(folderA + QStringLiteral("index.ind")), ofA);
    // The second press trusts the index file, edits included.
    QStringList edited = ofA;
    std::reverse(edited.begin(), edited.end());
    QFile index(folderA + QStringLiteral("index.ind"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(edited.join(QLatin1Char('\n')).toUtf8() + '\n');
    index.close();
    mousePress(surface(), lineCentre(0), Qt::LeftButton);
    EXPECT_EQ(*main().SERFILELST(), edited);
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
}

TEST_F(SeriesListTest, AReadOnlySeriesFolderStillGivesTheOrderedFilesAndStaysAsItWas) {
    storeSeries({{"ANN", "A", 1, 4}});
    choosePatient(QStringLiteral("ANN"));
    const QString folder = folderOfLine(0);
    auto snapshot = [&] {
        QStringList entries;
        for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
            QFile file(f.filePath());
            file.open(QIODevice::ReadOnly);
            entries << f.fileName() + QLatin1Char(' ') + QString::fromLatin1(file.readAll().toHex());
        }
        return entries;
    };
    const QStringList before = snapshot();
    ReadOnlyPath readOnly(folder);
    if (!readOnly.ok()) GTEST_SKIP() << "this file system cannot make a folder read-only for this user";
    mousePress(surface(), lineCentre(0), Qt::LeftButton);
    ASSERT_TRUE(main().SERFILELST().has_value());
    EXPECT_EQ(imageNumbers(*main().SERFILELST()), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("index.ind")));
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
}

// Even lines on the window colour, odd ones on the band colour, the pressed line on blue with
// its text lighter than the blue; all lines one height.
TEST_F(SeriesListTest, BandedLinesOfOneHeight) {
    storeSeries({{"ANN", "A", 1, 1}, {"ANN", "B", 2, 1}, {"ANN", "C", 3, 1}});
    choosePatient(QStringLiteral("ANN"));
    ASSERT_EQ(list().count(), 3);
    mousePress(surface(), lineCentre(2), Qt::LeftButton);
    const QImage picture = surface()->grab().toImage();
    const QPalette palette = list().palette();
    const QColor expected[] = {palette.color(QPalette::Base), palette.color(QPalette::AlternateBase), QColor(0, 120, 215)};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QRect line = list().visualItemRect(list().item(i));
        EXPECT_EQ(line.height(), list().visualItemRect(list().item(0)).height());
        const QPoint sample = QPoint(line.right() - 2, line.center().y()) * picture.devicePixelRatio();
        EXPECT_EQ(picture.pixelColor(sample).rgb(), expected[i].rgb());
    }
    // Dark text on the blue could hardly be read: the selected line is written in the
    // highlighted-text colour, so every pixel of it is at least as light as the blue.
    const QRect selected = list().visualItemRect(list().item(2));
    const QRect pixels(selected.topLeft() * picture.devicePixelRatio(), selected.size() * picture.devicePixelRatio());
    const int blue = QColor(0, 120, 215).lightness();
    int lightest = 0, darkest = 255;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const int l = picture.pixelColor(x, y).lightness();
            lightest = std::max(lightest, l);
            darkest = std::min(darkest, l);
        }
    EXPECT_GT(lightest, blue + 60);
    EXPECT_GE(darkest, blue - 2);
}

}  // namespace
