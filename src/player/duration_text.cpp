/*
 * Builds the player's short time text from whole hours and the seconds left over.
 */
#include "player/duration_text.h"

#include <cstdlib>

QString toStringShort(qint64 milliseconds) {
    const qint64 hours = milliseconds / 3'600'000;
    // llabs drops the remainder's sign: -330000 gives rest 330, shown as "05:30".
    const qint64 rest = std::llabs(milliseconds % 3'600'000) / 1000;
    const QString minSec = QStringLiteral("%1:%2").arg(rest / 60, 2, 10, QLatin1Char('0')).arg(rest % 60, 2, 10, QLatin1Char('0'));
    return hours == 0 ? minSec : QString::number(hours) + u':' + minSec;
}
