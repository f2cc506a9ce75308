#pragma once

#include <QList>
#include <QPointF>
#include <QQuickImageProvider>

#include "Common.h"

class OrvPalette;
class QPainter;

namespace GeometryImage {

// Draws the top view of a multirotor's motors (numbers, spin arrows, heading, axes)
// for the actuator page, and resolves a click to a highlighted motor. One provider
// serves the whole process.
class VehicleGeometryImageProvider : public QQuickImageProvider
{
public:
    struct ImagePosition {
        ActuatorGeometry::Type  type;
        int                     index;
        QPointF                 position;
        float                   radius;
    };

    static VehicleGeometryImageProvider* instance();

    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;

    QList<ActuatorGeometry>& actuators() { return _actuators; }
    int numMotors() const;
    // The geometry index of the one highlighted motor at pos (image pixels of the last
    // picture); -1 for none or several.
    int getHighlightedMotorIndexAtPos(const QPointF& pos);

    void drawAxisIndicator(QPainter& painter, const QPointF& origin, float size, const QColor& color);

private:
    VehicleGeometryImageProvider();
    ~VehicleGeometryImageProvider() override;

    QList<ActuatorGeometry> _actuators;
    QList<ImagePosition>    _imagePositions;
    OrvPalette*             _palette;
};

// A provider that the QML engine may own and delete: it draws through the
// process-wide one.
class ForwardingImageProvider : public QQuickImageProvider
{
public:
    ForwardingImageProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override
    {
        return VehicleGeometryImageProvider::instance()->requestPixmap(id, size, requestedSize);
    }
};

} // namespace GeometryImage
