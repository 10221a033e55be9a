/*
 * Converts segments and tasks to and from their JSON records, and gives the task states their
 * names. Reading is strict: each required text must be present and be a string, or a JsonKindError
 * is thrown naming the key and the JSON type found. iv, allCount and currentTS are read as
 * optional.
 */
#include "features/download/task_info.h"

#include "core/runtime/errors.h"

#include <QCryptographicHash>

namespace {

QString requireString(const Json &object, const char *key, const char *type) {
    auto it = object.find(key);
    // A missing key is reported as type Null; otherwise the message uses the value's own
    // type_name().
    if (it == object.end() || !it->is_string())
        throw JsonKindError(QStringLiteral("type '%1' is not a subtype of type 'String' (key \"%2\" of %3)")
                                .arg(QString::fromLatin1(it == object.end() ? "Null" : it->type_name()),
                                     QString::fromLatin1(key), QString::fromLatin1(type)));
    return json::toQString(it->get_ref<const std::string &>());
}

} // namespace

// ---------------------------------------------------------------- TSInfo

TSInfo TSInfo::fromJson(const Json &json) {
    json::requireObject(json, "TSInfo");
    TSInfo ts;
    ts.url = requireString(json, "url", "TSInfo");
    ts.iv = json::optString(json, "iv");
    ts.fileName = requireString(json, "fileName", "TSInfo");
    return ts;
}

Json TSInfo::toJson() const {
    Json j = Json::object();
    j["url"] = json::str(url);
    // The key is written even when the segment has no IV, so every record has all three keys.
    j["iv"] = json::fromOpt(iv);
    j["fileName"] = json::str(fileName);
    return j;
}

// ---------------------------------------------------------------- TaskInfoState

QString taskInfoStateName(TaskInfoState state) {
    switch (state) {
    case TaskInfoState::unStart: return QStringLiteral("unStart");
    case TaskInfoState::wait: return QStringLiteral("wait");
    case TaskInfoState::downloading: return QStringLiteral("downloading");
    case TaskInfoState::pause: return QStringLiteral("pause");
    case TaskInfoState::error: return QStringLiteral("error");
    case TaskInfoState::finish: return QStringLiteral("finish");
    case TaskInfoState::delete_: return QStringLiteral("delete");
    }
    // Reached only for a value outside the enumerators, such as one made by a cast; it gives an
    // empty name.
    return {};
}

// For example, pause gives "TaskInfoState.pause".
QString taskInfoStateText(TaskInfoState state) { return QStringLiteral("TaskInfoState.") + taskInfoStateName(state); }

// ---------------------------------------------------------------- TaskInfo

TaskInfo::TaskInfo(int allCount, QString keyUrl, QString m3u8Url, QString name, QString encryptionKey)
    : name(std::move(name)), m3u8Url(std::move(m3u8Url)), urlMD5(md5(this->m3u8Url)), allCount(allCount),
      keyUrl(std::move(keyUrl)), encryptionKey(std::move(encryptionKey)) {}

QString TaskInfo::md5(const QString &text) {
    // toHex gives lower-case hex digits, all Latin-1, so the result is 32 characters long.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

Json TaskInfo::toJson() const {
    Json j = Json::object();
    j["name"] = json::str(name);
    j["m3u8Url"] = json::str(m3u8Url);
    j["urlMD5"] = json::str(urlMD5);
    j["keyUrl"] = json::str(keyUrl);
    Json list = Json::array();
    for (const TSInfo &ts : waitList) list.push_back(ts.toJson());
    j["waitList"] = std::move(list);
    // Having no current segment is stored as null, which fromJson treats the same as an absent
    // key.
    j["currentTS"] = currentTS ? currentTS->toJson() : Json(nullptr);
    j["encryptionKey"] = json::str(encryptionKey);
    // state is not written, so a task read back always starts as unStart.
    j["allCount"] = allCount;
    return j;
}

TaskInfo TaskInfo::fromJson(const Json &json) {
    json::requireObject(json, "TaskInfo");
    const QString name = requireString(json, "name", "TaskInfo");
    const QString m3u8Url = requireString(json, "m3u8Url", "TaskInfo");
    const QString keyUrl = requireString(json, "keyUrl", "TaskInfo");
    const QString key = requireString(json, "encryptionKey", "TaskInfo");
    auto list = json.find("waitList");
    // An empty array is accepted and gives a task with no segments.
    if (list == json.end() || !list->is_array())
        throw JsonKindError(QStringLiteral("type '%1' is not a subtype of type 'List' (key \"waitList\" of TaskInfo)")
                                .arg(QString::fromLatin1(list == json.end() ? "Null" : list->type_name())));
    const qint64 count = json::optInt(json, "allCount").value_or(0);
    // The constructor computes urlMD5 from m3u8Url, so any urlMD5 stored in the record is ignored.
    TaskInfo task(int(count), keyUrl, m3u8Url, name, key);
    // A segment that fails TSInfo::fromJson throws, so one bad segment rejects the whole record.
    for (const Json &ts : *list) task.waitList.append(TSInfo::fromJson(ts));
    auto current = json.find("currentTS");
    // A present currentTS must be a valid TSInfo object, or the whole read throws.
    if (current != json.end() && !current->is_null()) task.currentTS = TSInfo::fromJson(*current);
    return task;
}
