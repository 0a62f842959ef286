// The "Stripping" submenu of the panel-function menu on the viewer window: its items, the
// letters and marks, the octants of the cursor voxel, the undo and the 3D-stripping window's
// toggle, with a stand-in for the GPU views that records what it is asked.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/MenuMarks.h"
#include "support/RecordingGpuViews.h"
#include "support/ViewerHarness.h"
#include "viewer/SharedMenu.h"
#include "viewer/SliderFrm.h"
#include "viewer/StrippingMenu.h"
#include "viewer/StrippingViewerLink.h"
#include "viewer/ViewportPanel.h"

using namespace qv;
using namespace qv::test;

namespace {

// The viewer with FuncMn on its eight function buttons: the four panel tools, "Cursor" marked,
// and the stripping submenu.
struct Stripping : ViewerHarness {
    RecordingGpuViews gpuViews;
    VisualFrmStrippingLink link{*viewer};
    SliderFrm window{*state, link};
    SharedMenu FuncMn{QStringLiteral("FuncMn"), nullptr};
    std::unique_ptr<StrippingMenu> menu;

    Stripping() {
        viewer->setGpuViews(&gpuViews);
        std::vector<QObject*> buttons;
        for (int k = 0; k < kViewports; ++k) {
            FuncMn.attach(panel(k).VPFuncBtn);
            buttons.push_back(panel(k).VPFuncBtn);
        }
        for (const char* name : {"CursorFuncMn", "DistFuncMn", "ROIFuncMn", "ZoomGlassFuncMn"})
            FuncMn.addItem(QLatin1String(name), QLatin1String(name), [] {});
        menu = std::make_unique<StrippingMenu>(FuncMn, buttons, *state, link, window);
        markCursor();
    }
    QAction* item(const char* name) { return FuncMn.findChild<QAction*>(QLatin1String(name)); }
    void markCursor() { setMenuMarks(item("CursorFuncMn"), true); }
    // A right click on viewport k's function button opens FuncMn; the item is chosen.
    void choose(int k, const char* name) {
        emit panel(k).VPFuncBtn->customContextMenuRequested(QPoint(4, 4));
        item(name)->trigger();
        FuncMn.hide();
    }
    // Slot k as an X x Y x Z volume of T frames without zeros, with its backup.
    VolumeData& load(int k, int X, int Y, int Z, int T) {
        VolumeData& v =
            fillSlot(*state, k, X, Y, Z, [](int s, int y, int x) { return 1 + (s * 7 + y * 3 + x) % 900; }, T);
        v.BCKDATA = v.DATA.deepCopy();
        return v;
    }
    // The items of the whole menu that carry a check or default mark.
    std::vector<std::string> marked() const {
        std::vector<std::string> names;
        std::vector<const QMenu*> menus{&FuncMn};
        for (size_t i = 0; i < menus.size(); ++i)
            for (QAction* a : menus[i]->actions()) {
                if (a->isChecked()) names.push_back(a->objectName().toStdString());
                if (hasDefaultMark(a)) names.push_back("default " + a->objectName().toStdString());
                if (auto* sub = a->menu<QMenu*>()) menus.push_back(sub);
            }
        return names;
    }
};

size_t zeros(const VoxelVolume& v) { return static_cast<size_t>(std::count(v.data(), v.data() + v.size(), 0)); }

bool sameBytes(const VoxelVolume& a, const VoxelVolume& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(int16_t)) == 0;
}

