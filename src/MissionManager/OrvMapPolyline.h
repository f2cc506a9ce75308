#pragma once

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QUrl>
#include <QVariantList>

#include "DirtyState.h"
#include "Utility/OffThreadRead.h"
#include "QmlObjectListModel.h"

// An editable geographic polyline: the centre line of a corridor, a ruler of the map
// measuring tools, a line of a KML overlay. As the polygon it keeps its vertices twice
// and in step: as the coordinate list map drawing binds to (path) and as a list model
// of one OrvQGeoCoordinate per vertex for the editor's vertex handles (pathModel).
// Bulk edits are bracketed in one reset of the vertex model.
class OrvMapPolyline : public DirtyState
{
    Q_OBJECT
    Q_PROPERTY(int                  count           READ count          NOTIFY countChanged)
    Q_PROPERTY(QVariantList         path            READ path           NOTIFY pathChanged)
    Q_PROPERTY(QmlObjectListModel*  pathModel       READ qmlPathModel   CONSTANT)
    Q_PROPERTY(bool                 interactive     READ interactive    WRITE setInteractive    NOTIFY interactiveChanged)
    Q_PROPERTY(bool                 isValid         READ isValid        NOTIFY isValidChanged)
    Q_PROPERTY(bool                 empty           READ isEmpty        NOTIFY isEmptyChanged)
    Q_PROPERTY(bool                 traceMode       READ traceMode      WRITE setTraceMode      NOTIFY traceModeChanged)
    Q_PROPERTY(int                  selectedVertex  READ selectedVertex WRITE selectVertex      NOTIFY selectedVertexChanged)
    Q_PROPERTY(bool                 resetDone       READ resetDone      WRITE setResetDone      NOTIFY resetDoneChanged)

public:
    explicit OrvMapPolyline(QObject* parent = nullptr);
    OrvMapPolyline(const OrvMapPolyline& other, QObject* parent = nullptr);
    const OrvMapPolyline& operator=(const OrvMapPolyline& other);

    void setDirty(bool dirty) override;

    int count() const                           { return _path.count(); }
    bool isValid() const                        { return _polylineModel.count() >= 2; }
    bool isEmpty() const                        { return _polylineModel.count() == 0; }
    QVariantList path() const                   { return _path; }
    QList<QGeoCoordinate> coordinateList() const;
    QmlObjectListModel* qmlPathModel()          { return &_polylineModel; }
    QmlObjectListModel& pathModel()             { return _polylineModel; }

    bool interactive() const                    { return _interactive; }
    bool traceMode() const                      { return _traceMode; }
    int selectedVertex() const                  { return _selectedVertex; }
    bool resetDone() const                      { return _resetDone; }

    Q_INVOKABLE void clear();
    Q_INVOKABLE void appendVertex(const QGeoCoordinate& coordinate);
    Q_INVOKABLE void removeVertex(int vertexIndex);
    Q_INVOKABLE void appendVertices(const QList<QGeoCoordinate>& coordinates);
    Q_INVOKABLE void adjustVertex(int vertexIndex, const QGeoCoordinate& coordinate);
    Q_INVOKABLE void splitSegment(int vertexIndex);
    Q_INVOKABLE QGeoCoordinate vertexCoordinate(int vertex) const;
    void setPath(const QList<QGeoCoordinate>& path);
    void setPath(const QVariantList& path);

    // The first line of a KML file replaces the vertices. A file that does not load
    // leaves the polyline as it was; the user is told why.
    Q_INVOKABLE bool loadKMLFile(const QString& kmlFile);
    Q_INVOKABLE bool loadKMLFileFromUrl(const QUrl& url);
    // loadKMLFile with the file read on a worker thread: the vertices are replaced here
    // once the whole file has been read, and kmlFileOpened tells the outcome. An open
    // made while an earlier one is still being read supersedes it.
    Q_INVOKABLE void openKMLFile(const QString& kmlFile);
    Q_INVOKABLE void openKMLFileFromUrl(const QUrl& url);

    // Bracket a multi-step edit in one reset of the vertex model.
    Q_INVOKABLE void beginReset();
    Q_INVOKABLE void endReset();

    void saveToJson(QJsonObject& json);
    bool loadFromJson(const QJsonObject& json, bool required, QString& errorString);

    // One point per vertex, x east and y north in metres from vertex 0.
    QList<QPointF> nedPolyline() const;
    // Great-circle length in metres.
    double length() const;
    // A copy moved by distance metres to the left of the direction of travel (negative:
    // to the right); inner corners where the moved legs meet. The polyline stays.
    QList<QGeoCoordinate> offsetPolyline(double distance) const;

    void setInteractive(bool interactive);
    void setTraceMode(bool traceMode);
    void setResetDone(bool resetDone);
    void selectVertex(int index);

    static constexpr const char* jsonPolylineKey = "polyline";

signals:
    void countChanged(int count);
    void pathChanged();
    void cleared();
    void interactiveChanged(bool interactive);
    void isValidChanged();
    void isEmptyChanged();
    void traceModeChanged(bool traceMode);
    void selectedVertexChanged(int index);
    void resetDoneChanged(bool resetDone);
    void kmlFileOpened(bool success);

private slots:
    void _polylineModelCountChanged(int count);
    void _polylineModelDirtyChanged(bool dirty);

private:
    void _init();
    // Opens a reset unless one is open already; true when this call opened it, and
    // only then does the matching end close it.
    bool _beginResetIfNotActive();
    void _endResetIfNotActive(bool begun);
    struct FileRead {
        bool                    ok = false;
        QList<QGeoCoordinate>   coordinates;
        QString                 errorString;
        QString                 note;
    };
    static FileRead _readKMLFile(const QString& kmlFile);
    bool _applyFileRead(const FileRead& read);
    QGeoCoordinate _coordFromPointF(const QPointF& point) const;
    QPointF _pointFFromCoord(const QGeoCoordinate& coordinate) const;

    QVariantList        _path;
    QmlObjectListModel  _polylineModel;
    bool                _interactive = false;
    bool                _resetActive = false;
    bool                _traceMode = false;
    int                 _selectedVertex = -1;
    bool                _resetDone = false;
    ReadTicket          _fileReads;
};
