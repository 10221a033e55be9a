/*
 * Converts loosely typed JSON values to text or 64-bit integers without throwing: unusable kinds
 * give "" or 0. Numbers beyond the 64-bit range are clamped, while out-of-range integer text gives
 * 0. Doubles take the shortest round-trip digits from std::to_chars in scientific form, which are
 * then laid out again as plain decimal for exponents from -6 to 20, or kept in exponent form
 * outside that range.
 */
#include "core/runtime/extension_convert.h"

#include <charconv>
#include <cmath>

QString shortestDoubleText(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Zero is handled here so that the sign of negative zero survives as "-0.0".
    if (value == 0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    // Shortest round-trip digits in scientific form, then laid out as plain decimal unless the
    // exponent is very large or very small.
    char buf[64];
    // Shortest round-trip scientific form: 0.1 becomes "1e-01" and 123.45 becomes "1.2345e+02".
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const bool negative = sci[0] == '-';
    if (negative) sci.erase(0, 1);
    const auto e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    const int exponent = std::stoi(sci.substr(e + 1));
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    std::string out;
    // Exponent form keeps one digit before the point: 1e21 gives "1e+21", and 1.5e-7 gives digits
    // "15", so "1.5e-7".
    if (exponent >= 21 || exponent < -6) {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "e";
        out += exponent > 0 ? "+" : "-";
        out += std::to_string(std::abs(exponent));
    } else if (exponent >= 0) {
        // intLen is the number of integer digits: 7 ("7e+00") pads to "7.0", 123.45 splits after 3
        // digits into "123.45", and 1e20 pads to 21 digits followed by ".0".
        const size_t intLen = size_t(exponent) + 1;
        if (digits.size() <= intLen) {
            out = digits + std::string(intLen - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, intLen) + "." + digits.substr(intLen);
        }
    } else {
        // 0.001 ("1e-03") gives "0." plus two zeros plus "1", which is "0.001".
        out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    }
    if (negative) out.insert(0, "-");
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString toStringX(const Json &value) {
    switch (value.type()) {
    case Json::value_t::string: return json::toQString(value.get_ref<const std::string &>());
    case Json::value_t::number_integer: return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned: return QString::number(value.get<quint64>());
    case Json::value_t::number_float: return shortestDoubleText(value.get<double>());
    case Json::value_t::boolean: return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    // null, arrays, objects and any other kind give "".
    default: return QString();
    }
}

// Accepts only an optional sign, an optional 0x/0X prefix and ASCII digits, after trimming; any
// other text gives 0.
static qint64 parseIntText(QString text) {
    text = text.trimmed();
    bool negative = false;
    QStringView v(text);
    if (v.startsWith(u'-') || v.startsWith(u'+')) {
        negative = v.startsWith(u'-');
        v = v.mid(1);
    }
    int base = 10;
    // The prefix comes after the sign: "-0x1F" gives -31.
    if (v.startsWith(u"0x") || v.startsWith(u"0X")) {
        base = 16;
        v = v.mid(2);
    }
    // Text that is empty after the sign or prefix ("", "-", "0x") gives 0.
    if (v.isEmpty()) return 0;
    for (QChar c : v) {
        // Any non-ASCII digit or stray character, as in "12px", "1.5" or full-width digits,
        // rejects the whole text.
        const bool ok = base == 10 ? c.isDigit() && c.unicode() < 128 : isxdigit(c.unicode()) && c.unicode() < 128;
        if (!ok) return 0;
    }
    bool ok = false;
    // Magnitude may reach 2^63 for the most negative value.
    const quint64 magnitude = v.toULongLong(&ok, base);
    if (!ok) return 0;
    if (negative) {
        // A magnitude of exactly 2^63 is allowed only as a negative value: "-9223372036854775808"
        // gives the minimum. Unsigned wrap-around in 0 - magnitude produces the negative value.
        if (magnitude > quint64(1) << 63) return 0;
        return qint64(0 - magnitude);
    }
    // Positive overflow gives 0 here, whereas numeric JSON values are clamped.
    if (magnitude > quint64(std::numeric_limits<qint64>::max())) return 0;
    return qint64(magnitude);
}

qint64 toIntX(const Json &value) {
    switch (value.type()) {
    case Json::value_t::number_integer: return value.get<qint64>();
    case Json::value_t::number_unsigned: {
        const quint64 u = value.get<quint64>();
        // Unsigned values above the qint64 maximum clamp to that maximum.
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    case Json::value_t::number_float: {
        const double d = value.get<double>();
        if (!std::isfinite(d)) return 0;
        // 9.2233720368547758e18 is 2^63; doubles at or beyond plus or minus that value clamp,
        // because casting them would be undefined.
        if (d >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
        if (d <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
        // The value truncates towards zero: -2.7 gives -2.
        return qint64(std::trunc(d));
    }
    case Json::value_t::boolean: return value.get<bool>() ? 1 : 0;
    case Json::value_t::string: return parseIntText(json::toQString(value.get_ref<const std::string &>()));
    default: return 0;
    }
}
