// Cursor-on-Target events on fuzzed input, one datagram each as the tactical receiver
// takes them: an entity made from one must stand at a real place.

#include "FuzzDriver.h"

#include "CoTEntity.h"

#include <QGuiApplication>

#include <cmath>
#include <memory>

// Passes each input to CoTEntity::fromDatagram and checks the position of the entity it returns.
// No entity means the input was refused, which is a normal result; an entity with an impossible
// position ends the program through qFatal.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);

    Fuzz::Target target;
    target.name = QStringLiteral("CoTEvents");
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                            "<event version=\"2.0\" uid=\"U1\" type=\"a-f-G-U-C\" how=\"m-g\" time=\"2026-05-01T10:00:00.000Z\" "
                            "start=\"2026-05-01T10:00:00.000Z\" stale=\"2026-05-01T10:01:00.000Z\">";
    // The seeds differ in structure: point before detail, point after a nested contact, and a bare
    // event with its point one level down.
    target.seeds = {
        head + "<point lat=\"47.1\" lon=\"8.5\" hae=\"420\" ce=\"9999999\" le=\"9999999\"/>"
               "<detail><contact callsign=\"Alpha\"/></detail></event>",
        head + "<detail><x><contact callsign=\"B\"/></x></detail><point lat=\"-33.9\" lon=\"151.2\" hae=\"nan\"/></event>",
        QByteArray("<event uid=\"H2\" type=\"a-h-A\" start=\"s\" stale=\"s\"><a><point lat=\"1\" lon=\"2\" hae=\"3\"/></a></event>"),
    };
    // The numbers sit around the limits: 90.0001 is just past the pole, -180 is still a longitude
    // and 181 is not.
    target.dictionary = {
        "<event", "</event>", "<point", "/>", "<detail>", "</detail>", "<contact", " callsign=\"", " uid=\"", " type=\"",
        " lat=\"", " lon=\"", " hae=\"", " stale=\"", " start=\"", "a-f-G", "a-h-A", "a-n-S", "a-u-G", "b-m-p-s-p-i", "\"",
        "<![CDATA[", "]]>", "<!--", "-->", "&amp;", "&#1114111;", "<!DOCTYPE e [<!ENTITY x \"1\">]>", "&x;", "90.0001",
        "-180", "181", "nan", "inf", "-inf", "1e308", "2026-05-01T10:00:00.000Z",
    };
    target.run = [](const QByteArray& input) {
        std::unique_ptr<CoTEntity> entity(CoTEntity::fromDatagram(input));
        if (!entity) {
            return false;
        }
        const QGeoCoordinate place = entity->location();
        // Both limits are inclusive. A NaN latitude or longitude passes the comparisons but is
        // caught by isValid. A NaN altitude is let through, as the second seed has one; an
        // infinite altitude is not.
        if (!place.isValid() || std::abs(place.latitude()) > 90 || std::abs(place.longitude()) > 180 ||
            std::isinf(place.altitude())) {
            qFatal("A Cursor-on-Target event gave an impossible position: %s", input.left(400).constData());
        }
        return true;
    };
    return Fuzz::run(target);
}
