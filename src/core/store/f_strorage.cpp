#include "core/store/f_strorage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QCoreApplication>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <cstring>

namespace {

// The WAL is folded back into the database on a worker once writes pause for a moment, or at once
// when it grows past a hard limit. A checkpoint's fsync stalls concurrent writes on the same disk
// for milliseconds, so it is kept away from bursts of writes (a playing video writes every second).
constexpr int kCheckpointIdleMs = 3000;
constexpr int kCheckpointPages = 4096;

// A statement found the file damaged (SQLite: corrupt, or not a database); FDatabase::guarded
// replaces the file and runs the operation again.
class StoreDamaged : public StorageError {
public:
    using StorageError::StorageError;
};

bool isDamage(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

// Salvage reads a damaged file through its keys, so a damaged page costs only the rows on it.
// Damaged stretches passed per table (or box) before giving up on the rest of it.
constexpr int kMaxDamagedStretches = 1000;

sqlite3_stmt *prepare(sqlite3 *db, const char *sql) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    return st;
}

// Copies the rows `select` gives after a position (bound to its parameter `afterParam`; its first
// column is the position, rows come in position order) through `copy`. A step that fails on a
// damaged page is passed by looking for the first position after it from which rows read again
// (doubling the distance, then halving it back), so rows beyond a damaged page are kept.
int copyReadable(sqlite3_stmt *select, int afterParam, const std::function<void(sqlite3_stmt *)> &copy) {
    int copied = 0;
    auto readsFrom = [&](qint64 after) {
        sqlite3_reset(select);
        sqlite3_bind_int64(select, afterParam, after);
        const int rc = sqlite3_step(select);
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    };
    qint64 after = 0; // positions (entry numbers, row ids) start at 1
    for (int stretch = 0; stretch <= kMaxDamagedStretches; ++stretch) {
        sqlite3_reset(select);
        sqlite3_bind_int64(select, afterParam, after);
        int rc;
        while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
            after = sqlite3_column_int64(select, 0);
            copy(select);
            ++copied;
        }
        if (rc == SQLITE_DONE) break;
        qint64 lo = after, gap = 1;
        while (gap < (qint64(1) << 62) && !readsFrom(after + gap)) {
            lo = after + gap;
            gap *= 2;
        }
        if (gap >= (qint64(1) << 62)) break;
        qint64 hi = after + gap;
        while (hi - lo > 1) {
            const qint64 mid = lo + (hi - lo) / 2;
            (readsFrom(mid) ? hi : lo) = mid;
        }
        after = hi;
    }
    sqlite3_reset(select);
    return copied;
}

