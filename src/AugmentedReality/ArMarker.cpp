/*
 * Keeps one marker's data and turns it into a line of a marker file and back. A coordinate set
 * from outside clears the smoothed video position, so the next video sample starts the two
 * averaging filters afresh. Terrain heights arrive later through a fetcher that the marker owns:
 * triggerTerrainQuery starts the query and _onTerrainChanged takes the result. For files,
 * splitCsvRecords cuts the content into fields, fromCsvLine checks them before it changes the
 * marker, and getCsvLine writes them again.
 */
#include "ArMarker.h"

#include "GuidedActions/Ports/TerrainFetcher.h"
#include "OrvApplication.h"
#include "Utility/UtilHelpers.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QSettings>

#include <chrono>
#include <cmath>

ORV_LOGGING_CATEGORY(ArMarkerLog, "ArMarkerLog")

namespace {
constexpr auto kTerrainTimeout = std::chrono::milliseconds(3000);
const QString kDefaultMarkerDescription = QStringLiteral("Internal marker");
const QChar kCsvDelimiter = QLatin1Char(',');

// Eight decimals of a degree of latitude are about a millimetre on the ground, so a position
// survives writing and reading: 47.5 becomes "47.50000000". NaN gets a fixed spelling because
// fromCsvLine compares the altitude field with exactly that word.
QString fixed8(double value)
{
    if (std::isnan(value)) {
        return QStringLiteral("nan");
    }
    return QString::number(value, 'f', 8);
}
} // namespace

ArMarker::ArMarker(std::size_t videoPositionFilterLength, QObject* parent)
    : QObject(parent)
    , _description(kDefaultMarkerDescription)
    , _filterLength(videoPositionFilterLength)
    , _filterX(videoPositionFilterLength, 0.0f)
    , _filterY(videoPositionFilterLength, 0.0f)
{
    _makeTerrainFetcher();
}

// QObject cannot be copied, so the base starts new under the same parent and signal connections of
// the source are not taken over. The copy also makes its own fetcher: both destructors delete
// theirs, and a shared one would be deleted twice. A terrain query under way in the source reports
// only to the source.
ArMarker::ArMarker(const ArMarker& other)
    : QObject(other.parent())
    , _category(other._category)
    , _name(other._name)
    , _uid(other._uid)
    , _description(other._description)
    , _coordinate(other._coordinate)
    , _affiliationType(other._affiliationType)
    , _videoPosition(other._videoPosition)
    , _icon(other._icon)
    , _id(other._id)
    , _selectable(other._selectable)
    , _isSelected(other._isSelected)
    , _filterLength(other._filterLength)
    , _filterX(other._filterX)
    , _filterY(other._filterY)
{
    _makeTerrainFetcher();
}

ArMarker::~ArMarker()
{
    delete _terrainFetcher;
}

void ArMarker::_makeTerrainFetcher()
{
    // Made without a QObject parent; the destructor is what frees it.
    _terrainFetcher = new guided_actions::TerrainFetcher(kTerrainTimeout, nullptr);
    connect(_terrainFetcher, &guided_actions::TerrainFetcher::resultChanged, this, &ArMarker::_onTerrainChanged,
            Qt::UniqueConnection);
}

void ArMarker::setCoordinate(const QGeoCoordinate& coordinate)
{
    _coordinate = coordinate;
    // setVideoPosition takes a cleared position as "no sample yet". Without this the average would
    // slide slowly from the old place to the new one.
    _clearVideoPosition();
}

void ArMarker::setVideoPosition(const QPointF& position)
{
    const float x = static_cast<float>(position.x());
    const float y = static_cast<float>(position.y());
    // The point (0, 0) stands for "no position". The filters are then reset to the new sample, so
    // the average equals it at once: after a clear, a sample of 0.4 gives 0.4 and not a mix with
    // older values.
    if (_videoPosition.x() == 0.0 && _videoPosition.y() == 0.0) {
        _filterX.reset(x);
        _filterY.reset(y);
    }
    const float averageX = _filterX.update(x);
    const float averageY = _filterY.update(y);
    _videoPosition = QPointF(static_cast<double>(averageX), static_cast<double>(averageY));
}

