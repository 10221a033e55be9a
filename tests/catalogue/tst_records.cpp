// Catalogue records: the tolerant conversions and the readers' rules, as a table of cases.

#include "support/test_env.h"

#include "catalogue/big_data.h"
#include "catalogue/live_source.h"
#include "core/runtime/errors.h"
#include "core/runtime/extension_convert.h"

// `toStringX` gives the text form of any value and "" for null, arrays and objects. `toIntX`
// accepts surrounding spaces (" -12 " gives -12) and hex ("0x1F" gives 31). Numbers truncate
// toward zero (-7.9 gives -7), and 1e21 clamps to the qint64 maximum. Trailing junk ("12abc") or a
// digit string too long for 64 bits gives 0, and booleans give 1 and 0.
TEST(Records, ToStringXAndToIntX) {
    struct Case {
        const char *json;
        const char *text;
        qint64 integer;
    };
    const Case cases[] = {
        {"\"abc\"", "abc", 0},   {"\"25\"", "25", 25},       {"\" -12 \"", " -12 ", -12}, {"\"0x1F\"", "0x1F", 31},
        {"123", "123", 123},     {"7.0", "7.0", 7},          {"7.9", "7.9", 7},           {"-7.9", "-7.9", -7},
        {"0.1", "0.1", 0},       {"1e21", "1e+21", std::numeric_limits<qint64>::max()},
        {"true", "true", 1},     {"false", "false", 0},      {"null", "", 0},             {"[1]", "", 0},
        {"{\"a\":1}", "", 0},    {"\"12abc\"", "12abc", 0},  {"\"99999999999999999999\"", "99999999999999999999", 0},
    };
    for (const Case &c : cases) {
        const Json v = Json::parse(c.json);
        EXPECT_EQ(toStringX(v), QString::fromUtf8(c.text)) << c.json;
        EXPECT_EQ(toIntX(v), c.integer) << c.json;
    }
}

TEST(Records, VideoHostSourceReading) {
    TestEnv env;
    // When both `url` and `api` are present, `api` takes the value of `url`; `address` is read and
    // not written back.
    auto s = VideoHostSource::fromJson(Json::parse(R"({"url":"u","api":"a","name":"n","address":"x"})"));
    EXPECT_EQ(s.api, "u") << "url wins over api";
    EXPECT_TRUE(s.isShow) << "isShow defaults to true";
    EXPECT_FALSE(s.isScript());
    EXPECT_EQ(VideoHostSource::fromJson(Json::parse(R"({"name":"n"})")).api, "");
    // A null document reads as the first default host, not as an empty record.
    EXPECT_EQ(VideoHostSource::fromJson(Json()), VideoHostSource::defaultHostList().first());
    // `isScript` is true only for a non-empty `instance`.
    EXPECT_TRUE(VideoHostSource::fromJson(Json::parse(R"({"api":"a","instance":"js"})")).isScript());
    EXPECT_FALSE(VideoHostSource::fromJson(Json::parse(R"({"api":"a","instance":""})")).isScript());
    // A field of the wrong JSON kind throws JsonKindError rather than being converted, and so does
    // a top level that is not an object.
    for (const char *bad : {R"({"isShow":"yes"})", R"({"api":1})", R"({"name":[]})", R"({"address":2})", R"([1])"})
        EXPECT_THROW(VideoHostSource::fromJson(Json::parse(bad)), JsonKindError) << bad;
    // Written in fixed key order; unset optional fields appear as null.
    EXPECT_EQ(json::dump(s.toJson()),
              QByteArray(R"({"name":"n","api":"u","isShow":true,"instance":null,"webSite":null,"remark":null})"));

    // `listFromJson` gives no hosts for null and parses JSON held as a string. It throws when that
    // text is not JSON or is not an array.
    EXPECT_EQ(VideoHostSource::listFromJson(Json()).size(), 0);
    EXPECT_EQ(VideoHostSource::listFromJson(Json(R"([{"api":"1"},{"api":"2"}])")).size(), 2);
    EXPECT_THROW(VideoHostSource::listFromJson(Json(R"({"api":"1"})")), JsonKindError);
    EXPECT_THROW(VideoHostSource::listFromJson(Json("not json")), JsonKindError);
}

