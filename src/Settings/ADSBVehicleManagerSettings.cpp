/*
 * Keeps the settings for reading ADS-B reports and makes sure the server port is always held as
 * usable text. One check, isValidPortText(), serves three places: the validator on the metadata,
 * the repair of a stored value when the port fact is first created, and the handler that undoes a
 * later bad change.
 */
#include "ADSBVehicleManagerSettings.h"

#include <QtCore/QDebug>
#include <QtCore/QRegularExpression>
#include <QtQml/QQmlEngine>

DECLARE_SETTINGGROUP(ADSBVehicleManagerSettings, "ADSBVehicleManager", "ADSBVehicleManager")

ADSBVehicleManagerSettings::ADSBVehicleManagerSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    SETTINGS_GROUP_REGISTER_QML(ADSBVehicleManagerSettings);
}

DECLARE_SETTINGSFACT(ADSBVehicleManagerSettings, adsbServerConnectEnabled)
DECLARE_SETTINGSFACT(ADSBVehicleManagerSettings, adsbServerHostAddress)

bool ADSBVehicleManagerSettings::isValidPortText(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch()) {
        return false;
    }
    // At most five digits reach this point, so toInt() cannot overflow: "70000" matches the
    // pattern but fails the range, as does "0", while an empty text or "+80" is refused earlier.
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

QString ADSBVehicleManagerSettings::_portValidator(const QVariant& cookedValue)
{
    return isValidPortText(cookedValue.toString()) ? QString() : tr("Port must be a number from 1 to 65535");
}

DECLARE_SETTINGSFACT_NO_FUNC(ADSBVehicleManagerSettings, adsbServerPort)
{
    if (!_adsbServerPortFact) {
        _adsbServerPortFact = _createSettingsFact(adsbServerPortName);
        FactMetaData* metaData = _adsbServerPortFact->metaData();
        metaData->setCustomCookedValidator(_portValidator);
        const QString defaultPort = metaData->rawDefaultValue().toString();

        // The port is kept as text; a text that is no port is refused instead of
        // turning into port 0 in the reader.
        if (!isValidPortText(_adsbServerPortFact->rawValue().toString())) {
            qWarning() << "ADS-B server port is not a valid port number, using" << defaultPort;
            _adsbServerPortFact->setRawValue(defaultPort);
        }
        // Set after the repair and before the handler is connected, so the handler has a valid
        // port to return to from its first call.
        _lastValidPort = _adsbServerPortFact->rawValue().toString();
        connect(_adsbServerPortFact, &Fact::rawValueChanged, this, [this](QVariant value) {
            if (isValidPortText(value.toString())) {
                _lastValidPort = value.toString();
            } else {
                qWarning() << "ADS-B server port refused, not a port number from 1 to 65535";
                // If this write signals a change again, the nested call gets a valid port and
                // takes the first branch, so the correction ends there.
                _adsbServerPortFact->setRawValue(_lastValidPort);
            }
        });
    }
    return _adsbServerPortFact;
}
