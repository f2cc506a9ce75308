/*
 * Turns the state of the station, its markers and its vehicles into Cursor-on-Target XML events,
 * one document per call. Each build method first checks that it has a usable position or source,
 * then opens an EventWriter, writes its detail element and calls finish(), which adds the point
 * and hands the bytes over. The caller owns the returned array; a null result means there is
 * nothing to send. Events refer to one another by uid through link elements. Missing telemetry
 * travels as NaN until a method replaces it, omits it or writes it out.
 */
#include "CoTMessageBuilder.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QXmlStreamWriter>
#include <QtGui/QImage>

#include <cmath>
#include <limits>

#include "CoTClock.h"
#include "CursorOnTargetSettings.h"
#include "Fact.h"
#include "FactGroup.h"
#include "FocusPoint.h"
#include "GimbalManager.h"
#include "OrvApplication.h"
#include "OrvCameraControl.h"
#include "OrvCameraManager.h"
#include "OrvPositionManager.h"
#include "OrvToolbox.h"
#include "OrvVideoStreamInfo.h"
#include "SettingsManager.h"
#include "Utility/FileUtils.h"
#include "Utility/OrvImageBound.h"
#include "Vehicle.h"
#include "VehicleFactGroups.h"

namespace {

// Used for both ce and le when an event has no accuracy figures of its own.
const char* const kNoAccuracy = "9999999";

QString fixed9(double value)
{
    // Fixed notation never switches to an exponent, and nine decimals keep a coordinate well below
    // a millimetre. NaN is written as "nan".
    return QString::number(value, 'f', 9);
}

QString g6(double value)
{
    // Six significant digits: 123.456789 becomes "123.457", and 1234567 becomes "1.23457e+06".
    return QString::number(value, 'g', 6);
}

double factDouble(Fact* fact)
{
    // NaN instead of 0 for a missing fact, so that callers can tell no reading from a real zero.
    return fact ? fact->rawValue().toDouble() : std::numeric_limits<double>::quiet_NaN();
}

double groupDouble(FactGroup* group, const char* name)
{
    // A null group and a null fact end in the same NaN, so callers need no checks of their own.
    Fact* fact = group ? group->getFact(QString::fromLatin1(name)) : nullptr;
    return factDouble(fact);
}

QString groupText(FactGroup* group, const char* name)
{
    Fact* fact = group ? group->getFact(QString::fromLatin1(name)) : nullptr;
    // The text counterpart of groupDouble(): empty where that one gives NaN.
    return fact ? fact->rawValueString() : QString();
}

// One event document: declaration, event with its attributes, then the caller's
// detail, then the point.
class EventWriter
{
public:
    // Leaves the event element open, so that what the caller writes next lands inside it.
    EventWriter(const char* how, const QString& uid, const QString& type)
        : _writer(_bytes.get())
    {
        _writer.setAutoFormatting(true);
        _writer.setAutoFormattingIndent(4);
        _writer.writeStartDocument(QStringLiteral("1.0"), true);
        // The clock is read once, so time and start are identical and stale is exactly two seconds
        // later: 10:00:00Z gives 10:00:02Z. An event therefore has to be sent again soon to stay
        // current at its receivers.
        const QDateTime now = CoTClock::nowUtc();
        const QString time = CoTMessageBuilder::timeText(now);
        _writer.writeStartElement(QStringLiteral("event"));
        _writer.writeAttribute(QStringLiteral("how"), QString::fromLatin1(how));
        _writer.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
        _writer.writeAttribute(QStringLiteral("uid"), uid);
        _writer.writeAttribute(QStringLiteral("type"), type);
        _writer.writeAttribute(QStringLiteral("time"), time);
        _writer.writeAttribute(QStringLiteral("start"), time);
        _writer.writeAttribute(QStringLiteral("stale"), CoTMessageBuilder::timeText(now.addSecs(2)));
    }

    // For nested elements and text. Whatever the caller opens through it must be closed again
    // before finish().
    QXmlStreamWriter& xml() { return _writer; }

    void emptyElement(const QString& name, std::initializer_list<std::pair<const char*, QString>> attributes)
    {
        // The attributes must follow at once: QXmlStreamWriter accepts them only until the next
        // element or text is written.
        _writer.writeEmptyElement(name);
        for (const auto& attribute : attributes) {
            _writer.writeAttribute(QString::fromLatin1(attribute.first), attribute.second);
        }
    }