TEST(StrippingMenuTest, ItemsInTheirPlacesAndOpeningTheSubmenuTakesTheCursorMark) {
    Stripping h;
    const struct {
        const char* name;
        const char* caption;
        const char* parent;
    } items[] = {
        {"StripMn", "Stripping", "FuncMn"},
        {"InStripMn", "Stripping Inside", "StripMn"},
        {"SliceInStripMn", "Slice Stripping", "InStripMn"},
        {"VolInStripMn", "Volume Stripping", "InStripMn"},
        {"OutStripMn", "Stripping Outside", "StripMn"},
        {"SliceOutStripMn", "Slice Stripping", "OutStripMn"},
        {"VolOutStripMn", "Volume Stripping", "OutStripMn"},
        {"CrossStripMn", "Stripping from Cross", "StripMn"},
        {"lastripmn", "Antero-Left Stripping", "CrossStripMn"},
        {"rastripmn", "Antero-Right Stripping", "CrossStripMn"},
        {"lpstripmn", "Postero-Left Stripping", "CrossStripMn"},
        {"rpstripmn", "Postero-Right Stripping", "CrossStripMn"},
        {"TDStripMn", "3D Stripping", "StripMn"},
        {"UndoStripMn", "Undo Stripping", "StripMn"},
    };
    for (const auto& i : items) {
        QAction* a = h.item(i.name);
        ASSERT_NE(a, nullptr) << i.name;
        EXPECT_EQ(a->text(), QLatin1String(i.caption)) << i.name;
        const QMenu* parent =
            std::strcmp(i.parent, "FuncMn") == 0 ? &h.FuncMn : h.FuncMn.findChild<QMenu*>(QLatin1String(i.parent));
        ASSERT_NE(parent, nullptr) << i.parent;
        EXPECT_TRUE(parent->actions().contains(a)) << i.name;
    }
    EXPECT_EQ(h.marked(), (std::vector<std::string>{"CursorFuncMn", "default CursorFuncMn"}));
    emit h.menu->StripMn->aboutToShow();
    EXPECT_TRUE(h.marked().empty());
    EXPECT_TRUE(h.gpuViews.calls.empty());
}

TEST(StrippingMenuTest, LettersGoOnTheFunctionButtonWithTheAnglesResetAndNoMark) {
    Stripping h;
    h.load(2, 8, 8, 4, 1);
    const struct {
        const char* item;
        const char* letter;
    } cases[] = {{"SliceInStripMn", "i"}, {"VolInStripMn", "I"}, {"SliceOutStripMn", "e"}, {"VolOutStripMn", "E"}};
    for (const auto& c : cases) {
        h.markCursor();
        h.state->VISUALVOL[2].ANGLE3D = {10, -20, 30};
        h.takeRenders();
        h.choose(2, c.item);
        EXPECT_EQ(h.panel(2).VPFuncBtn->text(), QLatin1String(c.letter)) << c.item;
        EXPECT_EQ(h.state->VISUALVOL[2].ANGLE3D, (std::array<float, 3>{0, 0, 0})) << c.item;
        EXPECT_EQ(h.takeRenders(), (std::vector<int>{2})) << c.item;
        EXPECT_TRUE(h.marked().empty()) << c.item;
    }
    for (int k : {0, 1, 3}) EXPECT_EQ(h.panel(k).VPFuncBtn->text(), QStringLiteral("U"));

    // A menu that no function button opened only loses its marks.
    h.FuncMn.setPopupComponent(nullptr);
    h.markCursor();
    h.load(0, 8, 8, 4, 1).VOLLOC = {0, 0, 0};
    h.takeRenders();
    for (const char* name : {"VolOutStripMn", "lpstripmn", "UndoStripMn"}) h.item(name)->trigger();
    EXPECT_TRUE(h.takeRenders().empty());
    EXPECT_TRUE(h.gpuViews.calls.empty());
    EXPECT_EQ(zeros(h.state->VISUALVOL[0].DATA), 0u);
    EXPECT_TRUE(h.marked().empty());
}

TEST(StrippingMenuTest, OctantsOfTheCursorVoxelInEveryFrameThenTheViewportAndItsGpuVolume) {
    const struct {
        const char* item;
        size_t zeroed;  // columns x rows x 7 slices x 3 frames
        std::vector<std::array<int, 3>> zero, kept;  // (x, y, z) in the last frame
    } cases[] = {
        {"lastripmn", 54u * 20 * 7 * 3, {{10, 19, 5}, {63, 0, 11}}, {{9, 19, 5}, {10, 20, 5}, {10, 19, 4}}},
        {"rastripmn", 10u * 20 * 7 * 3, {{9, 19, 5}, {0, 0, 11}}, {{10, 19, 5}, {9, 20, 5}, {9, 19, 4}}},
        {"lpstripmn", 54u * 44 * 7 * 3, {{10, 20, 5}, {63, 63, 11}}, {{9, 20, 5}, {10, 19, 5}, {10, 20, 4}}},
        {"rpstripmn", 11u * 44 * 7 * 3, {{10, 20, 5}, {0, 63, 11}}, {{11, 20, 5}, {10, 19, 5}, {10, 20, 4}}},
    };
    Stripping h;
    for (const auto& c : cases) {
        VolumeData& v = h.load(1, 64, 64, 12, 3);
        const VoxelVolume loaded = v.DATA.deepCopy();
        v.VOLLOC = {10.7f, 20.2f, 5.9f};
        h.takeRenders();
        h.choose(1, c.item);
        EXPECT_EQ(zeros(v.DATA), c.zeroed) << c.item;
        for (const auto& p : c.zero) EXPECT_EQ(v.DATA(2 * 12 + p[2], p[1], p[0]), 0) << c.item;
        for (const auto& p : c.kept) EXPECT_NE(v.DATA(2 * 12 + p[2], p[1], p[0]), 0) << c.item;
        EXPECT_TRUE(sameBytes(v.BCKDATA, loaded)) << c.item;
        EXPECT_EQ(h.takeRenders(), (std::vector<int>{1})) << c.item;
        EXPECT_EQ(h.gpuViews.calls, (std::vector<std::string>{"LOADMEM 1", "invalidate 1"})) << c.item;
        h.gpuViews.calls.clear();
        EXPECT_TRUE(h.marked().empty());
    }
}

