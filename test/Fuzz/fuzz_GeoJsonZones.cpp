// Restriction-zone files on fuzzed input: parsed into a document, its map objects built,
// both outline details shown and a viewport applied, as the zone keeper loads a file.

#include "FuzzDriver.h"

#include "GeoJsonDocument.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>

// Takes real zone files as seeds and drives a GeoJsonDocument through its whole life for an input:
// parse, build, change detail, change view, clear. The callback captures nothing and makes its
// document anew, so it hands no state of its own from one input to the next. The value it returns
// is that of parse() alone.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);

    Fuzz::Target target;
    target.name = QStringLiteral("GeoJsonZones");
    for (const char* name : {"shapes.geojson", "swiss.geojson", "german.geojson", "cypriot.geojson"}) {
        QFile file(QStringLiteral(SKYLOOM_SOURCE_DIR "/test/Airspace/data/") + QLatin1String(name));
        file.open(QIODevice::ReadOnly);
        target.seeds << file.readAll();
    }
    target.dictionary = {
        "\"type\":", "\"Feature\"", "\"FeatureCollection\"", "\"features\":", "\"geometry\":", "\"properties\":",
        "\"Polygon\"", "\"MultiPolygon\"", "\"LineString\"", "\"Point\"", "\"Circle\"", "\"GeometryCollection\"",
        "\"coordinates\":", "\"center\":", "\"radius\":", "\"name\":", "\"id\":", "\"revision\":", "\"description\":",
        "\"lowerLimit\":", "\"upperLimit\":", "[[[", "]]]", "[", "]", "{", "}", ",", "null", "0", "-1", "180.0000001",
        "-90.5", "1e308", "-1e308", "2147483648", "\"\"",
    };
    target.run = [](const QByteArray& input) {
        if (Fuzz::jsonNesting(input) > Fuzz::kMaxJsonNesting) {
            return false;
        }
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(input, &error);
        // Valid JSON may also be an array at the top, but parse() is given an object, so such
        // input ends here.
        if (error.error != QJsonParseError::NoError || !json.isObject()) {
            return false;
        }
        GeoJsonDocument document;
        const bool accepted = document.parse(json.object());
        // The steps from here on also run when parse() refused the input, so they have to cope
        // with a document that is partly filled or empty.
        document.constructRestrictions();
        document.updatePolygonResolution(PolygonResolution::Low);
        document.updatePolygonResolution(PolygonResolution::High);
        // The corners are top left and bottom right: a small view from 48 to 46 degrees north and
        // 7 to 10 east, then one of nearly the whole earth.
        document.updateRenderedDisplay(QGeoRectangle(QGeoCoordinate(48, 7), QGeoCoordinate(46, 10)));
        document.updateRenderedDisplay(QGeoRectangle(QGeoCoordinate(89, -180), QGeoCoordinate(-89, 180)));
        document.clear();
        // No event loop runs between these steps, so objects handed to deleteLater() would wait
        // and pile up from input to input unless their deletion is sent here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return accepted;
    };
    return Fuzz::run(target);
}