    QByteArray* finish(const QString& lat, const QString& lon, const QString& hae, const QString& ce, const QString& le)
    {
        // The point belongs directly under event. If the caller had left its detail element open,
        // the point would end up inside that instead.
        _writer.writeEmptyElement(QStringLiteral("point"));
        _writer.writeAttribute(QStringLiteral("lat"), lat);
        _writer.writeAttribute(QStringLiteral("lon"), lon);
        _writer.writeAttribute(QStringLiteral("hae"), hae);
        _writer.writeAttribute(QStringLiteral("ce"), ce);
        _writer.writeAttribute(QStringLiteral("le"), le);
        _writer.writeEndElement();
        _writer.writeEndDocument();
        // Gives up ownership to the caller. The writer has no buffer of its own to use after this,
        // so finish() is the last call on the object and is made once.
        return _bytes.release();
    }

    // For events without accuracy figures. The altitude is a separate argument so that a caller
    // can replace a missing one.
    QByteArray* finish(const QGeoCoordinate& at, double hae)
    {
        return finish(fixed9(at.latitude()), fixed9(at.longitude()), fixed9(hae), QString::fromLatin1(kNoAccuracy),
                      QString::fromLatin1(kNoAccuracy));
    }

private:
    // Must stay declared before _writer: members are initialised in declaration order, and the
    // writer is constructed on this buffer.
    std::unique_ptr<QByteArray> _bytes = std::make_unique<QByteArray>();
    QXmlStreamWriter            _writer;
};

bool hasNaN(const QGeoCoordinate& c)
{
    // Stricter than QGeoCoordinate::isValid(), which accepts a position without altitude; here a
    // missing altitude counts as well. A default-constructed coordinate is NaN in all three parts.
    return std::isnan(c.latitude()) || std::isnan(c.longitude()) || std::isnan(c.altitude());
}

OrvCameraControl* currentCamera(Vehicle* vehicle)
{
    // A non-null result implies that the vehicle and its camera manager exist, which later code
    // relies on when it uses cameraManager() unchecked.
    OrvCameraManager* cameras = vehicle ? vehicle->cameraManager() : nullptr;
    return cameras ? cameras->currentCameraInstance() : nullptr;
}

bool hasGimbal(Vehicle* vehicle)
{
    // Likewise, true means gimbalManager() can be used without another null check.
    return vehicle && vehicle->gimbalManager() && vehicle->gimbalManager()->hasGimbal();
}

int intOrZero(double value)
{
    // Converting NaN or infinity to int is undefined in C++, hence the test. The fraction is cut
    // off, not rounded: 97.8 gives 97.
    return std::isfinite(value) ? int(value) : 0;
}

} // namespace

QString CoTMessageBuilder::timeText(const QDateTime& utc)
{
    // The conversion comes first because the appended Z declares UTC: 12:00:00 at two hours ahead
    // is written as 10:00:00Z. Milliseconds are dropped, giving the 20-character form that
    // CoTEntity also accepts.
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")) + QLatin1Char('Z');
}

QString CoTMessageBuilder::_getVehicleType(bool fixedWing)
{
    // Gives "a-f-A-M-F-Q" for fixed wing and "a-f-A-M-H-Q" for everything else. The sensor and
    // focus point events repeat this type in their links, so it has to match the vehicle's own
    // event.
    return QStringLiteral("a-f-A-%1-Q").arg(fixedWing ? QStringLiteral("M-F") : QStringLiteral("M-H"));
}

QByteArray* CoTMessageBuilder::buildControllerPacket(const QString& callsign)
{
    OrvApplication* app = orvApp();
    OrvPositionManager* position = app && app->toolbox() ? app->toolbox()->positionManager() : nullptr;
    // Without an application, toolbox or position manager an invalid coordinate is passed on, and
    // the overload below answers that with null.
    return buildControllerPacket(callsign, position ? position->gcsPosition() : QGeoCoordinate());
}

QByteArray* CoTMessageBuilder::buildControllerPacket(const QString& callsign, const QGeoCoordinate& position)
{
    if (!position.isValid()) {
        return nullptr;
    }
    // The callsign is the uid here, and the vehicle and focus point events link to the station by
    // callsign, so the same text has to be passed to all of them.
    EventWriter event("m-g", callsign, QStringLiteral("a-f-G-E"));
    event.xml().writeEmptyElement(QStringLiteral("detail"));
    // isValid() also accepts a position without altitude, so NaN can arrive here and is sent as 0.
    return event.finish(position, std::isnan(position.altitude()) ? 0.0 : position.altitude());
}

