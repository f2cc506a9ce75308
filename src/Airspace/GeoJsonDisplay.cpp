/*
 * Carries one zone's shapes, colours and texts for display and switches between three levels of
 * shape detail. The constructor starts on the high shape and joins the texts into one detail
 * string; setResolution later copies the chosen shape into _shape and signals it.
 */
#include "GeoJsonDisplay.h"

GeoJsonDisplay::GeoJsonDisplay(const QVariant& shapeHigh, const QVariant& shapeMedium, const QVariant& shapeLow,
                               GeoJsonType type, const QColor& color, const QColor& borderColor, const QString& name,
                               const QString& typeCode, const QString& levelText, const QString& details,
                               const QString& authority, const QString& lowerText, const QString& upperText,
                               const QGeoRectangle& boundingBox, QObject* parent)
    : QObject(parent)
    , _shape(shapeHigh)
    , _shapeHigh(shapeHigh)
    , _shapeMedium(shapeMedium)
    , _shapeLow(shapeLow)
    , _type(type)
    , _color(color)
    , _borderColor(borderColor)
    , _name(name)
    , _typeCode(typeCode)
    , _levelText(levelText)
    , _details(details)
    , _authority(authority)
    , _lowerText(lowerText)
    , _upperText(upperText)
    , _boundingBox(boundingBox)
{
    // An empty text leaves out its whole line, heading included, so with just a level of
    // "PROHIBITED" the string is "Restriction Level: PROHIBITED".
    if (!levelText.isEmpty()) {
        _detailString += QStringLiteral("Restriction Level: ") + levelText;
    }
    if (!lowerText.isEmpty()) {
        _detailString += QStringLiteral("\nLower Altitude Limit: ") + lowerText;
    }
    if (!upperText.isEmpty()) {
        _detailString += QStringLiteral("\nUpper Altitude Limit: ") + upperText;
    }
    if (!details.isEmpty()) {
        _detailString += QStringLiteral("\nDetails: ") + details;
    }
    if (!authority.isEmpty()) {
        _detailString += QStringLiteral("\nZone Authority:\n") + authority;
    }
}

const QVariant& GeoJsonDisplay::shapeAt(PolygonResolution resolution) const
{
    switch (resolution) {
    case PolygonResolution::Low:    return _shapeLow;
    case PolygonResolution::Medium: return _shapeMedium;
    // Any value other than Low and Medium gets the high shape.
    default:                        return _shapeHigh;
    }
}

void GeoJsonDisplay::setResolution(PolygonResolution resolution)
{
    // The shape is in place before the signal, so slots read the new one; the signal also comes
    // when the resolution is unchanged.
    _resolution = resolution;
    _shape = shapeAt(resolution);
    emit shapeChanged();
}
