/*
 * Copies the curve plot's two fonts from QV_APP_DIR into a test's folder, making DataBase first
 * because QFile::copy creates no folders; appFolder must end in a slash.
 */
#include "support/CurvePlotFonts.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "viewer/CurvePlot.h"

namespace qv::test {

void copyCurvePlotFonts(const QString& appFolder) {
    QDir().mkpath(appFolder + QStringLiteral("DataBase"));
    for (const char* font : {kCurveLabelFont, kCurveTitleStandInFont}) {
        const QString from = QStringLiteral(QV_APP_DIR "/") + QLatin1String(font);
        EXPECT_TRUE(QFile::copy(from, appFolder + QLatin1String(font))) << from.toStdString();
    }
}

}  // namespace qv::test
