#pragma once

#include "ArMarker.h"
#include "OrvaneQmlGlobal.h"

#include <QAbstractListModel>
#include <QGeoCoordinate>
#include <QSet>
#include <QString>

#include <cstddef>

class Fact;

/// One local marker as the tactical exchange sends it.
struct Marker {
    QGeoCoordinate coordinate;
    QString affiliation;    // "f", "h", "n", "u", or "o" for none
    QString name;
};

/// What one pass of a marker file import came to.
struct MarkerImportStatus {
    enum Status { Success = 0, EmptyContent = 1, NoMarkerLines = 2, UidConflict = 3, InvalidMarkers = 4, TooManyMarkers = 5 };
    Status status = Success;
    QSet<QString> invalidMarkers;
    int row = 0;
    QString conflictName;
};

/// The list of augmented-reality markers shown on the map, in the video and in the
/// marker lists; it owns its markers.
class ArMarkerModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int size READ rowCount NOTIFY sizeChanged)

public:
    enum Roles {
        CategoryRole = Qt::UserRole + 1,
        NameRole,
        PositionRole,
        AffiliationTypeRole,
        SelectableRole,
        SelectedRole,
        VideoPositionRole,
        IconRole,
        ArMarkerRole,
        DescriptionRole,
        UidRole,
        IsLocalRole,
        HighAccuracyRole,
    };

    /// Follows the gimbal settings' marker filter time of the program's settings.
    explicit ArMarkerModel(QObject* parent = nullptr);
    /// Follows the given filter time setting (none: one sample).
    ArMarkerModel(Fact* markerFilterTime, QObject* parent);
    ~ArMarkerModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    bool setData(const QString& uid, const QVariant& value, int role);
    QHash<int, QByteArray> roleNames() const override;

    QString addSymbol(const QGeoCoordinate& coordinate, OrvaneQmlGlobal::AffiliationType affiliation);
    QString addSymbol(const QString& name, const QString& uid, const QGeoCoordinate& coordinate,
                      OrvaneQmlGlobal::AffiliationType affiliation, const QString& icon, ArMarker::Category category);
    int addMarker(ArMarker* marker);

    Q_INVOKABLE void remove(ArMarker* arMarker);
    void remove(ArMarker::Id id);
    Q_INVOKABLE void removeSelected();
    void removeByUid(const QList<QString>& uids);
    void removeAll();

    QModelIndex find(ArMarker::Id id) const;
    QModelIndex getIndex(int row) const { return index(row, 0); }
    int _getIndexByUid(const QString& uid) const;
    bool uidExists(const QString& uid) const { return _getIndexByUid(uid) >= 0; }
    /// The marker with that uid, or null.
    ArMarker* markerByUid(const QString& uid) const;
    QList<QString> getSelected() const;
    void toggleSelectAllMarkers(bool selectAll);
    QList<Marker> getMarkers() const;

    QString getCsvFileContent() const;
    // The most rows one marker file may bring; a larger file is refused whole.
    static constexpr int maxImportMarkers = 10000;
    MarkerImportStatus parseCsvContent(const QString& content, int startRow, OrvaneQmlGlobal::IoConflictAction action,
                                       bool applyToAll);

    /// One pass of an import over a marker file's records (ArMarker::splitCsvRecords of its
    /// content), read a slice of rows at a time: what parseCsvContent does in one call.
    struct CsvImportPass {
        int row = 0;                                // the next data row
        OrvaneQmlGlobal::IoConflictAction action = OrvaneQmlGlobal::IO_ACTION_NONE;
        bool applyToAll = false;
        MarkerImportStatus status;                  // the rows rejected so far; the outcome once ended
        // The uids of the list and of the rows read so far, kept from slice to slice while
        // nothing else changes the list in between (listRevision).
        QHash<QString, ArMarker*> byUid;
        quint64 listRevision = ~quint64(0);
    };
    /// True, with the outcome in status, when the records hold no marker row or more than
    /// one import takes: the pass ends before any row is read.
    static bool csvRecordsRefused(const QList<QStringList>& records, MarkerImportStatus& status);
    /// Reads up to maxRows rows of the pass into the list, and no more once shareMsecs have
    /// gone (at least one; -1: no time limit); true when the pass ended (its last row read,
    /// or stopped on a uid that needs a decision), pass.status then being what
    /// parseCsvContent returns.
    bool importCsvRows(const QList<QStringList>& records, CsvImportPass& pass, int maxRows, int shareMsecs = -1);

    void deepCopy(const ArMarkerModel& from);
    bool equalsBuffer(const ArMarkerModel& buffer) const;
    void updateFromBuffer(const ArMarkerModel& buffer);

    void triggerTerrainQuery(const QString& uid);

    std::size_t videoPositionFilterLength() const { return _videoPositionFilterLength; }
    static QString iconFor(OrvaneQmlGlobal::AffiliationType affiliation);

public slots:
    void markerTerrainUpdated(const QString& uid);

signals:
    void sizeChanged();

private slots:
    void _onMarkerFilterTimeChanged(QVariant value);

private:
    void _follow(Fact* markerFilterTime);
    void _append(ArMarker* marker);
    void _removeRow(int row);

    QList<ArMarker*> _markers;
    // Counts the changes of the list's rows (inserts, removals, moves, resets).
    quint64 _listRevision = 0;
    int _lastId = 0;
    int _markerCounter = 0;
    std::size_t _videoPositionFilterLength = 1;
};

Q_DECLARE_METATYPE(ArMarkerModel*)
