#include "CoTEntity.h"

#include <cmath>

#include <QtCore/QRegularExpression>
#include <QtCore/QXmlStreamReader>

#include "CoTClock.h"
#include "CursorOnTargetLog.h"

namespace {

const QRegularExpression& typePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^a-(p|u|a|f|n|s|h)-(P|A|G|S|U|X).*$"));
    return pattern;
}

// The number of the digits at [from, from + count), or -1 where one is not a digit.
int digits(const QString& text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; i++) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return -1;
        }
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// Event times as peers write them, with milliseconds (2026-05-01T10:00:00.000Z), and as
// this station writes them, in whole seconds (2026-05-01T10:00:00Z); both are UTC. An
// invalid time for anything else.
QDateTime parseTime(const QString& text)
{
    const bool withMs = text.size() == 24;
    if ((text.size() != 20 && !withMs) || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-')
        || text.at(10) != QLatin1Char('T') || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':')
        || text.at(text.size() - 1) != QLatin1Char('Z') || (withMs && text.at(19) != QLatin1Char('.'))) {
        return QDateTime();
    }
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    const int ms = withMs ? digits(text, 20, 3) : 0;
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || ms < 0) {
        return QDateTime();
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    if (!date.isValid() || !time.isValid()) {
        return QDateTime();
    }
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

CoTEntity::CoTEntity(const QString& id, const QString& name, const QString& type, const QDateTime& start,
                     const QDateTime& stale, const QDateTime& hide, const QGeoCoordinate& location, QObject* parent)
    : QObject(parent)
    , _id(id)
    , _name(name)
    , _type(type)
    , _start(start)
    , _stale(stale)
    , _hide(hide)
    , _location(location)
{
}

CoTEntity* CoTEntity::fromDatagram(const QByteArray& bytes, QObject* parent)
{
    QString uid, type, start, stale, lat, lon, hae, callsign;
    QXmlStreamReader reader(bytes);
    auto take = [&reader](const char* name, QString& into) {
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString key = QString::fromLatin1(name);
        if (attributes.hasAttribute(key)) {
            into = attributes.value(key).toString();
        }
    };
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) {
            continue;
        }
        const QStringRef name = reader.qualifiedName();
        if (name == QLatin1String("event")) {
            take("uid", uid);
            take("type", type);
            take("start", start);
            take("stale", stale);
        } else if (name == QLatin1String("point")) {
            take("lat", lat);
            take("lon", lon);
            take("hae", hae);
        } else if (name == QLatin1String("contact")) {
            take("callsign", callsign);
        }
    }
    if (reader.hasError() || uid.isEmpty() || type.isEmpty() || start.isEmpty() || stale.isEmpty() || lat.isEmpty()
        || lon.isEmpty() || hae.isEmpty()) {
        return nullptr;
    }
    // The texts an entity keeps are bounded, so is the table of entities.
    if (uid.size() > kMaxTextLength || type.size() > kMaxTextLength || callsign.size() > kMaxTextLength) {
        return nullptr;
    }
    const QDateTime now = CoTClock::nowUtc();
    QDateTime startTime = parseTime(start);
    if (!startTime.isValid()) {
        startTime = now;
    }
    QDateTime staleTime = parseTime(stale);
    if (!staleTime.isValid()) {
        staleTime = now.addSecs(10);
    }
    bool latOk = false;
    bool lonOk = false;
    bool haeOk = false;
    const double latitude = lat.toDouble(&latOk);
    const double longitude = lon.toDouble(&lonOk);
    double altitude = hae.toDouble(&haeOk);
    if (!latOk || !lonOk) {
        return nullptr;
    }
    // A position the map cannot place is no entity: refused, like one without numbers.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::abs(latitude) > 90.0 || std::abs(longitude) > 180.0) {
        return nullptr;
    }
    // hae "nan" is an event without altitude (as this station sends its markers); an
    // infinite one is no position.
    if (!haeOk) {
        altitude = 0;
    } else if (std::isinf(altitude)) {
        return nullptr;
    }
    const QString displayName = callsign.isEmpty() ? uid : callsign;
    return new CoTEntity(uid, displayName, type, startTime, staleTime, staleTime.addSecs(kHideAfterStaleSecs),
                         QGeoCoordinate(latitude, longitude, altitude), parent);
}

OrvaneQmlGlobal::AffiliationType CoTEntity::affiliationType() const
{
    if (!typePattern().match(_type).hasMatch()) {
        qInfo() << "affiliationType" << "failed to match affiliation type";
        return OrvaneQmlGlobal::None;
    }
    // The affiliation letter read as the AR markers read theirs (ArMarker's conversion,
    // which the markers' library, above this one, takes from the affiliation type): "p",
    // "a" and "s" (pending, assumed friend, suspect) have no affiliation of their own.
    bool ok = false;
    const OrvaneQmlGlobal::AffiliationType type = OrvaneQmlGlobal::stringToAffiliationType(_type.mid(2, 1), ok);
    if (!ok) {
        qCDebug(CursorOnTargetLog) << "affiliationType" << "failed to convert CoT string to affiliation type";
    }
    return type;
}

QString CoTEntity::icon() const
{
    const QRegularExpressionMatch match = typePattern().match(_type);
    if (!match.hasMatch() || match.capturedStart() != 0) {
        return QStringLiteral("/milspec/active/u-X");
    }
    const QString rest = _type.mid(4);
    const QString dimension = rest.startsWith(QLatin1String("G-E")) ? QStringLiteral("S") : rest.left(1);
    return QStringLiteral("/milspec/") + (isStale() ? QStringLiteral("stale") : QStringLiteral("active")) + QLatin1Char('/')
         + _type.mid(2, 2) + dimension + QStringLiteral(".png");
}

bool CoTEntity::isStale() const
{
    return _stale < CoTClock::nowUtc();
}

bool CoTEntity::shouldShow() const
{
    return CoTClock::nowUtc() < _hide;
}