// The box names a damaged file still shows: in order from the first, and (when that stops at a
// damaged page) in reverse order from the last.
QList<QByteArray> readableBoxNames(sqlite3 *src) {
    QList<QByteArray> names;
    const char *walks[][2] = {{"SELECT box FROM entries ORDER BY box LIMIT 1", "SELECT box FROM entries WHERE box > ?1 ORDER BY box LIMIT 1"},
                              {"SELECT box FROM entries ORDER BY box DESC LIMIT 1",
                               "SELECT box FROM entries WHERE box < ?1 ORDER BY box DESC LIMIT 1"}};
    for (const auto &walk : walks) {
        sqlite3_stmt *first = prepare(src, walk[0]);
        sqlite3_stmt *next = prepare(src, walk[1]);
        sqlite3_stmt *st = first;
        int rc = SQLITE_ERROR;
        while (st && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            const QByteArray name(static_cast<const char *>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
            if (names.contains(name)) {
                rc = SQLITE_DONE; // met the names of the other walk
                break;
            }
            names.append(name);
            sqlite3_reset(next);
            sqlite3_bind_text(next, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            st = next;
        }
        const bool complete = st && rc == SQLITE_DONE;
        sqlite3_finalize(first);
        sqlite3_finalize(next);
        if (complete) break;
    }
    return names;
}

class Stmt {
public:
    Stmt(sqlite3 *db, const char *sql) : m_db(db) {
        const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
        if (rc != SQLITE_OK) FDatabase::instance().fail(rc);
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt &bind(int i, const QString &s) {
        const QByteArray u = s.toUtf8();
        sqlite3_bind_text(m_stmt, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt &bind(int i, const std::optional<QString> &s) {
        if (s) return bind(i, *s);
        sqlite3_bind_null(m_stmt, i);
        return *this;
    }
    Stmt &bind(int i, qint64 v) {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    Stmt &bindBlob(int i, const QByteArray &b) {
        sqlite3_bind_blob(m_stmt, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return *this;
    }
    bool step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) FDatabase::instance().fail(rc);
        return false;
    }
    void run() { step(); }
    void reset() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    qint64 int64(int col) const { return sqlite3_column_int64(m_stmt, col); }
    bool isNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
    QString text(int col) const {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col)), sqlite3_column_bytes(m_stmt, col));
    }
    QByteArray blob(int col) const {
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, col)), sqlite3_column_bytes(m_stmt, col));
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// Prepared statements of the connection, made once.
struct Statements {
    explicit Statements(sqlite3 *db)
        : insert(db, "INSERT INTO entries(box, seq, key, type, value) VALUES(?1, ?2, ?3, ?4, ?5)"),
          moveKey(db, "UPDATE entries SET seq = ?3, key = ?4, type = ?5, value = ?6 WHERE box = ?1 AND seq = ?2"),
          remove(db, "DELETE FROM entries WHERE box = ?1 AND seq = ?2"),
          clear(db, "DELETE FROM entries WHERE box = ?1"),
          load(db, "SELECT seq, key, type, value FROM entries WHERE box = ?1 ORDER BY seq"),
          quarantine(db, "INSERT INTO damaged(box, key, type, value, reason, at) "
                         "SELECT box, key, type, value, ?3, ?4 FROM entries WHERE box = ?1 AND seq = ?2"),
          replaceValue(db, "UPDATE entries SET type = ?3, value = ?4 WHERE box = ?1 AND seq = ?2"),
          begin(db, "BEGIN IMMEDIATE"), commit(db, "COMMIT"), dataVersion(db, "PRAGMA data_version") {}
    Stmt insert, moveKey, remove, clear, load, quarantine, replaceValue, begin, commit, dataVersion;
};

std::unique_ptr<Statements> g_statements;

// Resets a statement's bindings and cursor when a use of it ends, even by an exception.
class Use {
public:
    explicit Use(Stmt &s) : m_s(s) {}
    ~Use() { m_s.reset(); }
    Stmt *operator->() { return &m_s; }

private:
    Stmt &m_s;
};

// One write: takes the write lock (waiting up to the busy timeout for another process's write),
// brings the box up to date with the rows on disk, and rolls back when left by an exception.
class Transaction {
public:
    Transaction(FDatabase &db, FBox &box) : m_db(db) {
        m_db.handle();
        {
            Use begin(g_statements->begin);
            begin->run();
        }
        try {
            m_db.sync(box);
        } catch (...) {
            rollback();
            throw;
        }
    }
    ~Transaction() {
        if (!m_done) rollback();
    }
    void commit() {
        Use q(g_statements->commit);
        q->run();
        m_done = true;
    }

private:
    void rollback() {
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        m_done = true;
    }
    FDatabase &m_db;
    bool m_done = false;
};

} // namespace

// ---------------------------------------------------------------- FDatabase

FDatabase &FDatabase::instance() {
    static FDatabase db;
    return db;
}

FDatabase::~FDatabase() { close(); }

void FDatabase::setDefaultDirectory(const QString &dir) {
    if (m_db && dir != m_dir) close();
    // A notice still untold was about the other directory's file.
    if (dir != m_dir) m_damageUntold = false;
    m_dir = dir;
}

QString FDatabase::databasePath() const { return QDir(m_dir).filePath(QStringLiteral("mivo_store.sqlite")); }

void FDatabase::setBusyTimeout(int ms) {
    m_busyTimeoutMs = ms;
    if (m_db) sqlite3_busy_timeout(m_db, ms);
}

sqlite3 *FDatabase::handle() {
    if (!m_db) open();
    return m_db;
}

