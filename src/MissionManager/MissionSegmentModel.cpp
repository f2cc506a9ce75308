#include "MissionSegmentModel.h"

#include "MissionController.h"
#include "QmlObjectListModel.h"
#include "VisualMissionItem.h"

MissionSegmentModel::MissionSegmentModel(MissionController* controller)
    : QObject(controller)
    , _controller(controller)
    , _visualMissionItems(new QmlObjectListModel(this))
{
}

void MissionSegmentModel::visualMissionItemSelected(int /*index*/)
{
}

int MissionSegmentModel::getCurrentVisualItemsIndex()
{
    return -1;
}

void MissionSegmentModel::choosePreviousMissionItem()
{
}

void MissionSegmentModel::chooseNextMissionItem()
{
}

void MissionSegmentModel::adjustMissionIndexBasedOnEditingLayer(int /*layer*/)
{
}

void MissionSegmentModel::insertLoiterEndAction(QGeoCoordinate /*coord*/)
{
}

void MissionSegmentModel::insertLandPatternEndAction(MissionLandType /*landPatternType*/, QGeoCoordinate /*coord*/)
{
}

void MissionSegmentModel::setVisualMissionItems(QmlObjectListModel* visualMissionItems)
{
    if (visualMissionItems != _visualMissionItems) {
        _visualMissionItems = visualMissionItems;
        emit visualMissionItemsChanged();
    }
}

void MissionSegmentModel::setEndMissionItem(VisualMissionItem* item)
{
    if (item != _endMissionItem) {
        _endMissionItem = item;
        emit endMissionItemChanged();
    }
}

void MissionSegmentModel::setVisualItemNames(const QStringList& names)
{
    if (names != _visualItemNames) {
        _visualItemNames = names;
        emit visualItemNamesChanged();
    }
}

void MissionSegmentModel::setSettingsItem(VisualMissionItem* item)
{
    if (item != _settingsItem) {
        _settingsItem = item;
        emit settingsItemChanged();
    }
}

VisualMissionItem* MissionSegmentModel::getVIForIndex(int index) const
{
    return _visualMissionItems->isIndexValid(index) ? qobject_cast<VisualMissionItem*>(_visualMissionItems->get(index)) : nullptr;
}

bool MissionSegmentModel::isMissionEndItem(VisualMissionItem* /*item*/, int /*index*/) const
{
    return false;
}

void MissionSegmentModel::_controllerVisualItemsChanged()
{
}
