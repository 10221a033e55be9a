// json::parse reads text into exactly the value the JSON library's own reader builds (it uses a
// faster reader): same kinds, same key order, same rejections.

#include "core/json/json.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonParse, SameValueAsTheLibraryReader) {
    const char *texts[] = {
        R"({"b":1,"a":[true,false,null],"c":{"z":"x","y":-2}})",
        R"(  [0, -0, 1, -1, 4294967295, 4294967296, -2147483648, -2147483649, 9223372036854775807,
             9223372036854775808, 18446744073709551615, 18446744073709551616, -9223372036854775808,
             -9223372036854775809, 0.1, 1.0, 1e2, -1.5E-3, 1.7976931348623157e308, 5e-324, 123456789012345678901234567890] )",
        R"({"dup":1,"other":2,"dup":3})",
        R"("esc \" \\ \/ \b \f \n \r \t \u0041 \u00e9 \u4e2d \ud83d\ude00 end")",
        "\"中文 and raw utf-8 \xf0\x9f\x98\x80\"",
        R"({"nested":[[[{"a":[{}]}]],[]],"empty":{},"list":[]})",
        "{\"a\":\"\\u0000 inner zero\"}",
        // zeros with an exponent or many decimals (the faster reader alone reads "0e40" as a huge
        // number)
        R"({"total":0e40,"list":[0e100,-0e50,-0.0e38,0E+308,0.000e-5,0e22,0.0e1,1e0,0,-0,0.0,-0.0]})",
        "[-0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000,"
        " 0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001]",
        // a long run of zeros before the first digit (the faster reader alone read out of bounds)
        "[0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001, -0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000005e-20, 1e-400, -1e-400, 0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001e9]",
        // rejected by both
        "", " ", "{", "[1,]", "{\"a\":1,}", "[1 2]", "{\"a\" 1}", "tru", "nul", "01", "1.", ".5", "-", "+1",
        "NaN", "Infinity", "1e400", "[1]x", "{} {}", "'single'", "\"unterminated", "\"bad \\x escape\"",
        "\"raw \x01 control\"", "\"lone \\ud800 surrogate\"", "\"bad utf-8 \xff\"", "\"overlong \xc0\xaf\"",
        "// comment\n1", "[1]\n// comment",
    };
    for (const char *t : texts) {
        const QByteArray text(t);
        const Json expected = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
        Json actual;
        const bool ok = json::tryParse(text, actual);
        EXPECT_EQ(ok, !expected.is_discarded()) << t;
        if (ok && !expected.is_discarded()) {
            EXPECT_EQ(actual, expected) << t;
            EXPECT_EQ(json::dump(actual), json::dump(expected)) << t; // key order and number kinds
        }
    }
}

TEST(JsonParse, ZeroBytesAndDeepNesting) {
    Json v;
    EXPECT_FALSE(json::tryParse(QByteArray("{}\0{}", 5), v));
    EXPECT_FALSE(json::tryParse(QByteArray("\"a\0b\"", 5), v));
    // Nesting up to the limit reads; deeper text is refused, without a crash however deep it is.
    const auto nested = [](std::size_t depth, bool objects) {
        QByteArray open, close;
        for (std::size_t i = 0; i < depth; ++i) {
            open += objects && i % 2 ? "{\"k\":" : "[";
            close.prepend(objects && i % 2 ? "}" : "]");
        }
        return open + "0" + close;
    };
    for (bool objects : {false, true}) {
        EXPECT_TRUE(json::tryParse(nested(json::maxDepth, objects), v)) << objects;
        EXPECT_EQ(json::dump(v).size(), std::size_t(nested(json::maxDepth, objects).size()));
        EXPECT_FALSE(json::tryParse(nested(json::maxDepth + 1, objects), v)) << objects;
    }
    EXPECT_FALSE(json::tryParse(QByteArray(100000, '[') + QByteArray(100000, ']'), v));
    EXPECT_FALSE(json::tryParse(QByteArray(100000, '['), v));
}

TEST(JsonParse, WideObjectsKeepTheLibrarysKeyRules) {
    // Many members with repeated keys: a repeated key keeps its first place and its last value.
    QByteArray text = "{";
    for (int i = 0; i < 3000; ++i) text += "\"k" + QByteArray::number(i % 1000) + "\":" + QByteArray::number(i) + ",";
    text += "\"last\":true}";
    const Json expected = Json::parse(text.constData(), text.constData() + text.size());
    Json actual;
    ASSERT_TRUE(json::tryParse(text, actual));
    EXPECT_EQ(actual.size(), 1001u);
    EXPECT_EQ(json::dump(actual), json::dump(expected));
}

} // namespace