QByteArray* CoTMessageBuilder::buildMarkerPacket(const CoTMarker& marker)
{
    if (!marker.coordinate.isValid()) {
        return nullptr;
    }
    // The affiliation letter becomes part of the type: "h" gives "a-h-G".
    EventWriter event("m-g", marker.name, QStringLiteral("a-") + marker.affiliation + QStringLiteral("-G"));
    event.xml().writeEmptyElement(QStringLiteral("detail"));
    // A marker without altitude is sent with hae "nan", unlike the station's own position, which
    // falls back to 0.
    return event.finish(marker.coordinate, marker.coordinate.altitude());
}

QByteArray* CoTMessageBuilder::buildSensorPacket(Vehicle* vehicle)
{
    // Both a gimbal and a current camera are required, since the event describes the spot the
    // camera is looking at.
    if (!hasGimbal(vehicle) || !currentCamera(vehicle)) {
        return nullptr;
    }
    const QGeoCoordinate centre = vehicle->gimbalManager()->cfovCoordinate();
    // The centre may be unknown for the moment; no event is sent then, rather than one with "nan"
    // in its position.
    if (hasNaN(centre)) {
        return nullptr;
    }
    // The prefix keeps this uid apart from the vehicle's own, so a receiver sees two objects, tied
    // together by the link below.
    EventWriter event("m-i", QStringLiteral("POI-") + vehicle->name(), QStringLiteral("b-m-P-S-P-I"));
    event.xml().writeStartElement(QStringLiteral("detail"));
    event.emptyElement(QStringLiteral("link"),
                       { { "relation", QStringLiteral("p-p") }, { "type", _getVehicleType(vehicle->fixedWing()) }, { "uid", vehicle->name() } });
    event.xml().writeEndElement();
    return event.finish(centre, centre.altitude());
}

