/*
 * Declares the object through which QML converts values and reads the names of the chosen units.
 * Conversions are invokable methods that take and return QVariant, while the unit names are
 * properties. The two angle conversions are computed here and do not depend on the settings.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// Unit conversions between the base units and the units chosen in the Units
// settings, for QML.
class QmlUnitsConversion : public QObject
{
    Q_OBJECT

public:
    explicit QmlUnitsConversion(QObject* parent = nullptr);

    Q_INVOKABLE QVariant metersToAppSettingsHorizontalDistanceUnits(const QVariant& meters) const;
    Q_INVOKABLE QVariant appSettingsHorizontalDistanceUnitsToMeters(const QVariant& distance) const;
    // "850 m", "5047 km", "3.11 mi": a distance in the chosen units, ready to show.
    Q_INVOKABLE QString horizontalDistanceText(double meters) const;
    Q_INVOKABLE QVariant metersToAppSettingsVerticalDistanceUnits(const QVariant& meters) const;
    Q_INVOKABLE QVariant appSettingsVerticalDistanceUnitsToMeters(const QVariant& distance) const;
    // Takes grams; its partner below takes the chosen weight unit and gives grams back.
    Q_INVOKABLE QVariant gramsToAppSettingsWeightUnits(const QVariant& meters) const;
    Q_INVOKABLE QVariant appSettingsWeightUnitsToGrams(const QVariant& distance) const;
    Q_INVOKABLE QVariant squareMetersToAppSettingsAreaUnits(const QVariant& meters) const;
    Q_INVOKABLE QVariant appSettingsAreaUnitsToSquareMeters(const QVariant& area) const;
    Q_INVOKABLE QVariant metersPerSecondToAppSettingsSpeedUnits(const QVariant& meters_per_second) const;
    // The factor is pi / 180, so 90 degrees give about 1.5708.
    Q_INVOKABLE double degreesToRadians(double degrees) const { return degrees * 0.017453292519943295; }
    // The factor is 180 / pi, the inverse of the one above, so 1.5708 gives about 90 again.
    Q_INVOKABLE double radiansToDegrees(double radians) const { return radians * 57.29577951308232; }

    // CONSTANT means there is no change signal: a QML binding that has read one of these names is
    // not evaluated again because of it.
    Q_PROPERTY(QString appSettingsHorizontalDistanceUnitsString READ appSettingsHorizontalDistanceUnitsString CONSTANT)
    Q_PROPERTY(QString appSettingsVerticalDistanceUnitsString READ appSettingsVerticalDistanceUnitsString CONSTANT)
    Q_PROPERTY(QString appSettingsAreaUnitsString READ appSettingsAreaUnitsString CONSTANT)
    Q_PROPERTY(QString appSettingsWeightUnitsString READ appSettingsWeightUnitsString CONSTANT)
    Q_PROPERTY(QString appSettingsSpeedUnitsString READ appSettingsSpeedUnitsString CONSTANT)

    QString appSettingsHorizontalDistanceUnitsString() const;
    QString appSettingsVerticalDistanceUnitsString() const;
    QString appSettingsAreaUnitsString() const;
    QString appSettingsWeightUnitsString() const;
    QString appSettingsSpeedUnitsString() const;
};
