#pragma once

#include <QtCore/QDateTime>

/// The UTC clock the Cursor-on-Target events are stamped and aged by. A test may put
/// a clock of its own in place (nullptr restores the system clock), so that an
/// entity's five minutes after its stale time need not be waited out.
namespace CoTClock {
QDateTime nowUtc();
void      setSource(QDateTime (*source)());
}
