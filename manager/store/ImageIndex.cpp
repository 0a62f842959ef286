#include "manager/store/ImageIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QVariant>
#include <algorithm>
#include <string_view>

namespace qv {

const char* const kCreateTableStatement =
    "CREATE TABLE \"DCMDATA\"( \"id\" Integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"Patient_Name\" Char(128) "
    "NOT NULL, \"Study_Date\" Char(32) NOT NULL, \"Study_Modality\" Char(2) NOT NULL, \"Study_Description\" "
    "Char(128) NOT NULL, \"Study_Accession\" Char(32) NOT NULL, \"Institution\" Char(128) NOT NULL, "
    "\"Patient_ID\" Char(32) NOT NULL, \"Patient_DOB\" Char(32) NOT NULL, \"Patient_Sex\" Char(1) NOT NULL, "
    "\"Referring_Physician\" Char(128) NOT NULL, \"Serie_Name\" Char(128) NOT NULL, \"Serie_Number\" Integer "
    "NOT NULL, \"Image_Number\" Integer NOT NULL, \"Image_File\" Char(255) NOT NULL);";
const char* const kCreateIdIndexStatement = "CREATE UNIQUE INDEX \"Data_id_idx\" ON \"DCMDATA\"( \"id\" );";

namespace {

// The grids and the selections go by patient (name and ID), deletions and folders by file.
// The patient index keeps each patient's rows in id order, so a patient's first row is one
// seek away. A new file gets them with the table; a file an earlier installation made gets
// them when it is opened, so each statement must leave an index of its name as it is (a
// changed index takes a new name).
constexpr std::string_view kExtraIndexes[] = {
    "CREATE INDEX IF NOT EXISTS \"DCMDATA_PatientKey_idx\" ON \"DCMDATA\"( \"Patient_Name\", \"Patient_ID\" );",
    "CREATE INDEX IF NOT EXISTS \"DCMDATA_File_idx\" ON \"DCMDATA\"( \"Image_File\" );",
};
static_assert(std::ranges::all_of(kExtraIndexes,
                                  [](std::string_view s) { return s.find(" INDEX IF NOT EXISTS ") != s.npos; }),
              "an index statement run on an existing file must keep an index that is already there");

QString statementText(std::string_view statement) {
    return QString::fromLatin1(statement.data(), static_cast<qsizetype>(statement.size()));
}

// A file's folder: its path up to its last "/" (rtrim drops the trailing characters that are
// not "/").
const char* const kFolderOfFile = "rtrim(\"Image_File\", replace(\"Image_File\", '/', ''))";

// The rows of the files directly in a folder: a range on the file index ("0" follows "/"),
// then the folder itself, which leaves out the files of its subfolders. Three values, bound by
// bindFolder.
QString inFolder() {
    return QStringLiteral("\"Image_File\" >= ? AND \"Image_File\" < ? AND %1 = ?").arg(QLatin1String(kFolderOfFile));
}

// A null text would be bound as NULL, which equals nothing: the columns hold "" instead.
void bindText(QSqlQuery& q, const QString& text) { q.addBindValue(text.isNull() ? QStringLiteral("") : text); }

void bindPatient(QSqlQuery& q, const PatientKey& patient) {
    bindText(q, patient.name);
    bindText(q, patient.id);
}

void bindFolder(QSqlQuery& q, const QString& folder) {
    q.addBindValue(folder);
    q.addBindValue(folder.chopped(1) + QLatin1Char('0'));
    q.addBindValue(folder);
}

QString quoted(const QString& column) { return QLatin1Char('"') + column + QLatin1Char('"'); }

QString columnList(const QStringList& columns) {
    QStringList q;
    for (const QString& c : columns) q << quoted(c);
    return q.join(QStringLiteral(", "));
}

QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The database's own words ("database disk image is malformed") where it gave any.
QString errorText(const QSqlError& e) { return e.databaseText().isEmpty() ? e.text() : e.databaseText(); }

void setError(QString* error, const QSqlError& e) {
    if (error) *error = errorText(e);
}

// A statement that does not prepare (a damaged file, a missing table) would otherwise fail
// at its execution as "Parameter count mismatch", hiding the database's reason.
bool prepareQuery(QSqlQuery& q, const QString& sql, QString* error = nullptr) {
    if (q.prepare(sql)) return true;
    setError(error, q.lastError());
    return false;
}

QStringList fileColumn(QSqlQuery& q) {
    QStringList files;
    while (q.next()) files << q.value(0).toString();
    return files;
}

}  // namespace

const QStringList& patientColumns() {
    static const QStringList columns{QStringLiteral("Patient_Name"), QStringLiteral("Study_Date"),
                                     QStringLiteral("Study_Modality"), QStringLiteral("Study_Description"),
                                     QStringLiteral("Study_Accession"), QStringLiteral("Institution"),
                                     QStringLiteral("Patient_ID"), QStringLiteral("Patient_DOB"),
                                     QStringLiteral("Patient_Sex"), QStringLiteral("Referring_Physician")};
    return columns;
}

const QStringList& seriesColumns() {
    static const QStringList columns{QStringLiteral("Serie_Number"), QStringLiteral("Serie_Name"),
                                     QStringLiteral("Study_Modality"), QStringLiteral("Image_File")};
    return columns;
}

QString patientOrderColumn(const QString& title) {
    return patientColumns().contains(title) ? title : patientColumns().first();
}

QString seriesOrderColumn(const QString& title) {
    return seriesColumns().contains(title) ? title : seriesColumns().first();
}

ImageIndex::ImageIndex(QString dbFile, QString connectionName)
    : fileName_(std::move(dbFile)), connectionName_(std::move(connectionName)) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(fileName_);
}

