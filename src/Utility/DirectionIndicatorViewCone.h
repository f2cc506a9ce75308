#pragma once

#include <QtGui/QColor>
#include <QtQuick/QQuickItem>

class QSGGeometry;
class QSGGeometryNode;
class QSGVertexColorMaterial;

// A view cone: a fan of the field of view opening from the item's centre
// towards a compass bearing, fading from the centre outwards and edged by two
// lines.
class DirectionIndicatorViewCone : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(float strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)
    Q_PROPERTY(float fov READ fov WRITE setFov NOTIFY fovChanged)
    Q_PROPERTY(float radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(float bearing READ bearing WRITE setBearing NOTIFY bearingChanged)

public:
    // Fewer degrees than this are widened to it.
    static constexpr float kMinimumFov = 5.0f;
    // Upper bound of the fan's slices, so that no field of view can ask for an
    // unbounded vertex count.
    static constexpr int kMaximumSlices = 1000;

    explicit DirectionIndicatorViewCone(QQuickItem* parent = nullptr);

    QColor color() const { return _color; }
    float strokeWidth() const { return _strokeWidth; }
    float fov() const { return _fov; }
    float radius() const { return _radius; }
    float bearing() const { return _bearing; }

    void setColor(const QColor& color);
    void setStrokeWidth(float strokeWidth);
    // A value that is not a finite number is refused.
    void setFov(float fov);
    void setRadius(float radius);
    void setBearing(float bearing);

    // Number of fan slices painted for a field of view.
    static int sliceCount(float fov);

signals:
    void colorChanged();
    void fovChanged();
    void radiusChanged();
    void bearingChanged();
    void strokeWidthChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    QColor _color = QColor(255, 255, 255);
    float _strokeWidth = 1.0f;
    float _fov = 45.0f;
    float _radius = 10.0f;
    float _bearing = 0.0f;

    QSGGeometryNode* _fillNode = nullptr;
    QSGGeometry* _fillGeometry = nullptr;
    QSGGeometryNode* _outlineNode = nullptr;
    QSGGeometry* _outlineGeometry = nullptr;
    QSGVertexColorMaterial* _fillMaterial = nullptr;
};
