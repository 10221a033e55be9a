#pragma once
// The short time text of the player and the skip-section editor.

#include <QString>

// Under one hour "MM:SS" (5 min 30 s gives "05:30"); from one hour on "H:MM:SS" with the hours not
// padded ("1:05:30"). Fractions of a second are cut off; a negative value under one hour shows
// without its sign, one of an hour or more keeps it on the hours ("-1:05:30").
QString toStringShort(qint64 milliseconds);
