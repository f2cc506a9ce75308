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
    // Every shape read (first), the error text (second, empty on success) and, on
    // success, what of the file is not in the shapes (note, empty when nothing).
    struct MultiShapeResult {
        QList<QList<QGeoCoordinate>> first;
        QString second;
        QString note;
    };

    explicit KMLHelper(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE static ShapeFileHelper::ShapeInfo shapeInfo(const QString& kmlFile);
    Q_INVOKABLE ShapeFileHelper::ShapeType shapeType(const QString& kmlFile) const;
    Q_INVOKABLE ShapeFileHelper::ShapeType shapeTypeFromUrl(const QUrl& url) const;

    // The first polygon (line) of the file that reads; shapes before it that do not read
    // are passed over. note, when given, says what of the file was left out (other
    // shapes, holes), empty when nothing was.
    static bool loadPolygonFromFile(const QString& kmlFile, QList<QGeoCoordinate>& vertices, QString& errorString,
                                    QString* note = nullptr);
    static bool loadPolylineFromFile(const QString& kmlFile, QList<QGeoCoordinate>& coords, QString& errorString,
                                     QString* note = nullptr);

    static MultiShapeResult loadMultiPolygonFromFile(const QString& kmlFile);
    static MultiShapeResult loadMultiPolylineFromFile(const QString& kmlFile);
    static MultiShapeResult loadMultiCircleFromFile(const QString& kmlFile);

    // Used by the readers of this file only.
    static QDomDocument _loadFile(const QString& kmlFile, QString& errorString);
    static constexpr const char* _errorPrefix = QT_TR_NOOP("KML file load failed. %1");

    // The most a KML file holds that is read: a survey area, corridor or fence traced from
    // a map keeps to some thousand vertices; an overlay of all shapes of a file (the
    // states of a country, say) to some ten thousand; their text to some megabytes.
    static constexpr int kMaxVertices = 10000;
    static constexpr int kMaxOverlayVertices = 100000;
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
};
