#include "OrvSoftwareVideoItem.h"

#include <QImage>
#include <QPainter>

#include "VideoFrameExchange.h"

OrvSoftwareVideoItem::OrvSoftwareVideoItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
    , _frames(new VideoFrameExchange)
    , _shown(std::make_unique<VideoFrame>())
{
    // Told on the sink's streaming thread; the frame is taken on the item's thread.
    // The item clears this before it goes, so no call reaches a deleted item, and a
    // call queued before is dropped with the item.
    _frames->SetNotify([this]() { QMetaObject::invokeMethod(this, [this]() { _takeFrame(); }, Qt::QueuedConnection); });
}

OrvSoftwareVideoItem::~OrvSoftwareVideoItem()
{
    _frames->SetNotify(nullptr);
    _frames->Release();
}

void OrvSoftwareVideoItem::_takeFrame()
{
    // The frame shown before goes back to the exchange for a later frame.
    if (_frames->Take(*_shown)) {
        update();
    }
}

void OrvSoftwareVideoItem::paint(QPainter* painter)
{
    const VideoFrame& frame = *_shown;
    if (frame.width <= 0 || frame.height <= 0 || width() <= 0 || height() <= 0) {
        return;
    }
    // Over the frame's own buffer: nothing is copied before the painter scales it.
    const QImage image(frame.pixels.data(), frame.width, frame.height, frame.stride(), QImage::Format_RGB32);
    QSizeF fitted = QSizeF(frame.width, frame.height);
    fitted.scale(width(), height(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth());
    painter->drawImage(target, image);
}