ImageIndex::~ImageIndex() {
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

QSqlDatabase ImageIndex::database() const { return QSqlDatabase::database(connectionName_, false); }

bool ImageIndex::open() {
    QSqlDatabase db = database();
    return db.isOpen() || db.open();
}

void ImageIndex::close() {
    QSqlDatabase db = database();
    if (db.isOpen()) db.close();
}

QString ImageIndex::createdbase() {
    close();
    const QFileInfo info(fileName_);
    if (info.exists()) return {};
    if (!info.dir().exists()) return QStringLiteral("Unable to Create new Database");
    if (!open()) return QStringLiteral("Unable to Create new Database");
    IndexTransaction transaction(*this);
    QSqlQuery q(database());
    bool ok = transaction.begun() && q.exec(QString::fromLatin1(kCreateTableStatement)) &&
              q.exec(QString::fromLatin1(kCreateIdIndexStatement));
    for (std::string_view statement : kExtraIndexes) ok = ok && q.exec(statementText(statement));
    if (!ok || !transaction.commit()) return QStringLiteral("Unable to Create new Database");
    return {};
}

QString ImageIndex::checkdbase() {
    const QFileInfo info(fileName_);
    if (!info.exists()) return {};
    if (info.size() == 0) {
        close();
        if (!QFile::remove(fileName_)) return QStringLiteral("The DataBase file ") + fileName_ + QStringLiteral(" is empty");
        const QString created = createdbase();
        if (!created.isEmpty()) return created;
        return QStringLiteral("The DataBase file ") + fileName_ + QStringLiteral(" was empty and has been created again");
    }
    auto damaged = [this](const QString& why) {
        return QStringLiteral("The DataBase ") + fileName_ + QStringLiteral(" is damaged (") + why +
               QStringLiteral("): re-index the DataBase to build it again from the stored images");
    };
    if (!open()) return damaged(errorText(database().lastError()));
    QSqlQuery q(database());
    // Reads every page once: a file cut short shows here, not as an empty grid.
    if (!q.exec(QStringLiteral("PRAGMA quick_check(1)")) || !q.next()) return damaged(errorText(q.lastError()));
    if (const QString verdict = q.value(0).toString(); verdict != QStringLiteral("ok")) return damaged(verdict);
    if (!q.exec(QStringLiteral("SELECT 1 FROM \"DCMDATA\" LIMIT 1"))) return damaged(errorText(q.lastError()));
    q.finish();
    return ensureQueryIndexes();
}

QString ImageIndex::ensureQueryIndexes() {
    // Without them every grid query reads the whole table once or twice per patient.
    auto slow = [this](const QString& why) {
        return QStringLiteral("The DataBase ") + fileName_ + QStringLiteral(" cannot take the indexes that keep it fast (") +
               why + QStringLiteral("): the store may be slow");
    };
    IndexTransaction transaction(*this);
    if (!transaction.begun()) return slow(transaction.error());
    QSqlQuery q(database());
    for (std::string_view statement : kExtraIndexes)
        if (!q.exec(statementText(statement))) return slow(errorText(q.lastError()));
    if (!transaction.commit()) return slow(transaction.error());
    return {};
}

bool ImageIndex::addtodatabase(const DICOMdata& h, const QString& storedFile, QString* error) {
    if (!open()) {
        setError(error, database().lastError());
        return false;
    }
    QSqlQuery q(database());
    if (!prepareQuery(q,
                      QStringLiteral("INSERT INTO \"DCMDATA\" (\"Patient_Name\", \"Study_Date\", \"Study_Modality\", "
                                     "\"Study_Description\", \"Study_Accession\", \"Institution\", \"Patient_ID\", "
                                     "\"Patient_DOB\", \"Patient_Sex\", \"Referring_Physician\", \"Serie_Name\", "
                                     "\"Serie_Number\", \"Image_Number\", \"Image_File\") "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      error))
        return false;
    for (const std::string* s : {&h.PATIENTNAME, &h.STUDYDATE, &h.MODALITY, &h.STUDDESCRIPT, &h.ACCESSION,
                                  &h.INSTITUTION, &h.PATIENTID, &h.PATBIRTHDAY, &h.PATSEX, &h.REFERRINGPHYSICIAN,
                                  &h.SERIENAME})
        q.addBindValue(fromUtf8(*s));
    q.addBindValue(static_cast<qlonglong>(h.SERIESNUM));
    q.addBindValue(static_cast<qlonglong>(h.IMAGENUM));
    q.addBindValue(storedFile);
    if (!q.exec()) {
        setError(error, q.lastError());
        return false;
    }
    return true;
}

bool ImageIndex::deleteAllRows(QString* error) {
    if (!open()) {
        setError(error, database().lastError());
        return false;
    }
    QSqlQuery q(database());
    // A rebuilt index numbers its rows from 1 again, as a new file would.
    if (!q.exec(QStringLiteral("DELETE FROM \"DCMDATA\"")) ||
        !q.exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = 'DCMDATA'"))) {
        setError(error, q.lastError());
        return false;
    }
    return true;
}

bool ImageIndex::hasFile(const QString& storedFile) {
    if (!open()) return false;
    QSqlQuery q(database());
    if (!prepareQuery(q, QStringLiteral("SELECT 1 FROM \"DCMDATA\" WHERE \"Image_File\" = ? LIMIT 1"))) return false;
    q.addBindValue(storedFile);
    return q.exec() && q.next();
}

QSqlQuery ImageIndex::patientQuery(const QString& orderColumn) {
    open();
    QSqlQuery q(database());
    // One row per patient name and ID, the other columns from the patient's first stored row.
    // The patients are walked from one to the next on the patient index: the next ID of the
    // same name, else the next name with its first ID (a few seeks per patient), which keeps the
    // grid fast on a store of hundreds of thousands of images.
    q.prepare(QStringLiteral(
                  "WITH RECURSIVE \"patients\"(\"n\", \"i\") AS (SELECT \"Patient_Name\", min(\"Patient_ID\") "
                  "FROM \"DCMDATA\" WHERE \"Patient_Name\" = (SELECT min(\"Patient_Name\") FROM \"DCMDATA\") "
                  "UNION ALL SELECT "
                  "coalesce((SELECT \"n\" FROM \"DCMDATA\" WHERE \"Patient_Name\" = \"n\" AND \"Patient_ID\" > "
                  "\"i\" LIMIT 1), (SELECT min(\"Patient_Name\") FROM \"DCMDATA\" WHERE \"Patient_Name\" > \"n\")), "
                  "coalesce((SELECT min(\"Patient_ID\") FROM \"DCMDATA\" WHERE \"Patient_Name\" = \"n\" AND "
                  "\"Patient_ID\" > \"i\"), (SELECT min(\"Patient_ID\") FROM \"DCMDATA\" WHERE \"Patient_Name\" = "
                  "(SELECT min(\"Patient_Name\") FROM \"DCMDATA\" WHERE \"Patient_Name\" > \"n\"))) "
                  "FROM \"patients\" WHERE \"n\" IS NOT NULL) "
                  "SELECT %1 FROM \"DCMDATA\" WHERE \"id\" IN (SELECT (SELECT min(\"id\") FROM \"DCMDATA\" WHERE "
                  "\"Patient_Name\" = \"n\" AND \"Patient_ID\" = \"i\") FROM \"patients\" WHERE \"n\" IS NOT NULL) "
                  "ORDER BY %2, \"id\"")
                  .arg(columnList(patientColumns()), quoted(patientOrderColumn(orderColumn))));
    q.exec();
    return q;
}

QSqlQuery ImageIndex::seriesQuery(const PatientKey& patient, const QString& orderColumn) {
    open();
    QSqlQuery q(database());
    // One row per series name and folder: the sorter gives every series a folder of its own
    // (an analysis run again, or the same description in another study), which a grouping by
    // name alone would show as one.
    q.prepare(QStringLiteral("SELECT %1 FROM \"DCMDATA\" WHERE \"id\" IN (SELECT min(\"id\") FROM \"DCMDATA\" "
                             "WHERE \"Patient_Name\" = ? AND \"Patient_ID\" = ? GROUP BY \"Serie_Name\", %2) "
                             "ORDER BY %3, \"id\"")
                  .arg(columnList(seriesColumns()), QLatin1String(kFolderOfFile),
                       quoted(seriesOrderColumn(orderColumn))));
    bindPatient(q, patient);
    q.exec();
    return q;
}

QStringList ImageIndex::filesOfStudy(const StudyKey& study) {
    if (!open()) return {};
    QSqlQuery q(database());
    QString sql = QStringLiteral("SELECT \"Image_File\" FROM \"DCMDATA\" WHERE \"Patient_Name\" = ? AND "
                                 "\"Patient_ID\" = ? AND \"Study_Date\" = ?");
    if (!study.accession.isEmpty()) sql += QStringLiteral(" AND \"Study_Accession\" = ?");
    q.prepare(sql);
    bindPatient(q, study.patient);
    bindText(q, study.studyDate);
    if (!study.accession.isEmpty()) q.addBindValue(study.accession);
    if (!q.exec()) return {};
    return fileColumn(q);
}

QStringList ImageIndex::filesOfSeries(const SeriesKey& series) {
    if (!open() || !series.folder.endsWith(QLatin1Char('/'))) return {};
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT \"Image_File\" FROM \"DCMDATA\" WHERE \"Patient_Name\" = ? AND \"Patient_ID\" = ? "
                             "AND \"Serie_Name\" = ? AND ") +
              inFolder());
    bindPatient(q, series.patient);
    bindText(q, series.serieName);
    bindFolder(q, series.folder);
    if (!q.exec()) return {};
    return fileColumn(q);
}

