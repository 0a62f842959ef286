#pragma once
// The program's windows over a temporary install, with series staged and sorted into its
// store as the 10-second timer does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ManagerApplication.h"
#include "support/ManagerTestSupport.h"

namespace qv::test {

struct StoredSeries {
    std::string patient = "DOE^JOHN";
    std::string name;
    int number = 1;
    int files = 1;
};

class ProgramWindowsTest : public ::testing::Test {
protected:
    void SetUp() override;
    ManagerWindow& main() { return windows_->QVManagerFrm(); }
    VisualFrm& viewer() { return windows_->VisualFrm(); }
    ViewerState& state() { return windows_->viewerState(); }

    // Stages the series' images, slice k at z = k mm with image number k + 1, written last
    // slice first, and runs one timer tick, which sorts them into the store.
    void storeSeries(const std::vector<StoredSeries>& series);
    // A click on the patient's row of the main window's patient grid.
    void choosePatient(const QString& name);

    TempInstall install_;
    ScriptedPrompter prompter_;
    std::unique_ptr<ManagerApplication> windows_;
};

}  // namespace qv::test
