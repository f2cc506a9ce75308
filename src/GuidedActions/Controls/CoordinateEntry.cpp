/*
 * Stores an operator's coordinate after checking it and passes it to QML. A write from QML goes
 * through the adapter to the entry, which refuses invalid input and signals only a real change;
 * the adapter repeats that signal.
 */
#include "CoordinateEntry.h"

#include "GuidedActions/GuidedActionsLogging.h"

namespace guided_actions {

Result<QSharedPointer<CoordinateEntry>> CoordinateEntry::createShared(QObject* parent)
{
    return QSharedPointer<CoordinateEntry>(new CoordinateEntry(parent));
}

Result<void> CoordinateEntry::setCoordinate(const QGeoCoordinate& coordinate)
{
    // A default-constructed QGeoCoordinate is invalid, so this setter cannot be used to clear the
    // entry. The earlier coordinate stays after a refusal.
    if (!coordinate.isValid()) {
        return fail(Error::Code::CoordinateInvalid);
    }
    // The empty case is tested first, because dereferencing an empty optional is undefined; the
    // first valid coordinate therefore always emits.
    if (!_coordinate || *_coordinate != coordinate) {
        _coordinate = coordinate;
        emit coordinateChanged(coordinate);
    }
    return {};
}

CoordinateEntryUiAdapter::CoordinateEntryUiAdapter(const QSharedPointer<CoordinateEntry>& entry, QObject* parent)
    : ControlUiAdapter(entry, false, parent), _entry(entry)
{
    if (!_entry) {
        qCCritical(GuidedActionsLog) << "CoordinateEntryUiAdapter" << "CoordinateEntry is null";
        return;
    }
    connect(_entry.data(), &CoordinateEntry::coordinateChanged, this, &CoordinateEntryUiAdapter::coordinateChanged);
}

QGeoCoordinate CoordinateEntryUiAdapter::coordinate() const
{
    if (!_entry || !_entry->coordinate()) {
        // An invalid coordinate tells QML that nothing has been entered yet.
        return QGeoCoordinate();
    }
    return *_entry->coordinate();
}

void CoordinateEntryUiAdapter::setCoordinate(const QGeoCoordinate& coordinate)
{
    if (!_entry) {
        return;
    }
    if (!_entry->setCoordinate(coordinate)) {
        // A property write has no result to return, so a refusal shows up only in the log.
        qCWarning(GuidedActionsLog) << "setCoordinate" << "Coordinate is invalid" << coordinate;
    }
}

} // namespace guided_actions