QByteArray* CoTMessageBuilder::buildVehiclePacket(Vehicle* vehicle, const QString& callsign, const QString& prefix)
{
    if (!vehicle) {
        return nullptr;
    }
    // With the prefix "UAV-" and vehicle id 3 the uid is "UAV-3"; without a prefix it is the
    // vehicle's name.
    const QString uid = prefix.isEmpty() ? vehicle->name() : prefix + QString::number(vehicle->id());
    const QGeoCoordinate at = vehicle->coordinate();
    // Taken from its own fact and passed to finish() separately, in place of the altitude inside
    // the coordinate.
    const double altitude = factDouble(vehicle->altitudeAMSL());
    FactGroup* gps = vehicle->gpsFactGroup();
    const double ce = groupDouble(gps, "hdop") + 1;
    const double le = groupDouble(gps, "vdop") + 1;
    const bool gimbal = hasGimbal(vehicle);
    OrvCameraControl* camera = currentCamera(vehicle);
    // Here and in the two values below, -1 stands for not available, and the matching attribute is
    // then left out of the sensor element.
    const double azimuth = gimbal ? vehicle->gimbalManager()->cfovAzimuth() : -1;
    double hfov = -1;
    double vfov = -1;
    if (camera) {
        const QSizeF sensor = camera->sensorSize();
        const double focal = camera->focalLength();
        hfov = 2 * std::atan((sensor.width() / 2) / focal);
        vfov = 2 * std::atan((sensor.height() / 2) / focal);
    }
    const double hal = factDouble(vehicle->altitudeRelative());
    FactGroup* battery = vehicle->batterySummaryFactGroup();
    const double percent = groupDouble(battery, "percentRemaining");
    const double timeRemaining = groupDouble(battery, "timeRemaining");
    const int batteryTime = intOrZero(timeRemaining);
    int flightTimeRemaining = 0;
    // What is left after the trip home: 600 remaining with 150 for the return gives 450, and 100
    // with 150 is held at 0 instead of -50. An unknown return time subtracts nothing, and an
    // unknown battery time leaves 0.
    if (!std::isnan(timeRemaining)) {
        flightTimeRemaining = std::max(0, batteryTime - intOrZero(groupDouble(vehicle->timeEstimateToTargetFactGroup(), "safeReturn")));
    }

    EventWriter event("m-g", uid, _getVehicleType(vehicle->fixedWing()));
    QXmlStreamWriter& xml = event.xml();
    xml.writeStartElement(QStringLiteral("detail"));
    event.emptyElement(QStringLiteral("_uastool"), { { "extendedCot", QStringLiteral("true") }, { "activeRoute", QStringLiteral("false") } });
    // The sensor element, and the video element that refers to the same camera model, appear only
    // when camera and gimbal are both present.
    if (camera && gimbal) {
        xml.writeEmptyElement(QStringLiteral("sensor"));
        xml.writeAttribute(QStringLiteral("model"), camera->modelName());
        if (azimuth != -1) {
            xml.writeAttribute(QStringLiteral("azimuth"), g6(azimuth));
        }
        if (hfov != -1) {
            xml.writeAttribute(QStringLiteral("fov"), g6(hfov));
        }
        if (vfov != -1) {
            xml.writeAttribute(QStringLiteral("vfov"), g6(vfov));
        }
        // cameraManager() cannot be null here, because the camera was obtained through it. Without
        // a current stream there is no video element at all.
        if (vehicle->cameraManager()->currentStreamInstance()) {
            event.emptyElement(QStringLiteral("__video"), { { "sensor", camera->modelName() },
                                                            { "spi", camera->modelName() + QStringLiteral("-SPI") },
                                                            { "url", _getVideoUrl(vehicle) } });
        }
    }
    event.emptyElement(QStringLiteral("track"), { { "course", g6(factDouble(vehicle->heading())) },
                                                  { "speed", g6(factDouble(vehicle->groundSpeed())) } });
    xml.writeStartElement(QStringLiteral("spatial"));
    event.emptyElement(QStringLiteral("attitude"), { { "roll", g6(factDouble(vehicle->roll())) },
                                                     { "pitch", g6(factDouble(vehicle->pitch())) } });
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("vehicle"));
    xml.writeTextElement(QStringLiteral("type"), QStringLiteral("MAVLink"));
    xml.writeTextElement(QStringLiteral("typeTag"), QStringLiteral("_MAVLink_"));
    // An unknown relative height is sent as 0, so a receiver cannot tell it from a vehicle on the
    // ground by this field alone.
    xml.writeTextElement(QStringLiteral("hal"), g6(std::isnan(hal) ? 0.0 : hal));
    xml.writeTextElement(QStringLiteral("flightTimeRemaining"), QString::number(flightTimeRemaining));
    xml.writeTextElement(QStringLiteral("isFlying"), vehicle->flying() ? QStringLiteral("true") : QStringLiteral("false"));
    xml.writeTextElement(QStringLiteral("flightTime"), vehicle->flightTime()->rawValueString());
    // A constant, not computed from the vehicle: the smallest 32-bit integer, -2147483648.
    xml.writeTextElement(QStringLiteral("goHomeBatteryPercent"), QString::number(std::numeric_limits<int32_t>::min()));
    // The capacity is a percentage, which is why the maximum that follows is fixed at 100. An
    // unknown level is sent as 0.
    xml.writeTextElement(QStringLiteral("batteryRemainingCapacity"), QString::number(intOrZero(percent)));
    xml.writeTextElement(QStringLiteral("batteryMaxCapacity"), QStringLiteral("100"));
    xml.writeTextElement(QStringLiteral("batteryTimeRemaining"), QString::number(batteryTime));
    xml.writeTextElement(QStringLiteral("voltage"), groupText(battery, "voltage"));
    xml.writeEndElement();
    // Ties the vehicle to the station that controls it, whose own event has this type and the
    // callsign as uid.
    event.emptyElement(QStringLiteral("link"),
                       { { "relation", QStringLiteral("p-p") }, { "type", QStringLiteral("a-f-G-E") }, { "uid", callsign } });
    xml.writeEndElement();
    // The vehicle's event uses the full finish() because it has accuracy figures from GPS to put
    // in place of the fixed ones.
    return event.finish(fixed9(at.latitude()), fixed9(at.longitude()), fixed9(altitude), g6(ce), g6(le));
}

