// The five windows of the program and how they hang together: saving the settings closes
// the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QSignalSpy>
#include <QToolButton>

#include "app/ManagerApplication.h"
#include "support/AnalysisTestSupport.h"
#include "support/ImageFixtures.h"
#include "support/ManagerTestSupport.h"
#include "support/WindowDriving.h"
#include "viewer/SharedMenu.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportMouse.h"
#include "viewer/ViewportPanel.h"

using namespace qv;
using namespace qv::test;

namespace {

TEST(ManagerApplicationTest, SavingSettingsEndsTheProgram) {
    ensureApplication();
    TempInstall install;
    ScriptedPrompter prompter;
    ManagerApplication windows(install.app, install.home, prompter);
    EXPECT_EQ(windows.QVManagerFrm().objectName(), QStringLiteral("QVManagerFrm"));
    EXPECT_EQ(windows.QVManagerFrm().windowTitle(), QStringLiteral("Marvolt Suite: Manager"));
    EXPECT_EQ(windows.QVMSettingsFrm().windowTitle(), QStringLiteral("Marvolt Manager Settings"));
    EXPECT_FALSE(windows.VisualFrm().isVisible());
    EXPECT_FALSE(windows.QVFilmFrm().isVisible());
    EXPECT_FALSE(windows.SliderFrm().isVisible());

    EXPECT_EQ(windows.startUpExitCode(), 0);
    EXPECT_EQ(windows.VisualFrm().objectName(), QStringLiteral("VisualFrm"));

    windows.QVManagerFrm().show();
    QSignalSpy closed(&windows.QVManagerFrm(), &ManagerWindow::closed);
    prompter.answers = {true};
    clickButton(windows.QVMSettingsFrm(), "SaveBtn");
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(windows.QVManagerFrm().isVisible());
}

// One viewer state for every window, and the main window reaches the viewer's side: the film
// window shows and hides, a release over the hidden viewer is no drop.
TEST(ManagerApplicationTest, WindowsShareOneViewerStateAndTheMainWindowReachesTheViewer) {
    ensureApplication();
    TempInstall install;
    ScriptedPrompter prompter;
    ManagerApplication windows(install.app, install.home, prompter);
    EXPECT_EQ(&windows.QVManagerFrm().HRFASTDISPSTATE(), &windows.viewerState().HRFASTDISPSTATE);
    windows.QVMSettingsFrm().findChild<QCheckBox*>(QStringLiteral("HRFastDispChk"))->setChecked(false);
    EXPECT_FALSE(windows.viewerState().HRFASTDISPSTATE);

    ViewerLink* viewer = windows.QVManagerFrm().viewerLink();
    ASSERT_NE(viewer, nullptr);
    viewer->toggleFilmWindow();
    EXPECT_TRUE(windows.QVFilmFrm().isVisible());
    viewer->toggleFilmWindow();
    EXPECT_FALSE(windows.QVFilmFrm().isVisible());
    EXPECT_FALSE(viewer->seriesDroppedAt(QPoint(10, 10)));
}

// The panel-function menu of the assembled viewer: the "Stripping" submenu stands among the
// tools, before "Zoom Glass".
TEST(ManagerApplicationTest, ThePanelFunctionMenuListsItsToolsInOrder) {
    ensureApplication();
    TempInstall install;
    ScriptedPrompter prompter;
    ManagerApplication windows(install.app, install.home, prompter);
    QStringList captions;
    for (const QAction* item : windows.VisualFrm().funcMenu()->actions()) captions << item->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Cursor"), QStringLiteral("Distance"), QStringLiteral("VOI"),
                                     QStringLiteral("Stripping"), QStringLiteral("Zoom Glass")}));
}

