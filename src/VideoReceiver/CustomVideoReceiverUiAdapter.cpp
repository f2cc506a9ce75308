/*
 * Turns the spot temperature signals of a VideoReceiver into rounded values with change signals.
 * setCustomVideoReceiver() makes the connections; each reading then passes through _update(), and
 * a changed value is announced before the valid flag is raised. The flag also follows the
 * receiver's own availability signal, so it can fall again.
 */
#include "CustomVideoReceiverUiAdapter.h"

#include <QDebug>

#include <cmath>

#include "VideoReceiver.h"

CustomVideoReceiverUiAdapter::CustomVideoReceiverUiAdapter(QObject* parent) : QObject(parent) {}

void CustomVideoReceiverUiAdapter::setCustomVideoReceiver(VideoReceiver* receiver)
{
    if (!receiver) {
        qWarning() << "setCustomVideoReceiver" << "Setting video receiver but it's not custom type, returning";
        return;
    }
    // Values held from before do not count for the new receiver, so the flag stays down until it
    // reports.
    setValid(false);
    connect(receiver, &VideoReceiver::newSpotTemperatureMeanAvailable, this,
            &CustomVideoReceiverUiAdapter::setSpotTemperatureMean);
    connect(receiver, &VideoReceiver::newSpotTemperatureDeviationAvailable, this,
            &CustomVideoReceiverUiAdapter::setSpotTemperatureDeviation);
    connect(receiver, &VideoReceiver::newSpotTemperatureMinAvailable, this,
            &CustomVideoReceiverUiAdapter::setSpotTemperatureMin);
    connect(receiver, &VideoReceiver::newSpotTemperatureMaxAvailable, this,
            &CustomVideoReceiverUiAdapter::setSpotTemperatureMax);
    connect(receiver, &VideoReceiver::spotTemperatureDataAvailable, this, &CustomVideoReceiverUiAdapter::setValid);
}

bool CustomVideoReceiverUiAdapter::_update(float& stored, float value)
{
    // Rounds towards minus infinity: 36.67 becomes 366, then 36.6, while -0.05 becomes -1, then
    // -0.1.
    const float rounded = std::floor(value * 10.0f) / 10.0f;
    // NaN counts as a change even when NaN is already stored.
    if (!(rounded != stored || std::isnan(rounded) || std::isnan(stored))) {
        return false;
    }
    stored = rounded;
    return true;
}

void CustomVideoReceiverUiAdapter::setSpotTemperatureMean(float value)
{
    // Storing comes first, so a slot on either signal already reads the new mean.
    if (_update(_spotTemperatureMean, value)) {
        emit spotTemperatureMeanChanged();
        setValid(true);
    }
}

void CustomVideoReceiverUiAdapter::setSpotTemperatureDeviation(float value)
{
    if (_update(_spotTemperatureDeviation, value)) {
        emit spotTemperatureDeviationChanged();
        setValid(true);
    }
}

void CustomVideoReceiverUiAdapter::setSpotTemperatureMin(float value)
{
    if (_update(_spotTemperatureMin, value)) {
        emit spotTemperatureMinChanged();
        setValid(true);
    }
}

void CustomVideoReceiverUiAdapter::setSpotTemperatureMax(float value)
{
    if (_update(_spotTemperatureMax, value)) {
        emit spotTemperatureMaxChanged();
        setValid(true);
    }
}

void CustomVideoReceiverUiAdapter::setValid(bool valid)
{
    if (valid != _valid) {
        _valid = valid;
        emit validChanged();
    }
}
