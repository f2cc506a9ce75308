/*
 * Paints a cone with the Qt Quick scene graph as two geometry nodes under one root: a triangle fan
 * for the area and two lines for its edges. A setter that changes its value emits the signal and
 * calls update(); the scene graph then calls updatePaintNode, which recomputes the vertices from
 * the stored values. The node tree is reused between calls, with the item keeping plain pointers
 * into it.
 */
#include "DirectionIndicatorViewCone.h"

#include <cmath>

#include <QtQuick/QSGGeometryNode>
#include <QtQuick/QSGVertexColorMaterial>

DirectionIndicatorViewCone::DirectionIndicatorViewCone(QQuickItem* parent) : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode and nothing is painted.
    setFlag(ItemHasContents, true);
}

void DirectionIndicatorViewCone::setColor(const QColor& color)
{
    if (color != _color) {
        _color = color;
        emit colorChanged();
        update();
    }
}

void DirectionIndicatorViewCone::setStrokeWidth(float strokeWidth)
{
    if (strokeWidth != _strokeWidth) {
        _strokeWidth = strokeWidth;
        emit strokeWidthChanged();
        update();
    }
}

void DirectionIndicatorViewCone::setFov(float fov)
{
    if (!std::isfinite(fov)) {
        return;
    }
    // Clamped before the comparison, so that setting 2 while the field of view is already 5 emits
    // no signal.
    if (fov < kMinimumFov) {
        fov = kMinimumFov;
    }
    if (qFuzzyCompare(fov, _fov)) {
        return;
    }
    _fov = fov;
    emit fovChanged();
    update();
}

void DirectionIndicatorViewCone::setRadius(float radius)
{
    if (radius != _radius) {
        _radius = radius;
        emit radiusChanged();
        update();
    }
}

void DirectionIndicatorViewCone::setBearing(float bearing)
{
    if (bearing != _bearing) {
        _bearing = bearing;
        emit bearingChanged();
        update();
    }
}

int DirectionIndicatorViewCone::sliceCount(float fov)
{
    if (!std::isfinite(fov) || fov < kMinimumFov) {
        return 1;
    }
    // One slice per full five degrees: 45 gives 9 slices, 12 gives 2 of six degrees each. The
    // upper bound is tested on the float, since converting one too large for an int is undefined.
    const float slices = fov / 5.0f;
    if (slices >= static_cast<float>(kMaximumSlices)) {
        return kMaximumSlices;
    }
    return std::max(1, static_cast<int>(slices));
}

QSGNode* DirectionIndicatorViewCone::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data)
{
    Q_UNUSED(data)

    const int n = sliceCount(_fov);

    QSGNode* root = oldNode;
    // Null at the first call and after the scene graph has dropped the old tree; the node pointers
    // are then all set anew.
    if (!root) {
        root = new QSGNode();

        _fillNode = new QSGGeometryNode();
        // A fan of n slices needs its centre and n + 1 rim points: 11 vertices for 9 slices.
        _fillGeometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), n + 2, 0,
                                        QSGGeometry::UnsignedShortType);
        _fillGeometry->setDrawingMode(QSGGeometry::DrawTriangleFan);
        _fillNode->setGeometry(_fillGeometry);
        _fillNode->setFlag(QSGNode::OwnsGeometry);
        _fillMaterial = new QSGVertexColorMaterial();
        _fillNode->setMaterial(_fillMaterial);
        _fillNode->setFlag(QSGNode::OwnsMaterial);

        _outlineNode = new QSGGeometryNode();
        _outlineGeometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 4);
        _outlineGeometry->setDrawingMode(QSGGeometry::DrawLines);
        _outlineGeometry->setLineWidth(3);
        _outlineNode->setGeometry(_outlineGeometry);
        _outlineNode->setFlag(QSGNode::OwnsGeometry);
        _outlineNode->setMaterial(new QSGVertexColorMaterial());
        _outlineNode->setFlag(QSGNode::OwnsMaterial);

        root->appendChildNode(_fillNode);
        root->appendChildNode(_outlineNode);
    } else {
        _fillGeometry->allocate(n + 2);
    }

    _outlineGeometry->setLineWidth(_strokeWidth);

    const float w = static_cast<float>(width());
    const float h = static_cast<float>(height());
    const float cx = w * 0.5f;
    const float cy = h * 0.5f;

    const float fovRad = static_cast<float>(static_cast<double>(_fov) * M_PI / 180.0);
    const float bearingRad = _bearing * static_cast<float>(M_PI) / 180.0f;
    // Angles start at the right and grow clockwise, as y points down on screen, so a quarter turn
    // is taken off to make bearing 0 point up. Bearing 0 with a field of view of 45 runs from
    // -112.5 to -67.5 degrees.
    const float start = bearingRad - (fovRad * 0.5f + 1.5707964f);
    const float step = fovRad / static_cast<float>(n);

    const uchar apexR = static_cast<uchar>(_color.red());
    const uchar apexG = static_cast<uchar>(_color.green());
    const uchar apexB = static_cast<uchar>(_color.blue());
    // The material expects colours premultiplied by alpha, so the rim is scaled by 45/255 to match
    // rimA: white becomes 45, 45, 45.
    const uchar rimR = static_cast<uchar>(_color.red() * 0.1764706f);
    const uchar rimG = static_cast<uchar>(_color.green() * 0.1764706f);
    const uchar rimB = static_cast<uchar>(_color.blue() * 0.1764706f);
    const uchar rimA = 45;

    QSGGeometry::ColoredPoint2D* fill = _fillGeometry->vertexDataAsColoredPoint2D();
    fill[0].set(cx, cy, apexR, apexG, apexB, 255);
    for (int i = 0; i <= n; ++i) {
        const float a = start + static_cast<float>(i) * step;
        fill[i + 1].set(cx + _radius * std::cos(a), cy + _radius * std::sin(a), rimR, rimG, rimB, rimA);
    }

    const float end = start + fovRad;
    QSGGeometry::ColoredPoint2D* outline = _outlineGeometry->vertexDataAsColoredPoint2D();
    outline[0].set(cx, cy, apexR, apexG, apexB, 255);
    outline[1].set(cx + _radius * std::cos(start), cy + _radius * std::sin(start), rimR, rimG, rimB, rimA);
    outline[2].set(cx, cy, apexR, apexG, apexB, 255);
    outline[3].set(cx + _radius * std::cos(end), cy + _radius * std::sin(end), rimR, rimG, rimB, rimA);

    // The vertices were changed in place, which the renderer learns only through this mark.
    _fillNode->markDirty(QSGNode::DirtyGeometry);
    _outlineNode->markDirty(QSGNode::DirtyGeometry);
    return root;
}
