/*
 * Checks image_bound on bytes in memory, on a full decode and on files on disk. The table rows
 * carry a fragment of the refusal text, where an empty one means that the image passes. The images
 * are generated, many with a single row of pixel data behind a header that declares thousands, so
 * their verdict can rest on the header alone.
 */
#include "ImageHeaders.h"
#include "Utility/OrvImageBound.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <sys/stat.h>
#include <sys/types.h>

using namespace image_headers;

// The bound on decoded images: what a header declares decides, before anything is decoded.
class ImageBoundTest : public QObject
{
    Q_OBJECT

private slots:
    void headers_data();
    void headers();
    void decodeKeepsToTheBound();
    void fileHeaders_data();
    void fileHeaders();
};

void ImageBoundTest::headers_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("tile");        // else the bound of any other image
    QTest::addColumn<QString>("refusal");  // empty: passes
    QTest::addColumn<QSize>("size");       // what passes: the declared size (invalid for no image)

    const QString tileSide = QStringLiteral("larger than 4096 x 4096 pixels");
    QTest::newRow("png bomb as a tile") << pngBomb() << true << QStringLiteral("16384 x 16384 pixels is ") + tileSide << QSize();
    // 16384 x 16384 is 268,435,456 pixels, which is 256 MB at one byte each and more at any deeper
    // format. The sides are within the limit for images, so here the memory limit refuses it.
    QTest::newRow("png bomb as a photo") << pngBomb() << false << QStringLiteral("takes more than 256 MB decoded") << QSize();
    // The limit on the sides includes its own value: 4096 passes, and the next two rows show 4097
    // refused for either side, however short the other one is.
    QTest::newRow("largest tile") << zeroPng(4096, 4096, 0, 8, 1) << true << QString() << QSize(4096, 4096);
    QTest::newRow("a pixel wider") << zeroPng(4097, 1, 0, 8, 1) << true << QStringLiteral("4097 x 1 pixels is ") + tileSide << QSize();
    QTest::newRow("a pixel taller") << zeroPng(256, 4097, 0, 8, 1) << true << QStringLiteral("256 x 4097 pixels is ") + tileSide << QSize();
    // 16 bits a channel decodes to 8 bytes a pixel: 128 MB.
    QTest::newRow("16-bit tile") << zeroPng(4096, 4096, 6, 16, 1) << true << QStringLiteral("takes more than 64 MB decoded") << QSize();
    // 48 million pixels come to 192 million bytes at four bytes each, below the limit of 256 MB.
    QTest::newRow("camera photo") << zeroPng(8000, 6000, 2, 8, 1) << false << QString() << QSize(8000, 6000);
    QTest::newRow("jpeg declaring 60000") << jpegDeclaring(60000, 60000) << false << QStringLiteral("is larger than 32767") << QSize();
    // 81 million pixels are 324 million bytes at four bytes each and so too many. At three bytes
    // they would be 243 million and pass, so this row also fixes how a pixel is counted.
    QTest::newRow("jpeg declaring 9000 x 9000") << jpegDeclaring(9000, 9000) << false << QStringLiteral("takes more than 256 MB") << QSize();
    QTest::newRow("small jpeg tile") << jpegDeclaring(256, 256) << true << QString() << QSize(256, 256);
    // Recognised as a PNG but without a header to read a size from. That is refused, unlike data
    // that is no image at all.
    QTest::newRow("png cut after its signature") << QByteArray("\x89PNG\r\n\x1a\n", 8) << true << QStringLiteral("unknown size") << QSize();
    // Nothing decodes it, so nothing is bounded.
    QTest::newRow("no image") << QByteArray("<html>busy</html>") << true << QString() << QSize();
    QTest::newRow("nothing") << QByteArray() << true << QString() << QSize();
}

void ImageBoundTest::headers()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, tile);
    QFETCH(QString, refusal);
    QFETCH(QSize, size);
    const Result<QSize> checked = image_bound::checkHeader(data, tile ? image_bound::kTile : image_bound::kImage);
    if (refusal.isEmpty()) {
        // The message may be evaluated even when the check passes, so error() is asked for only
        // when there is one.
        QVERIFY2(checked, checked ? "" : qPrintable(checked.error().toString()));
        QCOMPARE(*checked, size);
    } else {
        QVERIFY(!checked);
        QVERIFY2(checked.error().toString().contains(refusal), qPrintable(checked.error().toString()));
    }
}

void ImageBoundTest::decodeKeepsToTheBound()
{
    // Sound images decode as they are; a bomb is refused without being decoded.
    const Result<QImage> small = image_bound::decode(zeroPng(300, 200, 2), image_bound::kTile);
    QVERIFY(small);
    QCOMPARE(small->size(), QSize(300, 200));
    // This PNG is complete and valid, so the refusal comes from its size and not from damaged
    // data.
    const Result<QImage> bomb = image_bound::decode(pngBomb(), image_bound::kTile);
    QVERIFY(!bomb);
    QVERIFY(bomb.error().toString().contains(QStringLiteral("16384 x 16384")));
    const Result<QImage> text = image_bound::decode(QByteArray("not an image"), image_bound::kImage);
    // The header check lets such bytes pass because they are no image; decoding them must still
    // fail.
    QVERIFY(!text);
}

// The rows name only a kind. The test builds the file itself, as each row has its own temporary
// folder.
void ImageBoundTest::fileHeaders_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("sound file") << "sound" << QString();
    QTest::newRow("bomb") << "bomb" << QStringLiteral("16384 x 16384 pixels");
    QTest::newRow("named pipe") << "fifo" << QStringLiteral("Not a regular file");
    QTest::newRow("folder") << "folder" << QStringLiteral("Not a regular file");
    QTest::newRow("missing") << "missing" << QStringLiteral("No such file or directory");
}

void ImageBoundTest::fileHeaders()
{
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    // Every kind gets the same .png name, so the name cannot decide the outcome. For "missing"
    // nothing is created.
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    if (kind == QLatin1String("sound") || kind == QLatin1String("bomb")) {
        // The block ends before the check, which closes the file and flushes its bytes to disk.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kind == QLatin1String("sound") ? zeroPng(64, 48) : pngBomb());
    } else if (kind == QLatin1String("fifo")) {
        // Opened for reading in the usual way, it would wait for a writer for good.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    }
    const Result<QSize> checked = image_bound::checkFileHeader(path, image_bound::kTile);
    if (refusal.isEmpty()) {
        QVERIFY2(checked, checked ? "" : qPrintable(checked.error().toString()));
        QCOMPARE(*checked, QSize(64, 48));
    } else {
        QVERIFY(!checked);
        QVERIFY2(checked.error().toString().contains(refusal), qPrintable(checked.error().toString()));
    }
}

// QImage works without a GUI application, so a plain QCoreApplication is enough.
QTEST_GUILESS_MAIN(ImageBoundTest)
#include "ImageBoundTest.moc"
