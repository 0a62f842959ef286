#pragma once
// dcmdata.db: the table DCMDATA, one row per stored image file, queried grouped by patient
// and by series for the main window's grids. Every outside value is a bound parameter;
// column names come only from fixed lists.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include "common/DicomData.h"

namespace qv {

extern const char* const kCreateTableStatement;
extern const char* const kCreateIdIndexStatement;

// The patient grid's ten columns and the series grid's four, in their order.
const QStringList& patientColumns();
const QStringList& seriesColumns();

// The column to order by for a clicked header title; anything that is not one of the
// grid's own columns falls back to the grid's default order.
QString patientOrderColumn(const QString& title);
QString seriesOrderColumn(const QString& title);

// What tells one patient from another: two patients of one name, or of one ID, are two
// patients. A constructor rather than an aggregate, so that a name alone never passes for a
// patient.
struct PatientKey {
    PatientKey() = default;
    PatientKey(QString patientName, QString patientId) : name(std::move(patientName)), id(std::move(patientId)) {}
    QString name;
    QString id;
    bool operator==(const PatientKey&) const = default;
};

// The values of one patient-grid row that select its files.
struct StudyKey {
    PatientKey patient;
    QString studyDate;
    QString accession;  // empty: not part of the selection
};

// One series-grid row: a series name in its own folder, of one patient. The folder holds
// one series of one study, so another study's series of that name and number is another row.
struct SeriesKey {
    PatientKey patient;
    QString serieName;
    QString folder;  // ends with "/"
};

class ImageIndex {
public:
    // dbFile is the database path; each object has its own connection.
    ImageIndex(QString dbFile, QString connectionName);
    ~ImageIndex();
    ImageIndex(const ImageIndex&) = delete;
    ImageIndex& operator=(const ImageIndex&) = delete;

    const QString& fileName() const { return fileName_; }

    // Creates the file with the table and its indexes when it does not exist; an existing
    // file is left as it is. Returns the message to show, or an empty text.
    QString createdbase();
    // Looks at an existing file at start-up: an empty one (which would show an empty store)
    // is created again, a damaged one is reported in the database's own words, a sound one
    // gets the indexes its queries need (ensureQueryIndexes). Returns the message to show, or
    // an empty text.
    QString checkdbase();
    // Adds the indexes of a new file that an existing one lacks (a file an earlier
    // installation made has only the table and its id index); the table and its rows stay as
    // they are. A file that cannot take them (read-only, a full disk) is still used: the
    // result says why the store may be slow; empty when the indexes are there.
    QString ensureQueryIndexes();

    bool open();
    void close();

    // One row for a stored file; the header's texts and numbers as they are.
    bool addtodatabase(const DICOMdata& header, const QString& storedFile, QString* error = nullptr);

    // Empties the table (and restarts its ids) inside the caller's transaction.
    bool deleteAllRows(QString* error = nullptr);

    // Whether a row already names this stored file.
    bool hasFile(const QString& storedFile);

    // Executed grid queries, ready for a QSqlQueryModel.
    QSqlQuery patientQuery(const QString& orderColumn);
    QSqlQuery seriesQuery(const PatientKey& patient, const QString& orderColumn);

    QStringList filesOfStudy(const StudyKey& study);
    QStringList filesOfSeries(const SeriesKey& series);
    // The indexed files that lie directly in a folder (ending with "/"), first stored first.
    QStringList filesInFolder(const QString& folder);

    // Deletes the rows of the given files in one transaction.
    bool deleteRowsOfFiles(const QStringList& files, QString* error = nullptr);

    // Compacts the file; no query of this connection may be active.
    bool vacuumdbase(QString* error = nullptr);

    // Compacts only when at least minFreeShare of the file's pages are free. A full
    // compaction rewrites the whole file (seconds on a large store), while the few pages a
    // series delete frees are reused by the next inserts anyway.
    bool compactIfWorthwhile(double minFreeShare = 0.1, QString* error = nullptr);

    QSqlDatabase database() const;

private:
    QString fileName_;
    QString connectionName_;
};

// One transaction on the index: the destructor rolls back unless commit() succeeded, and
// commit() says whether it did, so no path can forget either.
class IndexTransaction {
public:
    explicit IndexTransaction(ImageIndex& index);
    ~IndexTransaction();
    IndexTransaction(const IndexTransaction&) = delete;
    IndexTransaction& operator=(const IndexTransaction&) = delete;

    // False when the index did not open or the transaction did not start.
    bool begun() const { return begun_; }
    // False when the transaction never began or its commit failed; a failed commit is rolled
    // back at once.
    bool commit();
    // The database's text for the failed start or commit.
    const QString& error() const { return error_; }

private:
    QSqlDatabase db_;
    bool begun_ = false;
    bool committed_ = false;
    QString error_;
};

}  // namespace qv
