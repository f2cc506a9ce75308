#pragma once

#include "MovingAverageFilter.h"
#include "OrvLoggingCategory.h"
#include "OrvaneQmlGlobal.h"

#include <QGeoCoordinate>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

ORV_DECLARE_LOGGING_CATEGORY(ArMarkerLog)

namespace guided_actions {
class TerrainFetcher;
}

/// One augmented-reality marker: identity, what the operator sees, its position on the
/// ground and its smoothed position in the video picture, and its line of a marker file.
class ArMarker : public QObject
{
    Q_OBJECT

public:
    // A marker file may carry any number here; the fixed type keeps such values defined.
    enum Category : int { Local = 0, External = 1 };
    Q_ENUM(Category)

    struct Id {
        int32_t value = 0;
        bool operator==(const Id& other) const { return value == other.value; }
        bool operator!=(const Id& other) const { return value != other.value; }
    };

    static constexpr std::size_t csvFieldCount = 9;
    static constexpr std::size_t csvFieldCountWithHighAccuracy = 10;

    ArMarker(std::size_t videoPositionFilterLength, QObject* parent = nullptr);
    ArMarker(const ArMarker& other);
    ~ArMarker() override;

    Category getCategory() const { return _category; }
    void setCategory(Category category) { _category = category; }
    QString getName() const { return _name; }
    void setName(const QString& name) { _name = name; }
    QString getUid() const { return _uid; }
    void setUid(const QString& uid) { _uid = uid; }
    QString getDescription() const { return _description; }
    void setDescription(const QString& description) { _description = description; }
    QGeoCoordinate getCoordinate() const { return _coordinate; }
    void setCoordinate(const QGeoCoordinate& coordinate);
    OrvaneQmlGlobal::AffiliationType getAffiliationType() const { return _affiliationType; }
    void setAffiliationType(const OrvaneQmlGlobal::AffiliationType& type) { _affiliationType = type; }
    QString getIcon() const { return _icon; }
    void setIcon(const QString& icon) { _icon = icon; }
    Id getId() const { return _id; }
    void setId(Id id) { _id = id; }
    bool getSelectable() const { return _selectable; }
    void setSelectable(bool selectable) { _selectable = selectable; }
    bool getIsSelected() const { return _isSelected; }
    void setIsSelected(bool selected) { _isSelected = selected; }
    bool getHighAccuracy() const { return _highAccuracy; }
    void setHighAccuracy(bool highAccuracy) { _highAccuracy = highAccuracy; }
    QPointF getVideoPosition() const { return _videoPosition; }
    std::size_t videoPositionFilterLength() const { return _filterLength; }

    /// Smooths a new sample into the video position; the first sample after the marker
    /// had none is taken at once.
    void setVideoPosition(const QPointF& position);
    void clearVideoPosition() { _clearVideoPosition(); }
    void setVideoPositionFilterLength(std::size_t length);

    /// Asks the terrain service for the height under the marker (local markers take it).
    void triggerTerrainQuery();

    static QString getCsvHeader();
    QString getCsvLine() const;
    /// Takes one line's fields (quotes already removed); false leaves the marker as it was.
    bool fromCsvLine(const QStringList& fields);

    QString createUid() const;

    static OrvaneQmlGlobal::AffiliationType stringToAffiliationType(const QString& text, bool& ok);
    QString affilationTypeToString() const;

    bool equalDisplayContent(const ArMarker& other) const;

    /// A field as it goes into a marker line: quoted (with doubled quotes) only when it
    /// holds the separator, a quote or a line break, so plain fields stay as they are.
    static QString csvField(const QString& text);
    /// The records of marker file content, each split into its fields, with quoted
    /// fields (which may hold separators and line breaks) taken whole. Each line end
    /// closes a record: content that ends with one has no empty record after it.
    static QList<QStringList> splitCsvRecords(const QString& content);

signals:
    void terrainQueryComplete(QString uid);

private slots:
    void _onTerrainChanged();

private:
    void _clearVideoPosition() { _videoPosition = QPointF(0, 0); }
    void _makeTerrainFetcher();

    Category _category = Local;
    QString _name;
    QString _uid;
    QString _description;
    QGeoCoordinate _coordinate;
    OrvaneQmlGlobal::AffiliationType _affiliationType = OrvaneQmlGlobal::None;
    QPointF _videoPosition{0, 0};
    QString _icon;
    Id _id;
    bool _selectable = true;
    bool _isSelected = false;
    std::size_t _filterLength;
    MovingAverageFilter<float> _filterX;
    MovingAverageFilter<float> _filterY;
    guided_actions::TerrainFetcher* _terrainFetcher = nullptr;
    bool _highAccuracy = false;
};

Q_DECLARE_METATYPE(ArMarker*)
