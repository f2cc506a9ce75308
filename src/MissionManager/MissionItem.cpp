/*
 * Builds, edits, saves and loads one mission item whose command, frame, autocontinue flag and
 * parameters live in facts and whose other state is in plain fields. Constructors, loaders and
 * assignment write mostly through the setters, which skip unchanged values, so observers hear of
 * real changes. Writes to the first three parameter facts also reach private slots, which work out
 * a flight speed or gimbal angle from the current command and signal it. JSON input is first
 * brought to the newest layout by two conversions run in order, then checked as a whole, and only
 * then written to the item. The tab-separated text loader likewise parses everything before its
 * first write.
 */
#include "MissionItem.h"

#include <QJsonArray>
#include <QTextStream>
#include <QtNumeric>

#include <cmath>

#include "JsonHelper.h"
#include "Math/OrvGeo.h"

MissionItem::MissionItem(QObject* parent)
    : MissionItem(parent, 0, false, true /* editorNames */)
{
}

// Every constructor builds its facts here: command 16, frame 3, autocontinue true,
// parameters 0. The default constructor's facts carry the editor's names; the full
// and copy constructors' the record's own (and an unnamed autocontinue fact).
MissionItem::MissionItem(QObject* parent, int sequenceNumber, bool isCurrentItem, bool editorNames)
    : QObject(parent)
    , _sequenceNumber(sequenceNumber)
    , _isCurrentItem(isCurrentItem)
    , _autoContinueFact(editorNames ? 0 : -1, editorNames ? QStringLiteral("AutoContinue") : QString(),
                        editorNames ? FactMetaData::Uint32 : FactMetaData::Int32)
    , _commandFact(0, QString(), FactMetaData::Uint32)
    , _frameFact(0, QString(), FactMetaData::Uint32)
    , _param1Fact(0, QStringLiteral("Param1:"), FactMetaData::Double)
    , _param2Fact(0, QStringLiteral("Param2:"), FactMetaData::Double)
    , _param3Fact(0, QStringLiteral("Param3:"), FactMetaData::Double)
    , _param4Fact(0, QStringLiteral("Param4:"), FactMetaData::Double)
    , _param5Fact(0, editorNames ? QStringLiteral("Latitude:") : QStringLiteral("Lat/X:"), FactMetaData::Double)
    , _param6Fact(0, editorNames ? QStringLiteral("Longitude:") : QStringLiteral("Lon/Y:"), FactMetaData::Double)
    , _param7Fact(0, editorNames ? QStringLiteral("Altitude:") : QStringLiteral("Alt/Z:"), FactMetaData::Double)
{
    // The facts need values before any setter runs, because the setters compare the new value with
    // the one already held.
    _autoContinueFact.setRawValue(true);
    _commandFact.setRawValue(MAV_CMD_NAV_WAYPOINT);
    _frameFact.setRawValue(MAV_FRAME_GLOBAL_RELATIVE_ALT);
    for (Fact* fact : { &_param1Fact, &_param2Fact, &_param3Fact, &_param4Fact, &_param5Fact, &_param6Fact, &_param7Fact }) {
        fact->setRawValue(0.0);
    }
    // Connected last, so the default values written above do not run the parameter slots.
    _connectParams();
}

// The delegated constructor has already connected the slots, so the parameter writes below run
// them. The current flag and sequence number go straight into their fields, without a signal.
MissionItem::MissionItem(int sequenceNumber, MAV_CMD command, MAV_FRAME frame,
                         double param1, double param2, double param3, double param4,
                         double param5, double param6, double param7,
                         bool autoContinue, bool isCurrentItem, QObject* parent)
    : MissionItem(parent, sequenceNumber, isCurrentItem, false /* editorNames */)
{
    // The command goes in before the parameters because the parameter slots read it. With a
    // change-speed command and param2 of 5, writing param2 finds the command in place and yields a
    // speed of 5.
    setCommand(command);
    setFrame(frame);
    setAutoContinue(autoContinue);
    setParam1(param1);
    setParam2(param2);
    setParam3(param3);
    setParam4(param4);
    setParam5(param5);
    setParam6(param6);
    setParam7(param7);
}

