/*
 * Keeps one request at a time with the generator, over queued signals between the two threads.
 * geometryChanged sends a request and sets _busy; the answer arrives in updateValues, which clears
 * it. Requests made meanwhile overwrite each other, so only the newest is sent next. This needs an
 * answer to every request, even when nothing changed.
 */
#include "MapGrid.h"

#include "MapGridMGRS.h"

MapGrid::MapGrid(QObject* parent)
    : QObject(parent)
    , _mapGridMGRS(new MapGridMGRS())
    , _thread(new QThread(this))
{
    qRegisterMetaType<QGeoCoordinate>("QGeoCoordinate");
    _thread->setObjectName(QStringLiteral("MapGrid"));
    _mapGridMGRS->moveToThread(_thread);
    MapGridMGRS* generator = _mapGridMGRS.data();
    connect(_thread, &QThread::finished, generator, &QObject::deleteLater, Qt::QueuedConnection);
    connect(this, &MapGrid::geometryChangedSignal, generator, &MapGridMGRS::geometryChanged, Qt::QueuedConnection);
    connect(generator, &MapGridMGRS::updateValues, this, &MapGrid::updateValues, Qt::QueuedConnection);
    _thread->start(QThread::InheritPriority);
}

MapGrid::~MapGrid()
{
    _thread->quit();
    // The generator checks this flag while it walks the squares, which shortens the wait below.
    _thread->requestInterruption();
    _thread->wait();
    // Released at the end of its thread; if that did not happen, here.
    delete _mapGridMGRS.data();
}

void MapGrid::geometryChanged(double zoomLevel, const QGeoCoordinate& topLeft, const QGeoCoordinate& bottomRight,
                              bool forceRedraw)
{
    if (!_busy) {
        _busy = true;
        emit geometryChangedSignal(zoomLevel, topLeft, bottomRight, forceRedraw);
        return;
    }
    _pending = true;
    _pendingZoom = zoomLevel;
    _pendingTopLeft = topLeft;
    _pendingBottomRight = bottomRight;
    _pendingForce = forceRedraw;
}

void MapGrid::updateValues(const QVariant& newValues)
{
    _busy = false;
    // Only a boolean false means "keep the old values"; an invalid QVariant is published and
    // empties the overlay.
    const bool unchanged = newValues.type() == QVariant::Bool && !newValues.toBool();
    if (!unchanged) {
        _values = newValues;
        emit valuesChanged();
    }
    if (_pending) {
        _pending = false;
        geometryChanged(_pendingZoom, _pendingTopLeft, _pendingBottomRight, _pendingForce);
    }
}