void FDatabase::exec(const char *sql) {
    char *err = nullptr;
    const int rc = sqlite3_exec(handle(), sql, nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK) fail(rc);
}

void FDatabase::fail(int rc) {
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        throw StorageError(QStringLiteral("local store: %1 stayed locked by another process for more than %2 ms; nothing was written")
                               .arg(databasePath(), QString::number(m_busyTimeoutMs)));
    const QString message = QStringLiteral("local store: %1").arg(QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "unknown error"));
    if (isDamage(rc)) throw StoreDamaged(message);
    throw StorageError(message);
}

void FDatabase::guarded(const std::function<void()> &operation) {
    try {
        operation();
        return;
    } catch (const StoreDamaged &) {
        if (m_replacing) throw;
    }
    replaceDamagedFile();
    operation();
}

void FDatabase::setDamageNotice(std::function<void(const QString &)> hook) {
    m_damageHook = std::move(hook);
    notifyDamage();
}

QString FDatabase::damageNoticeText(const QString &asideFile) {
    return QStringLiteral("本地数据文件已损坏，已另存为 %1，能读出的数据已恢复，其余恢复为默认").arg(asideFile);
}

void FDatabase::notifyDamage() {
    if (!m_damageUntold || !m_damageHook) return;
    m_damageUntold = false;
    m_damageHook(m_setAside);
}

QString FDatabase::failureReason(int rc) const {
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("locked by another process for more than %1 ms").arg(m_busyTimeoutMs);
    case SQLITE_READONLY:
        return QStringLiteral("the file or its folder is read-only");
    default:
        break;
    }
    QString reason = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
    const int err = m_db ? sqlite3_system_errno(m_db) : 0;
    if (err != 0) reason += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(err)));
    return reason;
}

// Opens the file and makes sure its schema is there; the SQLite result code (the handle stays
// open for failureReason until the caller closes it).
int FDatabase::openFile() {
    const QByteArray path = QFile::encodeName(databasePath());
    int rc = sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return sqlite3_extended_errcode(m_db);
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
    // SQLite falls back to read-only when it may not write the file; the store must write.
    if (sqlite3_db_readonly(m_db, "main") == 1) return SQLITE_READONLY;
    const char *setup =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=NORMAL;"
        "PRAGMA wal_autocheckpoint=0;"
        "CREATE TABLE IF NOT EXISTS entries("
        "  box TEXT NOT NULL, seq INTEGER NOT NULL, key TEXT, type TEXT NOT NULL, value BLOB NOT NULL,"
        "  PRIMARY KEY(box, seq)) WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS damaged("
        "  box TEXT, key TEXT, type TEXT, value BLOB, reason TEXT, at TEXT);"
        "SELECT count(*) FROM entries;";
    rc = sqlite3_exec(m_db, setup, nullptr, nullptr, nullptr);
    return rc;
}

