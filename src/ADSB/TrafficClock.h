#pragma once

#include <QtGlobal>

/// The monotonic clock the traffic lists age their entries by, in milliseconds.
/// A test may put a clock of its own in place (nullptr restores the steady clock),
/// so that two minutes of silence need not be waited out.
namespace TrafficClock {
qint64 nowMs();
void   setSource(qint64 (*source)());
}
