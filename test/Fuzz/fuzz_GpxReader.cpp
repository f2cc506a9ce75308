// GPX files on fuzzed input: the points of one import (waypoints, track points and their
// heights), read from a file as the plan import reads it.

#include "FuzzDriver.h"

#include "GPXImporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Wraps short GPX bodies into whole documents for the seeds, then loads inputs through GPXImporter
// from a file in a temporary directory. The callback writes the input, gives the importer a QFile
// for it and counts the input as accepted if at least one waypoint came out. The path is captured
// by reference and shared, so inputs have to be handled one at a time.
QByteArray gpx(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"fuzz\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n" + body + "</gpx>\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("points.gpx"));

    Fuzz::Target target;
    target.name = QStringLiteral("GpxReader");
    // The last seed does without gpx(): it puts a prefix on its element names and uses the 1/0
    // namespace, where gpx() writes a default namespace ending in 1/1.
    target.seeds = {
        gpx("<wpt lat=\"47.1\" lon=\"8.5\"><ele>420.5</ele><name>A</name></wpt>\n"
            "<wpt lat=\"47.2\" lon=\"8.6\"></wpt>\n"),
        gpx("<trk><name>t</name><trkseg><trkpt lat=\"-33.9\" lon=\"151.2\"><ele>12</ele><time>2026-01-01T00:00:00Z</time>"
            "</trkpt><trkpt lat=\"-33.91\" lon=\"151.21\"><ele>13</ele></trkpt></trkseg></trk>\n"),
        gpx("<rte><rtept lat=\"10\" lon=\"20\"><ele>5</ele></rtept></rte>"
            "<wpt lat=\"89.99\" lon=\"-179.99\"><ele>-10</ele></wpt>\n"),
        "<?xml version=\"1.0\"?><g:gpx xmlns:g=\"http://www.topografix.com/GPX/1/0\"><g:wpt lat=\"1\" lon=\"2\">"
        "<g:ele>3</g:ele></g:wpt></g:gpx>",
    };
    // Some entries work in pairs: &e; stands for 1 only where the DOCTYPE entry has declared it.
    // 90.0000001 lies just past the largest latitude.
    target.dictionary = {
        "<wpt", "</wpt>", "<trk>", "</trk>", "<trkseg>", "</trkseg>", "<trkpt", "</trkpt>", "<rte>", "<rtept", "<ele>",
        "</ele>", "<name>", "<time>", " lat=\"", " lon=\"", "\">", "/>", "<![CDATA[", "]]>", "<!--", "-->", "&amp;",
        "&#1114111;", "<!DOCTYPE gpx [<!ENTITY e \"1\">]>", "&e;", "<gpx>", "</gpx>", "90.0000001", "-180", "nan",
        "inf", "1e308", "-1e308", "0x10", "+",
    };
    target.run = [&path](const QByteArray& input) {
        if (!Fuzz::writeFile(path, input)) {
            return false;
        }
        QFile file(path);
        GPXImporter importer;
        QString error;
        const bool read = importer.loadGpxFromFile(file, error);
        // A load that succeeds without finding a point returns false.
        return read && !importer.waypoints().isEmpty();
    };
    return Fuzz::run(target);
}