void FDatabase::open() {
    if (m_dir.isEmpty()) throw StorageError(QStringLiteral("No directory specified and no default directory set."));
    QDir().mkpath(m_dir);
    const auto closeFailed = [this](int rc) {
        const QString reason = failureReason(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        return reason;
    };
    int rc = openFile();
    if (rc != SQLITE_OK) {
        const int primary = rc & 0xff;
        const QString reason = closeFailed(rc);
        // Only a file that is not a database we can read is set aside (never deleted) for a fresh
        // one; a file we may not open or that another process holds is left where it is.
        if (primary != SQLITE_NOTADB && primary != SQLITE_CORRUPT)
            throw StorageError(QStringLiteral("local store: cannot open %1: %2").arg(databasePath(), reason), MivoError::Trace::none);
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        QString aside = databasePath() + QStringLiteral(".damaged-") + stamp;
        for (int n = 2; QFile::exists(aside); ++n) aside = databasePath() + QStringLiteral(".damaged-%1-%2").arg(stamp, QString::number(n));
        for (const char *suffix : {"", "-wal", "-shm"}) {
            const QString from = databasePath() + QString::fromLatin1(suffix);
            if (QFile::exists(from)) QFile::rename(from, aside + QString::fromLatin1(suffix));
        }
        m_setAside = aside;
        m_damageUntold = true;
        rc = openFile();
        if (rc != SQLITE_OK) throw StorageError(QStringLiteral("local store: cannot open %1: %2").arg(databasePath(), closeFailed(rc)), MivoError::Trace::none);
        salvageFrom(aside);
    }
    sqlite3_wal_hook(m_db, &FDatabase::walHook, this);
    g_statements = std::make_unique<Statements>(m_db);
    notifyDamage();
}

void FDatabase::replaceDamagedFile() {
    m_replacing = true;
    g_statements.reset();
    // The damaged file is closed as it is: no checkpoint folds anything more into it.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    // Reopening finds the file whole enough to open; it is set aside all the same.
    const QString path = databasePath();
    try {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        QString aside = path + QStringLiteral(".damaged-") + stamp;
        for (int n = 2; QFile::exists(aside); ++n) aside = path + QStringLiteral(".damaged-%1-%2").arg(stamp, QString::number(n));
        for (const char *suffix : {"", "-wal", "-shm"}) {
            const QString from = path + QString::fromLatin1(suffix);
            if (QFile::exists(from) && !QFile::rename(from, aside + QString::fromLatin1(suffix)))
                throw StorageError(QStringLiteral("local store: %1 is damaged and cannot be set aside").arg(path), MivoError::Trace::none);
        }
        m_setAside = aside;
        m_damageUntold = true;
        const int rc = openFile();
        if (rc != SQLITE_OK) {
            const QString reason = failureReason(rc);
            sqlite3_close(m_db);
            m_db = nullptr;
            throw StorageError(QStringLiteral("local store: cannot open %1: %2").arg(path, reason), MivoError::Trace::none);
        }
        salvageFrom(aside);
        sqlite3_wal_hook(m_db, &FDatabase::walHook, this);
        g_statements = std::make_unique<Statements>(m_db);
        // The open boxes read their rows again, from the fresh file.
        const qint64 version = dataVersion();
        for (auto &box : m_boxes) load(*box, version);
    } catch (...) {
        m_replacing = false;
        throw;
    }
    m_replacing = false;
    notifyDamage();
}

void FDatabase::salvageFrom(const QString &asideFile) {
    m_salvaged = 0;
    sqlite3 *src = nullptr;
    const QByteArray path = QFile::encodeName(asideFile);
    // Read only in effect: nothing is written, and closing folds nothing into the file kept aside.
    if (sqlite3_open_v2(path.constData(), &src, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(src);
        return;
    }
    sqlite3_db_config(src, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_exec(src, "PRAGMA query_only=1", nullptr, nullptr, nullptr);

    sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
    if (sqlite3_stmt *insert = prepare(m_db, "INSERT OR REPLACE INTO entries(box, seq, key, type, value) VALUES(?1, ?2, ?3, ?4, ?5)")) {
        QList<QByteArray> names = readableBoxNames(src);
        for (const auto &box : m_boxes) {
            const QByteArray name = box->m_name.toUtf8();
            if (!names.contains(name)) names.append(name);
        }
        sqlite3_stmt *rows = prepare(src, "SELECT seq, key, type, value FROM entries WHERE box = ?1 AND seq > ?2 ORDER BY seq");
        for (const QByteArray &name : std::as_const(names)) {
            if (!rows) break;
            sqlite3_bind_text(rows, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            m_salvaged += copyReadable(rows, 2, [&](sqlite3_stmt *row) {
                sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
                for (int col = 0; col < 4; ++col) sqlite3_bind_value(insert, col + 2, sqlite3_column_value(row, col));
                sqlite3_step(insert);
                sqlite3_reset(insert);
            });
        }
        sqlite3_finalize(rows);
        sqlite3_finalize(insert);
    }
    // The backup table of entries that no longer read as their records, as far as it reads.
    sqlite3_stmt *damaged = prepare(src, "SELECT rowid, box, key, type, value, reason, at FROM damaged WHERE rowid > ?1 ORDER BY rowid");
    sqlite3_stmt *keep = prepare(m_db, "INSERT INTO damaged(box, key, type, value, reason, at) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    if (damaged && keep) {
        copyReadable(damaged, 1, [&](sqlite3_stmt *row) {
            for (int col = 1; col < 7; ++col) sqlite3_bind_value(keep, col, sqlite3_column_value(row, col));
            sqlite3_step(keep);
            sqlite3_reset(keep);
        });
    }
    sqlite3_finalize(damaged);
    sqlite3_finalize(keep);
    sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(src);
}

int FDatabase::walHook(void *self, sqlite3 *, const char *, int pages) {
    auto *db = static_cast<FDatabase *>(self);
    if (pages >= kCheckpointPages) {
        db->scheduleCheckpoint();
    } else if (QCoreApplication::instance()) {
        if (!db->m_idleTimer) {
            db->m_idleTimer = new QTimer();
            db->m_idleTimer->setSingleShot(true);
            db->m_idleTimer->setInterval(kCheckpointIdleMs);
            QObject::connect(db->m_idleTimer, &QTimer::timeout, [db] { db->scheduleCheckpoint(); });
        }
        db->m_idleTimer->start();
    }
    return SQLITE_OK;
}

void FDatabase::scheduleCheckpoint() {
    if (m_checkpointing->exchange(true)) return;
    // A second connection folds the WAL back on a worker; writers on this thread go on meanwhile.
    const QByteArray path = QFile::encodeName(databasePath());
    auto flag = m_checkpointing;
    QThreadPool::globalInstance()->start([path, flag] {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 200);
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
        sqlite3_close(db);
        flag->store(false);
    });
}

void FDatabase::close() {
    delete m_idleTimer;
    m_idleTimer = nullptr;
    m_boxes.clear();
    g_statements.reset();
    if (m_db) {
        sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void FDatabase::registerAdapter(const QString &typeName) { m_types.insert(typeName); }

// Changes only when another connection (another process, or the checkpoint worker never: it
// writes no rows) committed since the last call; this connection's own commits leave it alone.
qint64 FDatabase::dataVersion() {
    handle();
    Use q(g_statements->dataVersion);
    q->step();
    return q->int64(0);
}

void FDatabase::load(FBox &box, qint64 version) {
    std::vector<FBox::Entry> entries;
    QHash<QString, qint64> keys;
    {
        Use q(g_statements->load);
        q->bind(1, box.m_name);
        while (q->step()) {
            FBox::Entry e;
            e.seq = q->int64(0);
            if (!q->isNull(1)) e.key = q->text(1);
            e.type = q->text(2);
            if (!json::tryParse(q->blob(3), e.value)) e.value = Json(); // unreadable value: kept on disk, read as null
            if (e.key) keys.insert(*e.key, e.seq);
            entries.push_back(std::move(e));
        }
    }
    // New rows continue after the highest number on disk (and never reuse one this run gave out).
    if (!entries.empty()) box.m_nextSeq = std::max(box.m_nextSeq, entries.back().seq + 1);
    box.m_entries = std::move(entries);
    box.m_keys = std::move(keys);
    box.m_version = version;
}

void FDatabase::sync(FBox &box) {
    // The version is read before the rows: a commit landing between the two only costs one more
    // read at the next access, never a missed change.
    const qint64 version = dataVersion();
    if (version != box.m_version) load(box, version);
}

FBox &FDatabase::openBox(const QString &name, const QString &valueType) {
    FBox *box = nullptr;
    guarded([&] { box = &openBoxOnce(name, valueType); });
    return *box;
}

FBox &FDatabase::openBoxOnce(const QString &name, const QString &valueType) {
    for (auto &b : m_boxes) {
        if (b->m_name != name) continue;
        if (b->m_valueType != valueType)
            throw StorageError(QStringLiteral("The box \"%1\" is already open and of type Box<%2>.").arg(name, b->m_valueType));
        sync(*b);
        return *b;
    }
    handle();
    std::unique_ptr<FBox> box(new FBox(this, name, valueType));
    sync(*box);
    m_boxes.push_back(std::move(box));
    return *m_boxes.back();
}

// ---------------------------------------------------------------- FBox

int FBox::indexOfSeq(qint64 seq) const {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), seq, [](const Entry &e, qint64 s) { return e.seq < s; });
    return it != m_entries.end() && it->seq == seq ? int(it - m_entries.begin()) : -1;
}

int FBox::indexOfKey(const QString &key) const {
    auto it = m_keys.constFind(key);
    return it == m_keys.cend() ? -1 : indexOfSeq(*it);
}

std::optional<Json> FBox::get(const QString &key) const {
    const int i = indexOfKey(key);
    if (i < 0) return std::nullopt;
    return m_entries[size_t(i)].value;
}

Json FBox::get(const QString &key, const Json &fallback) const {
    const int i = indexOfKey(key);
    return i < 0 ? fallback : m_entries[size_t(i)].value;
}

const Json &FBox::getAt(int index) const {
    if (index < 0 || index >= length()) throw StorageError(QStringLiteral("Index out of range"));
    return m_entries[size_t(index)].value;
}

std::optional<QString> FBox::keyAt(int index) const {
    getAt(index);
    return m_entries[size_t(index)].key;
}

const QString &FBox::typeAt(int index) const {
    getAt(index);
    return m_entries[size_t(index)].type;
}

QList<Json> FBox::values() const {
    QList<Json> out;
    out.reserve(qsizetype(m_entries.size()));
    for (const Entry &e : m_entries) out.append(e.value);
    return out;
}

void FBox::requireType(int index, const QString &type) const {
    const QString &stored = typeAt(index);
    if (stored != type)
        throw JsonKindError(QStringLiteral("type '%1' is not a subtype of type '%2' (box \"%3\")").arg(stored, type, m_name));
}

QString FBox::checkedType(const QString &type, const Json &value) const {
    if (!type.isEmpty()) {
        if (!m_db->isRegistered(type))
            throw StorageError(QStringLiteral("Cannot write, unknown type: %1. Did you forget to register an adapter?").arg(type));
        return type;
    }
    Q_UNUSED(value);
    return QStringLiteral("json");
}

void FBox::insertRow(const Entry &e) {
    Use q(g_statements->insert);
    q->bind(1, m_name).bind(2, e.seq).bind(3, e.key).bind(4, e.type).bindBlob(5, json::dump(e.value)).run();
}

void FBox::deleteRow(qint64 seq) {
    Use q(g_statements->remove);
    q->bind(1, m_name).bind(2, seq).run();
}

void FBox::eraseAt(int index) {
    if (m_entries[size_t(index)].key) m_keys.remove(*m_entries[size_t(index)].key);
    m_entries.erase(m_entries.begin() + index);
}

void FBox::put(const QString &key, const Json &value, const QString &type) {
    // The arguments are copied before the transaction may re-read the rows they could point into.
    // A try that fails before its commit leaves `e` as it was but for its number (set again).
    Entry e{0, key, checkedType(type, value), value};
    m_db->guarded([&] {
        Transaction tx(*m_db, *this);
        e.seq = m_nextSeq;
        const int old = indexOfKey(e.key.value());
        // A full bounded box drops its oldest entries: the last one dropped becomes the new row.
        const int drop = old < 0 && m_bound > 0 ? std::max(0, length() + 1 - m_bound) : 0;
        const int reused = old >= 0 ? old : drop - 1;
        for (int i = 0; i < drop - 1; ++i) deleteRow(m_entries[size_t(i)].seq);
        if (reused >= 0) {
            // One statement moves a row to the end with the new key and value.
            Use q(g_statements->moveKey);
            q->bind(1, m_name).bind(2, m_entries[size_t(reused)].seq).bind(3, e.seq).bind(4, e.key).bind(5, e.type);
            q->bindBlob(6, json::dump(e.value)).run();
        } else {
            insertRow(e);
        }
        tx.commit();
        if (reused >= 0) eraseAt(reused);
        for (int i = drop - 2; i >= 0; --i) eraseAt(i);
        ++m_nextSeq;
        m_keys.insert(*e.key, e.seq);
        m_entries.push_back(std::move(e));
    });
}

void FBox::add(const Json &value, const QString &type) {
    Entry e{0, std::nullopt, checkedType(type, value), value};
    m_db->guarded([&] {
        Transaction tx(*m_db, *this);
        e.seq = m_nextSeq;
        insertRow(e);
        tx.commit();
        ++m_nextSeq;
        m_entries.push_back(std::move(e));
    });
}

void FBox::addAll(const QList<Json> &values, const QString &type) {
    const QString t = checkedType(type, Json());
    std::vector<Entry> added;
    added.reserve(size_t(values.size()));
    for (const Json &v : values) added.push_back(Entry{0, std::nullopt, t, v});
    m_db->guarded([&] {
        Transaction tx(*m_db, *this);
        insertNumbered(added);
        tx.commit();
        for (auto &e : added) m_entries.push_back(std::move(e));
    });
}

void FBox::insertNumbered(std::vector<Entry> &entries) {
    for (Entry &e : entries) {
        e.seq = m_nextSeq++;
        insertRow(e);
    }
}

void FBox::deleteKey(const QString &key) {
    const QString k = key;
    m_db->guarded([&] {
        Transaction tx(*m_db, *this);
        const int i = indexOfKey(k);
        if (i < 0) return;
        deleteRow(m_entries[size_t(i)].seq);
        tx.commit();
        eraseAt(i);
    });
}

void FBox::deleteAt(int index) {
    getAt(index);
    // The entry the caller saw is found again by its number after the rows are brought up to date.
    const qint64 seq = m_entries[size_t(index)].seq;
    m_db->guarded([&] {
        Transaction tx(*m_db, *this);
        const int i = indexOfSeq(seq);
        if (i < 0) return;
        deleteRow(seq);
        tx.commit();
        eraseAt(i);
    });
}

void FBox::clear() {
    m_db->guarded([&] {
        Transaction tx(*m_db, *this);
        {
            Use q(g_statements->clear);
            q->bind(1, m_name).run();
        }
        tx.commit();
        m_entries.clear();
        m_keys.clear();
    });
}

void FBox::replaceAll(const QList<Json> &values, const QString &type) {
    const QString t = checkedType(type, Json());
    std::vector<Entry> fresh;
    fresh.reserve(size_t(values.size()));
    for (const Json &v : values) fresh.push_back(Entry{0, std::nullopt, t, v});
    m_db->guarded([&] {
        Transaction tx(*m_db, *this);
        {
            Use q(g_statements->clear);
            q->bind(1, m_name).run();
        }
        insertNumbered(fresh);
        tx.commit();
        m_entries = std::move(fresh);
        m_keys.clear();
    });
}

void FBox::replaceAt(int index, const Json &value, const QString &type) {
    getAt(index);
    // The entry the caller saw is found again by its number after the rows are brought up to date;
    // the value is copied first, as it may point into the rows the refresh re-reads.
    const qint64 seq = m_entries[size_t(index)].seq;
    const Json copy = value;
    const QString t = checkedType(type, copy);
    m_db->guarded([&] {
        Transaction tx(*m_db, *this);
        const int i = indexOfSeq(seq);
        if (i < 0) return;
        {
            Use q(g_statements->replaceValue);
            q->bind(1, m_name).bind(2, seq).bind(3, t).bindBlob(4, json::dump(copy)).run();
        }
        tx.commit();
        Entry &e = m_entries[size_t(i)];
        e.type = t;
        e.value = copy;
    });
}

void FBox::quarantineAt(int index, const QString &reason) {
    getAt(index);
    const qint64 seq = m_entries[size_t(index)].seq;
    const QString why = reason;
    m_db->guarded([&] {
        Transaction tx(*m_db, *this);
        const int i = indexOfSeq(seq);
        if (i < 0) return;
        {
            Use q(g_statements->quarantine);
            q->bind(1, m_name).bind(2, seq).bind(3, why).bind(4, QDateTime::currentDateTime().toString(Qt::ISODate)).run();
        }
        deleteRow(seq);
        tx.commit();
        eraseAt(i);
        m_db->noteQuarantined();
    });
}

// ---------------------------------------------------------------- FStrorage

FBox &FStrorage::box(const QString &name, const QString &type, int bound) {
    FBox &b = FDatabase::instance().openBox(name, type);
    if (bound) b.setBound(bound);
    return b;
}
