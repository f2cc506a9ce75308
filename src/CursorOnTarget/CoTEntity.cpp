#include "CoTEntity.h"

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

// Event times as peers write them, with milliseconds, and as this station writes
// them, in whole seconds; both are UTC.
QDateTime parseTime(const QString& text)
{
    for (const QString& format : { QStringLiteral("yyyy-MM-ddThh:mm:ss.zzzZ"), QStringLiteral("yyyy-MM-ddThh:mm:ssZ") }) {
        QDateTime time = QDateTime::fromString(text, format);
        if (time.isValid()) {
            time.setTimeSpec(Qt::UTC);
            return time;
        }
    }
    return QDateTime();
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
    if (!haeOk) {
        altitude = 0;
    }
    const QString displayName = callsign.isEmpty() ? uid : callsign;
    return new CoTEntity(uid, displayName, type, startTime, staleTime, staleTime.addSecs(kHideAfterStaleSecs),
                         QGeoCoordinate(latitude, longitude, altitude), parent);
}

OrvaneQmlGlobal::AffiliationType CoTEntity::stringToAffiliationType(const QString& text, bool* ok)
{
    struct Name {
        const char* letter;
        const char* word;
        OrvaneQmlGlobal::AffiliationType type;
    };
    static const Name names[] = {
        { "f", "Friendly", OrvaneQmlGlobal::Friendly },
        { "h", "Hostile", OrvaneQmlGlobal::Hostile },
        { "n", "Neutral", OrvaneQmlGlobal::Neutral },
        { "u", "Unknown", OrvaneQmlGlobal::Unknown },
    };
    if (text == QLatin1String("None")) {
        *ok = true;
        return OrvaneQmlGlobal::None;
    }
    for (const Name& name : names) {
        if (text == QLatin1String(name.letter) || text == QLatin1String(name.word)) {
            *ok = true;
            return name.type;
        }
    }
    *ok = false;
    return OrvaneQmlGlobal::None;
}

OrvaneQmlGlobal::AffiliationType CoTEntity::affiliationType() const
{
    if (!typePattern().match(_type).hasMatch()) {
        qInfo() << "affiliationType" << "failed to match affiliation type";
        return OrvaneQmlGlobal::None;
    }
    bool ok = false;
    const QString letter = _type.mid(2, 1);
    const OrvaneQmlGlobal::AffiliationType type =
        (letter == QLatin1String("p") || letter == QLatin1String("a") || letter == QLatin1String("s"))
            ? OrvaneQmlGlobal::None
            : stringToAffiliationType(letter, &ok);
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
