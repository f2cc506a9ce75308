/*
 * Passes each call straight on to a static function of FactMetaData, which does the conversion.
 * The object keeps no state of its own; it exists so that QML has something to call. Conversions
 * come in pairs, one towards the chosen units and one back to the base unit, and a value has to go
 * back through the partner of the function that produced it.
 */
#include "QmlUnitsConversion.h"

#include "FactMetaData.h"

QmlUnitsConversion::QmlUnitsConversion(QObject* parent)
    : QObject(parent)
{
}

QVariant QmlUnitsConversion::metersToAppSettingsHorizontalDistanceUnits(const QVariant& meters) const
{
    return FactMetaData::metersToAppSettingsHorizontalDistanceUnits(meters);
}

QVariant QmlUnitsConversion::appSettingsHorizontalDistanceUnitsToMeters(const QVariant& distance) const
{
    return FactMetaData::appSettingsHorizontalDistanceUnitsToMeters(distance);
}

// Returns finished text for display, so unlike the functions around it the result is not meant for
// further arithmetic.
QString QmlUnitsConversion::horizontalDistanceText(double meters) const
{
    return FactMetaData::appSettingsHorizontalDistanceText(meters);
}

QVariant QmlUnitsConversion::metersToAppSettingsVerticalDistanceUnits(const QVariant& meters) const
{
    return FactMetaData::metersToAppSettingsVerticalDistanceUnits(meters);
}

QVariant QmlUnitsConversion::appSettingsVerticalDistanceUnitsToMeters(const QVariant& distance) const
{
    return FactMetaData::appSettingsVerticalDistanceUnitsToMeters(distance);
}

// The parameter takes a weight in grams, whatever its name says.
QVariant QmlUnitsConversion::gramsToAppSettingsWeightUnits(const QVariant& meters) const
{
    return FactMetaData::gramsToAppSettingsWeightUnits(meters);
}

// The parameter takes a weight in the chosen units, not a distance.
QVariant QmlUnitsConversion::appSettingsWeightUnitsToGrams(const QVariant& distance) const
{
    return FactMetaData::appSettingsWeightUnitsToGrams(distance);
}

// The parameter takes an area in square metres, not a length.
QVariant QmlUnitsConversion::squareMetersToAppSettingsAreaUnits(const QVariant& meters) const
{
    return FactMetaData::squareMetersToAppSettingsAreaUnits(meters);
}

QVariant QmlUnitsConversion::appSettingsAreaUnitsToSquareMeters(const QVariant& area) const
{
    return FactMetaData::appSettingsAreaUnitsToSquareMeters(area);
}

QVariant QmlUnitsConversion::metersPerSecondToAppSettingsSpeedUnits(const QVariant& meters_per_second) const
{
    return FactMetaData::metersPerSecondToAppSettingsSpeedUnits(meters_per_second);
}

QString QmlUnitsConversion::appSettingsHorizontalDistanceUnitsString() const
{
    return FactMetaData::appSettingsHorizontalDistanceUnitsString();
}

QString QmlUnitsConversion::appSettingsVerticalDistanceUnitsString() const
{
    return FactMetaData::appSettingsVerticalDistanceUnitsString();
}

QString QmlUnitsConversion::appSettingsAreaUnitsString() const
{
    return FactMetaData::appSettingsAreaUnitsString();
}

QString QmlUnitsConversion::appSettingsWeightUnitsString() const
{
    return FactMetaData::appSettingsWeightUnitsString();
}

QString QmlUnitsConversion::appSettingsSpeedUnitsString() const
{
    return FactMetaData::appSettingsSpeedUnitsString();
}
