#pragma once

#include <QQuickPaintedItem>

#include <memory>

class VideoFrameExchange;
struct VideoFrame;

/// A live video picture for scene graphs without OpenGL (the software one): the
/// video library's software sink hands the newest decoded frame to the item's
/// frame exchange on its streaming thread, the item takes it on its own thread
/// and paints it into its bounds, the frame's aspect ratio kept (the rest stays
/// as the item's fill colour). A frame that comes while the one before was not
/// yet shown replaces it.
class OrvSoftwareVideoItem : public QQuickPaintedItem
{
    Q_OBJECT

public:
    explicit OrvSoftwareVideoItem(QQuickItem* parent = nullptr);
    ~OrvSoftwareVideoItem() override;

    /// What the software sink of this item puts its frames into (the item keeps its
    /// own reference; the sink takes one of its own).
    VideoFrameExchange* frames() const { return _frames; }

    void paint(QPainter* painter) override;

private:
    void _takeFrame();

    VideoFrameExchange* _frames = nullptr;
    std::unique_ptr<VideoFrame> _shown;
};
