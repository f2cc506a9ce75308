#pragma once

#include <functional>
#include <memory>

#include <QGeoCoordinate>
#include <QHash>
#include <QList>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVector>

#include "DirtyState.h"
#include "KMLHelper.h"
#include "QmlObjectListModel.h"
#include "ShapeFileHelper.h"
#include "Utility/OffThreadRead.h"

// Every shape of one kind in a KML file, for showing the file over the flight map:
// polygons as OrvMapPolygon, lines as OrvMapPolyline, points as one OrvMapCircle
// holding them all. A shapefile (".shp", with its ".prj" beside it) gives its first
// polygon. Shapes left out (unreadable ones, holes, a shapefile's other records) are
// told to the operator. The coordinates of all shapes are kept flat as well, for fitting
// the map to them and drawing the points. A load replaces the whole content; a file
// that does not load leaves it as it was. An open puts a large file's shapes in place a
// slice at a time between the GUI thread's other events, and lets the objects it
// replaces go the same way.
class OrvMapMultiShape : public DirtyState
{
    Q_OBJECT
    Q_PROPERTY(int                  count               READ count              NOTIFY countChanged)
    Q_PROPERTY(QmlObjectListModel*  model               READ model              CONSTANT)
    Q_PROPERTY(QmlObjectListModel*  coordinatesModel    READ coordinatesModel   CONSTANT)
    Q_PROPERTY(QVariantList         coordinates         READ coordinates        CONSTANT)

public:
    explicit OrvMapMultiShape(QObject* parent = nullptr);

    int                 count() const       { return _shapes.count(); }
    QmlObjectListModel* model()             { return &_shapes; }
    QmlObjectListModel* coordinatesModel()  { return &_coordinatesModel; }
    QVariantList        coordinates() const { return _coordinates; }

    Q_INVOKABLE bool loadKMLFile(const QString& file);
    Q_INVOKABLE bool loadKMLFileFromUrl(const QUrl& url);
    // loadKMLFile with the file read on a worker thread and its shapes made here over
    // several turns of the event loop: the content is replaced in one step once all of
    // them are ready, and kmlFileOpened tells the outcome (false, and nothing said, for
    // a file of no kind of shape this shows, as loadKMLFile). An open made while an
    // earlier one is still being read or put in place supersedes it.
    Q_INVOKABLE void openKMLFile(const QString& file);
    // Forgets every shape, and a file still being read or put in place.
    Q_INVOKABLE void clear();

    // Records the coordinates of one shape in the flat lists.
    void append(const QList<QGeoCoordinate>& coordinates);
    // One object of the shape class per coordinate list.
    template <typename Shape>
    void append(const QVector<QList<QGeoCoordinate>>& shapes);

signals:
    void countChanged();
    void kmlFileOpened(bool success);

private:
    using Loader = std::function<KMLHelper::MultiShapeResult(const QString&)>;

    // A file read whole, before anything shown changes.
    struct FileRead {
        // Error: no kind of shape this shows (or no file at all).
        ShapeFileHelper::ShapeType      kind = ShapeFileHelper::Error;
        QList<QList<QGeoCoordinate>>    shapes;
        QString                         errorString;    // the shapes of the file did not read
        QString                         note;
    };
    // A file read on the worker whose shapes are being made, a step at a time; nothing
    // shown changes until all of them are ready.
    struct Build {
        quint64             ticket = 0;
        FileRead            read;
        QVariantList        coordinates;        // flat, made on the worker
        int                 shape = 0;          // the next vertex to put in a shape
        int                 vertex = 0;
        bool                inParts = false;    // the shape made last is given its vertices in parts
        QList<QObject*>     shapes;             // made so far, the last one perhaps in part
        int                 linkedShapes = 0;   // of them, linked to the shape list
        QList<QObject*>     coordinateObjects;  // made and linked so far
    };

    static FileRead _readFile(const QString& file, const QHash<ShapeFileHelper::ShapeType, Loader>& loaders);
    static FileRead _readShapeFile(const QString& file);
    bool _acceptFileRead(const FileRead& read);
    bool _applyFileRead(const FileRead& read);
    void _clearContent();
    // The flat coordinate values and objects of one shape, added to the list and to objects.
    void _appendFlat(const QList<QGeoCoordinate>& coordinates, QList<QObject*>& objects);

    void _startBuild(quint64 ticket, const FileRead& read, const QVariantList& coordinates);
    bool _buildStep(Build& build);
    void _finishBuild();
    void _stopBuild();
    // Objects no longer listed, deleted from the next turn on, a few at a time.
    void _dispose(const QList<QObject*>& objects);
    bool _deleteVertexObjects(QObject* shape, int count);
    void _release(const QVariantList& coordinates);
    void _scheduleWork();
    void _work();

    QmlObjectListModel                          _shapes;
    QmlObjectListModel                          _coordinatesModel;
    QVariantList                                _coordinates;
    QHash<ShapeFileHelper::ShapeType, Loader>   _loaders;
    ReadTicket                                  _fileReads;
    std::unique_ptr<Build>                      _build;
    QList<QObject*>                             _toDispose;     // from the next turn on
    QList<QObject*>                             _disposing;
    QList<QVariantList>                         _toRelease;     // from the next turn on
    QList<QVariantList>                         _releasing;
    QTimer                                      _workTimer;
};
