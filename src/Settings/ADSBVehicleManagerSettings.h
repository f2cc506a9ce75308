#pragma once

#include "SettingsGroup.h"

/// Whether and where to read ADS-B aircraft reports from an SBS-1 server.
class ADSBVehicleManagerSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit ADSBVehicleManagerSettings(QObject* parent = nullptr);

    DEFINE_SETTING_NAME_GROUP()

    DEFINE_SETTINGFACT(adsbServerConnectEnabled)
    DEFINE_SETTINGFACT(adsbServerHostAddress)
    DEFINE_SETTINGFACT(adsbServerPort)

    /// A TCP port text: a decimal number from 1 to 65535, nothing else.
    static bool isValidPortText(const QString& text);

private:
    static QString _portValidator(const QVariant& cookedValue);
    QString _lastValidPort;
};
