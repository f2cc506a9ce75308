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
    if (!item) {
        return false;
    }
    if (item->isMissionEndItem()) {
        return true;
    }
    const QString name = item->commandName();
    if (name == QStringLiteral("Landing Pattern") || name == QStringLiteral("FW Landing Pattern")) {
        return true;
    }
    auto* simple = qobject_cast<SimpleMissionItem*>(item);
    QmlObjectListModel* items = _controller->visualItems();
    return simple && simple->command() == MAV_CMD_NAV_LOITER_UNLIM && items && index == items->count() - 1;
}

void MissionSegmentModel::_controllerVisualItemsChanged()
{
    _visualItemNames.clear();
    _endMissionItem = nullptr;
    _settingsItem = nullptr;
    _vtolTakeoffItem = nullptr;

    QmlObjectListModel* items = _controller->visualItems();
    // Handed to the list in one insert: a whole plan is one change for its views.
    QList<QObject*> shown;
    for (int i = 0; items && i < items->count(); i++) {
        auto* item = items->value<VisualMissionItem*>(i);
        if (!item) {
            continue;
        }
        const QString name = item->commandName();
        if (isMissionEndItem(item, i)) {
            _endMissionItem = item;
        } else if (name == QStringLiteral("Mission Settings")) {
            _settingsItem = item;
        } else if (name == QStringLiteral("VTOL takeoff") || name == QStringLiteral("Takeoff")) {
            _vtolTakeoffItem = item;
        } else {
            shown.append(item);
            _visualItemNames.append(name.contains(QStringLiteral("Waypoint"))
                                        ? QStringLiteral("%1 %2").arg(name).arg(item->displayedSequenceNumber())
                                        : name);
        }
    }
    // A change of the current item alone leaves the layers as they were: the list keeps
    // them (built again, every view of it would be, and each item linked anew).
    bool same = shown.count() == _visualMissionItems->count();
    for (int i = 0; same && i < shown.count(); i++) {
        same = shown.at(i) == _visualMissionItems->get(i);
    }
    if (!same) {
        _visualMissionItems->clear();
        if (!shown.isEmpty()) {
            _visualMissionItems->append(shown);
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

void MissionSegmentModel::choosePreviousMissionItem()
{
    const int entry = _currentEntry();
    if (entry < 0) {
        return;
    }
    _select(getVIForIndex(entry > 0 ? entry - 1 : _visualItemNames.count() - 1));
}

void MissionSegmentModel::chooseNextMissionItem()
{
    const int entry = _currentEntry();
    if (entry < 0) {
        return;
    }
    _select(getVIForIndex(entry + 1 < _visualMissionItems->count() ? entry + 1 : 0));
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