// The parent comes from the argument, not from the other item. Assignment copies fact values only,
// so the facts keep the names given by the delegated constructor even when the source was made for
// the editor.
MissionItem::MissionItem(const MissionItem& other, QObject* parent)
    : MissionItem(parent, 0, false, false /* editorNames */)
{
    *this = other;
}

// Copies values into the existing facts, so pointers handed out by the fact accessors stay valid
// and connections to this item remain. The parent is left alone. Fields that have a change signal
// go through their setters and emit only on a difference; the jump id and group tag change
// silently.
const MissionItem& MissionItem::operator=(const MissionItem& other)
{
    _doJumpId = other._doJumpId;
    setCommand(other.command());
    setFrame(other.frame());
    setSequenceNumber(other._sequenceNumber);
    setDisplayedSequenceNumber(other._displayedSequenceNumber);
    setAutoContinue(other.autoContinue());
    setIsCurrentItem(other._isCurrentItem);
    setGroupTag(other._groupTag);
    // Parameters are copied as raw values, without the equality test that the parameter setters
    // make.
    _param1Fact.setRawValue(other._param1Fact.rawValue());
    _param2Fact.setRawValue(other._param2Fact.rawValue());
    _param3Fact.setRawValue(other._param3Fact.rawValue());
    _param4Fact.setRawValue(other._param4Fact.rawValue());
    _param5Fact.setRawValue(other._param5Fact.rawValue());
    _param6Fact.setRawValue(other._param6Fact.rawValue());
    _param7Fact.setRawValue(other._param7Fact.rawValue());
    return *this;
}

// Only these three are connected because the derived values are read from them: gimbal pitch from
// param1, flight speed from param2 and gimbal yaw from param3.
void MissionItem::_connectParams()
{
    connect(&_param1Fact, &Fact::rawValueChanged, this, &MissionItem::_param1Changed);
    connect(&_param2Fact, &Fact::rawValueChanged, this, &MissionItem::_param2Changed);
    connect(&_param3Fact, &Fact::rawValueChanged, this, &MissionItem::_param3Changed);
}

void MissionItem::setCommand(MAV_CMD command)
{
    if (static_cast<int>(command) != _commandFact.rawValue().toInt()) {
        _commandFact.setRawValue(static_cast<int>(command));
    }
}

void MissionItem::setFrame(MAV_FRAME frame)
{
    if (static_cast<int>(frame) != _frameFact.rawValue().toInt()) {
        _frameFact.setRawValue(static_cast<int>(frame));
    }
}

void MissionItem::setAutoContinue(bool autoContinue)
{
    if (autoContinue != _autoContinueFact.rawValue().toBool()) {
        _autoContinueFact.setRawValue(autoContinue);
    }
}

// Writes only a changed value, so setting 5 over 5 does nothing. NaN never compares equal, even to
// itself, so a NaN on either side always leads to a write; setting NaN over NaN writes again.
void MissionItem::_setParam(Fact& fact, double value)
{
    const double current = fact.rawValue().toDouble();
    if (qIsNaN(value) || qIsNaN(current) || value != current) {
        fact.setRawValue(value);
    }
}

void MissionItem::setParam1(double param) { _setParam(_param1Fact, param); }
void MissionItem::setParam2(double param) { _setParam(_param2Fact, param); }
void MissionItem::setParam3(double param) { _setParam(_param3Fact, param); }
void MissionItem::setParam4(double param) { _setParam(_param4Fact, param); }
void MissionItem::setParam5(double param) { _setParam(_param5Fact, param); }
void MissionItem::setParam6(double param) { _setParam(_param6Fact, param); }
void MissionItem::setParam7(double param) { _setParam(_param7Fact, param); }

void MissionItem::setSequenceNumber(int sequenceNumber)
{
    // The field is updated before the signal, so a receiver that reads the item sees the new
    // number, and one that sets the same number again causes no further signal.
    if (_sequenceNumber != sequenceNumber) {
        _sequenceNumber = sequenceNumber;
        emit sequenceNumberChanged(_sequenceNumber);
    }
}

void MissionItem::setDisplayedSequenceNumber(int sequenceNumber)
{
    if (_displayedSequenceNumber != sequenceNumber) {
        _displayedSequenceNumber = sequenceNumber;
        emit displayedSequenceNumberChanged(_displayedSequenceNumber);
    }
}

