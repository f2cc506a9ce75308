#pragma once

#include <QStringList>

#include "FactPanelController.h"

// Runs the ESC calibration and the UAVCAN bus configuration of the power and UAVCAN
// pages, following the vehicle's "[cal] " texts.
class PowerComponentController : public FactPanelController
{
    Q_OBJECT

public:
    PowerComponentController();

    Q_INVOKABLE void calibrateEsc();
    Q_INVOKABLE void busConfigureActuators();
    Q_INVOKABLE void stopBusConfigureActuators();

signals:
    void oldFirmware();
    void newerFirmware();
    void incorrectFirmwareRevReporting();
    void connectBattery();
    void disconnectBattery();
    void batteryConnected();
    void calibrationFailed(const QString& errorMessage);
    void calibrationSuccess(const QStringList& warningMessages);

private slots:
    void _handleUASTextMessage(int uasId, int compId, int severity, QString text);

private:
    void _startFollowing();
    void _stopFollowing();

    QStringList _warningMessages;
};
