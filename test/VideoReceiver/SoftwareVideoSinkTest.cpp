// The video picture of the scene graphs without OpenGL: the library's software
// sink fed by GStreamer pipelines of the test's own, the frame exchange between a
// streaming thread and the item, the item painting the frames in a window of the
// software scene graph, and an H.264 RTP stream on loopback decoded by the
// library into it. The pixels checked are the test pattern's own: the seven bars
// of videotestsrc's SMPTE picture, in their order and colours.

#include <QtTest>

#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <gst/gst.h>

#include <atomic>
#include <memory>
#include <set>

#include "ExtVideoReceiver.h"
#include "OrvSoftwareVideoItem.h"
#include "VideoFrameExchange.h"
#include "VideoTestSupport.h"

using namespace videotest;

namespace {

// The colour of a pixel by its channels, each strong or absent: k(black), b, g, c,
// r, m, y, w(hite); '?' when a channel is neither.
char kindOf(QRgb pixel)
{
    const auto level = [](int value) { return value > 150 ? 1 : value < 80 ? 0 : -1; };
    const int r = level(qRed(pixel));
    const int g = level(qGreen(pixel));
    const int b = level(qBlue(pixel));
    if (r < 0 || g < 0 || b < 0) {
        return '?';
    }
    return "kbgcrmyw"[r * 4 + g * 2 + b];
}

// Seven bars of the SMPTE pattern shown in the rectangle of the image, left to
// right, along the row at the fraction of its height; '-' outside the image.
QString barsAt(const QImage& image, const QRect& picture, double row)
{
    QString bars;
    for (int i = 0; i < 7; ++i) {
        const int x = picture.x() + int((i + 0.5) * picture.width() / 7);
        const int y = picture.y() + int(row * picture.height());
        bars += image.rect().contains(x, y) ? QChar(kindOf(image.pixel(x, y))) : QChar('-');
    }
    return bars;
}

// The pattern's upper bars ("wycgmrb" is the pattern itself) and, when asked, the
// narrow band of bars in reverse order below them.
QString upperBars(const QImage& image, const QRect& picture)
{
    return barsAt(image, picture, 1.0 / 3);
}

const QString kPattern = QStringLiteral("wycgmrb");
const QString kMiddleBand = QStringLiteral("bkmkckw");

QImage imageOf(const VideoFrame& frame)
{
    return QImage(frame.pixels.data(), frame.width, frame.height, frame.stride(), QImage::Format_RGB32).copy();
}

// A frame of one colour, rows `stride` bytes apart (the padding filled with another).
// Rows shorter than the width overlap; the buffer holds the last one whole.
std::vector<uint8_t> filled(int width, int height, int stride, QRgb colour)
{
    std::vector<uint8_t> pixels(size_t(stride) * height + size_t(width) * 4, 0xAB);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(pixels.data() + size_t(stride) * y);
        std::fill(row, row + width, colour);
    }
    return pixels;
}

using Exchange = AutoRef<VideoFrameExchange>;

Exchange newExchange()
{
    return Exchange(new VideoFrameExchange);
}

// A pipeline of the test's own, from a description, to which a sink can be added
// after its last element ("last").
class Pipeline
{
public:
    explicit Pipeline(const QString& description)
    {
        GError* error = nullptr;
        _pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
        if (error) {
            qWarning() << error->message;
            g_error_free(error);
        }
    }
    ~Pipeline()
    {
        if (_pipeline) {
            gst_element_set_state(_pipeline, GST_STATE_NULL);
            gst_object_unref(_pipeline);
        }
    }
    GstElement* element(const char* name) const { return gst_bin_get_by_name(GST_BIN(_pipeline), name); }

