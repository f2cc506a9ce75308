#pragma once

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QList>
#include <QUrl>
#include <QVariantList>

#include "DirtyState.h"

// An editable geographic polygon: its vertices in order.
class OrvMapPolygon : public DirtyState
{
    Q_OBJECT
    Q_PROPERTY(int          count   READ count  NOTIFY countChanged)
    Q_PROPERTY(QVariantList path    READ path   NOTIFY pathChanged)
    Q_PROPERTY(bool         isValid READ isValid NOTIFY countChanged)

public:
    explicit OrvMapPolygon(QObject* parent = nullptr);
    OrvMapPolygon(const OrvMapPolygon& other, QObject* parent = nullptr);
    const OrvMapPolygon& operator=(const OrvMapPolygon& other);

    int count() const                           { return _path.count(); }
    bool isValid() const                        { return _path.count() >= 3; }
    QVariantList path() const;
    const QList<QGeoCoordinate>& coordinateList() const { return _path; }
    QGeoCoordinate vertexCoordinate(int index) const { return _path.value(index); }

    Q_INVOKABLE void appendVertex(const QGeoCoordinate& coordinate);
    void appendVertices(const QList<QGeoCoordinate>& coordinates);
    Q_INVOKABLE void clear();
    void setPath(const QList<QGeoCoordinate>& path);

    // The first polygon of a KML or SHP file replaces the vertices. A file that does not
    // load leaves the polygon as it was; the user is told why.
    Q_INVOKABLE bool loadKMLOrSHPFile(const QString& file);
    Q_INVOKABLE bool loadKMLOrSHPFileFromUrl(const QUrl& url);

    void saveToJson(QJsonObject& json) const;
    bool loadFromJson(const QJsonObject& json, bool required, QString& errorString);

    static constexpr const char* jsonPolygonKey = "polygon";

signals:
    void countChanged(int count);
    void pathChanged();

private:
    QList<QGeoCoordinate> _path;
};
