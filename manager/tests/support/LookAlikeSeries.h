#pragma once
// A store whose series are easily taken for one another: a patient with "AX" number 2 in two
// studies and a series in the first study only, a patient with two runs of one analysis (one
// name and number, two series), a patient with a series numbered 2 as the first one's, two
// patients of one name with different IDs, and two patients whose names are empty, of studies
// without accession number. Every image carries an instance number of its own, which tells
// where any file an action wrote came from.
#include <QString>
#include <QStringList>
#include <set>
#include <vector>

namespace qv::test {

struct LookAlikeSeries {
    const char* patient;
    const char* patientId;
    const char* date;
    const char* accession;
    const char* name;
    int number;
    const char* uid;
    int first;  // the series' images are numbered first, first + 1, ...
    int count;
};

const std::vector<LookAlikeSeries>& lookAlikeSeries();

// Stages every image into the staging folder, backdated, named so that the series are sorted
// in in the table's order; returns the number staged, -1 when one could not be written.
int stageLookAlikeSeries(const QString& staging);

// The instance numbers of the files.
std::set<int> imagesOf(const QStringList& files);

}  // namespace qv::test
