/*
 * Declares the records behind the mission command editor: a file's list owns its command records,
 * and a command record creates and owns the parameter records it loads. The properties are
 * CONSTANT, so QML is not told of later changes; loading and overriding belong before a record is
 * shown. Pointers handed out by the lookups remain owned by the objects behind them.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"


// How the editor shows one parameter of a mission command.
class MissionCmdParamInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int          decimalPlaces   MEMBER _decimalPlaces   CONSTANT)
    Q_PROPERTY(double       defaultValue    MEMBER _defaultValue    CONSTANT)
    Q_PROPERTY(double       minValue        MEMBER _minValue        CONSTANT)
    Q_PROPERTY(double       maxValue        MEMBER _maxValue        CONSTANT)
    Q_PROPERTY(QStringList  enumStrings     MEMBER _enumStrings     CONSTANT)
    Q_PROPERTY(QVariantList enumValues      MEMBER _enumValues      CONSTANT)
    Q_PROPERTY(QString      label           MEMBER _label           CONSTANT)
    Q_PROPERTY(int          param           MEMBER _param           CONSTANT)
    Q_PROPERTY(QString      units           MEMBER _units           CONSTANT)
    Q_PROPERTY(bool         nanUnchanged    MEMBER _nanUnchanged    CONSTANT)

public:
    explicit MissionCmdParamInfo(QObject* parent = nullptr) : QObject(parent) {}
    // The parent is not taken from other: without the second argument the copy has no owner and
    // the caller must delete it.
    MissionCmdParamInfo(const MissionCmdParamInfo& other, QObject* parent = nullptr);
    const MissionCmdParamInfo& operator=(const MissionCmdParamInfo& other);

    int          decimalPlaces() const  { return _decimalPlaces; }
    double       defaultValue() const   { return _defaultValue; }
    double       minValue() const       { return _minValue; }
    double       maxValue() const       { return _maxValue; }
    QStringList  enumStrings() const    { return _enumStrings; }
    QVariantList enumValues() const     { return _enumValues; }
    QString      label() const          { return _label; }
    int          param() const          { return _param; }
    QString      units() const          { return _units; }
    bool         nanUnchanged() const   { return _nanUnchanged; }

private:
    // The loader fills the private fields directly, so there are no setters and the record is
    // read-only to other code.
    friend class MissionCommandUIInfo;

    // -1 means that the number of decimals was not stated.
    int          _decimalPlaces = -1;
    double       _defaultValue = 0;
    // 0 holds just for a record that was never loaded; loading sets both limits, to NaN where the
    // file gives none.
    double       _minValue = 0;
    double       _maxValue = 0;
    // Runs parallel to _enumValues: the text at a position names the value at the same position.
    // Loading refuses lists of different length.
    QStringList  _enumStrings;
    QVariantList _enumValues;
    QString      _label;
    // 1-7 once loaded, the same number as its key in the owner's map.
    int          _param = 0;
    QString      _units;
    // Also decides how a default is read: when true NaN is allowed, and it is the default if none
    // is stated.
    bool         _nanUnchanged = false;
};

// The metadata of one mission command: names, category, flags and parameters.
class MissionCommandUIInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString  category                READ category               CONSTANT)
    Q_PROPERTY(QString  description             READ description            CONSTANT)
    Q_PROPERTY(bool     friendlyEdit            READ friendlyEdit           CONSTANT)
    Q_PROPERTY(QString  friendlyName            READ friendlyName           CONSTANT)
    Q_PROPERTY(QString  rawName                 READ rawName                CONSTANT)
    Q_PROPERTY(bool     isStandaloneCoordinate  READ isStandaloneCoordinate CONSTANT)
    Q_PROPERTY(bool     specifiesCoordinate     READ specifiesCoordinate    CONSTANT)
    Q_PROPERTY(bool     specifiesAltitudeOnly   READ specifiesAltitudeOnly  CONSTANT)
    Q_PROPERTY(bool     isLandCommand           READ isLandCommand          CONSTANT)
    Q_PROPERTY(bool     isTakeoffCommand        READ isTakeoffCommand       CONSTANT)
    Q_PROPERTY(int      command                 READ intCommand             CONSTANT)

public:
    explicit MissionCommandUIInfo(QObject* parent = nullptr) : QObject(parent) {}
    // Clones the parameter records too, so overriding the copy leaves the source untouched.
    MissionCommandUIInfo(const MissionCommandUIInfo& other, QObject* parent = nullptr);

    QString category() const;
    QString description() const;
    bool    friendlyEdit() const;
    QString friendlyName() const;
    QString rawName() const;
    bool    isStandaloneCoordinate() const;
    bool    specifiesCoordinate() const;
    bool    specifiesAltitudeOnly() const;
    bool    isLandCommand() const;
    bool    isTakeoffCommand() const;
    MAV_CMD command() const     { return _command; }
    // The enum as a plain int, for the command property that QML reads.
    int     intCommand() const  { return static_cast<int>(_command); }

    // With requireFullObject the entry must have a rawName and its gaps get defaults; without it
    // rawName and friendlyName are refused and gaps stay open. On false, errorString holds the
    // reason.
    bool loadJsonInfo(const QJsonObject& jsonObject, bool requireFullObject, QString& errorString);
    // The parameter record of index 1-7; showUI tells whether the editor shows it.
    const MissionCmdParamInfo* getParamInfo(int index, bool& showUI) const;
    // Merge order matters: with several overrides, the last one applied wins for a key they share.
    void _overrideInfo(MissionCommandUIInfo* uiInfo);

    // The category of a command whose entry names none.
    static constexpr const char* _advancedCategory = "Advanced";

private:
    QVariant _infoValue(const char* key) const { return _infoMap.value(QLatin1String(key)); }
    // The flags every walk over a plan asks of each item, read from the info once it
    // changed rather than looked up by name on each question.
    void _readFlags();
    // An entry's error text, led by the command's raw name as far as it was read.
    QString _loadErrorString(const QString& message) const;

    MAV_CMD                          _command = static_cast<MAV_CMD>(0);
    // Keyed by the JSON key names. A key that is absent differs from one set to false: it
    // overrides nothing in a merge.
    QMap<QString, QVariant>          _infoMap;
    // Keyed by parameter index. After a merge it can also hold records owned by the overriding
    // object.
    QMap<int, MissionCmdParamInfo*>  _paramInfoMap;
    // Indexes the editor hides. Their records may still be in the map above.
    QList<int>                       _paramRemoveList;
    // Cached copies of five map values, renewed by _readFlags; setting one directly lasts until
    // the next renewal.
    bool _standaloneCoordinate = false;
    bool _specifiesCoordinate = false;
    bool _specifiesAltitudeOnly = false;
    bool _landCommand = false;
    bool _takeoffCommand = false;
};

// One MavCmdInfo file: the records of its commands by id.
class MissionCommandList : public QObject
{
    Q_OBJECT

public:
    // Loads at once. A failure is logged rather than reported, so an empty list of ids is the sign
    // of it.
    MissionCommandList(const QString& jsonFilename, bool baseCommandList, QObject* parent = nullptr);

    // Null for an id the file does not have. The record is a child of this list and is destroyed
    // with it.
    MissionCommandUIInfo* getUIInfo(MAV_CMD command) const { return _infoMap.value(command, nullptr); }
    // Every id of the file, ascending; empty when the file did not load whole.
    const QList<MAV_CMD>& loadedCommandIds() const { return _ids; }

private:
    void _loadMavCmdInfoJson(const QString& jsonFilename, bool baseCommandList);

    QMap<MAV_CMD, MissionCommandUIInfo*> _infoMap;
    // Kept beside the map so that loadedCommandIds can return a reference instead of building a
    // list on each call.
    QList<MAV_CMD>                       _ids;
};
