/*
 * Reads a box's rows straight from the store's SQLite file over a separate read-only connection.
 * It can also damage a closed file by overwriting chosen index leaf pages, using the page size
 * parsed from its 100-byte header.
 */
#include "support/store_rows.h"

#include "core/store/f_strorage.h"

#include <QFile>

#include <sqlite3.h>

QList<StoredRow> storedRows(const QString &box) {
    QList<StoredRow> out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(FDatabase::instance().databasePath().toUtf8(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails, and that handle must still be
        // closed.
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT seq, value FROM entries WHERE box = ?1 ORDER BY seq", -1, &st, nullptr);
    const QByteArray name = box.toUtf8();
    sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW)
        out.append({sqlite3_column_int64(st, 0),
                    QByteArray(static_cast<const char *>(sqlite3_column_blob(st, 1)), sqlite3_column_bytes(st, 1))});
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

QList<int> garbleLeafPages(const QString &databaseFile, int count) {
    QFile file(databaseFile);
    if (!file.open(QIODevice::ReadWrite)) return {};
    const QByteArray header = file.read(100);
    if (header.size() < 100) return {};
    // The page size is stored big-endian at header offsets 16 and 17, and the value 1 there means
    // 65536.
    int pageSize = (quint8(header[16]) << 8) | quint8(header[17]);
    if (pageSize == 1) pageSize = 65536;
    const int pages = int(file.size() / pageSize);
    // An entries leaf: an index b-tree leaf page (the table has no row ids).
    QList<int> leaves;
    // Page 1 holds the file header, so the scan starts at page 2. A first byte of 0x0a marks an
    // index b-tree leaf.
    for (int page = 2; page <= pages; ++page) {
        file.seek(qint64(page - 1) * pageSize);
        if (file.read(1) == QByteArray(1, '\x0a')) leaves.append(page);
    }
    QList<int> garbled;
    for (int i = 1; i <= count && !leaves.isEmpty(); ++i) {
        // Spaces the picks evenly: with 10 leaves and count 3, i = 1, 2, 3 select indexes 2, 5 and
        // 7. With few leaves a page can come up twice; the repeat is skipped.
        const int page = leaves.at(int(qint64(leaves.size()) * i / (count + 1)));
        if (garbled.contains(page)) continue;
        file.seek(qint64(page - 1) * pageSize + 8);
        // Only the bytes after the 8-byte leaf header are overwritten, so the page still reads as
        // a leaf.
        file.write(QByteArray(pageSize - 8, '\xff'));
        garbled.append(page);
    }
    return garbled;
}
