#pragma once
// DICOM media described by a DICOMDIR: the image files that its IMAGE records reference,
// found below the DICOMDIR's folder with path components matched regardless of case (media
// written on one system are often read with upper or lower case names on another), the
// preview tree of their patients and series, and the staging of the files.
#include <QString>
#include <QStringList>
#include <string>

class QTreeWidget;

namespace qv {

// The file a Referenced File ID names below mediaFolder, or an empty text when there is
// none or the ID would leave the folder. Components are separated by "\" (or "/").
QString resolveReferencedFile(const QString& mediaFolder, const std::string& fileId);

struct MediaFiles {
    QString error;       // the DICOMDIR could not be read
    QStringList files;   // the referenced files that exist, in the directory's order
    QStringList missing; // referenced file IDs with no file
};

MediaFiles listDicomDirFiles(const QString& dicomdirPath);

// Adds the "DICOMDIR Structure:" node, then one node per patient with a child per series
// ("<series number> : <description>"), read from one sample file per folder.
void ddirtreeview(QTreeWidget* tree, const QStringList& files);

// The staged name of a chosen file: its own name (folders dropped) with the extension changed
// to ".dcm", or ".dcm" added when it has none.
QString stagedNameFor(const QString& fileName);

struct StagingResult {
    QStringList staged;
    QStringList failures;  // one line per file not staged
};

// Copies each file into the staging folder under its name with the extension changed to
// ".dcm", never replacing a staged file.
StagingResult stageFiles(const QStringList& files, const QString& stagingFolder);

}  // namespace qv
