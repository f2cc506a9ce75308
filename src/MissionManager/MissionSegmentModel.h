#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QStringList>

#include "QmlObjectListModel.h"

class MissionController;
class VisualMissionItem;

// The plan view edits a mission in layers: its start (the settings item or the takeoff),
// the mission proper, its end (a landing pattern or a final loiter) and the extras drawn
// elsewhere. The model sorts its controller's items into those layers each time the
// plan view's current item is set, names the items of the mission layer for the
// selection box, moves the current item when the user changes layer or steps through
// the items, and inserts the two kinds of end-of-mission item.
class MissionSegmentModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* visualMissionItems READ visualMissionItems WRITE setVisualMissionItems NOTIFY visualMissionItemsChanged)
    Q_PROPERTY(VisualMissionItem*  endMissionItem     READ endMissionItem     WRITE setEndMissionItem     NOTIFY endMissionItemChanged)
    Q_PROPERTY(QStringList         visualItemNames    READ visualItemNames    WRITE setVisualItemNames    NOTIFY visualItemNamesChanged)
    Q_PROPERTY(VisualMissionItem*  settingsItem       READ settingsItem       WRITE setSettingsItem       NOTIFY settingsItemChanged)
    Q_PROPERTY(VisualMissionItem*  vtolTakeoffItem    READ vtolTakeoffItem                                NOTIFY vtolTakeoffItemChanged)

public:
    explicit MissionSegmentModel(MissionController* controller);

    enum MissionSegment {
        Settings = 0,
        Mission = 1,
        End = 2,
        Extras = 3,
    };
    Q_ENUM(MissionSegment)

    // The landing pattern an end-of-mission insert asks for.
    enum MissionLandType {
        OrbitLand = 0,
        VtolStraightLand = 1,
        FixedWingTargetLand = 2,
        None = 3,
    };
    Q_ENUM(MissionLandType)

    Q_INVOKABLE void visualMissionItemSelected(int index);
    Q_INVOKABLE int  getCurrentVisualItemsIndex();
    Q_INVOKABLE void choosePreviousMissionItem();
    Q_INVOKABLE void chooseNextMissionItem();
    Q_INVOKABLE void adjustMissionIndexBasedOnEditingLayer(int layer);
    Q_INVOKABLE void insertLoiterEndAction(QGeoCoordinate coord = QGeoCoordinate());
    Q_INVOKABLE void insertLandPatternEndAction(MissionSegmentModel::MissionLandType landPatternType,
                                                QGeoCoordinate coord = QGeoCoordinate());

    QmlObjectListModel* visualMissionItems() const { return _visualMissionItems; }
    VisualMissionItem*  endMissionItem() const     { return _endMissionItem; }
    QStringList         visualItemNames() const    { return _visualItemNames; }
    VisualMissionItem*  settingsItem() const       { return _settingsItem; }
    VisualMissionItem*  vtolTakeoffItem() const    { return _vtolTakeoffItem; }

    void setVisualMissionItems(QmlObjectListModel* visualMissionItems);
    void setEndMissionItem(VisualMissionItem* endMissionItem);
    void setVisualItemNames(const QStringList& visualItemNames);
    void setSettingsItem(VisualMissionItem* settingsItem);

    // The layers of a list sorted before it is the controller's (a long one a share at a
    // time): the items of its mission layer are linked to this model's list already.
    struct Layers {
        const QmlObjectListModel* list = nullptr;
        int next = 0;                       // the next item of the list to sort
        QList<QObject*> shown;
        QList<int> numbers;                 // their displayed sequence numbers when sorted
        QStringList names;
        VisualMissionItem* end = nullptr;
        VisualMissionItem* settings = nullptr;
        VisualMissionItem* vtolTakeoff = nullptr;
    };
    // Sorts the items of list from layers.next up to upTo (exclusive) into layers.
    void sortAhead(QmlObjectListModel* list, Layers& layers, int upTo);
    // The sorts of the controller's list take layers while they are of it: the same list,
    // all of it sorted and its waypoints numbered as they were then. Null: they walk it.
    void useLayers(const Layers* layers) { _layers = layers; }

    // The entry of the mission layer at index; null outside it.
    VisualMissionItem* getVIForIndex(int index) const;
    // Whether the item at index of the controller's list ends the mission: marked as
    // the end item, a landing pattern, or a loiter without limit as the last item.
    bool isMissionEndItem(VisualMissionItem* item, int index) const;

signals:
    void visualMissionItemsChanged();
    void endMissionItemChanged();
    void visualItemNamesChanged();
    void settingsItemChanged();
    void vtolTakeoffItemChanged();

public slots:
    void _controllerVisualItemsChanged();

private:
    // The position in the mission layer of the plan view's current item; -1 when it is
    // in another layer.
    int _currentEntry() const;
    void _select(VisualMissionItem* item);
    // What the picker's arrows step through, in the plan's order.
    QList<VisualMissionItem*> _steppedItems() const;
    // Selects the item direction (1 or -1) steps from the current one to.
    void _step(int direction);
    // Sorts item, at index of a list of count items, into layers.
    void _sort(VisualMissionItem* item, int index, int count, Layers& layers) const;
    // Whether item (of the command name given) ends the mission.
    bool _endsMission(VisualMissionItem* item, const QString& name, int index, int count) const;
    bool _layersHold(const QmlObjectListModel* items) const;

    MissionController*  _controller;
    QmlObjectListModel* _visualMissionItems;
    VisualMissionItem*  _endMissionItem = nullptr;
    QStringList         _visualItemNames;
    VisualMissionItem*  _settingsItem = nullptr;
    VisualMissionItem*  _vtolTakeoffItem = nullptr;
    const Layers*       _layers = nullptr;
};
