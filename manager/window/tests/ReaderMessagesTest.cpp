// The header reader's messages reach standard output from every caller in the desktop program:
// the as-stored slices and the preview, network query answers, the DICOMDIR preview, the
// anonymiser and the check before decompressing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <functional>

#include "manager/exchange/Anonymiser.h"
#include "manager/exchange/DicomDirImport.h"
#include "manager/network/DicomExchange.h"
#include "viewer/render/AsStoredSlice.h"
#include "support/ImageFixtures.h"
#include "support/ManagerTestSupport.h"
#include "tools/DicomFilePreparation.h"
#include "tools/ProcessLauncher.h"

using namespace qv;
using namespace qv::test;

namespace {

TEST(ReaderMessagesTest, EveryCallerLetsTheReadersMessagesThrough) {
    ensureApplication();
    QTemporaryDir folder;
    const QString app = folder.path() + QStringLiteral("/app/");
    const QString series = folder.path() + QStringLiteral("/series/");
    QDir().mkpath(app);
    QDir().mkpath(series);
    // An image whose pixel spacing is no number: the reader says so and reads the rest.
    const QString image = series + QStringLiteral("odd.dcm");
    ASSERT_TRUE(writeImage(image, ImageSpec{}));
    ProcessOptions edit;
    edit.program = "dcmodify";
    edit.arguments = {"-nb", "-m", "(0028,0030)=1.2.3\\1", QFile::encodeName(image).toStdString()};
    ASSERT_TRUE(runProcess(edit, std::chrono::seconds(60)).ok());
    const std::string file = QFile::encodeName(image).toStdString();
    const std::string message = "Unable to convert the string 1.2.3 to a real number";

    const struct {
        const char* caller;
        std::function<void()> read;
    } callers[] = {
        {"as-stored slice and preview",
         [&] {
             QImage picture;
             AsStoredSliceState state;
             dcmfiletobgra(file, picture, AsStoredViewport{}, state, QFile::encodeName(app).toStdString());
         }},
        {"network query answer", [&] { answerUids(image); }},
        {"DICOMDIR preview",
         [&] {
             QTreeWidget tree;
             ddirtreeview(&tree, {image});
         }},
        {"anonymiser", [&] { anonymiseSeries({image}, QStringLiteral("ANON"), QStringLiteral("1"), series, app); }},
        {"decompression check", [&] { UncompressDcm(file, QFile::encodeName(app).toStdString()); }},
    };
    for (const auto& c : callers) {
        ::testing::internal::CaptureStdout();
        c.read();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(message), std::string::npos) << c.caller << ": " << out;
    }
}

}  // namespace
