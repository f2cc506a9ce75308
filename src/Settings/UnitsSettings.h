/*
 * Declares the unit choices shared by C++ and QML, together with the settings that hold them. The
 * enums supply the numbers stored in the settings, and Q_ENUM makes their names usable from QML.
 * The locale's measurement system is read through one accessor, from which the private helpers and
 * the QML property both take their answer.
 */
#pragma once

#include "SettingsGroup.h"

#include <QtCore/QLocale>

/// The units in which values are shown. All settings are built in code; their
/// defaults follow the measurement system of the system locale.
class UnitsSettings : public SettingsGroup
{
    Q_OBJECT
    Q_PROPERTY(QLocale::MeasurementSystem localeMeasurementSystem READ localeMeasurementSystem CONSTANT FINAL)

public:
    explicit UnitsSettings(QObject* parent = nullptr);

    // The numbers of these enums are the raw values of the settings. Add a new unit at the end,
    // since inserting one would shift the later numbers and give a stored value another meaning.
    enum HorizontalDistanceUnits { HorizontalDistanceUnitsFeet = 0, HorizontalDistanceUnitsMeters };
    enum VerticalDistanceUnits { VerticalDistanceUnitsFeet = 0, VerticalDistanceUnitsMeters };
    enum AreaUnits {
        AreaUnitsSquareFeet = 0,
        AreaUnitsSquareMeters,
        AreaUnitsSquareKilometers,
        AreaUnitsHectares,
        AreaUnitsAcres,
        AreaUnitsSquareMiles,
    };
    enum SpeedUnits {
        SpeedUnitsFeetPerSecond = 0,
        SpeedUnitsMetersPerSecond,
        SpeedUnitsMilesPerHour,
        SpeedUnitsKilometersPerHour,
        SpeedUnitsKnots,
    };
    enum TemperatureUnits { TemperatureUnitsCelsius = 0, TemperatureUnitsFarenheit };
    enum WeightUnits { WeightUnitsGrams = 0, WeightUnitsKg, WeightUnitsOz, WeightUnitsLbs };
    // Decimal degrees has the value 0, though the setting lists MGRS first.
    enum CoordinateUnits { CoordinateUnitsDecimalDegrees = 0, CoordinateUnitsMGRS, CoordinateUnitsDegreesMinutesSeconds };
    Q_ENUM(HorizontalDistanceUnits)
    Q_ENUM(VerticalDistanceUnits)
    Q_ENUM(AreaUnits)
    Q_ENUM(SpeedUnits)
    Q_ENUM(TemperatureUnits)
    Q_ENUM(WeightUnits)
    Q_ENUM(CoordinateUnits)

    DEFINE_SETTING_NAME_GROUP()

    DEFINE_SETTINGFACT(horizontalDistanceUnits)
    DEFINE_SETTINGFACT(verticalDistanceUnits)
    DEFINE_SETTINGFACT(areaUnits)
    DEFINE_SETTINGFACT(speedUnits)
    DEFINE_SETTINGFACT(temperatureUnits)
    DEFINE_SETTINGFACT(weightUnits)
    DEFINE_SETTINGFACT(coordinateUnits)

    QLocale::MeasurementSystem localeMeasurementSystem() const { return QLocale::system().measurementSystem(); }

private:
    SettingsFact* _createUnitsFact(const char* factName, const QString& shortDescription, const QStringList& strings,
                                   const QList<uint>& values, uint defaultValue, bool restartRequired);
    // Everything that is not metric counts as imperial, so both the US and the UK system return
    // true.
    bool _imperial() const { return localeMeasurementSystem() != QLocale::MetricSystem; }
};
