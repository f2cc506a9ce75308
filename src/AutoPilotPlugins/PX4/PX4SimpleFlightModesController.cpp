/*
 * Turns the vehicle's RC channel values into a channel list for the page and a flight mode
 * position from 1 to 6, with 0 for none. The constructor subscribes to channel updates only when
 * the parameters it checks exist. Each update then publishes the raw list first and works out the
 * position from the mode channel's calibration parameters, which are read afresh every time.
 */
#include "PX4SimpleFlightModesController.h"

#include "Fact.h"

PX4SimpleFlightModesController::PX4SimpleFlightModesController()
{
    bool all = true;
    // The loop does not stop at the first gap, so each missing parameter is reported.
    for (const char* name : { "DUV_FLTMODE1", "DUV_FLTMODE2", "DUV_FLTMODE3", "DUV_FLTMODE4", "DUV_FLTMODE5", "DUV_FLTMODE6",
                              "RC_MAP_FLTMODE" }) {
        if (!parameterExists(-1, QString::fromLatin1(name))) {
            _reportMissingParameter(-1, QString::fromLatin1(name));
            all = false;
        }
    }
    if (all && _vehicle) {
        connect(_vehicle, &Vehicle::rcChannelsChanged, this, &PX4SimpleFlightModesController::_rcChannelsChanged);
    }
}

void PX4SimpleFlightModesController::setRcChannelValues(const QVariantList& values)
{
    if (values != _rcChannelValues) {
        _rcChannelValues = values;
        emit rcChannelValuesChanged();
    }
}

void PX4SimpleFlightModesController::_rcChannelsChanged(int channelCount, int pwmValues[Vehicle::cMaxRcChannels])
{
    // Unlike setRcChannelValues(), this signals on every update, even when the values are
    // unchanged.
    _rcChannelValues.clear();
    for (int i = 0; i < qMin(channelCount, static_cast<int>(Vehicle::cMaxRcChannels)); i++) {
        _rcChannelValues.append(pwmValues[i]);
    }
    emit rcChannelValuesChanged();

    Fact* modeChannel = getParameterFact(-1, QStringLiteral("RC_MAP_FLTMODE"));
    if (!modeChannel) {
        qCritical() << "RC_MAP_FLTMODE Fact is NULL in" << Q_FUNC_INFO << __FILE__ << __LINE__;
        return;
    }
    const int channel = modeChannel->rawValue().toInt();
    if (channel == 0) {
        _activeFlightMode = 0;
        emit activeFlightModeChanged(0);
        return;
    }
    int values[5] = {};
    const char* const suffixes[5] = { "REV", "MIN", "MAX", "TRIM", "DZ" };
    for (int k = 0; k < 5; k++) {
        const QString name = QStringLiteral("RC%1_%2").arg(channel).arg(QLatin1String(suffixes[k]));
        Fact* fact = getParameterFact(-1, name);
        // Leaving here keeps the last active mode, as does a channel number outside the received
        // range below.
        if (!fact) {
            qCritical() << name << " Fact is NULL in" << Q_FUNC_INFO << __FILE__ << __LINE__;
            return;
        }
        values[k] = fact->rawValue().toInt();
    }
    const int reverse = values[0], rcMin = values[1], rcMax = values[2], trim = values[3], deadZone = values[4];
    const int index = channel - 1;
    if (index < 0 || index >= channelCount || index >= Vehicle::cMaxRcChannels) {
        return;
    }
    _activeFlightMode = 0;
    const int value = pwmValues[index];
    if (value == -1) {
        emit activeFlightModeChanged(0);
        return;
    }
    // Stays 0 inside the dead zone; outside it, travel is measured from the dead zone's edge. With
    // trim 1500, dead zone 10 and maximum 2000, a value of 1755 gives 245 / 490 = 0.5.
    float normalised = 0.f;
    if (value > trim + deadZone) {
        normalised = static_cast<float>(value - trim - deadZone) / static_cast<float>(rcMax - trim - deadZone);
    } else if (value < trim - deadZone) {
        normalised = static_cast<float>(value - trim + deadZone) / static_cast<float>(trim - deadZone - rcMin);
    }
    // With reverse at 1, 0.5 gives about 4.67, so index 4 and mode 5. Full travel gives about 6.1,
    // which the bound below brings back to index 5, mode 6.
    const float position = ((reverse * normalised + 1.05f) * 6.f + 0.16666667f) / 2.1f + 0.16666667f;
    // A value beyond either end of the calibrated range still names a mode position.
    _activeFlightMode = qBound(0, static_cast<int>(position), 5) + 1;
    emit activeFlightModeChanged(_activeFlightMode);
}