TEST(StrippingMenuTest, UndoAfterOctantsAndKeepInsideRestoresEveryByteAndTheGpuWindow) {
    Stripping h;
    VolumeData& v = h.load(3, 20, 16, 8, 2);
    const VoxelVolume loaded = v.DATA.deepCopy();
    h.state->LOWDISPTHR[3] = -50;
    h.state->VRDISPMAX[3] = 400;
    v.VOLLOC = {5, 6, 2};
    h.choose(3, "lastripmn");
    h.choose(3, "rpstripmn");
    h.window.findChild<QToolButton*>(QStringLiteral("SlbBtn4"))->click();
    h.window.findChild<QPushButton*>(QStringLiteral("InsidedSldBtn"))->click();
    ASSERT_GT(zeros(v.DATA), 0u);
    h.gpuViews.calls.clear();
    h.takeRenders();

    h.choose(3, "UndoStripMn");
    EXPECT_TRUE(sameBytes(v.DATA, loaded));
    EXPECT_TRUE(sameBytes(v.BCKDATA, loaded));
    EXPECT_EQ(h.takeRenders(), (std::vector<int>{3}));
    EXPECT_EQ(h.gpuViews.calls,
              (std::vector<std::string>{"LOADMEM 3", "SETDISPLAYMINMAX -50.000000 350.000000 3", "invalidate 3"}));
}

TEST(StrippingMenuTest, EmptySlotsAndCursorsOutsideTheVolumeChangeNothing) {
    Stripping h;
    for (const char* name : {"lpstripmn", "UndoStripMn"}) EXPECT_NO_THROW(h.choose(0, name));
    EXPECT_TRUE(h.state->VISUALVOL[0].DATA.empty());
    // The octant's command shows the viewport again all the same; the undo's rebuild keeps the
    // volume an empty slot's view had.
    EXPECT_EQ(h.gpuViews.rebuilt(), (std::vector<int>{0}));

    VolumeData& v = h.load(0, 8, 8, 4, 2);
    v.VOLLOC = {3, 3, 4};  // beyond the last slice
    h.choose(0, "lpstripmn");
    v.VOLLOC = {-20, 50, 1};  // before the first column: nothing right of it
    h.choose(0, "rastripmn");
    EXPECT_TRUE(sameBytes(v.DATA, v.BCKDATA));
}

TEST(StrippingMenuTest, TheThreeDStrippingItemShowsAndHidesTheWindow) {
    Stripping h;
    h.load(2, 8, 8, 4, 1);
    h.window.findChild<QToolButton*>(QStringLiteral("SlbBtn3"))->click();
    h.choose(2, "TDStripMn");
    EXPECT_TRUE(h.window.isVisible());
    EXPECT_TRUE(h.state->VISUALVOL[2].VOLBORDERSTATE);
    // The other commands leave its mark: it tells whether the window is shown.
    h.choose(2, "VolInStripMn");
    EXPECT_EQ(h.marked(), (std::vector<std::string>{"TDStripMn"}));

    h.choose(2, "TDStripMn");
    EXPECT_FALSE(h.window.isVisible());
    EXPECT_FALSE(h.menu->TDStripMn->isChecked());
    EXPECT_FALSE(h.state->VISUALVOL[2].VOLBORDERSTATE);

    // Closing the window takes the mark too.
    h.menu->TDStripMnClick();
    EXPECT_TRUE(h.menu->TDStripMn->isChecked());
    h.window.close();
    EXPECT_FALSE(h.menu->TDStripMn->isChecked());
    EXPECT_FALSE(h.state->strippingWindowVisible);
}

}  // namespace
