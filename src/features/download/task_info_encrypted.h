#pragma once
// Segment decryption of downloads: AES-CBC with PKCS#7 padding (HLS AES-128; 24- and 32-byte keys
// give AES-192 and AES-256), run on a background worker that gets copies and returns a bool.

#include <QByteArray>
#include <QString>

#include <optional>

// The bytes of a hexadecimal text: length / 2 (rounded down) bytes, byte i from the characters at
// 2i and 2i+1. A pair that is not hexadecimal gives std::nullopt.
std::optional<QByteArray> _hexToBytes(const QString &hex);

// The 16-byte IV for a value, big-endian, padded with zero bytes on the left (RFC 8216, 5.2).
QByteArray _generateIVForSegment(quint64 value);
// The same for an IV text read as a hexadecimal number (a leading "0x"/"0X" skipped); none gives
// the value 0. A text that is not hexadecimal or does not fit 128 bits gives std::nullopt.
std::optional<QByteArray> _generateIVForSegment(const std::optional<QString> &ivText);

// Decrypts bytes with AES-CBC and removes the PKCS#7 padding; std::nullopt for a key that is not
// 16, 24 or 32 bytes long, an IV that is not 16 bytes, or bad padding.
std::optional<QByteArray> aesCbcDecrypt(const QByteArray &data, const QByteArray &key, const QByteArray &iv);

// What the decryption worker gets: copies of the task's key bytes, the 16-byte IV of the segment
// and the segment file's path (a fixed size whatever the length of the task).
struct SegmentDecryption {
    QByteArray key;
    QByteArray iv;
    QString tsFilePath;
};

// The worker: decrypts the file with the key and IV and overwrites it with the plaintext. False on
// any failure; a wrong key, bad padding or an unreadable file leave the file as it was (only a
// failing write can leave it half-written).
bool _decryptInBackground(const SegmentDecryption &job);
