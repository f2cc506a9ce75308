#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// The charge of the computer the station runs on, for the tool bar and the pre-flight
// checklist. A negative charge means not available.
class ControllerBattery : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double charge     READ charge     NOTIFY chargeChanged)
    Q_PROPERTY(bool   isCharging READ isCharging NOTIFY chargeChanged)

public:
    ControllerBattery();
    ~ControllerBattery() override;

public slots:
    virtual double charge() = 0;
    virtual bool   isCharging();

signals:
    void chargeChanged();
};

// The battery as the Linux kernel's power-supply folder reports it, read at once and
// then every 30 s.
class ControllerBatteryLinux : public ControllerBattery
{
    Q_OBJECT

public:
    static constexpr int kReadIntervalMsecs = 30000;
    static constexpr const char* kPowerSupplyFolder = "/sys/class/power_supply";

    explicit ControllerBatteryLinux(const QString& powerSupplyFolder = QString::fromLatin1(kPowerSupplyFolder));
    ~ControllerBatteryLinux() override;

    double charge() override;

    // Percent charge of the first battery in the folder; -1 when there is none or
    // nothing of it can be read.
    int batteryLevel();

private slots:
    void _read();

private:
    QTimer  _timer;
    int     _lastReading = 100;
    QString _folder;
    bool    _missingBatteryLogged = false;
};