TEST(Records, VideoDetailModelReading) {
    TestEnv env;
    // Numeric fields are converted to text: 123 gives "123" and 8.5 gives "8.5".
    auto v = VideoDetailModel::fromJson(Json::parse(R"({"vod_id":123,"vod_name":"A","vod_year":2024,"vod_douban_score":8.5})"));
    EXPECT_EQ(v.vod_id, "123");
    EXPECT_EQ(v.vod_year, "2024");
    EXPECT_EQ(v.vod_douban_score, "8.5");
    EXPECT_EQ(v.host, VideoHostSource::defaultHostList().first()) << "neither host nor hostUrl";
    EXPECT_EQ(VideoDetailModel::fromJson(Json::parse(R"({"vod_id":true})")).vod_id, "true");
    EXPECT_EQ(VideoDetailModel::fromJson(Json::parse(R"({})")).vod_id, "");

    // With only `hostUrl`, a host is built whose `api` is that URL, shown by default and with no
    // name.
    auto withUrl = VideoDetailModel::fromJson(Json::parse(R"({"hostUrl":"http://h"})"));
    EXPECT_EQ(withUrl.host.api, "http://h");
    EXPECT_TRUE(withUrl.host.isShow);
    EXPECT_FALSE(withUrl.host.name.has_value());
    // A `host` object takes precedence over `hostUrl`.
    EXPECT_EQ(VideoDetailModel::fromJson(Json::parse(R"({"host":{"api":"x","name":"N"},"hostUrl":"y"})")).host.api, "x");

    // Plain text fields such as `vod_name` and `vod_pic` throw on a wrong kind, while `vod_id`
    // converts whatever it is given.
    EXPECT_THROW(VideoDetailModel::fromJson(Json::parse(R"({"vod_name":5})")), JsonKindError);
    EXPECT_THROW(VideoDetailModel::fromJson(Json::parse(R"({"vod_pic":[]})")), JsonKindError);

    // Written back: keys in order, absent text fields as null, host last.
    const Json out = v.copyWith("2026-01-01").toJson();
    // Keys are collected in the order `toJson` wrote them.
    std::vector<std::string> keys;
    for (auto it = out.begin(); it != out.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys.front(), "vod_id");
    EXPECT_EQ(keys[4], "vod_time");
    EXPECT_EQ(keys.back(), "host");
    EXPECT_EQ(keys.size(), 19u);
    EXPECT_EQ(out["vod_time"], "2026-01-01");
    EXPECT_TRUE(out["vod_pic"].is_null());
    // `vod_remarks` was absent from the input yet is written as "", because converted fields are
    // always text.
    EXPECT_EQ(out["vod_remarks"], "") << "converted fields are always text";
    // Reading the written form back gives an equal record.
    EXPECT_EQ(VideoDetailModel::fromJson(out), v.copyWith("2026-01-01"));
}

TEST(Records, BigDataModelReading) {
    TestEnv env;
    // `total` goes through the tolerant integer conversion: "25" gives 25, "abc" gives 0 and 7.9
    // gives 7.
    EXPECT_EQ(BigDataModel::fromJson(Json::parse(R"({"total":"25"})")).total, 25);
    EXPECT_EQ(BigDataModel::fromJson(Json::parse(R"({"total":"abc"})")).total, 0);
    EXPECT_EQ(BigDataModel::fromJson(Json::parse(R"({"total":7.9})")).total, 7);
    auto page = BigDataModel::fromJson(Json(R"({"msg":"ok","list":[{"vod_id":1}],"class":[{"type_id":2,"type_name":"电影"}],"total":3})"));
    ASSERT_EQ(page.list.size(), 1);
    ASSERT_EQ(page.classes.size(), 1);
    EXPECT_EQ(page.classes[0].type_id, "2");
    EXPECT_EQ(page.classes[0].toJson(), QByteArray(R"({"type_id":"2","type_name":"电影"})"));
    // The map form keeps the list and the classes but not `total`, so a round trip resets it to 0.
    auto again = BigDataModel::fromMap(page.toMap());
    EXPECT_EQ(again.total, 0) << "total is not written";
    EXPECT_EQ(again.list, page.list);
    EXPECT_TRUE(BigDataModel::fromJson(Json::parse("{}")).list.isEmpty());
    // A non-object top level, a `list` that is not an array, a class that is not an object or a
    // non-text `msg` each throws.
    for (const char *bad : {R"([])", R"({"list":"x"})", R"({"class":[1]})", R"({"msg":1})"})
        EXPECT_THROW(BigDataModel::fromJson(Json::parse(bad)), JsonKindError) << bad;
    EXPECT_THROW(BigDataModel::fromJson(Json("{not json")), JsonKindError);
}

TEST(Records, LiveSourceReading) {
    TestEnv env;
    auto s = LiveSource::fromJson(Json::parse(R"({"name":"本地"})"));
    EXPECT_EQ(s.url, "");
    EXPECT_EQ(s.content, "");
    // A null document reads as the first default live source.
    EXPECT_EQ(LiveSource::fromJson(Json()), LiveSource::defaultLiveSourceList().first());
    EXPECT_EQ(json::dump(s.toJson()), QByteArray(R"({"name":"本地","url":"","content":""})"));
    // A record with `url` but no `name` throws.
    EXPECT_THROW(LiveSource::fromJson(Json::parse(R"({"url":"x"})")), JsonKindError);
}