void MissionItem::setIsCurrentItem(bool isCurrentItem)
{
    if (_isCurrentItem != isCurrentItem) {
        _isCurrentItem = isCurrentItem;
        emit isCurrentItemChanged(isCurrentItem);
    }
}

// Writes the newest layout, with the position as the last three of seven params, so load passes it
// through both conversions unchanged. Keys already in the object under other names are kept.
void MissionItem::save(QJsonObject& json, int groupTag) const
{
    json[QLatin1String(jsonTypeKey)] = QLatin1String(jsonTypeSimpleItemValue);
    json[QLatin1String(_jsonFrameKey)] = static_cast<int>(frame());
    json[QLatin1String(_jsonCommandKey)] = static_cast<int>(command());
    json[QLatin1String(_jsonAutoContinueKey)] = autoContinue();
    // The jump id is written from the sequence number, not from the stored jump id. An item at
    // sequence 4 is saved with 4, whatever id it was loaded with.
    json[QLatin1String(_jsonDoJumpIdKey)] = _sequenceNumber;
    json[QLatin1String(_jsonGroupTagKey)] = groupTag;

    QJsonArray params;
    // Infinities fail the finite test too and are also stored as null, which load accepts as a
    // parameter value.
    for (double value : { param1(), param2(), param3(), param4(), param5(), param6(), param7() }) {
        // Not a number is written as null by the JSON writer.
        params.append(qIsFinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null));
    }
    json[QLatin1String(_jsonParamsKey)] = params;
}

// Turns the oldest layout, with four separate parameter keys, into one with a params array. For
// example param1 to param4 of 5, 0, 0 and 90 become params [5, 0, 0, 90], and the separate keys
// are removed. The presence of params marks a newer layout, which is copied over as it is.
bool MissionItem::_convertJsonV1ToV2(const QJsonObject& json, QJsonObject& v2Json, QString& errorString)
{
    v2Json = json;
    if (json.contains(QLatin1String(_jsonParamsKey))) {
        return true;
    }

    const QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { jsonTypeKey,    QJsonValue::String, true },
        { _jsonParam1Key, QJsonValue::Double, true },
        { _jsonParam2Key, QJsonValue::Double, true },
        { _jsonParam3Key, QJsonValue::Double, true },
        { _jsonParam4Key, QJsonValue::Double, true },
    };
    if (!JsonHelper::validateKeys(json, keyInfo, errorString)) {
        return false;
    }

    // The older type name must be replaced here, or the type check in load would refuse the item.
    if (v2Json[QLatin1String(jsonTypeKey)].toString() == QLatin1String("missionItem")) {
        v2Json[QLatin1String(jsonTypeKey)] = QLatin1String(jsonTypeSimpleItemValue);
    }

    QJsonArray params;
    for (const char* key : { _jsonParam1Key, _jsonParam2Key, _jsonParam3Key, _jsonParam4Key }) {
        params.append(v2Json[QLatin1String(key)].toDouble());
        v2Json.remove(QLatin1String(key));
    }
    v2Json[QLatin1String(_jsonParamsKey)] = params;
    return true;
}

