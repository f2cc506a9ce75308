#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

/// The view the settings groups have of a scanner of one local tile folder.
/// The map engine's offline tile set is wrapped in (or derives from) this class.
class OfflineTileSetSeam : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool valid READ valid NOTIFY tileSetChanged)
    Q_PROPERTY(int datasetFormat READ datasetFormat NOTIFY tileSetChanged)

public:
    enum DatasetType { Imagery = 0, Terrain = 1 };
    Q_ENUM(DatasetType)
    enum DatasetFormat { None = 0, SlippyMap = 1, DTED = 2 };
    Q_ENUM(DatasetFormat)

    using QObject::QObject;

    /// Rescans the folder in the background; tileSetChanged follows on this object's thread.
    virtual void update(const QString& path, int defaultZoom, bool keepTileList) = 0;
    virtual bool valid() const = 0;
    virtual int datasetFormat() const = 0;

signals:
    void tileSetChanged();
};
