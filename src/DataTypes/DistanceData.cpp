/*
 * Writes a distance as fixed-point text with the unit attached; the stored metres stay unchanged.
 */
#include "DistanceData.h"

QString DistanceData::getInMetersString(int decimals) const
{
    return QString::number(_meters, 'f', decimals) + QLatin1Char('m');
}

QString DistanceData::getInFeetString(int decimals) const
{
    return QString::number(toFeet(), 'f', decimals) + QLatin1String(FEET_UNIT_SYMBOL);
}
