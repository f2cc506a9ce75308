#pragma once

#include <utility>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtPositioning/QGeoCoordinate>
#include <QtXml/QDomDocument>

#include "ShapeFileHelper.h"

// Reads geometry out of KML files: the kind of shape a file holds, and
// polygons, polylines or points as lists of geographic coordinates. Only
// longitude and latitude are read; styles, names, folders and inner
// boundaries are ignored.
class KMLHelper : public QObject
{
    Q_OBJECT

public:
    using MultiShapeResult = std::pair<QList<QList<QGeoCoordinate>>, QString>;

    explicit KMLHelper(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE static ShapeFileHelper::ShapeInfo shapeInfo(const QString& kmlFile);
    Q_INVOKABLE ShapeFileHelper::ShapeType shapeType(const QString& kmlFile) const;
    Q_INVOKABLE ShapeFileHelper::ShapeType shapeTypeFromUrl(const QUrl& url) const;

    static bool loadPolygonFromFile(const QString& kmlFile, QList<QGeoCoordinate>& vertices, QString& errorString);
    static bool loadPolylineFromFile(const QString& kmlFile, QList<QGeoCoordinate>& coords, QString& errorString);

    static MultiShapeResult loadMultiPolygonFromFile(const QString& kmlFile);
    static MultiShapeResult loadMultiPolylineFromFile(const QString& kmlFile);
    static MultiShapeResult loadMultiCircleFromFile(const QString& kmlFile);

private:
    static QDomDocument _loadFile(const QString& kmlFile, QString& errorString);

    static constexpr const char* _errorPrefix = QT_TR_NOOP("KML file load failed. %1");
};
