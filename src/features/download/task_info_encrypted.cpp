#include "features/download/task_info_encrypted.h"

#include "catalogue/failure_toast.h"
#include "core/net/http.h"
#include "features/download/task_info.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/evp.h>

#include <memory>

namespace {
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}
} // namespace

std::optional<QByteArray> _hexToBytes(const QString &hex) {
    const qsizetype n = hex.size() / 2;
    QByteArray out(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) {
        const int hi = hexDigit(hex[2 * i]);
        const int lo = hexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = char(hi * 16 + lo);
    }
    return out;
}

QByteArray _generateIVForSegment(quint64 value) {
    QByteArray iv(16, '\0');
    for (int i = 15; i >= 8; --i) {
        iv[i] = char(value & 0xff);
        value >>= 8;
    }
    return iv;
}

std::optional<QByteArray> _generateIVForSegment(const std::optional<QString> &ivText) {
    if (!ivText) return _generateIVForSegment(quint64(0));
    QString digits = ivText->trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) digits = digits.mid(2);
    // Leading zeros do not change the value; what is left must fit 16 bytes.
    while (digits.size() > 1 && digits.startsWith(u'0')) digits.remove(0, 1);
    if (digits.isEmpty() || digits.size() > 32) return std::nullopt;
    if (digits.size() % 2) digits.prepend(u'0');
    const auto bytes = _hexToBytes(digits);
    if (!bytes) return std::nullopt;
    return QByteArray(16 - bytes->size(), '\0') + *bytes;
}

std::optional<QByteArray> aesCbcDecrypt(const QByteArray &data, const QByteArray &key, const QByteArray &iv) {
    const EVP_CIPHER *cipher = key.size() == 16   ? EVP_aes_128_cbc()
                               : key.size() == 24 ? EVP_aes_192_cbc()
                               : key.size() == 32 ? EVP_aes_256_cbc()
                                                  : nullptr;
    if (!cipher || iv.size() != 16) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) return std::nullopt;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *v = reinterpret_cast<const unsigned char *>(iv.constData());
    if (EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, k, v) != 1) return std::nullopt;
    QByteArray out(data.size() + 16, Qt::Uninitialized);
    int len = 0;
    int tail = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    if (EVP_DecryptUpdate(ctx.get(), o, &len, reinterpret_cast<const unsigned char *>(data.constData()), int(data.size())) != 1)
        return std::nullopt;
    if (EVP_DecryptFinal_ex(ctx.get(), o + len, &tail) != 1) return std::nullopt; // bad padding
    out.truncate(len + tail);
    return out;
}

bool _decryptInBackground(const SegmentDecryption &job) {
    QFile file(job.tsFilePath);
    if (!file.open(QIODevice::ReadWrite)) return false;
    const QByteArray cipherText = file.readAll();
    if (file.error() != QFileDevice::NoError) return false;
    const auto plain = aesCbcDecrypt(cipherText, job.key, job.iv);
    if (!plain) return false; // nothing written: the file is as it was
    // Overwritten in place: the engine decrypts in the task's temp folder and moves the file into
    // "ts" only after this returned true, so a half-written file is never taken for a finished
    // segment (and a rename over the old file made ext4 start writing it back).
    return file.seek(0) && file.write(*plain) == plain->size() && file.resize(plain->size()) && file.flush();
}

// ---------------------------------------------------------------- TaskInfo (Encrypted)

QCoro::Task<bool> TaskInfo::getVideoKey() {
    if (keyUrl.isEmpty()) co_return true;
    HttpOptions options;
    options.responseType = HttpResponseType::bytes;
    options.headers = {
        {QStringLiteral("Sec-Fetch-Site"), QStringLiteral("same-origin")},
        {QStringLiteral("Sec-Fetch-Mode"), QStringLiteral("no-cors")},
        {QStringLiteral("Accept"), QStringLiteral("*/*")},
        {QStringLiteral("Sec-Fetch-Dest"), QStringLiteral("video")},
        {QStringLiteral("Accept-Encoding"), QStringLiteral("identity")},
    };
    const HttpResult result = withFailureToast(co_await Http::share().get(keyUrl, true, options));
    if (!result.response || result.response->body.isEmpty()) co_return false;
    encryptionKey = QString::fromLatin1(result.response->body.toHex());
    co_return true;
}

QCoro::Task<bool> TaskInfo::decodeTS(QString path) const {
    if (encryptionKey.isEmpty()) co_return true;
    // The worker gets copies of the key, the IV of the current segment and the path only.
    const auto key = _hexToBytes(encryptionKey);
    const auto iv = _generateIVForSegment(currentTS ? currentTS->iv : std::nullopt);
    if (!key || !iv) co_return false;
    // The future is held in a local: GCC 12 mishandles a lambda temporary inside a co_await
    // expression (its captures are destroyed twice).
    QFuture<bool> result = QtConcurrent::run(&_decryptInBackground, SegmentDecryption{*key, *iv, path});
    co_return co_await result;
}
