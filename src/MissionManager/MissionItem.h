#pragma once

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include "Fact.h"
#include "MAVLinkLib.h"

class QTextStream;

// One MAVLink mission item: a command with its frame, seven parameters, the
// autocontinue and current flags and its place in the mission. Plan items expand
// into lists of these; the transfer managers send and receive them. The command,
// frame, autocontinue flag and parameters are facts so the editors can bind to
// them; the rest are plain fields.
class MissionItem : public QObject
{
    Q_OBJECT

public:
    explicit MissionItem(QObject* parent = nullptr);
    MissionItem(int sequenceNumber, MAV_CMD command, MAV_FRAME frame,
                double param1, double param2, double param3, double param4,
                double param5, double param6, double param7,
                bool autoContinue, bool isCurrentItem, QObject* parent = nullptr);
    MissionItem(const MissionItem& other, QObject* parent = nullptr);
    ~MissionItem() override = default;

    const MissionItem& operator=(const MissionItem& other);

    MAV_CMD   command() const       { return static_cast<MAV_CMD>(_commandFact.rawValue().toInt()); }
    MAV_FRAME frame() const         { return static_cast<MAV_FRAME>(_frameFact.rawValue().toInt()); }
    bool      autoContinue() const  { return _autoContinueFact.rawValue().toBool(); }
    bool      isCurrentItem() const { return _isCurrentItem; }
    int       sequenceNumber() const { return _sequenceNumber; }
    int       displayedSequenceNumber() const { return _displayedSequenceNumber; }
    int       doJumpId() const      { return _doJumpId; }
    int       groupTag() const      { return _groupTag; }
    double    param1() const        { return _param1Fact.rawValue().toDouble(); }
    double    param2() const        { return _param2Fact.rawValue().toDouble(); }
    double    param3() const        { return _param3Fact.rawValue().toDouble(); }
    double    param4() const        { return _param4Fact.rawValue().toDouble(); }
    double    param5() const        { return _param5Fact.rawValue().toDouble(); }
    double    param6() const        { return _param6Fact.rawValue().toDouble(); }
    double    param7() const        { return _param7Fact.rawValue().toDouble(); }

    Fact* commandFact()   { return &_commandFact; }
    Fact* frameFact()     { return &_frameFact; }
    Fact* autoContinueFact() { return &_autoContinueFact; }
    Fact* param1Fact()    { return &_param1Fact; }
    Fact* param2Fact()    { return &_param2Fact; }
    Fact* param3Fact()    { return &_param3Fact; }
    Fact* param4Fact()    { return &_param4Fact; }
    Fact* param5Fact()    { return &_param5Fact; }
    Fact* param6Fact()    { return &_param6Fact; }
    Fact* param7Fact()    { return &_param7Fact; }

    void setCommand(MAV_CMD command);
    void setFrame(MAV_FRAME frame);
    void setAutoContinue(bool autoContinue);
    void setParam1(double param);
    void setParam2(double param);
    void setParam3(double param);
    void setParam4(double param);
    void setParam5(double param);
    void setParam6(double param);
    void setParam7(double param);
    void setSequenceNumber(int sequenceNumber);
    void setDisplayedSequenceNumber(int sequenceNumber);
    void setIsCurrentItem(bool isCurrentItem);
    void setGroupTag(int groupTag)  { _groupTag = groupTag; }

    void save(QJsonObject& json) const { save(json, _groupTag); }
    // As written by a copy of this item in the given group.
    void save(QJsonObject& json, int groupTag) const;
    bool load(const QJsonObject& json, int sequenceNumber, QString& errorString);
    // One line of the plain-text waypoint file. False, with the item unchanged, for a
    // line of the wrong shape or with a field that is not a number.
    bool load(QTextStream& stream);
    bool load(const QGeoCoordinate& coordinate, int sequenceNumber);

    QGeoCoordinate coordinate() const;
    // In the global frames param5 to param7 are latitude, longitude and altitude. Empty
    // when they lie in range (or are unset) or the frame is another; otherwise what is
    // out of range (see geoPositionRangeError).
    static QString positionRangeError(MAV_FRAME frame, double param5, double param6, double param7);
    // Whether a number read from a file is a whole number from 0 to end - 1: one that a
    // MAVLink enumeration of values below end can hold.
    static bool isEnumNumber(double number, int end);
    // Whether it can be held as an item's command (MAVLink carries it in 16 bits) or its
    // frame (one MAVLink defines).
    static bool isCommandNumber(double number) { return isEnumNumber(number, 65536); }
    static bool isFrameNumber(double number) { return isEnumNumber(number, MAV_FRAME_ENUM_END); }
    // The most items a mission, a fence or a rally list can hold: MAVLink counts and
    // numbers them in 16 bits. A plan's mission counts its items after the planned home.
    static constexpr int maxItemCount = 65535;
    QString positionRangeError() const { return positionRangeError(frame(), param5(), param6(), param7()); }
    double specifiedFlightSpeed() const;
    double specifiedGimbalYaw() const;
    double specifiedGimbalPitch() const;

    static constexpr const char* _jsonFrameKey        = "frame";
    static constexpr const char* _jsonCommandKey      = "command";
    static constexpr const char* _jsonAutoContinueKey = "autoContinue";
    static constexpr const char* _jsonDoJumpIdKey     = "doJumpId";
    static constexpr const char* _jsonGroupTagKey     = "groupTag";
    static constexpr const char* _jsonParamsKey       = "params";
    static constexpr const char* _jsonCoordinateKey   = "coordinate";
    static constexpr const char* _jsonParam1Key       = "param1";
    static constexpr const char* _jsonParam2Key       = "param2";
    static constexpr const char* _jsonParam3Key       = "param3";
    static constexpr const char* _jsonParam4Key       = "param4";
    static constexpr const char* jsonTypeKey              = "type";
    static constexpr const char* jsonTypeSimpleItemValue  = "SimpleItem";

signals:
    void isCurrentItemChanged(bool isCurrentItem);
    void sequenceNumberChanged(int sequenceNumber);
    void displayedSequenceNumberChanged(int sequenceNumber);
    void specifiedFlightSpeedChanged(double flightSpeed);
    void specifiedGimbalYawChanged(double gimbalYaw);
    void specifiedGimbalPitchChanged(double gimbalPitch);

private slots:
    void _param1Changed(QVariant value);
    void _param2Changed(QVariant value);
    void _param3Changed(QVariant value);

private:
    MissionItem(QObject* parent, int sequenceNumber, bool isCurrentItem, bool editorNames);
    void _connectParams();
    static void _setParam(Fact& fact, double value);
    static bool _convertJsonV1ToV2(const QJsonObject& json, QJsonObject& v2Json, QString& errorString);
    static bool _convertJsonV2ToV3(QJsonObject& json, int sequenceNumber, QString& errorString);

    int     _sequenceNumber = 0;
    int     _displayedSequenceNumber = 0;
    int     _doJumpId = -1;
    bool    _isCurrentItem = false;
    int     _groupTag = -1;

    Fact    _autoContinueFact;
    Fact    _commandFact;
    Fact    _frameFact;
    Fact    _param1Fact;
    Fact    _param2Fact;
    Fact    _param3Fact;
    Fact    _param4Fact;
    Fact    _param5Fact;
    Fact    _param6Fact;
    Fact    _param7Fact;
};
