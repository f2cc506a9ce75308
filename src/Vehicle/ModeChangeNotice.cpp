/*
 * Decides whether the vehicle's text or the station's own explains a refused mode change, using
 * two elapsed timers and one delayed signal.
 */
#include "ModeChangeNotice.h"

#include <algorithm>

ModeChangeNotice::ModeChangeNotice(QObject* parent) : QObject(parent)
{
    _pending.setSingleShot(true);
    _pending.setInterval(kTextAfterMsecs);
    connect(&_pending, &QTimer::timeout, this, &ModeChangeNotice::_tellOwnText);
}

void ModeChangeNotice::requested(bool tellRefusal)
{
    _tellRefusal = tellRefusal;
    _sinceRequest.start();
}

void ModeChangeNotice::refused(const QString& refusalText)
{
    if (!_tellRefusal || refusalText.isEmpty()) {
        return;
    }
    const qint64 sinceRequest = _sinceRequest.isValid() ? _sinceRequest.elapsed() : 0;
    // The smaller limit rules out texts older than the request: with a text 400 ms ago and a
    // request 300 ms ago, 400 exceeds 300, so the refusal waits for a new text.
    if (_sinceVehicleText.isValid() && _sinceVehicleText.elapsed() <= std::min<qint64>(kTextBeforeMsecs, sinceRequest)) {
        emit refusalTold(refusalText, true);
        return;
    }
    // The vehicle's text mostly comes with its refusal, a little after it.
    _pendingText = refusalText;
    _pending.start();
}

void ModeChangeNotice::vehicleTextShown()
{
    _sinceVehicleText.start();
    if (_pending.isActive()) {
        _pending.stop();
        emit refusalTold(_pendingText, true);
    }
}

void ModeChangeNotice::_tellOwnText()
{
    emit refusalTold(_pendingText, false);
}
