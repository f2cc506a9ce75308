#pragma once

#include <QDomElement>
#include <QGeoCoordinate>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QUrl>
#include <QVariantList>

#include "DirtyState.h"
#include "Utility/OffThreadRead.h"
#include "QmlObjectListModel.h"

class KMLDomDocument;

// An editable geographic polygon. Its vertices are kept twice and in step: as the
// coordinate list map drawing binds to (path) and as a list model of one
// OrvQGeoCoordinate per vertex that the editor's vertex handles bind to (pathModel).
// Bulk edits are bracketed in one reset of the vertex model.
//
// The geometry (centre, area, containment, offset) works in a flat plane tangent to
// the earth at vertex 0.
class OrvMapPolygon : public DirtyState
{
    Q_OBJECT
    Q_PROPERTY(int                  count           READ count          NOTIFY countChanged)
    Q_PROPERTY(QVariantList         path            READ path           NOTIFY pathChanged)
    Q_PROPERTY(double               area            READ area           NOTIFY pathChanged)
    Q_PROPERTY(QmlObjectListModel*  pathModel       READ qmlPathModel   CONSTANT)
    Q_PROPERTY(QGeoCoordinate       center          READ center         WRITE setCenter         NOTIFY centerChanged)
    Q_PROPERTY(bool                 centerDrag      READ centerDrag     WRITE setCenterDrag     NOTIFY centerDragChanged)
    Q_PROPERTY(bool                 interactive     READ interactive    WRITE setInteractive    NOTIFY interactiveChanged)
    Q_PROPERTY(bool                 isValid         READ isValid        NOTIFY isValidChanged)
    Q_PROPERTY(bool                 empty           READ isEmpty        NOTIFY isEmptyChanged)
    Q_PROPERTY(bool                 traceMode       READ traceMode      WRITE setTraceMode      NOTIFY traceModeChanged)
    Q_PROPERTY(bool                 showAltColor    READ showAltColor   WRITE setShowAltColor   NOTIFY showAltColorChanged)
    Q_PROPERTY(int                  selectedVertex  READ selectedVertex WRITE selectVertex      NOTIFY selectedVertexChanged)
    Q_PROPERTY(bool                 circleMode      READ circleMode     WRITE setCircleMode     NOTIFY circleModeChanged)
    Q_PROPERTY(double               circleRadius    READ circleRadius   WRITE setCircleRadius   NOTIFY circleRadiusChanged)

public:
    explicit OrvMapPolygon(QObject* parent = nullptr);
    OrvMapPolygon(const OrvMapPolygon& other, QObject* parent = nullptr);
    const OrvMapPolygon& operator=(const OrvMapPolygon& other);

    void setDirty(bool dirty) override;

    int count() const                           { return _path.count(); }
    bool isValid() const                        { return _polygonModel.count() >= 3; }
    bool isEmpty() const                        { return _polygonModel.count() == 0; }
    QVariantList path() const;
    const QList<QGeoCoordinate>& coordinateList() const { return _path; }
    QmlObjectListModel* qmlPathModel()          { return &_polygonModel; }
    QmlObjectListModel& pathModel()             { return _polygonModel; }

    QGeoCoordinate center() const               { return _center; }
    bool centerDrag() const                     { return _centerDrag; }
    bool interactive() const                    { return _interactive; }
    bool traceMode() const                      { return _traceMode; }
    bool showAltColor() const                   { return _showAltColor; }
    int selectedVertex() const                  { return _selectedVertex; }
    bool circleMode() const                     { return _circleMode; }
    double circleRadius() const                 { return _circleRadius; }

    Q_INVOKABLE void clear();
    Q_INVOKABLE void appendVertex(const QGeoCoordinate& coordinate);
    Q_INVOKABLE void removeVertex(int vertexIndex);
    Q_INVOKABLE void appendVertices(const QVariantList& varCoords);
    void appendVertices(const QList<QGeoCoordinate>& coordinates);
    // For an index that names no vertex these two log a warning and change nothing.
    Q_INVOKABLE void adjustVertex(int vertexIndex, const QGeoCoordinate& coordinate);
    // A new vertex halfway along the edge from vertexIndex to the next vertex.
    Q_INVOKABLE void splitPolygonSegment(int vertexIndex);
    Q_INVOKABLE QGeoCoordinate vertexCoordinate(int vertex) const;
    void setPath(const QList<QGeoCoordinate>& path);
    void setPath(const QVariantList& path);