// Moves a separate coordinate to the end of params, in place. With params [5, 0, 0, 90] and a
// coordinate of 47.4, 8.5, 50 the result is [5, 0, 0, 90, 47.4, 8.5, 50]. Without a coordinate key
// the object is already in the newest layout and stays as it is.
bool MissionItem::_convertJsonV2ToV3(QJsonObject& json, int sequenceNumber, QString& errorString)
{
    if (!json.contains(QLatin1String(_jsonCoordinateKey))) {
        return true;
    }

    const QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { _jsonCoordinateKey, QJsonValue::Array, true },
    };
    if (!JsonHelper::validateKeys(json, keyInfo, errorString)) {
        return false;
    }

    QGeoCoordinate coordinate;
    if (!JsonHelper::loadGeoCoordinate(json[QLatin1String(_jsonCoordinateKey)], true /* altitudeRequired */, coordinate, errorString)) {
        // When the failure comes from a value out of range, the message is replaced by one that
        // names the item; otherwise the message from loading the coordinate stands.
        const QString rangeError = JsonHelper::geoCoordinateRangeError(json[QLatin1String(_jsonCoordinateKey)]);
        if (!rangeError.isEmpty()) {
            errorString = tr("Item %1: %2").arg(sequenceNumber).arg(rangeError);
        }
        return false;
    }

    // A params value that is not an array reads as an empty one here, so it ends up with three
    // entries and is refused by the count check in load.
    QJsonArray params = json[QLatin1String(_jsonParamsKey)].toArray();
    params.append(coordinate.latitude());
    params.append(coordinate.longitude());
    params.append(qIsFinite(coordinate.altitude()) ? QJsonValue(coordinate.altitude()) : QJsonValue(QJsonValue::Null));
    json[QLatin1String(_jsonParamsKey)] = params;
    json.remove(QLatin1String(_jsonCoordinateKey));
    return true;
}

// Everything is checked before the first setter, so a false return leaves the item as it was. The
// conversions work on a local copy, so the caller's object is not altered.
bool MissionItem::load(const QJsonObject& json, int sequenceNumber, QString& errorString)
{
    QJsonObject converted;
    if (!_convertJsonV1ToV2(json, converted, errorString)) {
        return false;
    }
    // Must follow the first conversion, because it appends to the params array which that one
    // builds.
    if (!_convertJsonV2ToV3(converted, sequenceNumber, errorString)) {
        return false;
    }

    const QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { jsonTypeKey,          QJsonValue::String, true },
        { _jsonFrameKey,        QJsonValue::Double, true },
        { _jsonCommandKey,      QJsonValue::Double, true },
        { _jsonParamsKey,       QJsonValue::Array,  true },
        { _jsonAutoContinueKey, QJsonValue::Bool,   true },
        { _jsonDoJumpIdKey,     QJsonValue::Double, false },
        { _jsonGroupTagKey,     QJsonValue::Double, false },
    };
    if (!JsonHelper::validateKeys(converted, keyInfo, errorString)) {
        return false;
    }

    const QString type = converted[QLatin1String(jsonTypeKey)].toString();
    if (type != QLatin1String(jsonTypeSimpleItemValue)) {
        errorString = tr("Type found: %1 must be: %2").arg(type, QLatin1String(jsonTypeSimpleItemValue));
        return false;
    }

    const QJsonArray params = converted[QLatin1String(_jsonParamsKey)].toArray();
    // Four old parameters plus three from the coordinate make seven. An old item that had no
    // coordinate arrives with four and is refused.
    if (params.count() != 7) {
        errorString = tr("%1 key must contains 7 values").arg(QLatin1String(_jsonParamsKey));
        return false;
    }

    // Every parameter must be a number or null. A value of another type would
    // otherwise read as 0, which for the position parameters is a real place.
    for (int i = 0; i < 7; i++) {
        const QJsonValue value = params[i];
        if (value.type() != QJsonValue::Double && value.type() != QJsonValue::Null) {
            errorString = tr("Param %1 incorrect type %2, must be double or null").arg(i + 1).arg(static_cast<int>(value.type()));
            return false;
        }
    }

    // The command and the frame are held as MAVLink's enumerations: a number neither
    // could hold (or one MAVLink could not carry) is refused here, before either is read
    // as one.
    const QJsonValue commandValue = converted[QLatin1String(_jsonCommandKey)];
    // The test is made on the double, because toInt gives 0 for a number with a fraction: 16.5
    // would otherwise pass as command 0.
    if (!isCommandNumber(commandValue.toDouble())) {
        errorString = tr("Item %1: command %2 is not a MAVLink command number").arg(sequenceNumber).arg(commandValue.toDouble());
        return false;
    }
    const QJsonValue frameValue = converted[QLatin1String(_jsonFrameKey)];
    if (!isFrameNumber(frameValue.toDouble())) {
        errorString = tr("Item %1: frame %2 is not a MAVLink frame").arg(sequenceNumber).arg(frameValue.toDouble());
        return false;
    }

    // Entries 4 to 6 are param5 to param7. The frame decides whether they are checked as a
    // geographic position, and it is already known to be a valid frame number here.
    const QString rangeError = positionRangeError(static_cast<MAV_FRAME>(converted[QLatin1String(_jsonFrameKey)].toInt()),
                                                  JsonHelper::possibleNaNJsonValue(params[4]),
                                                  JsonHelper::possibleNaNJsonValue(params[5]),
                                                  JsonHelper::possibleNaNJsonValue(params[6]));
    if (!rangeError.isEmpty()) {
        errorString = tr("Item %1: %2").arg(sequenceNumber).arg(rangeError);
        return false;
    }

    // From here on nothing can fail. The command is set first so that the parameter slots judge
    // the new parameters by the new command.
    setCommand(static_cast<MAV_CMD>(converted[QLatin1String(_jsonCommandKey)].toInt()));
    setFrame(static_cast<MAV_FRAME>(converted[QLatin1String(_jsonFrameKey)].toInt()));
    // Without the key the id goes back to -1, so a reused item does not keep the id of its earlier
    // content.
    _doJumpId = converted.contains(QLatin1String(_jsonDoJumpIdKey)) ? converted[QLatin1String(_jsonDoJumpIdKey)].toInt() : -1;
    // The layout has no key for the current flag, so a loaded item is never the current one.
    setIsCurrentItem(false);
    setSequenceNumber(sequenceNumber);
    setAutoContinue(converted[QLatin1String(_jsonAutoContinueKey)].toBool());

    setParam1(JsonHelper::possibleNaNJsonValue(params[0]));
    setParam2(JsonHelper::possibleNaNJsonValue(params[1]));
    setParam3(JsonHelper::possibleNaNJsonValue(params[2]));
    setParam4(JsonHelper::possibleNaNJsonValue(params[3]));
    setParam5(JsonHelper::possibleNaNJsonValue(params[4]));
    setParam6(JsonHelper::possibleNaNJsonValue(params[5]));
    setParam7(JsonHelper::possibleNaNJsonValue(params[6]));
    return true;
}

