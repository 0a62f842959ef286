#include "manager/store/SeriesListQuery.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "manager/store/StagingSorter.h"

namespace qv {

SeriesListQuery::SeriesListQuery(const QString& dbFile, const QString& connectionName)
    : index_(dbFile, connectionName) {
    // Read-only: a missing index is not created here, and the list never writes. A lock held
    // by a writer is waited for briefly only, since the refill runs on the timer's tick.
    QSqlDatabase db = index_.database();
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=200"));
}

std::optional<QStringList> SeriesListQuery::refill(const PatientKey& patient) {
    if (!index_.open()) return std::nullopt;
    std::optional<QStringList> lines;
    QStringList numbers, names, files;
    {
        QSqlQuery q = index_.seriesQuery(patient, QStringLiteral("Serie_Number"));
        if (q.isActive()) {
            while (q.next()) {
                numbers << q.value(QStringLiteral("Serie_Number")).toString();
                names << q.value(QStringLiteral("Serie_Name")).toString();
                files << q.value(QStringLiteral("Image_File")).toString();
            }
            if (!q.lastError().isValid()) {
                lines.emplace();
                const QStringList shown = seriesRowNames(names, files);
                for (qsizetype i = 0; i < shown.size(); ++i) *lines << numbers[i] + QStringLiteral(": ") + shown[i];
            }
        }
    }
    index_.close();
    if (lines) VISUALLSTBUFF_ = files;
    return lines;
}

}  // namespace qv
