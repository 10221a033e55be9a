#pragma once
// The local store: named boxes of ordered entries (an optional unique string key and a JSON value),
// kept in one SQLite database (WAL journal) under the documents directory.
//
// Semantics: entries keep write order; put under an existing key replaces the entry and moves it to
// the end; every write is committed before the call returns. Each box is held in memory, so reads
// never touch the disk. WAL checkpoints run on a worker thread, never on the caller's, so a write
// costs only its own statements.
//
// Several processes (the client and mivo-cli) may use one data folder at once. Every write is one
// `BEGIN IMMEDIATE` transaction that waits for another process's write to end (up to the busy
// timeout) and first brings its box up to date, so it applies to the rows as they are on disk.
// A box is also brought up to date each time it is opened (`FStrorage::<name>Box()`); reads on an
// FBox reference between two of those see one stable snapshot. Another process's commits are
// noticed through `PRAGMA data_version`, so an unchanged database costs one pragma step.

#include "core/json/json.h"
#include "core/runtime/errors.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
class FDatabase;

// Value type a box is declared with: a plain JSON kind or a registered record type name.
namespace FBoxType {
inline const QString string = QStringLiteral("String");
inline const QString integer = QStringLiteral("int");
inline const QString list = QStringLiteral("List");
inline const QString map = QStringLiteral("Map");
inline const QString any = QStringLiteral("dynamic");
} // namespace FBoxType

class FBox {
public:
    const QString &name() const { return m_name; }
    const QString &valueType() const { return m_valueType; }

    int length() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    bool isNotEmpty() const { return !m_entries.empty(); }
    bool containsKey(const QString &key) const { return m_keys.contains(key); }

    // The value under key, or std::nullopt.
    std::optional<Json> get(const QString &key) const;
    Json get(const QString &key, const Json &fallback) const;
    // The value at a position; throws StorageError("Index out of range") outside the box.
    const Json &getAt(int index) const;
    std::optional<QString> keyAt(int index) const;
    const QString &typeAt(int index) const;
    // All values in order (getRange(0, length)).
    QList<Json> values() const;

    // Writes. Each is one transaction on the box's current rows (see the top of this file).
    void put(const QString &key, const Json &value, const QString &type = {});
    void add(const Json &value, const QString &type = {});
    void addAll(const QList<Json> &values, const QString &type = {});
    void deleteKey(const QString &key);
    // Deletes the entry seen at index (nothing when another process deleted it meanwhile).
    void deleteAt(int index);
    void clear();
    // Clear, then add all, as one transaction: a crash leaves the old list or the new one.
    void replaceAll(const QList<Json> &values, const QString &type = {});
    // Replaces the value of the entry at index in place: its position and key stay. Throws
    // StorageError("Index out of range") outside the box.
    void replaceAt(int index, const Json &value, const QString &type = {});

    // Records of registered types.
    template <class T> void putRecord(const QString &key, const T &record) { put(key, record.toJson(), T::typeName()); }
    template <class T> void addRecord(const T &record) { add(record.toJson(), T::typeName()); }
    template <class T> void replaceAllRecords(const QList<T> &records) {
        QList<Json> values;
        values.reserve(records.size());
        for (const T &r : records) values.append(r.toJson());
        replaceAll(values, T::typeName());
    }
    // Rebuilds the record at index; throws when the entry holds another type or no longer reads.
    template <class T> T recordAt(int index) const {
        requireType(index, T::typeName());
        return T::fromJson(getAt(index));
    }
    template <class T> std::optional<T> getRecord(const QString &key) const {
        auto v = get(key);
        if (!v) return std::nullopt;
        requireType(indexOfKey(key), T::typeName());
        return T::fromJson(*v);
    }

    // Reads every entry as a record. Entries that no longer read are moved out of the box into the
    // store's backup table (kept, not destroyed) and counted in `damaged`.
    template <class T> QList<T> readRecords(int *damaged = nullptr) {
        QList<T> out;
        int bad = 0;
        for (int i = 0; i < length();) {
            try {
                out.append(recordAt<T>(i));
                ++i;
            } catch (const MivoError &e) {
                quarantineAt(i, e.message());
                ++bad;
            }
        }
        if (damaged) *damaged = bad;
        return out;
    }
    // Moves the entry seen at index into the backup table.
    void quarantineAt(int index, const QString &reason);

    // Entries beyond `bound` are dropped from the front by each put of a new key.
    void setBound(int bound) { m_bound = bound; }
    int bound() const { return m_bound; }

private:
    friend class FDatabase;
    struct Entry {
        qint64 seq;
        std::optional<QString> key;
        QString type;
        Json value;
    };
    FBox(FDatabase *db, QString name, QString valueType) : m_db(db), m_name(std::move(name)), m_valueType(std::move(valueType)) {}
    int indexOfSeq(qint64 seq) const;
    int indexOfKey(const QString &key) const;
    void requireType(int index, const QString &type) const;
    QString checkedType(const QString &type, const Json &value) const;
    void insertRow(const Entry &e);
    // Numbers the entries from the next sequence number on and inserts them (inside a transaction).
    void insertNumbered(std::vector<Entry> &entries);
    void deleteRow(qint64 seq);
    void eraseAt(int index);

