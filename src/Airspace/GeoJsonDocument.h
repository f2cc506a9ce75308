#pragma once

#include <QGeoRectangle>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include "GeoJsonFeature.h"
#include "QmlObjectListModel.h"

class GeoJsonDisplay;

// One loaded restriction-zone file: its texts, its zones and the map objects of the
// zones in one QML list per kind of shape. The document owns the map objects.
class GeoJsonDocument : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* circleRestrictions  READ getCircleRestrictions  CONSTANT)
    Q_PROPERTY(QmlObjectListModel* polygonRestrictions READ getPolygonRestrictions CONSTANT)
    Q_PROPERTY(QmlObjectListModel* lineRestrictions    READ getLineRestrictions    CONSTANT)
    Q_PROPERTY(QmlObjectListModel* pointRestrictions   READ getPointRestrictions   CONSTANT)
    Q_PROPERTY(QString title       READ getTitle       NOTIFY metaDataChanged)
    Q_PROPERTY(QString revision    READ getRevision    NOTIFY metaDataChanged)
    Q_PROPERTY(QString description READ getDescription NOTIFY metaDataChanged)
    Q_PROPERTY(bool    isEmpty     READ getIsEmpty     NOTIFY isEmptyChanged)

public:
    explicit GeoJsonDocument(QObject* parent = nullptr);
    ~GeoJsonDocument() override;

    QmlObjectListModel* getCircleRestrictions()  { return &_circleRestrictions; }
    QmlObjectListModel* getPolygonRestrictions() { return &_polygonRestrictions; }
    QmlObjectListModel* getLineRestrictions()    { return &_lineRestrictions; }
    QmlObjectListModel* getPointRestrictions()   { return &_pointRestrictions; }
    QString getTitle() const       { return _title; }
    QString getRevision() const    { return _revision; }
    QString getDescription() const { return _description; }
    bool    getIsEmpty() const     { return _isEmpty; }

    bool parse(const QJsonObject& root);
    void clear();
    void constructRestrictions();
    void updatePolygonResolution(PolygonResolution resolution);
    void updateRenderedDisplay(const QGeoRectangle& viewport);
    int  featureCount() const { return _featureCollection.count(); }
    const GeoJsonFeatureCollection& getFeatureCollection() const { return _featureCollection; }
    const QList<GeoJsonDisplay*>& displays() const { return _displays; }

    // Replaces this document's content with other's (a document loaded aside), leaving
    // other empty: the zones change only once a file has been read whole.
    void takeContentOf(GeoJsonDocument& other);

signals:
    void metaDataChanged();
    void isEmptyChanged();

private:
    QmlObjectListModel* _modelFor(const GeoJsonDisplay* display);
    void _emptyModels();

    QString                 _title;
    QString                 _revision;
    QString                 _description;
    bool                    _isEmpty = true;
    QList<GeoJsonDisplay*>  _displays;
    GeoJsonFeatureCollection _featureCollection;
    QmlObjectListModel      _circleRestrictions;
    QmlObjectListModel      _polygonRestrictions;
    QmlObjectListModel      _lineRestrictions;
    QmlObjectListModel      _pointRestrictions;
};