void ArMarker::setVideoPositionFilterLength(std::size_t length)
{
    if (length == _filterLength) {
        return;
    }
    // An average over zero samples has no value, so the length in use stays.
    if (length == 0) {
        qCWarning(ArMarkerLog) << "setVideoPositionFilterLength" << "invalid filter length:" << 0;
        return;
    }
    _filterLength = length;
    // The new filters start from the present averages, so a change of length does not make the
    // marker jump in the picture.
    _filterX = MovingAverageFilter<float>(length, _filterX.average());
    _filterY = MovingAverageFilter<float>(length, _filterY.average());
}

// Only starts the query; the answer comes through _onTerrainChanged. If the start fails, the
// coordinate stays as it is and terrainQueryComplete is not emitted for this call.
void ArMarker::triggerTerrainQuery()
{
    const auto started = _terrainFetcher->query(_coordinate);
    if (!started) {
        qCWarning(ArMarkerLog) << "triggerTerrainQuery" << "terrain query failed:" << started.error().toString();
    }
}

void ArMarker::_onTerrainChanged()
{
    // An external marker keeps the altitude its sender gave, even when terrain data arrives.
    if (_category == External) {
        return;
    }
    const std::optional<QGeoCoordinate>& result = _terrainFetcher->result();
    if (result) {
        // Changes the altitude in place instead of calling setCoordinate, so the smoothed video
        // position is kept.
        _coordinate.setAltitude(result->altitude());
        qCDebug(ArMarkerLog) << "_onTerrainChanged" << "Updated coordinate" << _coordinate;
        emit terrainQueryComplete(_uid);
    } else {
        // Without terrain data the altitude the marker was placed with (the home
        // altitude or the one it came with) is the best there is; a made-up 0 m would
        // put the marker far off in the video.
        qCWarning(ArMarkerLog) << "_onTerrainChanged" << "no elevation, keeping altitude" << _coordinate.altitude() << "m";
    }
}

QString ArMarker::getCsvHeader()
{
    return QStringLiteral("Name,Uid,Description,Class,Lat,Lon,Alt,Category,Selectable,HighAccuracy");
}

