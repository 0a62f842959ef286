#pragma once
// The curve plot's fonts copied from the built application folder into a test's own.
#include <QString>

namespace qv::test {

// Copies DataBase/FreeMono.ttf and DataBase/DejaVuSans-Bold.ttf into appFolder (ends with "/"):
// the title is drawn in the stand-in.
void copyCurvePlotFonts(const QString& appFolder);

}  // namespace qv::test
