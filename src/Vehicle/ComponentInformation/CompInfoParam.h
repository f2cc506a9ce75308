#pragma once

#include <QJsonObject>
#include <QList>
#include <QVector>
#include <QMap>
#include <QRegularExpression>

#include "CompInfo.h"
#include "FactMetaData.h"

ORV_DECLARE_LOGGING_CATEGORY(CompInfoParamLog)

class FirmwarePlugin;

// Parameter metadata of one vehicle component. With a parameter metadata JSON from
// the component information that file is the only source; without it the firmware
// plugin's own metadata (PX4: its XML) answers first.
class CompInfoParam : public CompInfo
{
    Q_OBJECT

public:
    CompInfoParam(uint8_t compId, Vehicle* vehicle, QObject* parent = nullptr);

    // The parameters' objects of a parameter metadata file; for readContent.
    static ContentPtr readParameters(uint8_t compId, const QString& metadataJsonFileName);
    // Builds the parameters' metadata a slice at a time, each a few milliseconds of this
    // thread, and calls @p done after the last.
    void setContent(const QString& metadataJsonFileName, const ContentPtr& content, const QString& translationJsonFileName,
                    std::function<void()> done) override;
    // Metadata for a parameter; never null. Asked while the metadata is still being
    // built, it builds the rest first.
    FactMetaData* factMetaDataForName(const QString& name, FactMetaData::ValueType_t type);

    QObject* _getOpaqueParameterMetaData();

    // The plugin's metadata file to load: for PX4 the stored copy beside the settings
    // file when it is newer than the built-in one.
    static QString _parameterMetaDataFile(Vehicle* vehicle, MAV_AUTOPILOT firmwareType, int& majorVersion, int& minorVersion);
    // Stores a PX4 metadata file that came with a firmware image beside the settings
    // file, when it is not older than the one in use. False when it could not be stored.
    static bool _cachePX4MetaDataFile(const QString& metaDataFile);
    static FirmwarePlugin* _anyVehicleTypeFirmwarePlugin(MAV_AUTOPILOT firmwareType);
    // The folder of the application's settings file.
    static QString _settingsFolder();

    static constexpr const char* _indexedNameTag = "{n}";
    static constexpr const char* _jsonParametersKey = "parameters";
    static constexpr const char* _cachedMetaDataFilePrefix = "ParameterFactMetaData";

    // The longest slice of building the parameters' metadata.
    static constexpr int kBuildSliceMsecs = 4;

protected:
    void _take(const QString& metadataJsonFileName, Content* content, const QString& translationJsonFileName) override;

private:
    bool _startTaking(const QString& metadataJsonFileName, const ContentPtr& content);
    void _addParameter(const QJsonObject& object);
    void _buildSlice();
    void _finishBuilding();

    struct IndexedEntry {
        QString             indexedName;
        QRegularExpression  pattern;    // the whole name, the index as a captured group
        FactMetaData*       metaData;
    };

    bool                            _noJsonMetadata = true;
    QMap<QString, FactMetaData*>    _nameTable;
    QList<IndexedEntry>             _indexedEntries;
    QObject*                        _pluginMetaData = nullptr;
    // The metadata being built: the file's parameters, how many are built, and whom to
    // tell when all are.
    ContentPtr                      _building;
    int                             _built = 0;
    std::function<void()>           _buildingDone;
};
