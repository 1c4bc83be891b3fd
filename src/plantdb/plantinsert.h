#pragma once
// A row written into a plant table as the production server would hold it:
// a number is rounded to its column's declared scale when it is written (a
// NUMBER(5,2) holds 6.15, never 6.1499999999999995), a NUMBER(p,0) holds a
// whole number, and one with more whole digits than its column holds is
// refused. The database's own writers (demo data) go through here.
#include "sqlitestatement.h"

#include <QList>
#include <QString>

namespace r11::plantdb {

// The value rounded half away from zero to `scale` decimals, on the shortest
// decimal text that reads back as it: the decimal number a client sends and
// the server rounds. A negative scale leaves the value as it is.
double roundToScale(double value, int scale);

// The scale of a declared type: s of NUMBER(p,s), 0 of NUMBER(p), -1 for any
// other type (NUMBER without precision keeps every digit).
int declaredScale(const QString &type);

// The whole digits a declared type holds: p - s of NUMBER(p,s), p of
// NUMBER(p); -1 for any other type (no limit).
int declaredWholeDigits(const QString &type);

// Throws r11::DatabaseError, naming the column and its limit, when value
// (already rounded to the column's scale) has more whole digits than the
// column of the catalog's table holds: the server refuses such a value
// ("numeric field overflow"), and so does the file.
void checkFits(const QString &table, const QString &column, double value);

class PlantInsert {
public:
    // Every column of the catalog's table, in its order; binds are 1-based.
    PlantInsert(sqlite3 *db, const QString &table);

    PlantInsert &bind(int column, double value);
    PlantInsert &bind(int column, qint64 value);
    PlantInsert &bind(int column, const QString &value);
    PlantInsert &bind(int column, const QByteArray &value);
    PlantInsert &bindNull(int column);
    void run() { statement_.run(); }

private:
    void check(int column, double value) const;

    QString table_;
    SqliteStatement statement_;
    QList<int> scales_;
    QList<double> bounds_; // per column: a value this large or larger does not fit
};

} // namespace r11::plantdb