QByteArray* CoTMessageBuilder::buildFocusPointPacket(Vehicle* vehicle, const QString& callsign, bool scale)
{
    if (!hasGimbal(vehicle) || !currentCamera(vehicle)) {
        return nullptr;
    }
    FocusPoint* focus = vehicle->gimbalManager()->focusPoint();
    // A missing focus point yields an all-NaN coordinate, so the lookup is valid even before the
    // check that follows.
    const QGeoCoordinate point = focus ? focus->focusPointModeCoordinate() : QGeoCoordinate();
    if (!focus || hasNaN(point)) {
        return nullptr;
    }
    EventWriter event("m-i", QStringLiteral("Focus-Point-") + vehicle->name(), QStringLiteral("b-g-.-F-P-T-S"));
    QXmlStreamWriter& xml = event.xml();
    xml.writeStartElement(QStringLiteral("detail"));
    // Two links: the first names the vehicle that produced the picture, the second the station.
    event.emptyElement(QStringLiteral("link"), { { "relation", QStringLiteral("p-p") },
                                                 { "type", _getVehicleType(vehicle->fixedWing()) },
                                                 { "uid", vehicle->name() } });
    event.emptyElement(QStringLiteral("link"),
                       { { "relation", QStringLiteral("p-m") }, { "type", QStringLiteral("a-f-G-E") }, { "uid", callsign } });
    xml.writeStartElement(QStringLiteral("image"));
    // The builder hands over ownership, and the smart pointer frees the text once it is copied
    // into the XML. Without a picture the event is still sent, with an empty data element. The
    // call also deletes the picture file, so one picture goes out in one event.
    std::unique_ptr<QByteArray> picture(buildFocusPointImagePacket(vehicle, scale));
    xml.writeTextElement(QStringLiteral("data"), picture ? QString::fromLatin1(*picture) : QString());
    // Only logged; the event is finished and returned all the same.
    if (xml.hasError()) {
        qDebug() << "XML has errors after writting image data";
    }
    xml.writeTextElement(QStringLiteral("format"), QStringLiteral("PNG"));
    xml.writeEndElement();
    xml.writeEndElement();
    return event.finish(point, point.altitude());
}

QByteArray* CoTMessageBuilder::buildFocusPointImagePacket(Vehicle* vehicle, bool scale)
{
    FocusPoint* focus = vehicle && vehicle->gimbalManager() ? vehicle->gimbalManager()->focusPoint() : nullptr;
    if (!focus) {
        return nullptr;
    }
    const QString path = focus->getTAKImagePath();
    // Scaling rewrites the file in place, with the height following in proportion: 800 by 600
    // becomes 200 by 150. If reading or decoding fails, the file is left as it is and the original
    // picture is encoded below.
    if (scale) {
        // A frame of the vehicle's video: bounded like any image from outside.
        if (const Result<QByteArray> bytes = FileUtils::readRegularFile(path, image_bound::kImage.maxDecodedBytes); bytes) {
            if (const Result<QImage> image = image_bound::decode(*bytes, image_bound::kImage); image) {
                image->scaledToWidth(200, Qt::FastTransformation).save(path);
            }
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    // Base64 turns every 3 bytes into 4 plain ASCII characters, so the result can go into an XML
    // text element, at about a third more size.
    auto* encoded = new QByteArray(file.readAll().toBase64());
    file.close();
    // Removing the file marks the picture as used: until a new one is written to this path, the
    // next call returns null.
    file.remove();
    return encoded;
}

QString CoTMessageBuilder::_getVideoUrl(Vehicle* vehicle)
{
    OrvCameraControl* camera = currentCamera(vehicle);
    if (!camera) {
        return QString();
    }
    OrvApplication* app = orvApp();
    CursorOnTargetSettings* settings = app && app->toolbox() && app->toolbox()->settingsManager()
                                           ? app->toolbox()->settingsManager()->cursorOnTargetSettings()
                                           : nullptr;
    // With this camera kind and the setting switched on, the address comes from the multicast
    // settings and the camera's own stream is not consulted. Missing settings fall through to the
    // stream.
    if (camera->isNextVisionCamera() && settings && settings->enableNextVisionMulticast()->rawValue().toBool()) {
        return QStringLiteral("udp://") + settings->multicastAddress()->rawValueString() + QLatin1Char(':')
             + settings->multicastPort()->rawValueString();
    }
    OrvVideoStreamInfo* stream = vehicle->cameraManager()->currentStreamInstance();
    if (!stream) {
        return QString();
    }
    QString uri = stream->uri();
    if (stream->type() == 3 && uri.contains(QStringLiteral("mpegts://"), Qt::CaseInsensitive)) {
        uri.replace(QStringLiteral("mpegts://"), QStringLiteral("udp://"));
    }
    return uri;
}
