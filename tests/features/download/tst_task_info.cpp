// Download records and segment decryption without the network: the record text of TaskInfo and
// TSInfo and what reads back, equality by address, the store round trip, hexadecimal keys, IVs,
// AES-CBC with the three key sizes and bad input, the background decryption of a file (written
// whole or not at all), and the safe folder and file names.

#include "support/test_env.h"

#include "core/store/f_file.h"
#include "core/store/f_strorage.h"
#include "features/download/down_load_controller.h"
#include "features/download/download_boxes.h"
#include "features/download/task_info.h"
#include "features/download/task_info_encrypted.h"

#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/evp.h>

namespace {

// Builds the record the record tests share: the constructor's arguments land, in order, as
// allCount 3, keyUrl, m3u8Url, name and encryptionKey, as the expected text below shows; one
// waiting segment has no IV so the null case is written too.
TaskInfo sampleTask() {
    TaskInfo t(3, "http://h/v/key.key", "http://h/v/index.m3u8", "片名 第1集", "00ff");
    t.waitList = {TSInfo{"http://h/v/a001.ts", "0x01", "a001"}, TSInfo{"http://h/v/a002.ts", std::nullopt, "a002"}};
    t.currentTS = TSInfo{"http://h/v/a000.ts", "0x01", "a000"};
    return t;
}

// Encrypts with AES-CBC through OpenSSL so the decryption code can be checked against an
// independent cipher; the key length picks the variant, 16 bytes for AES-128, 24 for AES-192 and
// any other length for AES-256.
QByteArray encrypt(const QByteArray &plain, const QByteArray &key, const QByteArray &iv) {
    const EVP_CIPHER *cipher = key.size() == 16 ? EVP_aes_128_cbc() : key.size() == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // The default PKCS#7 padding adds at most one 16-byte block, so 32 spare bytes always fit the
    // output; truncating to n + tail drops what was not written.
    QByteArray out(plain.size() + 32, '\0');
    int n = 0, tail = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    EVP_EncryptInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                       reinterpret_cast<const unsigned char *>(iv.constData()));
    EVP_EncryptUpdate(ctx, o, &n, reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size()));
    EVP_EncryptFinal_ex(ctx, o + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.truncate(n + tail);
    return out;
}

// A file that cannot be opened reads as an empty array, so a missing file and an empty file
// compare the same here.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data) {
    QFile f(path);
    // As a gtest fatal assertion inside a void helper, a failed open ends only this helper; the
    // calling test goes on running.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

