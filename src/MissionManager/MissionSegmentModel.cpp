#include "MissionSegmentModel.h"

#include "MissionController.h"
#include "SimpleMissionItem.h"
#include "VisualMissionItem.h"

MissionSegmentModel::MissionSegmentModel(MissionController* controller)
    : QObject(controller)
    , _controller(controller)
    , _visualMissionItems(new QmlObjectListModel(this))
{
    // The layers are sorted again each time the plan view's current item is set, which
    // follows every insert that selects the new item, every removal, and in the plan
    // view every load and download.
    connect(_controller, &MissionController::currentPlanViewSeqNumChanged, this, &MissionSegmentModel::_controllerVisualItemsChanged);
}

void MissionSegmentModel::setVisualMissionItems(QmlObjectListModel* visualMissionItems)
{
    if (visualMissionItems != _visualMissionItems) {
        _visualMissionItems = visualMissionItems;
        emit visualMissionItemsChanged();
    }
}

void MissionSegmentModel::setEndMissionItem(VisualMissionItem* endMissionItem)
{
    if (endMissionItem != _endMissionItem) {
        _endMissionItem = endMissionItem;
        emit endMissionItemChanged();
    }
}

void MissionSegmentModel::setVisualItemNames(const QStringList& visualItemNames)
{
    if (visualItemNames != _visualItemNames) {
        _visualItemNames = visualItemNames;
        emit visualItemNamesChanged();
    }
}

void MissionSegmentModel::setSettingsItem(VisualMissionItem* settingsItem)
{
    if (settingsItem != _settingsItem) {
        _settingsItem = settingsItem;
        emit settingsItemChanged();
    }
}

VisualMissionItem* MissionSegmentModel::getVIForIndex(int index) const
{
    if (!_visualMissionItems || !_visualMissionItems->isIndexValid(index)) {
        return nullptr;
    }
    return _visualMissionItems->value<VisualMissionItem*>(index);
}

bool MissionSegmentModel::isMissionEndItem(VisualMissionItem* item, int index) const
{
    QmlObjectListModel* items = _controller->visualItems();
    return item && _endsMission(item, item->commandName(), index, items ? items->count() : 0);
}

bool MissionSegmentModel::_endsMission(VisualMissionItem* item, const QString& name, int index, int count) const
{
    if (item->isMissionEndItem()) {
        return true;
    }
    if (name == QStringLiteral("Landing Pattern") || name == QStringLiteral("FW Landing Pattern")) {
        return true;
    }
    if (index != count - 1) {
        return false;
    }
    auto* simple = qobject_cast<SimpleMissionItem*>(item);
    return simple && simple->command() == MAV_CMD_NAV_LOITER_UNLIM;
}

void MissionSegmentModel::_sort(VisualMissionItem* item, int index, int count, Layers& layers) const
{
    if (!item) {
        return;
    }
    const QString name = item->commandName();
    if (_endsMission(item, name, index, count)) {
        layers.end = item;
    } else if (name == QStringLiteral("Mission Settings")) {
        layers.settings = item;
    } else if (name == QStringLiteral("VTOL takeoff") || name == QStringLiteral("Takeoff")) {
        layers.vtolTakeoff = item;
    } else {
        layers.shown.append(item);
        layers.numbers.append(item->displayedSequenceNumber());
        layers.names.append(name.contains(QStringLiteral("Waypoint"))
                                ? QStringLiteral("%1 %2").arg(name).arg(item->displayedSequenceNumber())
                                : name);
    }
}

void MissionSegmentModel::sortAhead(QmlObjectListModel* list, Layers& layers, int upTo)
{
    if (layers.list != list) {
        layers = Layers();
        layers.list = list;
    }
    const int count = list ? list->count() : 0;
    const int first = layers.shown.count();
    for (; layers.next < qMin(upTo, count); ++layers.next) {
        _sort(list->value<VisualMissionItem*>(layers.next), layers.next, count, layers);
    }
    // Linked as the model's list links what it takes in: the swap that puts them in links
    // nothing.
    _visualMissionItems->linkAhead(layers.shown.mid(first), first);
}

bool MissionSegmentModel::_layersHold(const QmlObjectListModel* items) const
{
    if (!_layers || !items || _layers->list != items || _layers->next != items->count()) {
        return false;
    }
    for (int i = 0; i < _layers->shown.count(); i++) {
        if (static_cast<VisualMissionItem*>(_layers->shown.at(i))->displayedSequenceNumber() != _layers->numbers.at(i)) {
            return false;
        }
    }
    return true;
}

void MissionSegmentModel::_controllerVisualItemsChanged()
{
    QmlObjectListModel* items = _controller->visualItems();
    // Sorted ahead, the list's items are linked already: they go in in one swap.
    const bool ahead = _layersHold(items);
    Layers walked;
    if (!ahead) {
        const int count = items ? items->count() : 0;
        for (int i = 0; i < count; i++) {
            _sort(items->value<VisualMissionItem*>(i), i, count, walked);
        }
    }
    const Layers& layers = ahead ? *_layers : walked;
    _visualItemNames = layers.names;
    _endMissionItem = layers.end;
    _settingsItem = layers.settings;
    _vtolTakeoffItem = layers.vtolTakeoff;

    // Handed to the list in one insert: a whole plan is one change for its views. A change
    // of the current item alone leaves the layers as they were: the list keeps them (built
    // again, every view of it would be, and each item linked anew).
    const QList<QObject*>& shown = layers.shown;
    bool same = shown.count() == _visualMissionItems->count();
    for (int i = 0; same && i < shown.count(); i++) {
        same = shown.at(i) == _visualMissionItems->get(i);
    }
    if (!same) {
        if (ahead) {
            _visualMissionItems->swapObjectList(shown);
            if (!shown.isEmpty()) {
                _visualMissionItems->setDirty(true);
            }
        } else {
            _visualMissionItems->clear();
            if (!shown.isEmpty()) {
                _visualMissionItems->append(shown);
            }
        }
    }

    emit visualItemNamesChanged();
    emit settingsItemChanged();
    emit endMissionItemChanged();
    emit visualMissionItemsChanged();
    emit vtolTakeoffItemChanged();
}

