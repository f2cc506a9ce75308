/*
 * Builds each unit setting in code, with its choices and a default that suits the system locale.
 * An accessor creates its fact on the first call through _createUnitsFact, which fills the
 * metadata from two parallel lists, and returns the same fact from then on. The locale is
 * therefore consulted once per setting, and a later change of locale does not alter a fact that
 * already exists.
 */
#include "UnitsSettings.h"

#include <QtQml/QQmlEngine>

DECLARE_SETTINGGROUP(UnitsSettings, "Units", "Units")

UnitsSettings::UnitsSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    SETTINGS_GROUP_REGISTER_QML(UnitsSettings);
}

// The entries of strings and values belong together by position, so both lists need the same
// length and order. The default must be one of the values.
SettingsFact* UnitsSettings::_createUnitsFact(const char* factName, const QString& shortDescription, const QStringList& strings,
                                              const QList<uint>& values, uint defaultValue, bool restartRequired)
{
    QVariantList enumValues;
    for (uint value : values) {
        // Each value is wrapped as an unsigned integer, which matches the Uint32 type of the
        // metadata below.
        enumValues << QVariant(value);
    }
    // Metadata and fact are both created with this group as parent, so they live as long as the
    // group does.
    FactMetaData* metaData = new FactMetaData(FactMetaData::Uint32, this);
    metaData->setName(QString(factName));
    metaData->setShortDescription(shortDescription);
    // The metadata is filled in completely before the fact is built from it, so the fact starts
    // out with its name, choices and default in place.
    metaData->setEnumInfo(strings, enumValues);
    metaData->setRawDefaultValue(QVariant(defaultValue));
    metaData->setOrvRebootRequired(restartRequired);
    return new SettingsFact(QString(settingsGroup), metaData, this);
}

DECLARE_SETTINGSFACT_NO_FUNC(UnitsSettings, horizontalDistanceUnits)
{
    // For a locale with US or UK measurements the default is feet, which is value 0; a metric
    // locale gets meters, value 1.
    if (!_horizontalDistanceUnitsFact) {
        _horizontalDistanceUnitsFact = _createUnitsFact(horizontalDistanceUnitsName, QStringLiteral("Distance units"),
                                                        { QStringLiteral("Feet"), QStringLiteral("Meters") },
                                                        { HorizontalDistanceUnitsFeet, HorizontalDistanceUnitsMeters },
                                                        _imperial() ? HorizontalDistanceUnitsFeet : HorizontalDistanceUnitsMeters, true);
    }
    return _horizontalDistanceUnitsFact;
}

DECLARE_SETTINGSFACT_NO_FUNC(UnitsSettings, verticalDistanceUnits)
{
    // Kept apart from the horizontal unit, so altitudes can be shown in feet while distances are
    // in meters.
    if (!_verticalDistanceUnitsFact) {
        _verticalDistanceUnitsFact = _createUnitsFact(verticalDistanceUnitsName, QStringLiteral("Altitude units"),
                                                      { QStringLiteral("Feet"), QStringLiteral("Meters") },
                                                      { VerticalDistanceUnitsFeet, VerticalDistanceUnitsMeters },
                                                      _imperial() ? VerticalDistanceUnitsFeet : VerticalDistanceUnitsMeters, true);
    }
    return _verticalDistanceUnitsFact;
}

DECLARE_SETTINGSFACT_NO_FUNC(UnitsSettings, areaUnits)
{
    // The defaults differ in scale as well as in system: square miles (5) for an imperial locale,
    // but square meters (1) rather than square kilometers for a metric one.
    if (!_areaUnitsFact) {
        _areaUnitsFact = _createUnitsFact(areaUnitsName, QStringLiteral("Area units"),
                                          { QStringLiteral("SquareFeet"), QStringLiteral("SquareMeters"), QStringLiteral("SquareKilometers"),
                                            QStringLiteral("Hectares"), QStringLiteral("Acres"), QStringLiteral("SquareMiles") },
                                          { AreaUnitsSquareFeet, AreaUnitsSquareMeters, AreaUnitsSquareKilometers, AreaUnitsHectares,
                                            AreaUnitsAcres, AreaUnitsSquareMiles },
                                          _imperial() ? AreaUnitsSquareMiles : AreaUnitsSquareMeters, true);
    }
    return _areaUnitsFact;
}

