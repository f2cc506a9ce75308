/*
 * Checks the text that KMLDomDocument writes: the fixed skeleton, the coordinate and colour
 * strings, and the elements added for placemarks and views. Each test builds its own document, so
 * none depends on another. The string tests compare exact text, since digits, order and separators
 * are all part of what a KML reader parses.
 */
#include <cmath>

#include <QtGui/QColor>
#include <QtPositioning/QGeoCoordinate>
#include <QtTest/QtTest>

#include "KMLDomDocument.h"

class KMLDomDocumentTest : public QObject
{
    Q_OBJECT

private slots:
    void skeleton();
    void coordString_data();
    void coordString();
    void colorString_data();
    void colorString();
    void placemark();
    void lookAt();
    void numbersIgnoreUserLocale();
};

void KMLDomDocumentTest::skeleton()
{
    KMLDomDocument doc(QStringLiteral("My plan"));
    const QString expected = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
        " <Document>\n"
        "  <name>My plan</name>\n"
        "  <open>1</open>\n"
        "  <Style id=\"BalloonStyle\">\n"
        "   <BalloonStyle>\n"
        "    <text>$[description]</text>\n"
        "   </BalloonStyle>\n"
        "  </Style>\n"
        " </Document>\n"
        "</kml>\n");
    QCOMPARE(doc.toString(1), expected);
    QCOMPARE(QString::fromLatin1(KMLDomDocument::balloonStyleName), QStringLiteral("BalloonStyle"));

    // What the writer produces parses back with the same structure.
    QDomDocument parsed;
    QVERIFY(parsed.setContent(doc.toByteArray()));
    QCOMPARE(parsed.documentElement().tagName(), QStringLiteral("kml"));
    QCOMPARE(parsed.documentElement().firstChildElement().tagName(), QStringLiteral("Document"));
}

void KMLDomDocumentTest::coordString_data()
{
    QTest::addColumn<QGeoCoordinate>("coord");
    QTest::addColumn<QString>("expected");

    // Longitude comes before latitude, both with seven decimals, and altitude follows with two. An
    // altitude that is not set (NaN) is written as 0.00.
    QTest::newRow("nan altitude") << QGeoCoordinate(47.1234567891, 8.5) << "8.5000000,47.1234568,0.00";
    QTest::newRow("altitude") << QGeoCoordinate(-33.5, -70.25, 123.456) << "-70.2500000,-33.5000000,123.46";
}

void KMLDomDocumentTest::coordString()
{
    QFETCH(QGeoCoordinate, coord);
    QFETCH(QString, expected);
    KMLDomDocument doc(QStringLiteral("x"));
    QCOMPARE(doc.kmlCoordString(coord), expected);
}

void KMLDomDocumentTest::colorString_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<QString>("expected");

    // The order is alpha, blue, green, red, so opaque red ends in ff.
    QTest::newRow("opaque red") << QColor(255, 0, 0) << 1.0 << "ff0000ff";
    // 0.5 * 255 is 127.5 and is cut to 127, 7f, not rounded up to 80.
    QTest::newRow("white half") << QColor(255, 255, 255) << 0.5 << "7fffffff";
    // Each channel keeps two digits: 00, 0a, 02, 01. Dropping a leading zero would shift the
    // channels after it.
    QTest::newRow("padding and order") << QColor(0x01, 0x02, 0x0a) << 0.0 << "000a0201";
}

void KMLDomDocumentTest::colorString()
{
    QFETCH(QColor, color);
    QFETCH(double, opacity);
    QFETCH(QString, expected);
    KMLDomDocument doc(QStringLiteral("x"));
    QCOMPARE(doc.kmlColorString(color, opacity), expected);
}

void KMLDomDocumentTest::placemark()
{
    KMLDomDocument doc(QStringLiteral("x"));
    const QDomElement hidden = doc.addPlacemark(QStringLiteral("Hidden"), false);
    const QDomElement shown = doc.addPlacemark(QStringLiteral("Shown"), true);

    QCOMPARE(hidden.firstChildElement(QStringLiteral("name")).text(), QStringLiteral("Hidden"));
    QCOMPARE(hidden.firstChildElement(QStringLiteral("visibility")).text(), QStringLiteral("0"));
    QCOMPARE(shown.firstChildElement(QStringLiteral("visibility")).text(), QStringLiteral("1"));
    QCOMPARE(hidden.parentNode().toElement().tagName(), QStringLiteral("Document"));

    QDomElement folder = doc.createElement(QStringLiteral("Folder"));
    // Root here means the Document element: the folder becomes its last child, after the two
    // placemarks.
    doc.appendChildToRoot(folder);
    QCOMPARE(doc.documentElement().firstChildElement(QStringLiteral("Document")).lastChildElement().tagName(),
             QStringLiteral("Folder"));
}

void KMLDomDocumentTest::lookAt()
{
    KMLDomDocument doc(QStringLiteral("x"));
    QDomElement placemark = doc.addPlacemark(QStringLiteral("p"), true);
    // QDomElement is a handle to a shared node, so what addLookAt adds is visible through
    // placemark.
    doc.addLookAt(placemark, QGeoCoordinate(47.5, 8.25, 120));

    const QDomElement lookAt = placemark.firstChildElement(QStringLiteral("LookAt"));
    QStringList names;
    QStringList values;
    for (QDomElement e = lookAt.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        names << e.tagName();
        values << e.text();
    }
    QCOMPARE(names, (QStringList{"latitude", "longitude", "altitude", "heading", "tilt", "range"}));
    // The first three values come from the coordinate; heading, tilt and range are not passed in.
    QCOMPARE(values, (QStringList{"47.5000000", "8.2500000", "120.00", "-100", "45", "2500"}));

    QDomElement other = doc.addPlacemark(QStringLiteral("q"), true);
    doc.addLookAt(other, QGeoCoordinate(1, 2));
    QCOMPARE(other.firstChildElement(QStringLiteral("LookAt")).firstChildElement(QStringLiteral("altitude")).text(),
             QStringLiteral("0.00"));
}

void KMLDomDocumentTest::numbersIgnoreUserLocale()
{
    // A default-constructed QLocale is a copy of the current default, kept here for restoring.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    KMLDomDocument doc(QStringLiteral("x"));
    // With the German locale applied, 12.345 would read 12,3450000, and its comma would split the
    // tuple in the wrong place.
    const QString text = doc.kmlCoordString(QGeoCoordinate(1234.5 / 100.0, 1000.25 / 10, 1500.5));
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // the German locale to later code.
    QLocale::setDefault(previous);
    QCOMPARE(text, QStringLiteral("100.0250000,12.3450000,1500.50"));
}

QTEST_GUILESS_MAIN(KMLDomDocumentTest)
#include "KMLDomDocumentTest.moc"
