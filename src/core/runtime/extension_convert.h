#pragma once
// Tolerant conversions of any JSON value, for sites that send numbers as text and text as numbers.

#include "core/json/json.h"

// Text of a value: a string itself, a number in decimal (a real number as the shortest text that
// reads back, with ".0" when integral), "true"/"false", and "" for anything else.
QString toStringX(const Json &value);

// Integer of a value: numbers truncate towards zero, true/false are 1/0, text parses as a decimal
// integer with optional sign or as a "0x" hexadecimal form (0 when it does not parse), else 0.
qint64 toIntX(const Json &value);

// The shortest decimal text of a double that reads back as the same double, written the way the
// catalogue's wire format writes it ("7.0", "0.1", "1e+21").
QString shortestDoubleText(double value);