// The twelve tab-separated fields are sequence number, current flag, frame, command, seven
// parameters and autocontinue. A line of 1, 0, 3, 16, 0, 0, 0, 0, 47.4, 8.5, 50, 1 gives item 1,
// not current, frame 3, command 16, with param5 47.4, param6 8.5 and param7 50. The line is
// consumed from the stream even when it is refused. At the end of the stream the empty line fails
// the field count.
bool MissionItem::load(QTextStream& stream)
{
    const QStringList fields = stream.readLine().split(QLatin1Char('\t'));
    if (fields.count() != 12) {
        return false;
    }

    // A field that does not parse would read as 0; a line with one is refused
    // rather than placing the item at latitude 0, longitude 0.
    int integers[4] = {};
    for (int i = 0; i < 4; i++) {
        bool ok = false;
        integers[i] = fields[i].trimmed().toInt(&ok);
        if (!ok) {
            return false;
        }
    }
    double params[7] = {};
    for (int i = 0; i < 7; i++) {
        bool ok = false;
        params[i] = fields[4 + i].trimmed().toDouble(&ok);
        if (!ok) {
            return false;
        }
    }
    bool ok = false;
    const int autoContinueValue = fields[11].trimmed().toInt(&ok);
    if (!ok) {
        return false;
    }
    // Frame comes before command in the line, so index 2 is the frame and index 3 the command.
    // Negative numbers are refused here as well.
    if (!isCommandNumber(integers[3]) || !isFrameNumber(integers[2])) {
        return false;
    }

    setCommand(static_cast<MAV_CMD>(integers[3]));
    setSequenceNumber(integers[0]);
    // Only 1 means current; another whole number parses but reads as false. The autocontinue field
    // is treated the same way.
    setIsCurrentItem(integers[1] == 1);
    setFrame(static_cast<MAV_FRAME>(integers[2]));
    setParam1(params[0]);
    setParam2(params[1]);
    setParam3(params[2]);
    setParam4(params[3]);
    setParam5(params[4]);
    setParam6(params[5]);
    setParam7(params[6]);
    setAutoContinue(autoContinueValue == 1);
    return true;
}

