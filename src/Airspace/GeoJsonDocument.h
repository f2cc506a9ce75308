#pragma once

#include <QGeoRectangle>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include "GeoJsonDisplayGrid.h"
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

    // What a zone file holds, read apart from any document (on any thread): its texts
    // and zones. The zones' map objects stay with it until a document takes them over.
    struct Content {
        QString title;
        QString revision;
        QString description;
        GeoJsonFeatureCollection features;
        ~Content();
    };
    // Reads root into content as parse does; false (with parse's warnings) when root
    // holds no features array. Touches no document, so it may run on a worker thread.
    static bool parseContent(const QJsonObject& root, Content& content);
    // Replaces this document's content with content's, leaving content empty. With a
    // valid viewport, the models hold only the displays whose box meets it.
    void takeContent(Content& content, const QGeoRectangle& viewport = QGeoRectangle());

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
    void _constructRestrictions(const QGeoRectangle& viewport);

    QString                 _title;
    QString                 _revision;
    QString                 _description;
    bool                    _isEmpty = true;
    QList<GeoJsonDisplay*>  _displays;
    GeoJsonDisplayGrid      _displayGrid;       // over the boxes of _displays
    GeoJsonFeatureCollection _featureCollection;
    QmlObjectListModel      _circleRestrictions;
    QmlObjectListModel      _polygonRestrictions;
    QmlObjectListModel      _lineRestrictions;
    QmlObjectListModel      _pointRestrictions;
};
