#pragma once

#include <QAbstractListModel>
#include <QGeoShape>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>
#include <QVector>

// The markers the fly view's map draws, out of a marker list (its roles "position",
// "isLocal", "selected" and "videoPosition"): the local markers with a position, those
// inside the map's region, every so many of them where more than maxMarkers lie there, the
// selected ones always among them. For the video overlay (picture), the markers whose
// place in the video lies inside the picture instead, local or not (localOnly false). A
// marker's visual costs the GUI thread and memory: a file of thousands of markers would
// otherwise make thousands of visuals, all kept by the QML engine, and thousands of names
// on one screen are no use to the operator.
//
// The rows follow the list and the region in the turn of the event loop after they
// change, in the list's order: rows that stay keep their visuals, a row taken from the list
// goes at once, and new rows come for a share of a turn (kInsertMsecs, at least one a
// turn). The roles are the list's own.
class ArMarkerMapModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* markers READ markers WRITE setMarkers NOTIFY markersChanged)
    Q_PROPERTY(QGeoShape region READ region WRITE setRegion NOTIFY regionChanged)
    Q_PROPERTY(int maxMarkers READ maxMarkers WRITE setMaxMarkers NOTIFY maxMarkersChanged)
    // The markers in the video picture rather than in the region.
    Q_PROPERTY(bool picture READ picture WRITE setPicture NOTIFY pictureChanged)
    // The markers placed at this station only (not those from the tactical network).
    Q_PROPERTY(bool localOnly READ localOnly WRITE setLocalOnly NOTIFY localOnlyChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // True while rows wait to come in.
    Q_PROPERTY(bool filling READ filling NOTIFY fillingChanged)

public:
    static constexpr int kDefaultMaxMarkers = 300;
    // New rows come while this much of a turn is left (a visual takes the map a couple of
    // milliseconds to make in software).
    static constexpr int kInsertMsecs = 16;

    explicit ArMarkerMapModel(QObject* parent = nullptr);

    // Registers the type for QML ("Orvane" 1.0), where the fly view's map makes it.
    static void registerQmlType();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QAbstractItemModel* markers() const { return _markers; }
    void setMarkers(QAbstractItemModel* markers);
    QGeoShape region() const { return _region; }
    void setRegion(const QGeoShape& region);
    int maxMarkers() const { return _maxMarkers; }
    void setMaxMarkers(int maxMarkers);
    bool picture() const { return _picture; }
    void setPicture(bool picture);
    bool localOnly() const { return _localOnly; }
    void setLocalOnly(bool localOnly);
    bool filling() const { return _filling; }

    // The list's rows to show now, in its order (what the rows come to).
    QVector<int> wantedRows() const;

signals:
    void markersChanged();
    void regionChanged();
    void maxMarkersChanged();
    void pictureChanged();
    void localOnlyChanged();
    void countChanged();
    void fillingChanged();

private:
    void _connectMarkers();
    void _schedule();
    void _update();
    void _removeRows(int first, int last);
    // The first and last of the rows shown for the list's rows firstSource to lastSource
    // (the first past the last when none is shown).
    QPair<int, int> _shownRowsOf(int firstSource, int lastSource) const;
    void _removeShownOf(int firstSource, int lastSource);
    void _forwardDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles);
    void _setFilling(bool filling);

    QPointer<QAbstractItemModel> _markers;
    QVector<QMetaObject::Connection> _connections;
    QGeoShape _region;
    int _maxMarkers = kDefaultMaxMarkers;
    bool _picture = false;
    bool _localOnly = true;
    int _positionRole = -1;
    int _localRole = -1;
    int _selectedRole = -1;
    int _videoPositionRole = -1;
    QVector<QPersistentModelIndex> _shown;   // the rows' markers, in the list's order
    QTimer _updateTimer;
    bool _filling = false;
    bool _resetting = false;
};
