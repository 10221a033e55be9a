#include "support/store_rows.h"

#include "core/store/f_strorage.h"

#include <sqlite3.h>

QList<StoredRow> storedRows(const QString &box) {
    QList<StoredRow> out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(FDatabase::instance().databasePath().toUtf8(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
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