// Example: the text Gate "A", north is written as "Gate ""A"", north", and splitCsvRecords gives
// the first form back.
QString ArMarker::csvField(const QString& text)
{
    if (!text.contains(kCsvDelimiter) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r'))) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Walks the text once with a single state, inside or outside quotes. The text a,"b,c" followed by
// a line end gives one record with the fields a and b,c. Empty content gives one record with one
// empty field, so callers must expect records that are too short for fromCsvLine.
QList<QStringList> ArMarker::splitCsvRecords(const QString& content)
{
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < content.size(); ++i) {
        const QChar c = content.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Two quotes in a row inside a quoted field mean one literal quote; the index
                // skips the second so that it does not close the field.
                if (i + 1 < content.size() && content.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
        } else if (c == kCsvDelimiter) {
            fields << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            fields << field;
            records << fields;
            fields.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    // A line end closes its record: after the last one (a file ends with it, as files
    // do) there is no record, only when something follows it.
    const bool afterLineEnd = !content.isEmpty() && content.endsWith(QLatin1Char('\n')) && !quoted;
    if (!afterLineEnd) {
        fields << field;
        records << fields;
    }
    return records;
}

QString ArMarker::getCsvLine() const
{
    // The order must match getCsvHeader and the field indexes in fromCsvLine.
    const QStringList fields = {
        csvField(_name),
        csvField(_uid),
        csvField(_description),
        affilationTypeToString(),
        fixed8(_coordinate.latitude()),
        fixed8(_coordinate.longitude()),
        fixed8(_coordinate.altitude()),
        QString::number(static_cast<int>(_category)),
        QString::number(_selectable ? 1 : 0),
        QString::number(_highAccuracy ? 1 : 0),
    };
    return fields.join(kCsvDelimiter);
}

// Parses into locals and assigns members only after the last check, which is what keeps the marker
// unchanged on false. An empty name or uid is refused, while an empty description gets the default
// text.
bool ArMarker::fromCsvLine(const QStringList& fields)
{
    if (static_cast<std::size_t>(fields.size()) < csvFieldCount) {
        return false;
    }
    const QString name = fields.at(0);
    const QString uid = fields.at(1);
    if (name.isEmpty() || uid.isEmpty()) {
        return false;
    }
    const QString description = fields.at(2).isEmpty() ? kDefaultMarkerDescription : fields.at(2);
    bool ok = false;
    const OrvaneQmlGlobal::AffiliationType affiliation = stringToAffiliationType(fields.at(3), ok);
    if (!ok) {
        return false;
    }
    // The C locale reads the decimal point that fixed8 writes, whatever language the user has set.
    const QLocale c = QLocale::c();
    bool latOk = false, lonOk = false, altOk = false;
    const double latitude = c.toDouble(fields.at(4), &latOk);
    const double longitude = c.toDouble(fields.at(5), &lonOk);
    double altitude = c.toDouble(fields.at(6), &altOk);
    if (!altOk && fields.at(6) == QLatin1String("nan")) {
        // What a marker without altitude writes.
        altitude = qQNaN();
        altOk = true;
    }
    if (!latOk || !lonOk || !altOk) {
        return false;
    }
    const QGeoCoordinate coordinate(latitude, longitude, altitude);
    // Validity covers latitude and longitude only, so a NaN altitude passes and a latitude of 91
    // does not.
    if (!coordinate.isValid()) {
        return false;
    }
    bool categoryOk = false, selectableOk = false;
    const int category = fields.at(7).toInt(&categoryOk, 10);
    const int selectable = fields.at(8).toInt(&selectableOk, 10);
    if (!categoryOk || !selectableOk) {
        return false;
    }
    if (static_cast<std::size_t>(fields.size()) == csvFieldCountWithHighAccuracy) {
        bool highAccuracyOk = false;
        fields.at(9).toInt(&highAccuracyOk, 10);
        if (!highAccuracyOk) {
            return false;
        }
    }
    _name = name;
    _uid = uid;
    _description = description;
    _affiliationType = affiliation;
    setCoordinate(coordinate);
    _category = static_cast<Category>(category);
    _selectable = selectable != 0;
    return true;
}

// Returns the prefix, a dash and 32 hex digits. The random salt gives two markers with equal
// content different uids. The marker itself is not changed; the caller has to pass the result to
// setUid.
QString ArMarker::createUid() const
{
    // Worked out on the first call and kept for the rest of the run.
    static const QString prefix = []() {
        if (OrvApplication::_app) {
            return OrvApplication::_app->machineUniqueId();
        }
        return QSettings().value(QString::fromLatin1(OrvApplication::_kMachineUniqueIdKey)).toString();
    }();
    QByteArray bytes = getCsvLine().toUtf8();
    bytes += util::generateSalt(16);
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    return prefix + QLatin1Char('-') + digest;
}

OrvaneQmlGlobal::AffiliationType ArMarker::stringToAffiliationType(const QString& text, bool& ok)
{
    return OrvaneQmlGlobal::stringToAffiliationType(text, ok);
}

QString ArMarker::affilationTypeToString() const
{
    switch (static_cast<int>(_affiliationType)) {
    case OrvaneQmlGlobal::None:     return QStringLiteral("None");
    case OrvaneQmlGlobal::Friendly: return QStringLiteral("Friendly");
    case OrvaneQmlGlobal::Hostile:  return QStringLiteral("Hostile");
    case OrvaneQmlGlobal::Neutral:  return QStringLiteral("Neutral");
    case OrvaneQmlGlobal::Unknown:  return QStringLiteral("Unknown");
    default:                        return QStringLiteral("Error");
    }
}

// Uid, category, selection and video position do not count here, so two different markers can
// compare equal.
bool ArMarker::equalDisplayContent(const ArMarker& other) const
{
    return _name == other._name && _description == other._description && _affiliationType == other._affiliationType
           && _coordinate == other._coordinate;
}