TEST(TaskInfoRecord, TextKeysInOrderAndRoundTrip) {
    const TaskInfo t = sampleTask();
    // Pins the exact text, key order included: name, m3u8Url, urlMD5, keyUrl, waitList, currentTS,
    // encryptionKey, allCount, with a missing IV written as null.
    EXPECT_EQ(json::dump(t.toJson()),
              QByteArray(R"({"name":"片名 第1集","m3u8Url":"http://h/v/index.m3u8","urlMD5":")") + TaskInfo::md5("http://h/v/index.m3u8").toUtf8() +
                  R"(","keyUrl":"http://h/v/key.key","waitList":[{"url":"http://h/v/a001.ts","iv":"0x01","fileName":"a001"},)"
                  R"({"url":"http://h/v/a002.ts","iv":null,"fileName":"a002"}],"currentTS":{"url":"http://h/v/a000.ts","iv":"0x01",)"
                  R"("fileName":"a000"},"encryptionKey":"00ff","allCount":3})");
    // urlMD5 is the lowercase hexadecimal MD5 of the playlist URL's bytes.
    EXPECT_EQ(TaskInfo::md5("http://h/v/index.m3u8"), QString::fromLatin1(QCryptographicHash::hash("http://h/v/index.m3u8", QCryptographicHash::Md5).toHex()));

    // The state is not part of the record, so a record read back always starts as unStart.
    TaskInfo back = TaskInfo::fromJson(t.toJson());
    EXPECT_EQ(back.toJson(), t.toJson());
    EXPECT_EQ(back.state, TaskInfoState::unStart);
    // The enum member carries a trailing underscore because delete is a keyword; its text has
    // none.
    EXPECT_EQ(taskInfoStateText(TaskInfoState::delete_), "TaskInfoState.delete");
}

// Each case edits one field of a valid record; tolerated edits must read with derived fields
// filled in, the rest must throw JsonKindError rather than read as defaults.
TEST(TaskInfoRecord, ReadingRules) {
    const Json base = sampleTask().toJson();
    struct Case {
        const char *what;
        std::function<void(Json &)> edit;
        bool reads;
    };
    const std::vector<Case> cases{
        {"allCount absent → 0", [](Json &j) { j.erase("allCount"); }, true},
        {"currentTS null", [](Json &j) { j["currentTS"] = nullptr; }, true},
        {"currentTS absent", [](Json &j) { j.erase("currentTS"); }, true},
        {"urlMD5 wrong is recomputed", [](Json &j) { j["urlMD5"] = "x"; }, true},
        {"encryptionKey null", [](Json &j) { j["encryptionKey"] = nullptr; }, false},
        {"keyUrl absent", [](Json &j) { j.erase("keyUrl"); }, false},
        {"name a number", [](Json &j) { j["name"] = 3; }, false},
        {"waitList an object", [](Json &j) { j["waitList"] = Json::object(); }, false},
        {"segment without url", [](Json &j) { j["waitList"][0].erase("url"); }, false},
        {"segment iv a number", [](Json &j) { j["waitList"][0]["iv"] = 1; }, false},
        {"allCount a text", [](Json &j) { j["allCount"] = "3"; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Json j = base;
        c.edit(j);
        if (c.reads) {
            const TaskInfo t = TaskInfo::fromJson(j);
            // A wrong or edited urlMD5 is never trusted: reading recomputes it from m3u8Url.
            EXPECT_EQ(t.urlMD5, TaskInfo::md5(t.m3u8Url));
            // The sample stores 3, so a present allCount reads as 3 and an absent one as 0.
            EXPECT_EQ(t.allCount, j.contains("allCount") ? 3 : 0);
            EXPECT_EQ(t.currentTS.has_value(), j.contains("currentTS") && !j["currentTS"].is_null());
        } else {
            EXPECT_THROW(TaskInfo::fromJson(j), JsonKindError);
        }
    }
}

// Equality and hashing go by m3u8Url alone: a and b differ in every other field yet count as one
// task, so a set holds only one of them.
TEST(TaskInfoRecord, EqualityIsTheAddress) {
    const TaskInfo a(1, "", "http://h/x.m3u8", "a");
    const TaskInfo b(9, "http://k", "http://h/x.m3u8", "b", "ff");
    const TaskInfo c(1, "", "http://h/y.m3u8", "a");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_EQ(qHash(a), qHash(b));
    QSet<TaskInfo> set{a};
    set.insert(b);
    EXPECT_EQ(set.size(), 1);
}

// env.restart() reloads the store from disk, so the comparison proves the record survives being
// written and read back, not just held in memory.
TEST_F(StoreTest, TaskRecordsInTheStore) {
    FBox &box = FStrorage::videoWaitBox();
    box.replaceAllRecords(QList<TaskInfo>{sampleTask()});
    env.restart();
    ASSERT_EQ(FStrorage::videoWaitBox().length(), 1);
    EXPECT_EQ(FStrorage::videoWaitBox().recordAt<TaskInfo>(0).toJson(), sampleTask().toJson());
}

// Hexadecimal is read case-insensitively, two digits per byte; a trailing odd digit is dropped,
// and any non-hexadecimal character, a sign included, makes the result empty.
TEST(Encrypted, HexToBytes) {
    EXPECT_EQ(*_hexToBytes("0f1e2d"), QByteArray::fromHex("0f1e2d"));
    EXPECT_EQ(*_hexToBytes("ABc"), QByteArray::fromHex("ab")); // length / 2, rounded down
    EXPECT_EQ(*_hexToBytes(""), QByteArray());
    EXPECT_FALSE(_hexToBytes("0g"));
    EXPECT_FALSE(_hexToBytes("+1"));
}

// The IV text is read as a hexadecimal number, with or without 0x or 0X, and right-aligned
// big-endian into 16 bytes: "123" becomes fifteen-and-a-half zero bytes then 0x01 0x23. Extra
// leading zeros are accepted while the value fits 128 bits; no IV gives all zeros.
TEST(Encrypted, IvForSegment) {
    struct Case {
        std::optional<QString> text;
        const char *hex; // "" = refused
    };
    const std::vector<Case> cases{
        {"a", "0000000000000000000000000000000a"}, // media sequence 10
        {"0x00112233445566778899aabbccddeeff", "00112233445566778899aabbccddeeff"},
        {"0X00112233445566778899AABBCCDDEEFF", "00112233445566778899aabbccddeeff"},
        {"123", "00000000000000000000000000000123"},
        {std::nullopt, "00000000000000000000000000000000"},
        {"0x000000000000000000000000000000000001", "00000000000000000000000000000001"}, // leading zeros
        {"0x100112233445566778899aabbccddeeff", ""},                                 // 129 bits
        {"xyz", ""},
        {"0x", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.value_or("none").toStdString());
        const auto iv = _generateIVForSegment(c.text);
        // An empty expected hex marks a case that must be refused.
        if (*c.hex == 0) {
            EXPECT_FALSE(iv);
        } else {
            ASSERT_TRUE(iv);
            EXPECT_EQ(iv->toHex(), QByteArray(c.hex));
        }
    }
    // The numeric overload writes the media sequence big-endian into the last bytes, so 10 ends in
    // 0a.
    EXPECT_EQ(_generateIVForSegment(quint64(10)).toHex(), "0000000000000000000000000000000a");
}

TEST(Encrypted, AesCbcKeySizesAndBadInput) {
    // A length that is not a whole number of blocks makes the round trip go through padding and
    // its removal.
    const QByteArray plain = "segment bytes, not a multiple of sixteen";
    const QByteArray iv = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    for (int size : {16, 24, 32}) {
        SCOPED_TRACE(size);
        const QByteArray key(size, '\x5a');
        EXPECT_EQ(aesCbcDecrypt(encrypt(plain, key, iv), key, iv), plain);
    }
    const QByteArray key(16, '\x5a');
    const QByteArray cipher = encrypt(plain, key, iv);
    EXPECT_FALSE(aesCbcDecrypt(cipher, key.left(15), iv));             // 15-byte key
    EXPECT_FALSE(aesCbcDecrypt(cipher, QByteArray(20, 'k'), iv));      // 20-byte key
    EXPECT_FALSE(aesCbcDecrypt(cipher.left(cipher.size() - 1), key, iv)); // not whole blocks
    // The plain text's first 32 bytes are whole blocks, so the cipher accepts them, but the last
    // decrypted block does not end in valid padding, which must be refused.
    EXPECT_FALSE(aesCbcDecrypt(plain.left(32), key, iv));              // no valid padding
    EXPECT_FALSE(aesCbcDecrypt(cipher, key, iv.left(8)));
}

TEST(Encrypted, DecryptFileInBackground) {
    QTemporaryDir dir;
    const QByteArray key = QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    const QByteArray plain(70000, 'p');
    TaskInfo task(1, "http://h/key.key", "http://h/index.m3u8", "n", QString::fromLatin1(key.toHex()));
    const QString path = dir.filePath("seg.ts");

    // IV from the media sequence (no IV attribute): "a" is 10.
    task.currentTS = TSInfo{"http://h/seg.ts", "a", "seg"};
    writeAll(path, encrypt(plain, key, _generateIVForSegment(quint64(10))));
    // QCoro::waitFor runs an event loop until the decryption finishes; true means the file now
    // holds the plain text in place.
    EXPECT_TRUE(QCoro::waitFor(task.decodeTS(path)));
    EXPECT_EQ(readAll(path), plain);

    // Failures leave the file as it was and no other file behind.
    const QByteArray cipher = encrypt(plain, key, _generateIVForSegment(quint64(10)));
    struct Case {
        const char *what;
        QString key;
        std::optional<QString> iv;
    };
    const std::vector<Case> failing{
        {"15-byte key", QString::fromLatin1(key.left(15).toHex()), "a"},
        {"wrong key: bad padding", QString::fromLatin1(QByteArray(16, '\x01').toHex()), "a"},
        {"key not hexadecimal", QStringLiteral("zz") + QString::fromLatin1(key.toHex()).mid(2), "a"},
        {"IV not hexadecimal", QString::fromLatin1(key.toHex()), "0xnothex"},
    };
    for (const Case &c : failing) {
        SCOPED_TRACE(c.what);
        // Each failing case starts from the encrypted bytes again, so a case passes only if it
        // left them untouched.
        writeAll(path, cipher);
        // A copy per case keeps one case's key and IV from carrying into the next.
        TaskInfo t = task;
        t.encryptionKey = c.key;
        t.currentTS->iv = c.iv;
        EXPECT_FALSE(QCoro::waitFor(t.decodeTS(path)));
        EXPECT_EQ(readAll(path), cipher);
        // Only seg.ts may remain, so a failed decryption leaves no temporary or partial file
        // beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"seg.ts"});
    }
    // A missing file fails; a task without key leaves the file alone.
    EXPECT_FALSE(QCoro::waitFor(task.decodeTS(dir.filePath("missing.ts"))));
    TaskInfo plainTask = task;
    plainTask.encryptionKey.clear();
    // An empty key means the segment is not encrypted: decodeTS succeeds and the still-encrypted
    // bytes stay as written.
    EXPECT_TRUE(QCoro::waitFor(plainTask.decodeTS(path)));
    EXPECT_EQ(readAll(path), cipher);
}

TEST(Encrypted, TheWorkerDecryptsWithTheKeyAndIvItIsGiven) {
    QTemporaryDir dir;
    const QString path = dir.filePath("seg.ts");
    QByteArray plain;
    // Bytes that vary from position to position make a wrong first block visible; 3000 is not a
    // multiple of 16, so padding is exercised too.
    for (int i = 0; i < 3000; ++i) plain += char(i * 7 + i / 256);
    struct Case {
        const char *what;
        QByteArray key, iv;
    };
    const std::vector<Case> cases{
        {"AES-128, IV of media sequence 10", QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0"), _generateIVForSegment(quint64(10))},
        {"AES-192, IV attribute", QByteArray(24, '\x5a'), *_generateIVForSegment(std::optional<QString>("0x00112233445566778899aabbccddeeff"))},
        {"AES-256, IV zero", QByteArray(32, '\x01'), _generateIVForSegment(quint64(0))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray cipher = encrypt(plain, c.key, c.iv);
        writeAll(path, cipher);
        // On a worker, as the engine runs it: the job holds copies of the key, the IV and the path.
        QFuture<bool> done = QtConcurrent::run(&_decryptInBackground, SegmentDecryption{c.key, c.iv, path});
        // result() blocks until the worker has finished.
        EXPECT_TRUE(done.result());
        EXPECT_EQ(readAll(path), plain);

        // The IV given is the one used: another one changes exactly the first block.
        writeAll(path, cipher);
        QByteArray otherIv = c.iv;
        // Flipping the low bit of the IV's last byte changes only the first block in CBC, since
        // the IV is combined only with the first decrypted block; the final block and its padding
        // are unchanged, so decryption still succeeds.
        otherIv[15] = char(otherIv[15] ^ 0x01);
        EXPECT_TRUE(_decryptInBackground(SegmentDecryption{c.key, otherIv, path}));
        const QByteArray out = readAll(path);
        ASSERT_EQ(out.size(), plain.size());
        EXPECT_NE(out.left(16), plain.left(16));
        EXPECT_EQ(out.mid(16), plain.mid(16));
    }
}

// Folder names are the sanitised title followed by the playlist URL's MD5, so the appended hash
// keeps even ".." or an empty title from naming a parent or an empty folder.
TEST(DownloadPaths, FolderAndFileNamesStayInside) {
    const QString url = "http://h/v/index.m3u8";
    const QString md5 = TaskInfo::md5(url);
    struct Case {
        QString name;
        QString folder;
    };
    const std::vector<Case> cases{
        {"片名 第1集", "片名 第1集" + md5},
        {"../../etc/passwd", ".._.._etc_passwd" + md5},
        {"a\\b/c", "a_b_c" + md5},
        {"..", ".." + md5},
        {"", md5},
        {QString("tab\there\nnul") + QChar(0) + "x", "tab_here_nul_x" + md5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(DownLoadController::folderName(c.name, url), c.folder);
    }
    // A long title is cut at a character boundary, so the folder name stays a valid name.
    const QString longName = QString(300, QChar(0x5f71)); // 3 bytes each in UTF-8
    const QString folder = DownLoadController::folderName(longName, url);
    EXPECT_LE(folder.toUtf8().size(), 255);
    EXPECT_TRUE(folder.endsWith(md5));

    struct FileCase {
        QString in, out;
    };
    // Slashes, backslashes and each pair of dots become one underscore: "a/../b" gives a, _, _, _,
    // b and "...." gives two underscores.
    const std::vector<FileCase> files{
        {"seg000", "seg000"}, {"..", "_"}, {"a/../b", "a___b"}, {"x\\y", "x_y"}, {"....", "__"}, {"seg..1", "seg_1"},
    };
    for (const FileCase &f : files) {
        SCOPED_TRACE(f.in.toStdString());
        const QString safe = DownLoadController::safeFileName(f.in);
        EXPECT_EQ(safe, f.out);
        // Sanitising is idempotent, so a name already made safe comes back unchanged.
        EXPECT_EQ(DownLoadController::safeFileName(safe), safe);
        EXPECT_FALSE(safe.contains(u'/') || safe.contains(u'\\') || safe.contains(QLatin1String("..")));
    }
}

// createFile makes every missing parent folder; moveFile takes a source folder, a target folder
// and a file name.
TEST(FFile, CreateAndMove) {
    QTemporaryDir dir;
    const QString file = dir.filePath("a/b/c/index.m3u8");
    EXPECT_TRUE(createFile(file));
    EXPECT_TRUE(QFileInfo(file).isFile());

    writeAll(dir.filePath("a/x.ts"), "new");
    QDir().mkpath(dir.filePath("t"));
    writeAll(dir.filePath("t/x.ts"), "old");
    EXPECT_TRUE(moveFile(dir.filePath("a"), dir.filePath("t"), "x.ts")); // replaces
    EXPECT_EQ(readAll(dir.filePath("t/x.ts")), "new");
    EXPECT_FALSE(QFile::exists(dir.filePath("a/x.ts")));
    EXPECT_TRUE(moveFile(dir.filePath("t"), dir.filePath("n/e/w"), "x.ts")); // creates the folder
    EXPECT_EQ(readAll(dir.filePath("n/e/w/x.ts")), "new");

    EXPECT_FALSE(moveFile(dir.filePath("t"), dir.filePath("n"), "missing.ts"));
    writeAll(dir.filePath("blocker"), "a file where a folder should be");
    writeAll(dir.filePath("t/y.ts"), "y");
    // blocker is a file, so the target folder cannot be created and both the move and the create
    // must fail.
    EXPECT_FALSE(moveFile(dir.filePath("t"), dir.filePath("blocker/sub"), "y.ts"));
    EXPECT_FALSE(createFile(dir.filePath("blocker/sub/file")));
}