    // Bracket a multi-step edit in one reset of the vertex model.
    Q_INVOKABLE void beginReset();
    Q_INVOKABLE void endReset();

    Q_INVOKABLE bool containsCoordinate(const QGeoCoordinate& coordinate) const;
    // Moves every edge by distance metres to its left (outwards for a clockwise
    // polygon on a north-up map). Two or fewer vertices leave the polygon empty.
    Q_INVOKABLE void offset(double distance);
    Q_INVOKABLE void verifyClockwiseWinding();
    double area() const;
    // One point per vertex, x east and y north in metres from vertex 0.
    QList<QPointF> nedPolygon() const;

    // The first polygon of a KML or SHP file replaces the vertices. A file that does not
    // load leaves the polygon as it was; the user is told why.
    Q_INVOKABLE bool loadKMLOrSHPFile(const QString& file);
    Q_INVOKABLE bool loadKMLOrSHPFileFromUrl(const QUrl& url);
    // loadKMLOrSHPFile with the file read on a worker thread: the vertices are replaced
    // here once the whole file has been read, and kmlOrSHPFileOpened tells the outcome.
    // An open made while an earlier one is still being read supersedes it.
    Q_INVOKABLE void openKMLOrSHPFile(const QString& file);
    Q_INVOKABLE void openKMLOrSHPFileFromUrl(const QUrl& url);

    void saveToJson(QJsonObject& json) const;
    bool loadFromJson(const QJsonObject& json, bool required, QString& errorString);
    QDomElement kmlPolygonElement(KMLDomDocument& kmlDocument) const;

    void setCenter(const QGeoCoordinate& newCenter);
    void setCenterDrag(bool centerDrag);
    void setInteractive(bool interactive);
    void setTraceMode(bool traceMode);
    void setShowAltColor(bool showAltColor);
    void setCircleMode(bool circleMode);
    void setCircleRadius(double radius);
    void selectVertex(int index);

    static constexpr const char* jsonPolygonKey = "polygon";

signals:
    void countChanged(int count);
    void pathChanged();
    void cleared();
    void centerChanged(QGeoCoordinate center);
    void centerDragChanged(bool centerDrag);
    void interactiveChanged(bool interactive);
    void isValidChanged();
    void isEmptyChanged();
    void traceModeChanged(bool traceMode);
    void showAltColorChanged(bool showAltColor);
    void selectedVertexChanged(int index);
    void circleModeChanged(bool mode);
    void circleRadiusChanged(double radius);
    void kmlOrSHPFileOpened(bool success);

private slots:
    void _polygonModelCountChanged(int count);
    void _polygonModelDirtyChanged(bool dirty);
    void _updateCenter();

private:
    void _init();
    // Opens a reset unless one is open already; true when this call opened it, and
    // only then does the matching end close it.
    bool _beginResetIfNotActive();
    void _endResetIfNotActive(bool begun);
    void _replaceVertices(const QList<QGeoCoordinate>& coordinates);
    struct FileRead {
        bool                    ok = false;
        QList<QGeoCoordinate>   coordinates;
        QString                 errorString;
        QString                 note;
    };
    static FileRead _readKMLOrSHPFile(const QString& file);
    bool _applyFileRead(const FileRead& read);
    QPointF _pointFFromCoord(const QGeoCoordinate& coordinate) const;
    QGeoCoordinate _coordFromPointF(const QPointF& point) const;
    QPolygonF _toPolygonF() const;

    QList<QGeoCoordinate>   _path;
    QmlObjectListModel      _polygonModel;
    QGeoCoordinate          _center;
    bool                    _centerDrag = false;
    bool                    _ignoreCenterUpdates = false;
    bool                    _interactive = false;
    bool                    _resetActive = false;
    bool                    _traceMode = false;
    bool                    _showAltColor = false;
    int                     _selectedVertex = -1;
    bool                    _circleMode = false;
    double                  _circleRadius = 0;
    ReadTicket              _fileReads;
};
