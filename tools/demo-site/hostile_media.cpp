#include "hostile_media.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace {

// Answers being written or waited for (their client still connected); /hostile/open-transfers tells.
int g_openTransfers = 0;

qint64 queryNumber(const SiteRequest &request, const QString &key, qint64 fallback, qint64 low, qint64 high) {
    bool ok = false;
    const qint64 v = request.query(key).toLongLong(&ok);
    return qBound(low, ok ? v : fallback, high);
}

void writeWhole(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body, bool head) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found") + "\r\n";
    out += "Content-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    if (!head) out += body;
    socket->write(out);
}

// An answer written piece by piece as the client takes it: `head` (status line, headers, perhaps
// the first bytes) after `delayMs`, then the body, one piece per tick of `intervalMs` (or, at 0,
// whenever the previous pieces have gone out), never more than a few pieces queued. It stops when
// the client leaves, and closes the connection at its end when asked to (a body without length).
class TrickledBody : public QObject {
public:
    using Piece = std::function<QByteArray(qint64 offset, qint64 size)>;

    TrickledBody(QTcpSocket *socket, QByteArray head, int delayMs, qint64 total, qint64 piece, int intervalMs, bool closeAtEnd,
                 Piece make)
        : QObject(socket), m_socket(socket), m_head(std::move(head)), m_left(total), m_piece(piece), m_intervalMs(intervalMs),
          m_closeAtEnd(closeAtEnd), m_make(std::move(make)) {
        ++g_openTransfers;
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        if (delayMs > 0)
            QTimer::singleShot(delayMs, this, [this] { begin(); });
        else
            begin();
    }
    ~TrickledBody() override { --g_openTransfers; }

private:
    void begin() {
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) return finish(false);
        m_socket->write(m_head);
        if (m_intervalMs > 0) {
            auto *timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [this] { step(); });
            timer->start(m_intervalMs);
        } else {
            connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { step(); });
        }
        step();
    }

    void step() {
        if (m_done) return;
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) return finish(false);
        if (m_left == 0) return finish(m_closeAtEnd);
        if (m_socket->bytesToWrite() >= 4 * m_piece) return; // the client does not keep up
        const qint64 size = qMin(m_piece, m_left);
        m_socket->write(m_make(m_offset, size));
        m_offset += size;
        m_left -= size;
        if (m_left == 0) finish(m_closeAtEnd);
    }

    void finish(bool close) {
        m_done = true;
        if (close && m_socket) m_socket->disconnectFromHost();
        deleteLater();
    }

    QPointer<QTcpSocket> m_socket;
    QByteArray m_head;
    qint64 m_left; // body bytes still to write
    qint64 m_piece;
    int m_intervalMs;
    qint64 m_offset = 0;
    bool m_closeAtEnd;
    bool m_done = false;
    Piece m_make;
};

// A media playlist that defines one long value and uses it on every segment line: a few hundred
// kilobytes of text that stand for gigabytes once the references are replaced.
QByteArray defineBomb(qint64 valueSize, qint64 uses) {
    QByteArray text = "#EXTM3U\n#EXT-X-VERSION:8\n#EXT-X-TARGETDURATION:4\n#EXT-X-DEFINE:NAME=\"v\",VALUE=\"";
    text += QByteArray(valueSize, 'a');
    text += "\"\n";
    text.reserve(text.size() + uses * 16);
    for (qint64 i = 0; i < uses; ++i)
        text += "#EXTINF:4,\n{$v}\n";
    return text + "#EXT-X-ENDLIST\n";
}

// A master playlist listing `count` different variants.
QByteArray manyVariants(qint64 count) {
    QByteArray text = "#EXTM3U\n";
    text.reserve(count * 48);
    for (qint64 i = 0; i < count; ++i)
        text += "#EXT-X-STREAM-INF:BANDWIDTH=800000\nv" + QByteArray::number(i) + "/index.m3u8\n";
    return text;
}

// Segment lines without end: the piece at `offset` of one line repeated.
QByteArray endlessPlaylistPiece(qint64 offset, qint64 size) {
    static const QByteArray line = "#EXTINF:4,\nsegment.ts\n";
    static const QByteArray pattern = line.repeated(4096);
    QByteArray out;
    out.reserve(size);
    qint64 phase = offset % line.size();
    while (out.size() < size) {
        const qint64 take = qMin(size - out.size(), pattern.size() - phase);
        out += pattern.mid(phase, take);
        phase = 0;
    }
    return out;
}

QByteArray slowPiece(qint64 offset, qint64 size) {
    QByteArray out(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        out[i] = char((offset + i) % 251);
    return out;
}

} // namespace

bool answerHostileMedia(const SiteRequest &request, QTcpSocket *socket, bool head) {
    if (!request.path.startsWith(QLatin1String("/hostile/"))) return false;
    const QString what = request.path.mid(9);
    const QByteArray playlistType = "application/vnd.apple.mpegurl";

    if (what == "define-bomb.m3u8") {
        const qint64 value = queryNumber(request, "value", 65536, 1, 1 << 20);
        const qint64 uses = queryNumber(request, "uses", 16000, 1, 1 << 20);
        writeWhole(socket, 200, playlistType, defineBomb(value, uses), head);
    } else if (what == "many-variants.m3u8") {
        writeWhole(socket, 200, playlistType, manyVariants(queryNumber(request, "count", 200000, 1, 1 << 22)), head);
    } else if (what == "open-transfers") {
        writeWhole(socket, 200, "application/json", dumpJson({{"open", g_openTransfers}}), head);
    } else if (what == "slow-large.bin") {
        // 64 KB every 100 ms by default: a 256 MB body stays open for minutes. With `status` (an
        // error status, say) the same body comes with that status.
        const int status = int(queryNumber(request, "status", 200, 200, 599));
        const qint64 size = queryNumber(request, "size", 256LL << 20, 1, 4LL << 30);
        const qint64 piece = queryNumber(request, "chunk", 65536, 1, 1 << 24);
        const int ms = int(queryNumber(request, "ms", 100, 1, 60000));
        const QByteArray start =
            "HTTP/1.1 " + QByteArray::number(status) +
            " Status\r\nContent-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n";
        new TrickledBody(socket, start, 0, head ? 0 : size, piece, ms, false, slowPiece);
    } else if (what == "silent") {
        // No answer at all for `ms` (a minute by default), then a short one.
        const int ms = int(queryNumber(request, "ms", 60000, 1, 600000));
        new TrickledBody(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\n", ms, head ? 0 : 4, 4,
                         1, false, [](qint64, qint64) { return QByteArray("late"); });
    } else if (what == "endless.m3u8") {
        // 1 MB every 5 ms (as far as the client keeps up), with no length: the text ends only
        // when the connection closes (after 1 GB at the latest).
        const QByteArray start = "HTTP/1.1 200 OK\r\nContent-Type: " + playlistType + "\r\nConnection: close\r\n\r\n";
        new TrickledBody(socket, head ? start : start + "#EXTM3U\n#EXT-X-TARGETDURATION:4\n", 0, head ? 0 : 1LL << 30, 1 << 20, 5,
                         true, endlessPlaylistPiece);
    } else {
        return false; // another route's (the demo sources under /hostile/)
    }
    return true;
}
