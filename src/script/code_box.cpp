/*
 * Defines the string-typed box stored under the name "jsCode".
 */
#include "script/code_box.h"

FBox &FStrorage::codeBox() { return box(QStringLiteral("jsCode"), FBoxType::string); }
