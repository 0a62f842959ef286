#pragma once
// A recursive search for one image file per folder.
#include <QString>
#include <QStringList>

namespace qv {

// FILESPEC is a folder followed by a file mask ("/store/*.dcm"). In the mask's folder and in
// every folder below it, the first file in name order that the mask matches (case-sensitive)
// is appended to FILELOOKLST. Folders reached through symbolic links are not entered, so a
// link cycle cannot make the search endless. True when a file was added.
bool FILELOOK(const QString& FILESPEC, QStringList& FILELOOKLST);

}  // namespace qv
