#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QVariant>
#include <QtPositioning/QGeoCoordinate>

class MapGridMGRS;

/// The MGRS grid overlay as QML sees it: forwards the visible map area to the grid
/// generator on the thread "MapGrid" and publishes its answer in values.
class MapGrid : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant values READ values NOTIFY valuesChanged)

public:
    explicit MapGrid(QObject* parent = nullptr);
    ~MapGrid() override;

    QVariant values() const { return _values; }

    Q_INVOKABLE void geometryChanged(double zoomLevel, const QGeoCoordinate& topLeft, const QGeoCoordinate& bottomRight,
                                     bool forceRedraw);

signals:
    void geometryChangedSignal(double zoomLevel, const QGeoCoordinate& topLeft, const QGeoCoordinate& bottomRight,
                               bool forceRedraw);
    void valuesChanged();

public slots:
    void updateValues(const QVariant& newValues);

private:
    QVariant _values;
    QPointer<MapGridMGRS> _mapGridMGRS;
    QThread* _thread;
    bool _busy = false;
    bool _pending = false;
    double _pendingZoom = 0;
    QGeoCoordinate _pendingTopLeft;
    QGeoCoordinate _pendingBottomRight;
    bool _pendingForce = false;
};
