#pragma once
// A download task (one episode's HLS stream saved segment by segment), its segments and its states.

#include "core/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

// One segment of a task.
struct TSInfo {
    QString url;               // absolute address of the segment
    std::optional<QString> iv; // IV text (the playlist's IV attribute or the media sequence in hex); none when unencrypted
    QString fileName;          // the stored file name without the ".ts" ending

    static QString typeName() { return QStringLiteral("TSInfo"); }
    // {"url", "iv", "fileName"}; "url" and "fileName" must be texts, "iv" text or null.
    static TSInfo fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const TSInfo &) const = default;
};

// Text form: "TaskInfoState." followed by the value name (see taskInfoStateText).
enum class TaskInfoState {
    unStart,     // created or read back, not started
    wait,        // queued, starts when a slot is free
    downloading, // running
    pause,       // paused by the user or by the download manager
    error,       // the last segment failed
    finish,      // all segments done
    delete_,     // being deleted ("delete"); late events only complete the deletion
};
// "unStart", "wait", ..., "delete".
QString taskInfoStateName(TaskInfoState state);
// "TaskInfoState.unStart" ...
QString taskInfoStateText(TaskInfoState state);

struct TaskInfo {
    Q_GADGET
    QML_VALUE_TYPE(taskInfo)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString m3u8Url MEMBER m3u8Url)
    Q_PROPERTY(QString urlMD5 MEMBER urlMD5)
    Q_PROPERTY(int allCount MEMBER allCount)
    Q_PROPERTY(QString state READ stateName)
    Q_PROPERTY(int waitCount READ waitCount)
public:
    TaskInfo() = default;
    TaskInfo(int allCount, QString keyUrl, QString m3u8Url, QString name, QString encryptionKey = {});

    QString name;          // the video title, one space, the episode title; also the folder name
    QString m3u8Url;       // the episode's playlist address: the task's identity
    QString urlMD5;        // MD5 of m3u8Url (32 lower-case hex digits), computed on construction
    int allCount = 0;      // number of segments when created
    QString keyUrl;        // absolute key address, "" when unencrypted
    QString encryptionKey; // key bytes in lower-case hex, "" until fetched and when unencrypted
    QList<TSInfo> waitList;
    std::optional<TSInfo> currentTS;
    TaskInfoState state = TaskInfoState::unStart; // not part of the record

    static QString typeName() { return QStringLiteral("TaskInfo"); }
    // Keys in the order "name", "m3u8Url", "urlMD5", "keyUrl", "waitList", "currentTS",
    // "encryptionKey", "allCount".
    Json toJson() const;
    // "name", "m3u8Url", "keyUrl", "encryptionKey" must be texts and "waitList" an array;
    // "allCount" defaults to 0; "urlMD5" is computed again; the state is unStart. Throws
    // JsonKindError otherwise.
    static TaskInfo fromJson(const Json &json);

    // MD5 of the UTF-8 bytes of a text, 32 lower-case hexadecimal digits.
    static QString md5(const QString &text);

    // Equality is identity of the playlist address.
    bool operator==(const TaskInfo &other) const { return urlMD5 == other.urlMD5; }

    QString stateName() const { return taskInfoStateName(state); }
    int waitCount() const { return int(waitList.size()); }

    // ---- Encrypted (task_info_encrypted.cpp)
    // Fetches the key into encryptionKey; true when no key is needed or it was fetched.
    QCoro::Task<bool> getVideoKey();
    // Decrypts the segment file at `path` (on a background worker) when the task has a key; true
    // when the file is usable.
    QCoro::Task<bool> decodeTS(QString path) const;
};
Q_DECLARE_METATYPE(TaskInfo)

inline size_t qHash(const TaskInfo &task, size_t seed = 0) { return qHash(task.urlMD5, seed); }

// Tasks are shared between the queues and the engine's handlers; equality of the tasks behind two
// pointers is by urlMD5.
using TaskInfoPtr = std::shared_ptr<TaskInfo>;
