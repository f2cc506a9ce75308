#pragma once

#include <functional>

#include <QGeoCoordinate>
#include <QHash>
#include <QList>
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
// that does not load leaves it as it was.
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
    // loadKMLFile with the file read on a worker thread: the content is replaced here
    // once the whole file has been read, and kmlFileOpened tells the outcome (false, and
    // nothing said, for a file of no kind of shape this shows, as loadKMLFile). An open
    // made while an earlier one is still being read supersedes it.
    Q_INVOKABLE void openKMLFile(const QString& file);
    // Forgets every shape, and a file still being read.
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
    static FileRead _readFile(const QString& file, const QHash<ShapeFileHelper::ShapeType, Loader>& loaders);
    static FileRead _readShapeFile(const QString& file);
    bool _applyFileRead(const FileRead& read);
    void _clearContent();

    QmlObjectListModel                          _shapes;
    QmlObjectListModel                          _coordinatesModel;
    QVariantList                                _coordinates;
    QHash<ShapeFileHelper::ShapeType, Loader>   _loaders;
    ReadTicket                                  _fileReads;
};
