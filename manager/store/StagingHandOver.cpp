/*
 * Brings files into the staging folder in two steps, so that an unfinished one never carries a
 * name the sorter picks up. stageCopyAs reserves a hidden file, fills it from the source, makes it
 * writable and passes it to publishStaged, which gives it the first free visible name. Writers
 * that produce their own contents can call reserveStagingFile and publishStaged directly, and must
 * finish writing in between.
 */
#include "manager/store/StagingHandOver.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/AtomicFileWrite.h"
#include "manager/store/StoreFolders.h"
#include "tools/FileCopy.h"

namespace qv {

namespace {

QString candidateName(const QString& stem, int n) {
    return n == 0 ? stem + QStringLiteral(".dcm") : QStringLiteral("%1-%2.dcm").arg(stem).arg(n);
}

// Places `from` at `to` unless `to` exists. A hard link is the one step that cannot replace
// a file that appeared meanwhile; file systems without links get a check and a rename.
int placeWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    // Until the unlink the file has both names; removing the hidden one leaves the same data under
    // the final name.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    const int err = errno;
    if (err == EEXIST) return EEXIST;
    // These codes are taken to mean that linking is not possible here, so the rename below is
    // tried. Other errors, such as a full disk, go back to the caller.
    if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS && err != EXDEV) return err;
    if (QFileInfo::exists(QFile::decodeName(to))) return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

}  // namespace

QString publishStaged(const QString& hiddenFile, const QString& stagingFolder, const QString& preferredName,
                      QString* error) {
    const QString folder = withTrailingSlash(stagingFolder);
    // Only the last component: an outside name must not place a file elsewhere.
    QString stem = QFileInfo(preferredName).fileName();
    if (stem.endsWith(QLatin1String(".dcm"), Qt::CaseInsensitive)) stem.chop(4);
    // A leading dot would keep the published file hidden: ".scan.dcm" becomes "image.scan", and a
    // bare ".dcm" becomes "image".
    if (stem.isEmpty() || stem.startsWith(QLatin1Char('.'))) stem.prepend(QStringLiteral("image"));
    const QByteArray from = QFile::encodeName(hiddenFile);
    // With "scan.dcm" and "scan-1.dcm" taken, the third try gives "scan-2.dcm". Only an occupied
    // name leads to another try; a different error ends the loop.
    for (int n = 0; n < 100000; ++n) {
        const QString target = folder + candidateName(stem, n);
        const int rc = placeWithoutReplacing(from, QFile::encodeName(target));
        if (rc == 0) return target;
        if (rc != EEXIST) {
            if (error) *error = QStringLiteral("Unable to stage %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(rc)));
            QFile::remove(hiddenFile);
            return {};
        }
    }
    if (error) *error = QStringLiteral("No free name in staging for ") + preferredName;
    QFile::remove(hiddenFile);
    return {};
}

// The hidden file is made in the staging folder itself, so publishing only changes its name and
// copies no data.
QString reserveStagingFile(const QString& stagingFolder, const QString& forName) {
    const std::filesystem::path target =
        std::filesystem::path(QFile::encodeName(withTrailingSlash(stagingFolder)).toStdString()) /
        QFile::encodeName(QFileInfo(forName).fileName()).toStdString();
    const std::filesystem::path hidden = reserveHiddenBeside(target, "stage");
    return hidden.empty() ? QString() : QFile::decodeName(QByteArray::fromStdString(hidden.string()));
}

QString stageCopy(const QString& source, const QString& stagingFolder, QString* error) {
    return stageCopyAs(source, stagingFolder, QFileInfo(source).fileName(), error);
}

QString stageCopyAs(const QString& source, const QString& stagingFolder, const QString& preferredName,
                    QString* error) {
    // Links are resolved to the file behind them; a missing source or broken link gives an empty
    // path. The staged name still comes from preferredName, not from the link's target.
    const QString real = QFileInfo(source).canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isFile()) {
        if (error) *error = QStringLiteral("Not a file: ") + source;
        return {};
    }
    const QString hidden = reserveStagingFile(stagingFolder, preferredName);
    if (hidden.isEmpty()) {
        if (error) *error = QStringLiteral("Unable to write into ") + stagingFolder;
        return {};
    }
    std::string why;
    if (!copyFilePreserving(QFile::encodeName(real).toStdString(), QFile::encodeName(hidden).toStdString(), &why)) {
        QFile::remove(hidden);
        if (error) *error = QStringLiteral("Unable to copy %1: %2").arg(source, QString::fromStdString(why));
        return {};
    }
    // Permissions must be set before publishing, since the sorter may open the file as soon as its
    // visible name exists.
    QFile::setPermissions(hidden, QFile::permissions(hidden) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return publishStaged(hidden, stagingFolder, preferredName, error);
}

}  // namespace qv