    // Links the sink (of which the pipeline takes a reference of its own) after "last".
    bool addSink(GstElement* sink)
    {
        GstElement* last = element("last");
        if (!last) {
            return false;
        }
        gst_bin_add(GST_BIN(_pipeline), GST_ELEMENT(gst_object_ref(sink)));
        const bool linked = gst_element_link(last, sink);
        gst_object_unref(last);
        return linked;
    }
    bool play() { return _pipeline && gst_element_set_state(_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE; }

private:
    GstElement* _pipeline = nullptr;
};

QString factoryOf(void* element)
{
    GstElementFactory* factory = element ? gst_element_get_factory(GST_ELEMENT(element)) : nullptr;
    return factory ? QString::fromUtf8(GST_OBJECT_NAME(factory)) : QString();
}

// Waits (the event loop running) until the exchange has a frame, and takes it.
bool takeWithin(VideoFrameExchange* exchange, VideoFrame& frame, int timeoutMs)
{
    return QTest::qWaitFor([&]() { return exchange->Take(frame); }, timeoutMs);
}

// Where a frame of the size is painted in an item of the size: fitted and centred.
QRect fittedIn(const QSize& item, const QSize& frame)
{
    const QSize size = frame.scaled(item, Qt::KeepAspectRatio);
    return QRect(QPoint((item.width() - size.width()) / 2, (item.height() - size.height()) / 2), size);
}

// A window of the software scene graph holding one software video item.
struct ItemWindow
{
    explicit ItemWindow(const QSize& itemSize)
    {
        window.setColor(Qt::black);
        window.resize(itemSize);
        item = new OrvSoftwareVideoItem(window.contentItem());
        item->setSize(itemSize);
        window.show();
    }
    // The window's items as the scene graph draws them (what is not drawn on black).
    QImage grab()
    {
        QSharedPointer<QQuickItemGrabResult> result = window.contentItem()->grabToImage();
        if (!result) {
            return QImage();
        }
        QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
        ready.wait(3000);
        return result->image().convertToFormat(QImage::Format_RGB32);
    }
    QQuickWindow window;
    OrvSoftwareVideoItem* item = nullptr;
};

void keepPicture(const QImage& image, const QString& name)
{
    const QString folder = QStringLiteral(SKYLOOM_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name));
}

}   // namespace

class SoftwareVideoSinkTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        static char name[] = "SoftwareVideoSinkTest";
        static char* argv[] = {name, nullptr};
        VideoReceiver::initializeVideoReceiver(1, argv, 2);
    }

    // Frames put faster than they are taken: the taker is told once and gets the newest.
    void exchangeKeepsTheNewestFrameOnly()
    {
        Exchange exchange = newExchange();
        std::atomic<int> told{0};
        exchange->SetNotify([&told]() { ++told; });
        for (QRgb colour : {0xff100000u, 0xff200000u, 0xff300000u}) {
            const std::vector<uint8_t> pixels = filled(4, 2, 16, colour);
            exchange->Put(pixels.data(), 4, 2, 16);
        }
        QCOMPARE(told.load(), 1);
        VideoFrame frame;
        QVERIFY(exchange->Take(frame));
        QCOMPARE(imageOf(frame).pixel(3, 1), 0xff300000u);
        QVERIFY(!exchange->Take(frame));
        QCOMPARE(imageOf(frame).pixel(0, 0), 0xff300000u);
        // Taken: the next frame is told again.
        const std::vector<uint8_t> next = filled(4, 2, 16, 0xff400000u);
        exchange->Put(next.data(), 4, 2, 16);
        QCOMPARE(told.load(), 2);
        // With the notify cleared nothing is told; a new one hears of the waiting frame at once.
        exchange->SetNotify(nullptr);
        exchange->Put(next.data(), 4, 2, 16);
        QCOMPARE(told.load(), 2);
        exchange->SetNotify([&told]() { told += 10; });
        QCOMPARE(told.load(), 12);
    }

    void exchangeCopiesRowsWithoutPadding_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("stride");
        QTest::addColumn<bool>("taken");
        QTest::newRow("tight rows") << 5 << 3 << 20 << true;
        QTest::newRow("padded rows") << 5 << 3 << 64 << true;
        QTest::newRow("one pixel") << 1 << 1 << 4 << true;
        QTest::newRow("rows shorter than the width") << 5 << 3 << 16 << false;
        QTest::newRow("no width") << 0 << 3 << 20 << false;
        QTest::newRow("no height") << 5 << 0 << 20 << false;
    }

    void exchangeCopiesRowsWithoutPadding()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, stride);
        QFETCH(bool, taken);
        Exchange exchange = newExchange();
        std::vector<uint8_t> pixels = filled(std::max(width, 1), std::max(height, 1), std::max(stride, 4), 0xff00ff00u);
        // The last pixel of the last row in a colour of its own.
        if (width > 0 && height > 0 && stride >= width * 4) {
            reinterpret_cast<QRgb*>(pixels.data() + size_t(stride) * (height - 1))[width - 1] = 0xff0000ffu;
        }
        exchange->Put(pixels.data(), width, height, stride);
        VideoFrame frame;
        QCOMPARE(exchange->Take(frame), taken);
        if (!taken) {
            return;
        }
        QCOMPARE(frame.width, width);
        QCOMPARE(frame.height, height);
        QCOMPARE(frame.pixels.size(), size_t(width) * height * 4);
        const QImage image = imageOf(frame);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                QCOMPARE(image.pixel(x, y), (x == width - 1 && y == height - 1) ? 0xff0000ffu : 0xff00ff00u);
            }
        }
        // A null frame is refused.
        exchange->Put(nullptr, width, height, stride);
        QVERIFY(!exchange->Take(frame));
    }

    // The frames change hands: once running, a stream of frames of one size goes
    // through the same three buffers, none allocated anew.
    void exchangeReusesItsBuffers()
    {
        Exchange exchange = newExchange();
        const std::vector<uint8_t> pixels = filled(64, 48, 256, 0xff808080u);
        VideoFrame frame;
        std::set<const uint8_t*> buffers;
        for (int i = 0; i < 60; ++i) {
            exchange->Put(pixels.data(), 64, 48, 256);
            if (i % 3 == 0) {
                exchange->Put(pixels.data(), 64, 48, 256);   // one the taker never sees
            }
            QVERIFY(exchange->Take(frame));
            buffers.insert(frame.pixels.data());
        }
        QCOMPARE(buffers.size(), size_t(3));
        // A smaller frame fits into the buffers there are.
        const std::vector<uint8_t> small = filled(32, 24, 128, 0xff808080u);
        for (int i = 0; i < 6; ++i) {
            exchange->Put(small.data(), 32, 24, 128);
            QVERIFY(exchange->Take(frame));
            QVERIFY(buffers.count(frame.pixels.data()) == 1);
        }
        QCOMPARE(frame.width, 32);
    }

    // videotestsrc into the sink in the formats and sizes a decoder gives: the
    // frames reach the exchange at their size with the pattern's colours.
    void sinkHandsOverThePatternsFrames_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("I420 320x240") << "I420" << 320 << 240;
        QTest::newRow("NV12 640x360") << "NV12" << 640 << 360;
        QTest::newRow("I420 of odd size 321x181") << "I420" << 321 << 181;
        QTest::newRow("RGB 160x120") << "RGB" << 160 << 120;
    }

    void sinkHandsOverThePatternsFrames()
    {
        QFETCH(QString, format);
        QFETCH(int, width);
        QFETCH(int, height);
        Pipeline pipeline(QString("videotestsrc num-buffers=30 ! video/x-raw,format=%1,width=%2,height=%3 ! "
                                  "orvsoftwarevideosinkbin name=out sync=false")
                              .arg(format)
                              .arg(width)
                              .arg(height));
        GstElement* sink = pipeline.element("out");
        QVERIFY(sink);
        Exchange exchange = newExchange();
        g_object_set(sink, "frames", static_cast<gpointer>(exchange.get()), nullptr);
        gboolean sync = TRUE;
        g_object_get(sink, "sync", &sync, nullptr);
        QVERIFY(!sync);
        gst_object_unref(sink);
        QVERIFY(pipeline.play());
        VideoFrame frame;
        QVERIFY(takeWithin(exchange.get(), frame, 10000));
        QCOMPARE(frame.width, width);
        QCOMPARE(frame.height, height);
        const QImage image = imageOf(frame);
        QCOMPARE(upperBars(image, image.rect()), kPattern);
        QCOMPARE(barsAt(image, image.rect(), 0.71), kMiddleBand);
    }

    // The sink's frames go where it was last pointed (the video moved to its own
    // window); the exchange left gets none, and the sink keeps the one it has
    // alive after its item let go.
    void framesFollowTheExchangeSet()
    {
        Pipeline pipeline("videotestsrc is-live=true ! video/x-raw,width=160,height=120,framerate=30/1 ! "
                          "orvsoftwarevideosinkbin name=out");
        GstElement* sink = pipeline.element("out");
        QVERIFY(sink);
        Exchange first = newExchange();
        Exchange second = newExchange();
        g_object_set(sink, "frames", static_cast<gpointer>(first.get()), nullptr);
        QVERIFY(pipeline.play());
        VideoFrame frame;
        QVERIFY(takeWithin(first.get(), frame, 10000));

        g_object_set(sink, "frames", static_cast<gpointer>(second.get()), nullptr);
        QVERIFY(takeWithin(second.get(), frame, 10000));
        first->Take(frame);   // one put while the exchange was changed
        QTest::qWait(300);
        QVERIFY(!first->Take(frame));

        // Only the sink holds the second exchange now: it still takes frames.
        // (The count outlives the test's pipeline, which may still put a frame as it goes.)
        const auto told = std::make_shared<std::atomic<int>>(0);
        second->SetNotify([told]() { ++*told; });
        second.Release();
        QTRY_VERIFY_WITH_TIMEOUT(told->load() > 0, 5000);
        gpointer held = nullptr;
        g_object_get(sink, "frames", &held, nullptr);
        QVERIFY(held);
        gst_object_unref(sink);
    }

    // The sink is chosen by the item: the software item takes the software sink, any
    // other item the OpenGL one; the widget of the other kind is refused, not set.
    void sinkFollowsTheItemKind()
    {
        ItemWindow shown(QSize(100, 100));
        QQuickItem plain;
        void* software = VideoReceiver::createVideoSink(nullptr, shown.item);
        // An item of neither kind is not handed to the OpenGL sink, which would take it
        // for its own item class and write over it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot draw into: QQuickItem"));
        void* gl = VideoReceiver::createVideoSink(nullptr, &plain);
        gpointer glItem = &plain;
        g_object_get(gl, "widget", &glItem, nullptr);
        QCOMPARE(glItem, static_cast<gpointer>(nullptr));
        QCOMPARE(factoryOf(software), QString("orvsoftwarevideosinkbin"));
        QCOMPARE(factoryOf(gl), QString("orvvideosinkbin"));
        gpointer frames = nullptr;
        g_object_get(software, "frames", &frames, nullptr);
        QCOMPARE(frames, static_cast<gpointer>(shown.item->frames()));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot draw into: QQuickItem"));
        VideoReceiver::setVideoSinkWidget(software, &plain);
        g_object_get(software, "frames", &frames, nullptr);
        QCOMPARE(frames, static_cast<gpointer>(shown.item->frames()));
        VideoReceiver::releaseVideoSink(software);
        VideoReceiver::releaseVideoSink(gl);
    }

    // The item in a window of the software scene graph paints the pattern fitted
    // into its bounds, centred, the rest left to the window.
    void itemPaintsTheFramesFitted_data()
    {
        QTest::addColumn<QSize>("itemSize");
        QTest::newRow("taller than the picture") << QSize(400, 400);
        QTest::newRow("wider than the picture") << QSize(360, 120);
        QTest::newRow("the picture's size") << QSize(320, 240);
    }

    void itemPaintsTheFramesFitted()
    {
        QFETCH(QSize, itemSize);
        ItemWindow shown(itemSize);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QCOMPARE(shown.window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        void* sink = VideoReceiver::createVideoSink(nullptr, shown.item);
        QVERIFY(sink);
        Pipeline pipeline("videotestsrc is-live=true ! video/x-raw,format=I420,width=320,height=240,framerate=30/1 ! "
                          "identity name=last");
        QVERIFY(pipeline.addSink(GST_ELEMENT(sink)));
        QVERIFY(pipeline.play());

        const QRect picture = fittedIn(itemSize, QSize(320, 240));
        QImage image;
        const bool painted = QTest::qWaitFor([&]() {
            image = shown.grab();
            return upperBars(image, picture) == kPattern;
        }, 10000);
        keepPicture(image, QString("softwareVideoItem-%1x%2.png").arg(itemSize.width()).arg(itemSize.height()));
        QVERIFY2(painted, qPrintable(upperBars(image, picture)));
        // Beside the fitted picture the window's black.
        if (picture.top() > 2) {
            QCOMPARE(kindOf(image.pixel(itemSize.width() / 2, picture.top() / 2)), 'k');
        }
        if (picture.left() > 2) {
            QCOMPARE(kindOf(image.pixel(picture.left() / 2, itemSize.height() / 2)), 'k');
        }
        VideoReceiver::releaseVideoSink(sink);
    }

    // The item goes while its sink still gets frames: nothing reaches it after.
    void itemGoesWhileFramesArrive()
    {
        auto shown = std::make_unique<ItemWindow>(QSize(160, 120));
        QVERIFY(QTest::qWaitForWindowExposed(&shown->window));
        void* sink = VideoReceiver::createVideoSink(nullptr, shown->item);
        Pipeline pipeline("videotestsrc is-live=true ! video/x-raw,width=160,height=120,framerate=60/1 ! "
                          "identity name=last");
        QVERIFY(pipeline.addSink(GST_ELEMENT(sink)));
        QVERIFY(pipeline.play());
        QTRY_VERIFY_WITH_TIMEOUT(upperBars(shown->grab(), QRect(0, 0, 160, 120)) == kPattern, 10000);
        delete shown->item;
        shown->item = nullptr;
        QTest::qWait(500);
        shown.reset();
        QTest::qWait(200);
        VideoReceiver::releaseVideoSink(sink);
    }

    // An H.264 RTP stream on loopback, received and decoded by the library into the
    // software item: the stream's picture, at the stream's size.
    void libraryDecodesAStreamIntoTheItem()
    {
        const quint16 port = freeUdpPort();
        Sender sender(h264Sender(port, 320, 240));
        QVERIFY(sender.start());
        ItemWindow shown(QSize(480, 270));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        void* sink = VideoReceiver::createVideoSink(nullptr, shown.item);
        QVERIFY(sink);
        {
            // The receiver reports on the stream's thread; the test hears it on its own.
            // What is heard outlives the receiver: a report queued before it went still finds it.
            struct Heard
            {
                QList<VideoReceiver::STATUS> started;
                QList<VideoReceiver::STATUS> stopped;
                QList<bool> decoding;
                QList<QSize> sizes;
            };
            const auto heard = std::make_shared<Heard>();
            QList<VideoReceiver::STATUS>& started = heard->started;
            QList<VideoReceiver::STATUS>& stopped = heard->stopped;
            QList<bool>& decoding = heard->decoding;
            QList<QSize>& sizes = heard->sizes;
            ExtVideoReceiver receiver;
            connect(&receiver, &VideoReceiver::onStartComplete, this, [heard](VideoReceiver::STATUS s) { heard->started << s; });
            connect(&receiver, &VideoReceiver::onStopComplete, this, [heard](VideoReceiver::STATUS s) { heard->stopped << s; });
            connect(&receiver, &VideoReceiver::decodingChanged, this, [heard](bool active) { heard->decoding << active; });
            connect(&receiver, &VideoReceiver::videoSizeChanged, this, [heard](QSize size) { heard->sizes << size; });
            receiver.start(QString("udp://127.0.0.1:%1").arg(port), 10, 100);
            QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty(), 10000);
            QCOMPARE(started.first(), VideoReceiver::STATUS_OK);
            receiver.startDecoding(sink, true, false);
            QTRY_VERIFY_WITH_TIMEOUT(!decoding.isEmpty(), 10000);
            QVERIFY(decoding.first());
            QTRY_VERIFY_WITH_TIMEOUT(!sizes.isEmpty(), 10000);
            QCOMPARE(sizes.first(), QSize(320, 240));

            const QRect picture = fittedIn(QSize(480, 270), QSize(320, 240));
            QImage image;
            const bool painted = QTest::qWaitFor([&]() {
                image = shown.grab();
                return upperBars(image, picture) == kPattern;
            }, 10000);
            keepPicture(image, "softwareVideoItem-rtpStream.png");
            QVERIFY2(painted, qPrintable(upperBars(image, picture)));

            receiver.stop();
            QTRY_VERIFY_WITH_TIMEOUT(!stopped.isEmpty(), 10000);
            QCOMPARE(stopped.first(), VideoReceiver::STATUS_OK);
        }
        VideoReceiver::releaseVideoSink(sink);
    }
};

QTEST_MAIN(SoftwareVideoSinkTest)
#include "SoftwareVideoSinkTest.moc"
