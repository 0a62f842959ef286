// The grids' columns: fitted to the grid, resizable and movable, kept across refreshes.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>

#include <cstdlib>

#include "manager/window/StoreGrid.h"
#include "support/ManagerTestSupport.h"

using namespace qv;

namespace {

int shownWidth(const QHeaderView& header) {
    int total = 0;
    for (int c = 0; c < header.count(); ++c) total += header.sectionSize(c);
    return total;
}

TEST(StoreGridTest, ColumnsFitTheGridAndKeepWhatTheUserDidAcrossARefresh) {
    test::ensureApplication();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("grid"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery(QStringLiteral("CREATE TABLE t (Patient_Name TEXT, Study_Description TEXT, Modality TEXT)"), db);
        QSqlQuery(QStringLiteral("INSERT INTO t VALUES ('A', 'Brain perfusion', 'CT')"), db);
        const auto refresh = [&](StoreGrid& grid) {
            // As the main window refreshes: clear, then the query again.
            grid.rows()->clear();
            grid.rows()->setQuery(QSqlQuery(QStringLiteral("SELECT * FROM t"), db));
        };

        StoreGrid grid(QStringLiteral("GlobalGrid"), nullptr);
        grid.resize(620, 200);
        grid.show();
        refresh(grid);
        QHeaderView& header = *grid.horizontalHeader();
        ASSERT_EQ(header.count(), 3);
        EXPECT_EQ(header.sectionResizeMode(0), QHeaderView::Interactive);
        EXPECT_EQ(shownWidth(header), grid.viewport()->width());
        // Equal, the last taking what rounding left over.
        EXPECT_LE(std::abs(header.sectionSize(0) - header.sectionSize(2)), 2);
        EXPECT_EQ(header.sectionSize(0), header.sectionSize(1));

        // The user widens a column and moves the last one first; the refresh keeps both.
        header.resizeSection(1, 2 * header.sectionSize(0));
        header.moveSection(2, 0);
        const int widened = header.sectionSize(1), first = header.sectionSize(0);
        refresh(grid);
        EXPECT_EQ(header.sectionSize(1), widened);
        EXPECT_EQ(header.sectionSize(0), first);
        EXPECT_EQ(header.logicalIndex(0), 2);

        // A wider grid: the columns fill it again in the user's proportions.
        grid.resize(920, 200);
        EXPECT_EQ(shownWidth(header), grid.viewport()->width());
        EXPECT_LE(std::abs(header.sectionSize(1) - 2 * header.sectionSize(0)), 4);
        EXPECT_EQ(header.logicalIndex(0), 2);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("grid"));
}

}  // namespace
