/*
 * Builds the main window's tabs: a first page of fixed buttons, then two pages filled from the
 * analysisModules() table, ten entries each, in table order. Button and caption object names come
 * from that table, so a lookup by name depends on it. No click is connected here; the buttons are
 * left in public members for the owner to wire up.
 */
#include "manager/window/ModulePages.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "manager/analysis/AnalysisLauncher.h"

namespace qv {

namespace {

// Two 80 x 80 buttons a row, each with its caption field right under it. A caption field is
// wider than its button, centred under it, so that the longest captions ("FiberTracking",
// "CT Perfusion") show whole.
constexpr int kButtonSide = 80;
constexpr int kCaptionWidth = 104;
constexpr int kCaptionHeight = 18;
// The 80 of the button and the 18 of the caption leave 6 pixels before the next row, so a taller
// caption needs a larger pitch.
constexpr int kRowPitch = 104;
constexpr int kColumnPitch = 120;
constexpr int kButtonsPerPage = 10;

}  // namespace

ModulePages::ModulePages(QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("MainPageCtrl"));
    VisualSheet = new QWidget;
    VisualSheet->setObjectName(QStringLiteral("VisualSheet"));
    addTab(VisualSheet, QStringLiteral("Visualize"));

    const std::vector<AnalysisModule>& modules = analysisModules();
    for (const char* title : {"Compute", "Process"}) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("%1Sheet").arg(QLatin1String(title)));
        // count() is 1 while only the Visualize page exists, so Compute starts at entry 0 and
        // Process at entry 10; a tab added earlier would shift this. The at() below throws if the
        // table has fewer than 20 entries.
        const int first = count() == 1 ? 0 : kButtonsPerPage;
        for (int i = 0; i < kButtonsPerPage; ++i) {
            const AnalysisModule& m = modules.at(static_cast<size_t>(first + i));
            // Entry i = 3 lands in the right column of the second row: left 16 + 120 = 136, top 8
            // + 104 = 112.
            const int left = 16 + (i % 2) * kColumnPitch;
            const int top = 8 + (i / 2) * kRowPitch;
            auto* button = new QToolButton(page);
            button->setObjectName(QLatin1String(m.button));
            button->setAccessibleName(QLatin1String(m.caption));
            if (*m.hint) button->setToolTip(QLatin1String(m.hint));
            button->setGeometry(left, top, kButtonSide, kButtonSide);
            auto* caption = new QLineEdit(QLatin1String(m.caption), page);
            caption->setObjectName(QLatin1String(m.button) + QStringLiteral("Caption"));
            caption->setReadOnly(true);
            caption->setAlignment(Qt::AlignCenter);
            caption->setGeometry(left - (kCaptionWidth - kButtonSide) / 2, top + kButtonSide, kCaptionWidth,
                                 kCaptionHeight);
            if (i == 0) connect(caption, &QLineEdit::textChanged, this, &ModulePages::Edit1Change);
            if (i == 1) connect(caption, &QLineEdit::textChanged, this, &ModulePages::Edit2Change);
            // QLatin1String compares the characters, where two plain char pointers would compare
            // addresses. The button with this name stays out of suiteButtons, so a loop over that
            // list does not reach it.
            if (QLatin1String(m.button) == QLatin1String("HMRCompBtn"))
                HMRCompBtn = button;
            else
                suiteButtons.push_back(button);
        }
        addTab(page, QLatin1String(title));
    }
    RunQVBtn = new QToolButton(VisualSheet);
    RunQVBtn->setObjectName(QStringLiteral("RunQVBtn"));
    RunQVBtn->setText(QStringLiteral("Quovera"));
    RunQVBtn->setGeometry(16, 12, kButtonSide, kButtonSide);
    VisualBtn = new QToolButton(VisualSheet);
    VisualBtn->setObjectName(QStringLiteral("VisualBtn"));
    VisualBtn->setText(QStringLiteral("Visualize"));
    VisualBtn->setToolTip(QStringLiteral("Visualize selected Serie(s)"));
    VisualBtn->setGeometry(16 + kColumnPitch, 12, kButtonSide, kButtonSide);
    // The page holds two columns like the module pages: the third button opens a second row.
    BitBtn1 = new QToolButton(VisualSheet);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setText(QStringLiteral("Filming"));
    BitBtn1->setToolTip(QStringLiteral("Filming"));
    BitBtn1->setGeometry(16, 12 + kRowPitch, kButtonSide, kButtonSide);
    Button1 = new QPushButton(QStringLiteral("Button1"), VisualSheet);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(16, 12 + 2 * kRowPitch, kButtonSide, 24);
    // An explicit hide() keeps the button hidden when its page is shown.
    Button1->hide();
}

}  // namespace qv
