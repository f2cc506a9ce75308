/*
 * Holds the winch settings for the operator and turns an action number into a command on the
 * active vehicle. The setters only store a value and signal a change; sendAction reads the stored
 * length and rate at the moment of sending. A successful send raises waitingForAck and starts the
 * one-shot timer, and the wait ends by setWaitingForAck(false), called from outside or by the
 * time-out.
 */
#include "DeliveryControl.h"

#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleHost.h"
#include "WinchStatusUiAdapter.h"

#include <QDebug>

DeliveryControl::DeliveryControl(QObject* parent)
    : QObject(parent)
    , _winchActions({ tr("Relaxed"), tr("Relative Length Control"), tr("Rate Control"), tr("Lock"), tr("Deliver"),
                      tr("Hold"), tr("Retract"), tr("Load Line"), tr("Abandon Line"), tr("Load Payload") })
{
    _ackTimer.setSingleShot(true);
    _ackTimer.setInterval(kAckTimeoutMsecs);
    connect(&_ackTimer, &QTimer::timeout, this, [this]() { setWaitingForAck(false); });
    setWinchControl(this);
}

DeliveryControl::~DeliveryControl()
{
    // Another control may have registered itself since; its registration must survive this one's
    // end.
    if (winchControl() == this) {
        setWinchControl(nullptr);
    }
}

void DeliveryControl::setRate(float rate)
{
    if (!WinchStatusUiAdapter::fuzzyEqual(_rate, rate)) {
        _rate = rate;
        emit rateChanged();
    }
}

void DeliveryControl::setLengthLine(float lengthLine)
{
    if (!WinchStatusUiAdapter::fuzzyEqual(_lengthLine, lengthLine)) {
        _lengthLine = lengthLine;
        emit lengthLineChanged();
    }
}

void DeliveryControl::setShowFlyView(bool show)
{
    if (_showFlyView != show) {
        _showFlyView = show;
        emit showFlyViewChanged();
    }
}

void DeliveryControl::setWaitingForAck(bool waiting)
{
    // The timer stops even when the flag is already down, so no late time-out can cut short a
    // later wait.
    if (!waiting) {
        _ackTimer.stop();
    }
    if (_waitingForAck != waiting) {
        _waitingForAck = waiting;
        emit waitingForAckChanged();
    }
}

bool DeliveryControl::sendAction(int action)
{
    qDebug() << "sendAction" << "Trying to send Winch command" << action << "Length" << _lengthLine << "Rate" << _rate;
    MultiVehicleManager* vehicles = vehicleManagerInstance();
    if (!vehicles) {
        qCritical() << "sendAction" << "multivehicle manager is nullptr, returning";
        return false;
    }
    // The end marker is excluded: 0 to 9 pass, -1 and 10 are refused.
    if (action < WinchRelaxed || action >= WinchActionsEnumEnd) {
        qCritical() << "sendAction" << "Error, winch action not found, returning";
        return false;
    }
    Vehicle* vehicle = vehicles->activeVehicle();
    if (!vehicle) {
        qCritical() << "sendAction" << "Active vehicle is nullptr, returning";
        return false;
    }
    vehicle->setWinchAction(static_cast<WINCH_ACTIONS>(action), _lengthLine, _rate);
    // One wait for the latest command: an earlier send's time-out does not end it.
    setWaitingForAck(true);
    // Starting a running timer begins the full interval again: with 2000 ms, sends at 0 and 1500
    // ms end the wait at 3500 ms.
    _ackTimer.start();
    return true;
}
