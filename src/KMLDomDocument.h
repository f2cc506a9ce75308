#pragma once

#include <QtCore/QString>
#include <QtXml/QDomDocument>
#include <QtXml/QDomElement>

class QColor;
class QGeoCoordinate;

// Base of every KML file the program writes: the KML 2.2 skeleton with the
// standard balloon style, and small builders the exporters share.
class KMLDomDocument : public QDomDocument
{
public:
    explicit KMLDomDocument(const QString& name);

    void addTextElement(QDomElement& parent, const QString& name, const QString& value);
    QDomElement addPlacemark(const QString& name, bool visible);
    void appendChildToRoot(const QDomNode& child);
    void addLookAt(QDomElement& parent, const QGeoCoordinate& coord);

    QString kmlCoordString(const QGeoCoordinate& coord);
    QString kmlColorString(const QColor& color, double opacity = 1);

    static const char* balloonStyleName;

protected:
    QDomElement _rootDocumentElement;

private:
    void _addStandardStyles();
};
