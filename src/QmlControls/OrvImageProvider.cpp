/*
 * Keeps the latest picture in memory for QML: setToolbox() paints a placeholder, setImage()
 * replaces it and requestImage() hands out the current one whatever id or size is asked for.
 */
#include "OrvImageProvider.h"

#include <QPainter>

OrvImageProvider::OrvImageProvider(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
    , QQuickImageProvider(QQmlImageProviderBase::Image)
{
}

OrvImageProvider::~OrvImageProvider() = default;

void OrvImageProvider::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);

    // Placeholder until the first picture arrives.
    _image = QImage(320, 240, QImage::Format_RGBA8888);
    // A QImage made from a size alone has undefined pixels, so it is filled before drawing.
    _image.fill(Qt::black);
    QPainter painter(&_image);
    QFont font = painter.font();
    font.setPixelSize(20);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, 320, 240), Qt::AlignCenter, QStringLiteral("Waiting..."));
}

void OrvImageProvider::setImage(QImage* image, int /*index*/)
{
    // A null image leaves the current picture in place.
    if (image) {
        _image = image->mirrored();
    }
}

QImage OrvImageProvider::requestImage(const QString& /*id*/, QSize* /*size*/, const QSize& /*requestedSize*/)
{
    return _image;
}
