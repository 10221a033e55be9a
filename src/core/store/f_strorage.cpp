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
#include <atomic>

namespace {

// The WAL is folded back into the database on a worker once writes pause for a moment, or at once
// when it grows past a hard limit. A checkpoint's fsync stalls concurrent writes on the same disk
// for milliseconds, so it is kept away from bursts of writes (a playing video writes every second).
constexpr int kCheckpointIdleMs = 3000;
constexpr int kCheckpointPages = 4096;

class Stmt {
public:
    Stmt(sqlite3 *db, const char *sql) : m_db(db) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK) fail();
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
        if (rc != SQLITE_DONE) fail();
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
    [[noreturn]] void fail() { throw StorageError(QStringLiteral("local store: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_db)))); }
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// Runs statements as one transaction; rolls back when left by an exception.
class Transaction {
public:
    explicit Transaction(FDatabase &db) : m_db(db) { m_db.exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!m_done) sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        m_db.exec("COMMIT");
        m_done = true;
    }

private:
    FDatabase &m_db;
    bool m_done = false;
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
                         "SELECT box, key, type, value, ?3, ?4 FROM entries WHERE box = ?1 AND seq = ?2") {}
    Stmt insert, moveKey, remove, clear, load, quarantine;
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

} // namespace

// ---------------------------------------------------------------- FDatabase

FDatabase &FDatabase::instance() {
    static FDatabase db;
    return db;
}

FDatabase::~FDatabase() { close(); }

void FDatabase::setDefaultDirectory(const QString &dir) {
    if (m_db && dir != m_dir) close();
    m_dir = dir;
}

QString FDatabase::databasePath() const { return QDir(m_dir).filePath(QStringLiteral("mivo_store.sqlite")); }

sqlite3 *FDatabase::handle() {
    if (!m_db) open();
    return m_db;
}

void FDatabase::exec(const char *sql) {
    char *err = nullptr;
    if (sqlite3_exec(handle(), sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "unknown error");
        sqlite3_free(err);
        throw StorageError(QStringLiteral("local store: %1").arg(msg));
    }
}

bool FDatabase::openFile() {
    const QByteArray path = QFile::encodeName(databasePath());
    if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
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
    if (sqlite3_exec(m_db, setup, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    return true;
}

void FDatabase::open() {
    if (m_dir.isEmpty()) throw StorageError(QStringLiteral("No directory specified and no default directory set."));
    QDir().mkpath(m_dir);
    if (!openFile()) {
        // The file is not a database we can read: keep it aside (never delete it) and start anew.
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        const QString aside = databasePath() + QStringLiteral(".damaged-") + stamp;
        for (const char *suffix : {"", "-wal", "-shm"}) {
            const QString from = databasePath() + QString::fromLatin1(suffix);
            if (QFile::exists(from)) QFile::rename(from, aside + QString::fromLatin1(suffix));
        }
        m_setAside = aside;
        if (!openFile()) throw StorageError(QStringLiteral("local store: cannot open %1").arg(databasePath()));
    }
    sqlite3_wal_hook(m_db, &FDatabase::walHook, this);
    g_statements = std::make_unique<Statements>(m_db);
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

FBox &FDatabase::openBox(const QString &name, const QString &valueType) {
    for (auto &b : m_boxes) {
        if (b->m_name != name) continue;
        if (b->m_valueType != valueType)
            throw StorageError(QStringLiteral("The box \"%1\" is already open and of type Box<%2>.").arg(name, b->m_valueType));
        return *b;
    }
    handle();
    std::unique_ptr<FBox> box(new FBox(this, name, valueType));
    {
        Use q(g_statements->load);
        q->bind(1, name);
        while (q->step()) {
            FBox::Entry e;
            e.seq = q->int64(0);
            if (!q->isNull(1)) e.key = q->text(1);
            e.type = q->text(2);
            if (!json::tryParse(q->blob(3), e.value)) e.value = Json(); // unreadable value: kept on disk, read as null
            box->m_nextSeq = e.seq + 1;
            if (e.key) box->m_keys.insert(*e.key, e.seq);
            box->m_entries.push_back(std::move(e));
        }
    }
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

void FBox::put(const QString &key, const Json &value, const QString &type) {
    Entry e{m_nextSeq, key, checkedType(type, value), value};
    const int old = indexOfKey(key);
    // A full bounded box drops its oldest entry: that row becomes the new one.
    const bool trim = old < 0 && m_bound > 0 && length() + 1 > m_bound;
    const int reused = old >= 0 ? old : (trim ? 0 : -1);
    if (reused >= 0) {
        // One statement moves a row to the end with the new key and value.
        Use q(g_statements->moveKey);
        q->bind(1, m_name).bind(2, m_entries[size_t(reused)].seq).bind(3, e.seq).bind(4, e.key).bind(5, e.type);
        q->bindBlob(6, json::dump(value)).run();
        if (m_entries[size_t(reused)].key) m_keys.remove(*m_entries[size_t(reused)].key);
        m_entries.erase(m_entries.begin() + reused);
    } else {
        insertRow(e);
    }
    ++m_nextSeq;
    m_keys.insert(key, e.seq);
    m_entries.push_back(std::move(e));
}

void FBox::add(const Json &value, const QString &type) {
    Entry e{m_nextSeq, std::nullopt, checkedType(type, value), value};
    insertRow(e);
    ++m_nextSeq;
    m_entries.push_back(std::move(e));
}

void FBox::addAll(const QList<Json> &values, const QString &type) {
    const QString t = checkedType(type, Json());
    Transaction tx(*m_db);
    std::vector<Entry> added;
    qint64 seq = m_nextSeq;
    for (const Json &v : values) {
        Entry e{seq++, std::nullopt, t, v};
        insertRow(e);
        added.push_back(std::move(e));
    }
    tx.commit();
    m_nextSeq = seq;
    for (auto &e : added) m_entries.push_back(std::move(e));
}

void FBox::deleteKey(const QString &key) {
    const int i = indexOfKey(key);
    if (i < 0) return;
    deleteRow(m_entries[size_t(i)].seq);
    m_keys.remove(key);
    m_entries.erase(m_entries.begin() + i);
}

void FBox::deleteAt(int index) {
    getAt(index);
    const Entry &e = m_entries[size_t(index)];
    deleteRow(e.seq);
    if (e.key) m_keys.remove(*e.key);
    m_entries.erase(m_entries.begin() + index);
}

void FBox::clear() {
    Use q(g_statements->clear);
    q->bind(1, m_name).run();
    m_entries.clear();
    m_keys.clear();
}

void FBox::replaceAll(const QList<Json> &values, const QString &type) {
    const QString t = checkedType(type, Json());
    std::vector<Entry> fresh;
    qint64 seq = m_nextSeq;
    {
        Transaction tx(*m_db);
        {
            Use q(g_statements->clear);
            q->bind(1, m_name).run();
        }
        for (const Json &v : values) {
            Entry e{seq++, std::nullopt, t, v};
            insertRow(e);
            fresh.push_back(std::move(e));
        }
        tx.commit();
    }
    m_nextSeq = seq;
    m_entries = std::move(fresh);
    m_keys.clear();
}

void FBox::replaceAt(int index, const Json &value, const QString &type) {
    getAt(index);
    Entry &e = m_entries[size_t(index)];
    const QString t = checkedType(type, value);
    Stmt q(m_db->handle(), "UPDATE entries SET type = ?3, value = ?4 WHERE box = ?1 AND seq = ?2");
    q.bind(1, m_name).bind(2, e.seq).bind(3, t).bindBlob(4, json::dump(value)).run();
    e.type = t;
    e.value = value;
}

void FBox::quarantineAt(int index, const QString &reason) {
    getAt(index);
    const Entry &e = m_entries[size_t(index)];
    {
        Transaction tx(*m_db);
        Use q(g_statements->quarantine);
        q->bind(1, m_name).bind(2, e.seq).bind(3, reason).bind(4, QDateTime::currentDateTime().toString(Qt::ISODate)).run();
        deleteRow(e.seq);
        tx.commit();
    }
    if (e.key) m_keys.remove(*e.key);
    m_entries.erase(m_entries.begin() + index);
    m_db->noteQuarantined();
}

// ---------------------------------------------------------------- FStrorage

FBox &FStrorage::box(const QString &name, const QString &type, int bound) {
    FBox &b = FDatabase::instance().openBox(name, type);
    if (bound) b.setBound(bound);
    return b;
}
