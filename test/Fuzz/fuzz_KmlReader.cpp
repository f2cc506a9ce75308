// The KML reader on fuzzed files: every load the map shapes and the fly view use.

#include "FuzzDriver.h"

#include "KMLHelper.h"
#include "ShapeFileHelper.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

// Builds KML seeds from nested text helpers and runs the loaders of KMLHelper over one file for
// each input. The placemark helpers give fragments, which kml() wraps into a document. The
// callback writes the input to a shared path first, because the loaders take a path and open the
// file themselves. It accepts an input if at least one of the KMLHelper calls did.
QByteArray kml(const QByteArray& placemarks)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>area</name>\n" + placemarks +
           "</Document></kml>\n";
}

// Puts the ring in as the outer boundary and adds a fixed, closed hole near 8.1,47.1. The hole
// lies inside the first seed's ring (8.0 to 8.5, 47.0 to 47.5) but outside the rings near -122 and
// 10.
QByteArray polygon(const QByteArray& ring)
{
    return "<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>" + ring +
           "</coordinates></LinearRing></outerBoundaryIs>"
           "<innerBoundaryIs><LinearRing><coordinates>8.1,47.1 8.2,47.1 8.2,47.2 8.1,47.1</coordinates></LinearRing></innerBoundaryIs>"
           "</Polygon></Placemark>\n";
}

QByteArray lineString(const QByteArray& line)
{
    return "<Placemark><LineString><tessellate>1</tessellate><coordinates>" + line + "</coordinates></LineString></Placemark>\n";
}

// The tuple goes in unchanged, so the blanks around " 9.0,46.0 " reach the reader.
QByteArray point(const QByteArray& tuple)
{
    return "<Placemark><Point><coordinates>" + tuple + "</coordinates></Point></Placemark>\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shape.kml"));

    Fuzz::Target target;
    target.name = QStringLiteral("KmlReader");
    // Among these are tuples parted by a newline and a tab, a ring whose last corner does not
    // repeat the first (10,10 to 11,11), a line with a height missing on its last tuple, and one
    // that jumps from 179.9 to -179.9 degrees.
    target.seeds = {
        kml(polygon("8.0,47.0,0 8.5,47.0,0 8.5,47.5,0 8.0,47.5,0 8.0,47.0,0")),
        kml("<Folder><name>f</name>" + polygon("-122.1,37.4 -122.0,37.4\n -122.0,37.5\t-122.1,37.4") +
            polygon("10,10 11,10 11,11") + "</Folder>"),
        kml(lineString("8.0,47.0,10 8.1,47.05,12 8.2,47.1")),
        kml(lineString("-0.5,51.5 0.5,51.6") + lineString("179.9,-89.9 -179.9,89.9 0,0")),
        kml(point("8.5,47.3,400") + point(" 9.0,46.0 ")),
    };
    target.dictionary = {
        "<Placemark>", "</Placemark>", "<Polygon>", "</Polygon>", "<LineString>", "</LineString>", "<Point>",
        "</Point>", "<outerBoundaryIs>", "</outerBoundaryIs>", "<innerBoundaryIs>", "<LinearRing>", "</LinearRing>",
        "<coordinates>", "</coordinates>", "<Folder>", "</Folder>", "<Document>", "<MultiGeometry>", "<kml>",
        "</kml>", "<![CDATA[", "]]>", "<!--", "-->", "&amp;", "&lt;", "&#x41;", "&#1114111;", "<!DOCTYPE kml [<!ENTITY e \"8,47 \">]>",
        "&e;", "<?xml version=\"1.0\"?>", " xmlns=\"http://www.opengis.net/kml/2.2\"", "8.5,47.3", ",", " ", "\n",
        "-180", "180.0000001", "90", "-90.5", "1e308", "nan", "inf", "+", "0x10", "1,2,3,4,5",
    };
    target.run = [&path](const QByteArray& input) {
        if (!Fuzz::writeFile(path, input)) {
            return false;
        }
        bool accepted = false;
        QString error;
        const ShapeFileHelper::ShapeInfo info = KMLHelper::shapeInfo(path);
        accepted |= info.shapeType != ShapeFileHelper::Error;
        QList<QGeoCoordinate> coords;
        // The right side of |= is evaluated every time, so each loader reads the file even after
        // another has accepted it. The list and the error text are not reset between the calls.
        accepted |= KMLHelper::loadPolygonFromFile(path, coords, error);
        accepted |= KMLHelper::loadPolylineFromFile(path, coords, error);
        // These loaders return a pair, and an empty second part counts as success.
        accepted |= KMLHelper::loadMultiPolygonFromFile(path).second.isEmpty();
        accepted |= KMLHelper::loadMultiPolylineFromFile(path).second.isEmpty();
        accepted |= KMLHelper::loadMultiCircleFromFile(path).second.isEmpty();
        // The front end as the import dialog calls it.
        ShapeFileHelper::determineShapeType(path, error);
        // What determineShapeType() returned plays no part in this.
        return accepted;
    };
    return Fuzz::run(target);
}