    FDatabase *m_db;
    QString m_name;
    QString m_valueType;
    std::vector<Entry> m_entries; // ordered by seq
    QHash<QString, qint64> m_keys;
    qint64 m_nextSeq = 1;
    int m_bound = 0;
    qint64 m_version = -1; // the connection's data_version when the rows were read
};

// The store itself. One database per process; boxes are opened lazily and live for the run.
class FDatabase {
public:
    static FDatabase &instance();

    // Start-up step: the directory every box lives in. Opening a box before this is an error.
    void setDefaultDirectory(const QString &dir);
    QString directory() const { return m_dir; }
    QString databasePath() const;
    bool isOpen() const { return m_db != nullptr; }
    // Opens the database now (boxes open it on first use otherwise). A file that is not a database
    // is set aside and a fresh one made; one that cannot be opened (missing rights, a folder in its
    // place, locked by another process beyond the busy timeout) throws a StorageError naming the
    // file and the reason, and is left where it is.
    //
    // A file found damaged later, by a statement of a box operation (SQLite reports it corrupt or
    // not a database), is treated the same way: it is set aside, the rows that still read are
    // copied into the fresh file, the open boxes are read again from it and the operation runs
    // once more. Either way the damage notice hook hears of the file set aside.
    void ensureOpen() { handle(); }

    // Told the name of the file set aside each time a damaged file is replaced (once per file).
    // A replacement made before the hook is installed is told at installation.
    void setDamageNotice(std::function<void(const QString &asideFile)> hook);
    // The text that tells the user about it.
    static QString damageNoticeText(const QString &asideFile);

    // How long a write waits for another process's write to end before it fails.
    void setBusyTimeout(int ms);
    int busyTimeout() const { return m_busyTimeoutMs; }

    // Opens (or returns the already open) box; throws when the name is open with another type.
    FBox &openBox(const QString &name, const QString &valueType);

    // Record types that may be written; a record of an unregistered type cannot be stored.
    void registerAdapter(const QString &typeName);
    bool isRegistered(const QString &typeName) const { return m_types.contains(typeName); }

    // Closes every box and the database (checkpointing the WAL); the next access reopens.
    void close();
    // Set when the database file could not be read at open and was set aside as this file.
    QString setAsideFile() const { return m_setAside; }
    // Number of entries moved to the backup table in this run.
    int quarantinedCount() const { return m_quarantined; }
    // Rows copied from the last file set aside into its replacement.
    int salvagedCount() const { return m_salvaged; }

    // Low-level access for the box implementation.
    sqlite3 *handle();
    void exec(const char *sql);
    void noteQuarantined() { ++m_quarantined; }
    // Re-reads the box's rows when another connection committed since they were read.
    void sync(FBox &box);
    // The StorageError for a statement that failed with rc (a lock held beyond the busy timeout
    // gets its own text; a damaged file throws the StoreDamaged kind that `guarded` handles).
    [[noreturn]] void fail(int rc);
    // Runs a box operation; when it finds the file damaged, replaces the file (see ensureOpen)
    // and runs it once more.
    void guarded(const std::function<void()> &operation);

private:
    FDatabase() = default;
    ~FDatabase();
    void open();
    int openFile();
    // Sets the current file aside, opens a fresh one, copies into it what still reads of the old
    // one and tells the damage notice hook.
    void replaceDamagedFile();
    void salvageFrom(const QString &asideFile);
    void notifyDamage();
    FBox &openBoxOnce(const QString &name, const QString &valueType);
    QString failureReason(int rc) const;
    qint64 dataVersion();
    void load(FBox &box, qint64 version);
    void scheduleCheckpoint();
    static int walHook(void *self, sqlite3 *db, const char *name, int pages);

    QString m_dir;
    sqlite3 *m_db = nullptr;
    std::vector<std::unique_ptr<FBox>> m_boxes;
    QSet<QString> m_types;
    QString m_setAside;
    int m_quarantined = 0;
    int m_salvaged = 0;
    bool m_damageUntold = false;
    bool m_replacing = false;
    std::function<void(const QString &)> m_damageHook;
    int m_busyTimeoutMs = 5000;
    class QTimer *m_idleTimer = nullptr;
    std::shared_ptr<std::atomic<bool>> m_checkpointing = std::make_shared<std::atomic<bool>>(false);
};

// The holder of the client's boxes. Each box accessor is declared by the layer or feature that
// owns the box (next to its code, as `FStrorage::<name>Box()`), and opens it here on first access:
// the same box object then serves the rest of the run, brought up to date at each access.
namespace FStrorage {
// The box `name` holding `valueType`; a positive bound drops the oldest entries beyond it.
FBox &box(const QString &name, const QString &valueType, int bound = 0);
} // namespace FStrorage
