#pragma once
// The rows of a box as the database file holds them (read through a connection of its own), to
// tell which entries a write touched.

#include <QByteArray>
#include <QList>
#include <QString>

#include <ostream>

struct StoredRow {
    qint64 seq = 0;   // the entry's sequence number (its position in the box)
    QByteArray value; // the stored value bytes
    bool operator==(const StoredRow &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const StoredRow &row) {
    return out << "#" << row.seq << " " << row.value.left(80).toStdString();
}

// Every row of `box` in the current store's database, in order.
QList<StoredRow> storedRows(const QString &box);

// Damages a closed store file the way a failing disk does: `count` leaf pages of its entries,
// picked evenly from the middle of the file (never page 1), are overwritten with 0xff past their
// 8-byte page header, so the file still opens and counts its rows while those rows no longer
// read. Returns the page numbers garbled (fewer when the file has fewer such pages).
QList<int> garbleLeafPages(const QString &databaseFile, int count);