QStringList ImageIndex::filesInFolder(const QString& folder) {
    if (!open() || !folder.endsWith(QLatin1Char('/'))) return {};
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT \"Image_File\" FROM \"DCMDATA\" WHERE ") + inFolder() +
              QStringLiteral(" ORDER BY \"id\""));
    bindFolder(q, folder);
    if (!q.exec()) return {};
    return fileColumn(q);
}

bool ImageIndex::deleteRowsOfFiles(const QStringList& files, QString* error) {
    if (!open()) {
        setError(error, database().lastError());
        return false;
    }
    IndexTransaction transaction(*this);
    if (!transaction.begun()) {
        if (error) *error = transaction.error();
        return false;
    }
    QSqlQuery q(database());
    if (!prepareQuery(q, QStringLiteral("DELETE FROM \"DCMDATA\" WHERE \"Image_File\" = ?"), error)) return false;
    for (const QString& file : files) {
        q.addBindValue(file);
        if (!q.exec()) {
            setError(error, q.lastError());
            return false;
        }
    }
    if (!transaction.commit()) {
        if (error) *error = transaction.error();
        return false;
    }
    return true;
}

bool ImageIndex::vacuumdbase(QString* error) {
    if (!open()) return false;
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("VACUUM"))) {
        setError(error, q.lastError());
        return false;
    }
    return true;
}

bool ImageIndex::compactIfWorthwhile(double minFreeShare, QString* error) {
    if (!open()) return false;
    QSqlQuery q(database());
    auto pragma = [&q](const QString& name) {
        return q.exec(QStringLiteral("PRAGMA ") + name) && q.next() ? q.value(0).toLongLong() : 0LL;
    };
    const long long pages = pragma(QStringLiteral("page_count"));
    const long long freePages = pragma(QStringLiteral("freelist_count"));
    q.finish();
    if (pages <= 0 || static_cast<double>(freePages) < minFreeShare * static_cast<double>(pages)) return true;
    return vacuumdbase(error);
}

IndexTransaction::IndexTransaction(ImageIndex& index) : db_(index.database()) {
    begun_ = index.open() && db_.transaction();
    if (!begun_) error_ = errorText(db_.lastError());
}

IndexTransaction::~IndexTransaction() {
    if (begun_ && !committed_) db_.rollback();
}

bool IndexTransaction::commit() {
    if (!begun_ || committed_) return committed_;
    committed_ = db_.commit();
    if (!committed_) {
        error_ = errorText(db_.lastError());
        db_.rollback();
        begun_ = false;
    }
    return committed_;
}

}  // namespace qv