// Makes the item a waypoint at the coordinate, with altitude in the relative frame. Params 1 to 4,
// the jump id and the group tag keep their values, which matters when an item is reused. A
// coordinate without an altitude gives NaN in param7. The result is always true.
bool MissionItem::load(const QGeoCoordinate& coordinate, int sequenceNumber)
{
    setCommand(MAV_CMD_NAV_WAYPOINT);
    setSequenceNumber(sequenceNumber);
    setIsCurrentItem(false);
    setFrame(MAV_FRAME_GLOBAL_RELATIVE_ALT);
    setParam5(coordinate.latitude());
    setParam6(coordinate.longitude());
    setParam7(coordinate.altitude());
    setAutoContinue(true);
    return true;
}

// Gives an invalid coordinate when latitude or longitude is NaN or infinite. The frame is not
// consulted, so callers must know that param5 and param6 are degrees.
QGeoCoordinate MissionItem::coordinate() const
{
    if (!qIsFinite(param5()) || !qIsFinite(param6())) {
        return QGeoCoordinate();
    }
    return QGeoCoordinate(param5(), param6(), param7());
}

// NaN means that the item specifies no speed. A change-speed command with param2 of 5 gives 5,
// while 0, a negative value or NaN in param2 gives NaN.
double MissionItem::specifiedFlightSpeed() const
{
    if (command() == MAV_CMD_DO_CHANGE_SPEED && param2() > 0) {
        return param2();
    }
    return qQNaN();
}

// The yaw counts only while param7, which holds the mount mode, selects MAVLink targeting; NaN
// means that none is specified. The pitch below follows the same rule with param1.
double MissionItem::specifiedGimbalYaw() const
{
    if (command() == MAV_CMD_DO_MOUNT_CONTROL && static_cast<int>(param7()) == MAV_MOUNT_MODE_MAVLINK_TARGETING) {
        return param3();
    }
    return qQNaN();
}

double MissionItem::specifiedGimbalPitch() const
{
    if (command() == MAV_CMD_DO_MOUNT_CONTROL && static_cast<int>(param7()) == MAV_MOUNT_MODE_MAVLINK_TARGETING) {
        return param1();
    }
    return qQNaN();
}

// Runs for a change made through the fact as well as through the setter. The argument is ignored
// and the value is worked out again from the whole item, since param1 is a pitch only under the
// right command and mode. The other two slots work alike.
void MissionItem::_param1Changed(QVariant)
{
    const double gimbalPitch = specifiedGimbalPitch();
    if (!qIsNaN(gimbalPitch)) {
        emit specifiedGimbalPitchChanged(gimbalPitch);
    }
}

void MissionItem::_param2Changed(QVariant)
{
    const double flightSpeed = specifiedFlightSpeed();
    if (!qIsNaN(flightSpeed)) {
        emit specifiedFlightSpeedChanged(flightSpeed);
    }
}

void MissionItem::_param3Changed(QVariant)
{
    const double gimbalYaw = specifiedGimbalYaw();
    if (!qIsNaN(gimbalYaw)) {
        emit specifiedGimbalYawChanged(gimbalYaw);
    }
}

bool MissionItem::isEnumNumber(double number, int end)
{
    // NaN fails the first comparison and infinity the second. With an end of 65536, 65535 passes,
    // while 65536, -1 and 16.5 are refused.
    return number >= 0 && number < end && number == std::trunc(number);
}

QString MissionItem::positionRangeError(MAV_FRAME frame, double param5, double param6, double param7)
{
    switch (frame) {
    case MAV_FRAME_GLOBAL:
    case MAV_FRAME_GLOBAL_RELATIVE_ALT:
    case MAV_FRAME_GLOBAL_INT:
    case MAV_FRAME_GLOBAL_RELATIVE_ALT_INT:
    case MAV_FRAME_GLOBAL_TERRAIN_ALT:
    case MAV_FRAME_GLOBAL_TERRAIN_ALT_INT:
        // The values are passed on unscaled for the INT frames too, so they must be in the same
        // units as for the other global frames.
        return geoPositionRangeError(param5, param6, param7);
    default:
        // In other frames the three values are not latitude, longitude and altitude, so a param5
        // of 500 is no error.
        return QString();
    }
}
