/*
 * Checks what the image provider hands out before setToolbox, after it, and once a picture has
 * been stored with setImage. The tests each build their own provider from null arguments, so no
 * state passes between them. Pictures come from twoRowImage, whose marker pixel lets one request
 * tell a vertical flip from a horizontal one.
 */
#include "OrvImageProvider.h"

#include <QtTest>

class OrvImageProviderTest : public QObject
{
    Q_OBJECT

private slots:
    void nullBeforeToolbox();
    void placeholderAfterToolbox();
    void storedImageIsMirroredVertically();
    void lastImageWinsAcrossVehicles();
    void requestIgnoresIdAndSize();
};

namespace {

// With red and green the top row reads blue, red, red, red and the bottom row is green. A vertical
// flip moves blue to (0, 1); a horizontal one would move it to (3, 0).
QImage twoRowImage(QColor top, QColor bottom)
{
    QImage image(4, 2, QImage::Format_RGBA8888);
    for (int x = 0; x < 4; ++x) {
        image.setPixelColor(x, 0, top);
        image.setPixelColor(x, 1, bottom);
    }
    image.setPixelColor(0, 0, Qt::blue);  // marks the left edge of the top row
    return image;
}

} // namespace

void OrvImageProviderTest::nullBeforeToolbox()
{
    OrvImageProvider provider(nullptr, nullptr);
    QVERIFY(provider.requestImage("1/0", nullptr, QSize()).isNull());
    QCOMPARE(provider.imageType(), QQmlImageProviderBase::Image);
}

void OrvImageProviderTest::placeholderAfterToolbox()
{
    OrvImageProvider provider(nullptr, nullptr);
    provider.setToolbox(nullptr);
    const QImage image = provider.requestImage("1/0", nullptr, QSize());
    QCOMPARE(image.size(), QSize(320, 240));
    QCOMPARE(image.format(), QImage::Format_RGBA8888);
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black));
    // The white text sits around the centre and nowhere near the corners.
    bool whiteNearCentre = false;
    // Scans x 100 to 219 and y 100 to 139 around the centre (160, 120), since the exact glyph
    // pixels depend on the font.
    for (int x = 100; x < 220 && !whiteNearCentre; ++x) {
        for (int y = 100; y < 140; ++y) {
            if (qGray(image.pixel(x, y)) > 200) {
                whiteNearCentre = true;
                break;
            }
        }
    }
    QVERIFY(whiteNearCentre);
    QCOMPARE(image.pixelColor(319, 239), QColor(Qt::black));
}

void OrvImageProviderTest::storedImageIsMirroredVertically()
{
    OrvImageProvider provider(nullptr, nullptr);
    provider.setToolbox(nullptr);
    QImage image = twoRowImage(Qt::red, Qt::green);
    provider.setImage(&image, 1);
    const QImage out = provider.requestImage("1/1", nullptr, QSize());
    QCOMPARE(out.size(), QSize(4, 2));
    QCOMPARE(out.pixelColor(1, 0), QColor(Qt::green));
    QCOMPARE(out.pixelColor(1, 1), QColor(Qt::red));
    // Not mirrored left to right.
    QCOMPARE(out.pixelColor(0, 1), QColor(Qt::blue));
}

void OrvImageProviderTest::lastImageWinsAcrossVehicles()
{
    OrvImageProvider provider(nullptr, nullptr);
    QImage first = twoRowImage(Qt::red, Qt::red);
    QImage second = twoRowImage(Qt::yellow, Qt::yellow);
    provider.setImage(&first, 1);
    provider.setImage(&second, 2);
    // The id starts with 1, yet the picture stored with 2 comes back: the later setImage replaces
    // the earlier one.
    QCOMPARE(provider.requestImage("1/0", nullptr, QSize()).pixelColor(2, 0), QColor(Qt::yellow));
}

void OrvImageProviderTest::requestIgnoresIdAndSize()
{
    OrvImageProvider provider(nullptr, nullptr);
    provider.setToolbox(nullptr);
    // The odd size is a marker that would change if the provider wrote through the pointer.
    QSize size(-7, -7);
    const QImage image = provider.requestImage("anything", &size, QSize(16, 16));
    QCOMPARE(image.size(), QSize(320, 240));
    QCOMPARE(size, QSize(-7, -7));
}

QTEST_MAIN(OrvImageProviderTest)
#include "OrvImageProviderTest.moc"