int MissionSegmentModel::_currentEntry() const
{
    const int current = _controller->currentPlanViewSeqNum();
    // The controller's current item is the entry sought while it still has the current
    // number: looked for by its address, a plan of tens of thousands of entries is not
    // asked each one's number (the bar asks on every change of the selection or the names).
    const VisualMissionItem* currentItem = _controller->currentPlanViewItem();
    if (currentItem && currentItem->sequenceNumber() == current) {
        return _visualMissionItems->indexOf(currentItem);
    }
    for (int i = 0; i < _visualMissionItems->count(); i++) {
        auto* item = _visualMissionItems->value<VisualMissionItem*>(i);
        if (item && item->sequenceNumber() == current) {
            return i;
        }
    }
    return -1;
}

void MissionSegmentModel::_select(VisualMissionItem* item)
{
    if (item) {
        _controller->setCurrentPlanViewSeqNum(item->sequenceNumber(), false);
    }
}

void MissionSegmentModel::visualMissionItemSelected(int index)
{
    _select(getVIForIndex(index));
}

int MissionSegmentModel::getCurrentVisualItemsIndex()
{
    return _currentEntry();
}

QList<VisualMissionItem*> MissionSegmentModel::_steppedItems() const
{
    QList<VisualMissionItem*> stepped;
    stepped.reserve(_visualMissionItems->count() + 2);
    if (_vtolTakeoffItem) {
        stepped.append(_vtolTakeoffItem);
    }
    for (int i = 0; i < _visualMissionItems->count(); i++) {
        if (auto* item = _visualMissionItems->value<VisualMissionItem*>(i)) {
            stepped.append(item);
        }
    }
    if (_endMissionItem) {
        stepped.append(_endMissionItem);
    }
    return stepped;
}

void MissionSegmentModel::_step(int direction)
{
    // The take-off, the mission's entries and its end item, in the plan's order: a step
    // from one of them goes to its neighbour (past either end to the other end), and from
    // Mission Start to the first or the last of them. A take-off shown in the picker, or a
    // mission of one entry between a take-off and a landing, steps like any other item.
    const QList<VisualMissionItem*> stepped = _steppedItems();
    if (stepped.isEmpty()) {
        return;
    }
    const int count = stepped.count();
    int at = -1;
    const int entry = _currentEntry();
    if (entry >= 0) {
        at = entry + (_vtolTakeoffItem ? 1 : 0);
    } else {
        const VisualMissionItem* current = _controller->currentPlanViewItem();
        const int currentNumber = _controller->currentPlanViewSeqNum();
        for (int i = 0; i < count && at < 0; i++) {
            if (stepped.at(i) == current || stepped.at(i)->sequenceNumber() == currentNumber) {
                at = i;
            }
        }
    }
    if (at < 0) {
        _select(direction > 0 ? stepped.first() : stepped.last());
        return;
    }
    _select(stepped.at((at + direction + count) % count));
}

void MissionSegmentModel::choosePreviousMissionItem()
{
    _step(-1);
}

void MissionSegmentModel::chooseNextMissionItem()
{
    _step(1);
}

void MissionSegmentModel::adjustMissionIndexBasedOnEditingLayer(int layer)
{
    switch (layer) {
    case Settings:
        _select(_vtolTakeoffItem ? _vtolTakeoffItem : _settingsItem);
        break;
    case Mission:
        if (_visualMissionItems->count() > 0 && _currentEntry() < 0) {
            _select(getVIForIndex(0));
        }
        break;
    case End:
        _select(_endMissionItem);
        break;
    default:
        break;
    }
}

void MissionSegmentModel::insertLoiterEndAction(QGeoCoordinate coord)
{
    // The loiter is placed by the user's next click on the map (it starts in wizard
    // mode), not at coord.
    Q_UNUSED(coord)
    VisualMissionItem* item = _controller->insertLoiterIndefiniteItem(_controller->currentMissionIndex(), true);
    if (!item) {
        return;
    }
    _endMissionItem = item;
    item->setIsMissionEndItem(true);
    _controller->setCurrentPlanViewSeqNum(item->sequenceNumber(), true);
}

void MissionSegmentModel::insertLandPatternEndAction(MissionSegmentModel::MissionLandType landPatternType, QGeoCoordinate coord)
{
    VisualMissionItem* item = _controller->insertLandItem(coord, _controller->currentMissionIndex(), true, landPatternType);
    if (!item) {
        return;
    }
    _endMissionItem = item;
    item->setIsMissionEndItem(true);
    _controller->setCurrentPlanViewSeqNum(item->sequenceNumber(), true);
}