DECLARE_SETTINGSFACT_NO_FUNC(UnitsSettings, speedUnits)
{
    // The default is miles per hour (2) or meters per second (1). Knots are offered but are not
    // the default for any locale.
    if (!_speedUnitsFact) {
        _speedUnitsFact = _createUnitsFact(speedUnitsName, QStringLiteral("Speed units"),
                                           { QStringLiteral("Feet/second"), QStringLiteral("Meters/second"), QStringLiteral("Miles/hour"),
                                             QStringLiteral("Kilometers/hour"), QStringLiteral("Knots") },
                                           { SpeedUnitsFeetPerSecond, SpeedUnitsMetersPerSecond, SpeedUnitsMilesPerHour,
                                             SpeedUnitsKilometersPerHour, SpeedUnitsKnots },
                                           _imperial() ? SpeedUnitsMilesPerHour : SpeedUnitsMetersPerSecond, true);
    }
    return _speedUnitsFact;
}

DECLARE_SETTINGSFACT_NO_FUNC(UnitsSettings, temperatureUnits)
{
    // Celsius is value 0 here, so unlike the distance settings the metric choice comes first.
    if (!_temperatureUnitsFact) {
        _temperatureUnitsFact = _createUnitsFact(temperatureUnitsName, QStringLiteral("Temperature units"),
                                                 { QStringLiteral("Celsius"), QStringLiteral("Farenheit") },
                                                 { TemperatureUnitsCelsius, TemperatureUnitsFarenheit },
                                                 _imperial() ? TemperatureUnitsFarenheit : TemperatureUnitsCelsius, true);
    }
    return _temperatureUnitsFact;
}

DECLARE_SETTINGSFACT_NO_FUNC(UnitsSettings, weightUnits)
{
    // Tests for the US system directly instead of calling _imperial(). A UK locale therefore
    // starts with grams, although its distances start in feet; a US locale starts with ounces.
    if (!_weightUnitsFact) {
        _weightUnitsFact = _createUnitsFact(weightUnitsName, tr("Weight units"),
                                            { QStringLiteral("Grams"), QStringLiteral("Kilograms"), QStringLiteral("Ounces"), QStringLiteral("Pounds") },
                                            { WeightUnitsGrams, WeightUnitsKg, WeightUnitsOz, WeightUnitsLbs },
                                            localeMeasurementSystem() == QLocale::ImperialUSSystem ? WeightUnitsOz : WeightUnitsGrams, true);
    }
    return _weightUnitsFact;
}

DECLARE_SETTINGSFACT_NO_FUNC(UnitsSettings, coordinateUnits)
{
    // The list order differs from the enum order: "MGRS" is shown first but has the value 1, and
    // "Decimal Degrees" is second with the value 0. Code must use the value and never the position
    // in the list. This is also the one unit setting that does not ask for a restart.
    if (!_coordinateUnitsFact) {
        _coordinateUnitsFact = _createUnitsFact(coordinateUnitsName, tr("Coordinate units"),
                                                { QStringLiteral("MGRS"), QStringLiteral("Decimal Degrees"), QStringLiteral("Degrees Minutes Seconds") },
                                                { CoordinateUnitsMGRS, CoordinateUnitsDecimalDegrees, CoordinateUnitsDegreesMinutesSeconds },
                                                _imperial() ? CoordinateUnitsDegreesMinutesSeconds : CoordinateUnitsDecimalDegrees, false);
    }
    return _coordinateUnitsFact;
}
