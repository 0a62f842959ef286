#include "manager/window/ModulePages.h"

#include <QToolButton>
#include <iterator>

namespace qv {

namespace {

struct ModuleButton {
    const char* name;
    const char* caption;
    const char* hint;
};

// The suite's modules and the CT-perfusion program, page by page.
const ModuleButton kComputeButtons[] = {
    {"ADCCompBtn", "ADC", ""},         {"DTICompBtn", "DTI", ""},       {"MultibCompBtn", "Multi b", ""},
    {"FTCompBtn", "FiberTracking", ""}, {"DCECompBtn", "DCE", ""},       {"DSCCompBtn", "DSC", ""},
    {"ASLCompBtn", "ASL", ""},         {"HMRCompBtn", "CT Perfusion", ""}, {"fMRICompBtn", "fMRI", ""},
    {"RSFMRICompBtn", "RS fMRI", ""},
};
const ModuleButton kProcessButtons[] = {
    {"StrokeDiffBtn", "Stroke Diff", "Stroke Diffusion Anlysis"},
    {"StrokePerfBtn", "Stroke Perf", "Stroke Perfusion Analysis"},
    {"CellsDiffBtn", "Cells Diff", "Cellular Infiltration Diffusion Analysis"},
    {"AngioGenesisBtn", "Angiogenesis", "Angiogenesis Perfusion Analysis"},
    {"VBMBtn", "T1 Atrophy", "Compute Atrophy Estimate"},
    {"FlairBtn", "Flair Lesions", "Flair Lesions Analysis"},
    {"FctCtmBtn", "fMRI", "Functional Connectomic Analysis"},
    {"RSFctCtmBtn", "RS fMRI", "Resting State Functional Connectomic Analysis"},
    {"StctCtmBtn", "DTI & FT", "Structural Connectom Analysis"},
    {"BFBtn", "Brain Func.", "Brain Functions Analysis"},
};

}  // namespace

ModulePages::ModulePages(QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("MainPageCtrl"));
    VisualSheet = new QWidget;
    VisualSheet->setObjectName(QStringLiteral("VisualSheet"));
    addTab(VisualSheet, QStringLiteral("Visualize"));
    auto addPage = [this](const char* title, const ModuleButton* first, const ModuleButton* last) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("%1Sheet").arg(QLatin1String(title)));
        int i = 0;
        for (const ModuleButton* b = first; b != last; ++b, ++i) {
            auto* button = new QToolButton(page);
            button->setObjectName(QLatin1String(b->name));
            button->setText(QLatin1String(b->caption));
            if (*b->hint) button->setToolTip(QLatin1String(b->hint));
            button->setGeometry(16 + (i % 2) * 120, 12 + (i / 2) * 100, 80, 80);
            if (QLatin1String(b->name) == QLatin1String("HMRCompBtn"))
                HMRCompBtn = button;
            else
                suiteButtons.push_back(button);
        }
        addTab(page, QLatin1String(title));
    };
    addPage("Compute", std::begin(kComputeButtons), std::end(kComputeButtons));
    addPage("Process", std::begin(kProcessButtons), std::end(kProcessButtons));
    RunQVBtn = new QToolButton(VisualSheet);
    RunQVBtn->setObjectName(QStringLiteral("RunQVBtn"));
    RunQVBtn->setText(QStringLiteral("Quovera"));
    RunQVBtn->setGeometry(16, 12, 80, 80);
    VisualBtn = new QToolButton(VisualSheet);
    VisualBtn->setObjectName(QStringLiteral("VisualBtn"));
    VisualBtn->setText(QStringLiteral("Visualize"));
    VisualBtn->setToolTip(QStringLiteral("Visualize selected Serie(s)"));
    VisualBtn->setGeometry(136, 12, 80, 80);
}

}  // namespace qv
