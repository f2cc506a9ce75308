#include "KMLDomDocument.h"

#include <cmath>

#include <QtGui/QColor>
#include <QtPositioning/QGeoCoordinate>

const char* KMLDomDocument::balloonStyleName = "BalloonStyle";

namespace {

QString fixed(double value, int decimals)
{
    // QString::number always uses the C locale: a point, no grouping.
    return QString::number(value, 'f', decimals);
}

QString hexByte(int value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toLower();
}

} // namespace

KMLDomDocument::KMLDomDocument(const QString& name)
{
    const QDomProcessingInstruction header =
        createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\""));
    appendChild(header);

    QDomElement kmlElement = createElement(QStringLiteral("kml"));
    kmlElement.setAttribute(QStringLiteral("xmlns"), QStringLiteral("http://www.opengis.net/kml/2.2"));

    _rootDocumentElement = createElement(QStringLiteral("Document"));
    kmlElement.appendChild(_rootDocumentElement);
    appendChild(kmlElement);

    addTextElement(_rootDocumentElement, QStringLiteral("name"), name);
    addTextElement(_rootDocumentElement, QStringLiteral("open"), QStringLiteral("1"));

    _addStandardStyles();
}

void KMLDomDocument::_addStandardStyles()
{
    QDomElement styleElement = createElement(QStringLiteral("Style"));
    styleElement.setAttribute(QStringLiteral("id"), QString::fromLatin1(balloonStyleName));
    QDomElement balloonStyleElement = createElement(QStringLiteral("BalloonStyle"));
    addTextElement(balloonStyleElement, QStringLiteral("text"), QStringLiteral("$[description]"));
    styleElement.appendChild(balloonStyleElement);
    _rootDocumentElement.appendChild(styleElement);
}

void KMLDomDocument::addTextElement(QDomElement& parent, const QString& name, const QString& value)
{
    QDomElement element = createElement(name);
    const QDomText text = createTextNode(value);
    element.appendChild(text);
    parent.appendChild(element);
}

QDomElement KMLDomDocument::addPlacemark(const QString& name, bool visible)
{
    QDomElement placemarkElement = createElement(QStringLiteral("Placemark"));
    _rootDocumentElement.appendChild(placemarkElement);

    addTextElement(placemarkElement, QStringLiteral("name"), name);
    addTextElement(placemarkElement, QStringLiteral("visibility"), visible ? QStringLiteral("1") : QStringLiteral("0"));

    return placemarkElement;
}

void KMLDomDocument::appendChildToRoot(const QDomNode& child)
{
    _rootDocumentElement.appendChild(child);
}

void KMLDomDocument::addLookAt(QDomElement& parent, const QGeoCoordinate& coord)
{
    QDomElement lookAtElement = createElement(QStringLiteral("LookAt"));
    addTextElement(lookAtElement, QStringLiteral("latitude"), fixed(coord.latitude(), 7));
    addTextElement(lookAtElement, QStringLiteral("longitude"), fixed(coord.longitude(), 7));
    const double altitude = std::isnan(coord.altitude()) ? 0.0 : coord.altitude();
    addTextElement(lookAtElement, QStringLiteral("altitude"), fixed(altitude, 2));
    addTextElement(lookAtElement, QStringLiteral("heading"), QStringLiteral("-100"));
    addTextElement(lookAtElement, QStringLiteral("tilt"), QStringLiteral("45"));
    addTextElement(lookAtElement, QStringLiteral("range"), QStringLiteral("2500"));
    parent.appendChild(lookAtElement);
}

QString KMLDomDocument::kmlCoordString(const QGeoCoordinate& coord)
{
    const double altitude = std::isnan(coord.altitude()) ? 0.0 : coord.altitude();
    return QStringLiteral("%1,%2,%3").arg(fixed(coord.longitude(), 7), fixed(coord.latitude(), 7), fixed(altitude, 2));
}

QString KMLDomDocument::kmlColorString(const QColor& color, double opacity)
{
    return QStringLiteral("%1%2%3%4")
        .arg(hexByte(static_cast<int>(255.0 * opacity)), hexByte(color.blue()), hexByte(color.green()),
             hexByte(color.red()));
}