// The 3D-stripping window works on the one viewer state and closes with the viewer's close
// button, which takes the loaded slots' boxes off their views.
TEST(ManagerApplicationTest, TheViewersCloseButtonClosesTheStrippingWindow) {
    ensureApplication();
    TempInstall install;
    ScriptedPrompter prompter;
    ManagerApplication windows(install.app, install.home, prompter);
    VolumeData& slot = windows.viewerState().VISUALVOL[0];
    slot.XDIM = slot.YDIM = slot.ZDIM = slot.TDIM = 1;
    slot.DATA.allocate(1, 1, 1);
    slot.LOADEDSTATE = true;
    EXPECT_EQ(windows.SliderFrm().objectName(), QStringLiteral("SliderFrm"));
    windows.SliderFrm().findChild<QToolButton*>(QStringLiteral("SlbBtn1"))->click();
    windows.SliderFrm().show();
    EXPECT_TRUE(slot.VOLBORDERSTATE);
    EXPECT_TRUE(windows.viewerState().strippingWindowVisible);
    windows.VisualFrm().show();
    windows.VisualFrm().VCloseBtnClick();
    EXPECT_FALSE(windows.SliderFrm().isVisible());
    EXPECT_FALSE(slot.VOLBORDERSTATE);
    EXPECT_FALSE(windows.viewerState().strippingWindowVisible);
}

// Either "Filming" button, the main window's or the viewer's, opens and closes the filming
// window, naming the selected patient and series in the audit log.
TEST(ManagerApplicationTest, FilmingButtonsShowAndHideTheFilmingWindowWithAuditLines) {
    ensureApplication();
    TempInstall install;
    ScriptedPrompter prompter;
    ManagerApplication windows(install.app, install.home, prompter);
    ManagerWindow& main = windows.QVManagerFrm();
    const QString store = main.folders().STOREPATH;
    ImageSpec spec;
    spec.patient = "DOE^JANE";
    spec.seriesNumber = 4;
    ASSERT_TRUE(writeImage(store + QStringLiteral("a.dcm"), spec));
    backdate(store + QStringLiteral("a.dcm"), 10);
    tick(main);
    selectSeries(main, 0, 0);

    auto* mainButton = main.findChild<QToolButton*>(QStringLiteral("BitBtn1"));
    auto* viewerButton = windows.VisualFrm().findChild<QToolButton*>(QStringLiteral("VisualFilmBtn"));
    ASSERT_NE(mainButton, nullptr);
    ASSERT_NE(viewerButton, nullptr);
    EXPECT_EQ(mainButton->toolTip(), QStringLiteral("Filming"));
    EXPECT_EQ(mainButton->parentWidget()->objectName(), QStringLiteral("VisualSheet"));
    for (QToolButton* opener : {mainButton, viewerButton}) {
        opener->click();
        EXPECT_TRUE(windows.QVFilmFrm().isVisible());
        (opener == mainButton ? viewerButton : mainButton)->click();
        EXPECT_FALSE(windows.QVFilmFrm().isVisible());
    }
    QFile log(store + QStringLiteral("audit.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_EQ(text.count(QStringLiteral(": Opening Filming with DOE_JANE / 4\n")), 2) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral(": Closing Filming for DOE_JANE / 4\n")), 2) << text.toStdString();
}

// The viewer's cursor tool hands a Ctrl+click's picture to the program's filming window.
TEST(ManagerApplicationTest, ACtrlClickOnAViewportImageGoesToTheFilm) {
    ensureApplication();
    TempInstall install;
    ScriptedPrompter prompter;
    ManagerApplication windows(install.app, install.home, prompter);
    ViewportImage& image = *windows.VisualFrm().viewport(0).VisualImg;
    QImage picture(768, 768, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkCyan);
    image.setPicture(picture);
    const QPoint middle(image.width() / 2, image.height() / 2);
    windows.VisualFrm().mouse().press(0, Qt::LeftButton, Qt::ControlModifier, middle);
    windows.VisualFrm().mouse().release(0, Qt::LeftButton, Qt::ControlModifier, middle);
    EXPECT_EQ(windows.QVFilmFrm().FILMPOS(), 1);
}

}  // namespace
