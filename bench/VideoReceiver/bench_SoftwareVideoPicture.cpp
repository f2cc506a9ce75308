// The video picture of the software scene graph, per frame. On the GUI thread: the
// item takes the newest frame from its exchange (the queued call the sink's
// streaming thread posts) and paints it, a 1080p frame into a 1280 x 720 item (the
// video as the main view of a 1280-wide window) and into the fly view's
// 360 x 203 corner; its peer in the same run is QPainter drawing a QImage of the
// same frame to the same size, what any software picture of it costs. On the
// streaming thread: the frame's copy into the exchange, against a plain copy of
// the same bytes into a buffer of their size.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstring>
#include <vector>

#include "OrvSoftwareVideoItem.h"
#include "VideoFrameExchange.h"

namespace {

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;

// A frame with something to scale: a gradient over the whole picture.
QImage sourceFrame()
{
    QImage frame(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
    for (int y = 0; y < kFrameHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < kFrameWidth; ++x) {
            row[x] = qRgb(x & 0xff, y & 0xff, (x + y) & 0xff);
        }
    }
    return frame;
}

// What the software scene graph paints an item into: a transparent pixmap of its size.
QImage paintTarget(int width, int height)
{
    QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    return target;
}

void itemTakesAndPaints(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const QImage frame = sourceFrame();
    OrvSoftwareVideoItem item;
    item.setSize(QSizeF(width, height));
    QImage target = paintTarget(width, height);
    for (auto _ : state) {
        state.PauseTiming();
        item.frames()->Put(frame.constBits(), kFrameWidth, kFrameHeight, frame.bytesPerLine());
        state.ResumeTiming();
        QCoreApplication::processEvents();
        QPainter painter(&target);
        item.paint(&painter);
    }
}
BENCHMARK(itemTakesAndPaints)->Args({1280, 720})->Args({360, 203})->Unit(benchmark::kMillisecond)->UseRealTime();

void painterDrawsTheImage(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const QImage frame = sourceFrame();
    QImage target = paintTarget(width, height);
    QSizeF fitted(kFrameWidth, kFrameHeight);
    fitted.scale(width, height, Qt::KeepAspectRatio);
    const QRectF area((width - fitted.width()) / 2, (height - fitted.height()) / 2, fitted.width(), fitted.height());
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(area, frame);
    }
}
BENCHMARK(painterDrawsTheImage)->Args({1280, 720})->Args({360, 203})->Unit(benchmark::kMillisecond)->UseRealTime();

void exchangeTakesAFrame(benchmark::State& state)
{
    const QImage frame = sourceFrame();
    AutoRef<VideoFrameExchange> exchange(new VideoFrameExchange);
    VideoFrame taken;
    for (auto _ : state) {
        exchange->Put(frame.constBits(), kFrameWidth, kFrameHeight, frame.bytesPerLine());
        state.PauseTiming();
        exchange->Take(taken);
        state.ResumeTiming();
    }
}
BENCHMARK(exchangeTakesAFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void plainCopyOfAFrame(benchmark::State& state)
{
    const QImage frame = sourceFrame();
    std::vector<uint8_t> copy(size_t(frame.sizeInBytes()));
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.constBits(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(plainCopyOfAFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}   // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
