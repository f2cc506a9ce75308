#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QStringList>

class MissionController;
class QmlObjectListModel;
class VisualMissionItem;

// The plan view's editing layers of a mission: the start (settings or takeoff item), the
// mission proper, the end (a landing pattern or a final loiter) and the extras. Sorts the
// controller's items into them and moves the plan view's current item between them.
class MissionSegmentModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* visualMissionItems READ visualMissionItems WRITE setVisualMissionItems NOTIFY visualMissionItemsChanged)
    Q_PROPERTY(VisualMissionItem*  endMissionItem     READ endMissionItem     WRITE setEndMissionItem     NOTIFY endMissionItemChanged)
    Q_PROPERTY(QStringList         visualItemNames    READ visualItemNames    WRITE setVisualItemNames    NOTIFY visualItemNamesChanged)
    Q_PROPERTY(VisualMissionItem*  settingsItem       READ settingsItem       WRITE setSettingsItem       NOTIFY settingsItemChanged)
    Q_PROPERTY(VisualMissionItem*  vtolTakeoffItem    READ vtolTakeoffItem                                NOTIFY vtolTakeoffItemChanged)

public:
    enum MissionSegment {
        Settings = 0,
        Mission = 1,
        End = 2,
        Extras = 3,
    };
    Q_ENUM(MissionSegment)

    enum MissionLandType {
        OrbitLand = 0,
        VtolStraightLand = 1,
        FixedWingTargetLand = 2,
        None = 3,
    };
    Q_ENUM(MissionLandType)

    explicit MissionSegmentModel(MissionController* controller);

    Q_INVOKABLE void visualMissionItemSelected(int index);
    Q_INVOKABLE int getCurrentVisualItemsIndex();
    Q_INVOKABLE void choosePreviousMissionItem();
    Q_INVOKABLE void chooseNextMissionItem();
    Q_INVOKABLE void adjustMissionIndexBasedOnEditingLayer(int layer);
    Q_INVOKABLE void insertLoiterEndAction(QGeoCoordinate coord = QGeoCoordinate());
    Q_INVOKABLE void insertLandPatternEndAction(MissionLandType landPatternType, QGeoCoordinate coord = QGeoCoordinate());

    QmlObjectListModel* visualMissionItems() const { return _visualMissionItems; }
    void setVisualMissionItems(QmlObjectListModel* visualMissionItems);
    VisualMissionItem* endMissionItem() const { return _endMissionItem; }
    void setEndMissionItem(VisualMissionItem* item);
    QStringList visualItemNames() const { return _visualItemNames; }
    void setVisualItemNames(const QStringList& names);
    VisualMissionItem* settingsItem() const { return _settingsItem; }
    void setSettingsItem(VisualMissionItem* item);
    VisualMissionItem* vtolTakeoffItem() const { return _vtolTakeoffItem; }

    // The entry of the mission layer at index; null outside the list.
    VisualMissionItem* getVIForIndex(int index) const;
    // Whether the item at index of the controller's list closes the mission.
    bool isMissionEndItem(VisualMissionItem* item, int index) const;

public slots:
    void _controllerVisualItemsChanged();

signals:
    void visualMissionItemsChanged();
    void endMissionItemChanged();
    void visualItemNamesChanged();
    void settingsItemChanged();
    void vtolTakeoffItemChanged();

private:
    MissionController* _controller;
    QmlObjectListModel* _visualMissionItems;  // owned; refers to the controller's items
    VisualMissionItem* _endMissionItem = nullptr;
    QStringList _visualItemNames;
    VisualMissionItem* _settingsItem = nullptr;
    VisualMissionItem* _vtolTakeoffItem = nullptr;
};
