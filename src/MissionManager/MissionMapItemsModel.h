#pragma once

#include <QAbstractListModel>
#include <QGeoRectangle>
#include <QGeoShape>
#include <QPointer>
#include <QTimer>
#include <QVector>

class QmlObjectListModel;

// The mission items the plan's map makes a visual for. A plan of up to maxItems items
// shows all of them, as its list holds them. A larger one (a plan opened from a file of
// tens of thousands of waypoints) shows the items inside the map's region, every so
// many of them where more than maxItems lie there, with the plan's first item, its
// take-off, its patterns and the selected item always among them: a visual costs the GUI
// thread and memory. Without a region, a larger plan shows only those always shown (the
// plan view draws the markers of the others in one picture, MissionMarkerLayer). The
// mission's path still runs through every item.
//
// The rows follow the list and the region after the turn of the event loop that changed
// them, a visual a row: rows that stay keep their visuals, new rows come for a share of a
// turn (kInsertMsecs, at least one a turn), so that a plan taken over does not make its
// visuals all in one turn, whatever a visual costs. For a larger plan the choice itself
// walks the list a slice a turn (kChoiceSlice items); its rows stay as they were until the
// walk is whole, except that an item taken from the list loses its visual at once.
class MissionMapItemsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* items READ items WRITE setItems NOTIFY itemsChanged)
    Q_PROPERTY(QGeoShape region READ region WRITE setRegion NOTIFY regionChanged)
    Q_PROPERTY(QObject* currentItem READ currentItem WRITE setCurrentItem NOTIFY currentItemChanged)
    Q_PROPERTY(int maxItems READ maxItems WRITE setMaxItems NOTIFY maxItemsChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // True while rows wait to come in, a large plan's walk toward them included.
    Q_PROPERTY(bool filling READ filling NOTIFY fillingChanged)

public:
    static constexpr int kDefaultMaxItems = 300;
    // A marker's visual takes the map a couple of milliseconds to make in software: new
    // rows come while this much of a turn is left.
    static constexpr int kInsertMsecs = 16;
    // The items a turn's slice of the choice walks for a plan shown in part.
    static constexpr int kChoiceSlice = 2000;

    enum Roles { ObjectRole = Qt::UserRole + 1 };

    explicit MissionMapItemsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QmlObjectListModel* items() const { return _items; }
    void setItems(QmlObjectListModel* items);
    QGeoShape region() const { return _region; }
    void setRegion(const QGeoShape& region);
    QObject* currentItem() const { return _currentItem; }
    void setCurrentItem(QObject* item);
    int maxItems() const { return _maxItems; }
    void setMaxItems(int maxItems);
    bool filling() const { return _filling; }

    // The items to show now, in the list's order (what the rows come to).
    QVector<QObject*> wantedItems() const;

signals:
    void itemsChanged();
    void regionChanged();
    void currentItemChanged();
    void maxItemsChanged();
    void countChanged();
    void fillingChanged();

private:
    // The walk of a list of more than maxItems that wantedItems() makes in one piece and
    // the model a slice a turn.
    struct Choice {
        QGeoRectangle bounds;
        QVector<char> always;   // an item shown wherever it lies
        QVector<int> inRegion;  // the others inside the region, in the list's order
        int alwaysCount = 0;
        int next = 0;           // the first item not walked yet
    };
    void _startChoice(Choice& choice) const;
    void _walkChoice(Choice& choice, int end) const;
    QVector<QObject*> _chosen(const Choice& choice) const;

    void _setList(QmlObjectListModel* items);
    // What a change of the list may have taken from the rows.
    enum GoneRows { KeptRows, LeavingRows, UnlistedRows };
    void _listChanged(GoneRows gone);
    void _schedule(int delayMsecs);
    void _update();
    void _setFilling(bool filling);
    void _forgetWanted();
    template<typename Gone> void _removeRows(Gone gone);

    QPointer<QmlObjectListModel> _items;
    QGeoShape _region;
    QPointer<QObject> _currentItem;
    int _maxItems = kDefaultMaxItems;
    QVector<QObject*> _rows;
    bool _filling = false;
    QTimer _timer;
    QList<QMetaObject::Connection> _itemConnections;
    // The items wanted at the start of a fill, while its rows come, and the walk toward
    // them before: a change of the list, the region, the selection or the bound asks anew.
    QVector<QObject*> _fillWanted;
    bool _fillWantedValid = false;
    Choice _choice;
    bool _choosing = false;
    // Counts the times the wanted items were asked anew.
    int _asks = 0;
    // The shown items a removal from the list takes, between its two signals.
    QVector<QObject*> _leaving;
};
