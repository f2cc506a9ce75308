#pragma once

#include <QList>

#include "DirtyState.h"

class MissionItem;
class PlanMasterController;
class QmlObjectListModel;
class Vehicle;

// An optional add-on of a plan item that contributes MAVLink items right after the
// item's own. Building a mission, the owner appends its items and then asks each
// section to append its own, passing the running sequence number. Reading a mission
// back, the owner asks each section to recognise its pattern at the index after the
// owner; a section that does takes the values and removes those plain items.
class Section : public DirtyState
{
    Q_OBJECT
    Q_PROPERTY(bool available         READ available         WRITE setAvailable NOTIFY availableChanged)
    Q_PROPERTY(bool settingsSpecified READ settingsSpecified NOTIFY settingsSpecifiedChanged)

public:
    Section(PlanMasterController* masterController, QObject* parent = nullptr)
        : DirtyState(parent)
        , _masterController(masterController)
    {}

    virtual bool available() const = 0;
    // Whether the section contributes any item.
    virtual bool settingsSpecified() const = 0;
    virtual void setAvailable(bool available) = 0;
    // Recognises the section's items at scanIndex and removes them from the list.
    virtual bool scanForSection(QmlObjectListModel* visualItems, int scanIndex) = 0;
    // Appends the section's items, advancing seqNum once per item.
    virtual void appendSectionItems(QList<MissionItem*>& items, QObject* missionItemParent, int& seqNum) = 0;
    // The number of items appendSectionItems appends with the present settings.
    virtual int  itemCount() const = 0;

    // The record of the simple item at index of a plan's item list; null when the
    // index is outside the list or the item there is not a simple item.
    static MissionItem* simpleItemRecord(QmlObjectListModel* visualItems, int index);
    // Takes the item at index out of the list and deletes it later.
    static void removeScannedItem(QmlObjectListModel* visualItems, int index);

signals:
    void availableChanged(bool available);
    void settingsSpecifiedChanged(bool settingsSpecified);
    void itemCountChanged(int itemCount);

protected:
    Vehicle* _controllerVehicle() const;

    PlanMasterController* _masterController;
    bool _available = false;
};
