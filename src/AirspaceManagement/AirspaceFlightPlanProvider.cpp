/*
 * Holds the dirty flag of a flight plan provider and a list model that offers flights to QML. The
 * model stores pointers and disposes of the entries: append claims them for C++, and remove and
 * clear delete them later. Changes to the list stand between the model's begin and end calls,
 * which attached views rely on, and countChanged follows once the new count is in place.
 */
#include "AirspaceFlightPlanProvider.h"

#include "AirspaceManager.h"

#include <QQmlEngine>
#include <algorithm>

void AirspaceFlightPlanProvider::setDirty(bool dirt)
{
    if (_dirty != dirt) {
        _dirty = dirt;
        emit dirtyChanged();
    }
}

AirspaceFlightModel::AirspaceFlightModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

// Gives null for an index out of range; the entry stays owned by the model.
AirspaceFlightInfo* AirspaceFlightModel::get(int index)
{
    if (index < 0 || index >= _flightEntries.count()) {
        return nullptr;
    }
    return _flightEntries[index];
}

int AirspaceFlightModel::findFlightID(QString flightID)
{
    for (int i = 0; i < _flightEntries.count(); ++i) {
        if (_flightEntries[i] && _flightEntries[i]->flightID() == flightID) {
            return i;
        }
    }
    // The overload of remove that takes an ID passes this -1 on, and the index check there turns
    // an unknown ID into no action.
    return -1;
}

void AirspaceFlightModel::append(AirspaceFlightInfo* flight)
{
    beginInsertRows(QModelIndex(), rowCount(), rowCount());
    // Keeps the QML engine from garbage collecting an entry the model still points to.
    QQmlEngine::setObjectOwnership(flight, QQmlEngine::CppOwnership);
    _flightEntries.append(flight);
    endInsertRows();
    emit countChanged();
}

void AirspaceFlightModel::remove(const QString& flightID)
{
    remove(findFlightID(flightID));
}

void AirspaceFlightModel::remove(int index)
{
    if (index < 0 || index >= _flightEntries.count()) {
        return;
    }
    beginRemoveRows(QModelIndex(), index, index);
    AirspaceFlightInfo* entry = _flightEntries[index];
    if (entry) {
        qCDebug(AirspaceManagementLog) << "Deleting flight plan" << entry->flightPlanID();
        // Deferred, so bindings and handlers still using the entry can finish before it goes.
        entry->deleteLater();
    }
    _flightEntries.removeAt(index);
    endRemoveRows();
    emit countChanged();
}

void AirspaceFlightModel::clear()
{
    if (_flightEntries.isEmpty()) {
        return;
    }
    beginResetModel();
    while (!_flightEntries.isEmpty()) {
        AirspaceFlightInfo* entry = _flightEntries.takeLast();
        if (entry) {
            entry->deleteLater();
        }
    }
    endResetModel();
    emit countChanged();
}

void AirspaceFlightModel::sortStartFlight()
{
    beginResetModel();
    std::sort(_flightEntries.begin(), _flightEntries.end(), [](QObject* a, QObject* b) {
        auto* first = qobject_cast<AirspaceFlightInfo*>(a);
        auto* second = qobject_cast<AirspaceFlightInfo*>(b);
        if (!first || !second) {
            return false;
        }
        // The operands are swapped to put the latest start first: a flight at 14:00 comes before
        // one at 09:00.
        return second->qStartTime() < first->qStartTime();
    });
    endResetModel();
}

int AirspaceFlightModel::rowCount(const QModelIndex&) const
{
    return _flightEntries.count();
}

QVariant AirspaceFlightModel::data(const QModelIndex& index, int role) const
{
    if (role != FlightRole || index.row() < 0 || index.row() >= _flightEntries.count()) {
        return QVariant();
    }
    // Stored as QObject*, the type QML takes from the variant as an object.
    return QVariant::fromValue(static_cast<QObject*>(_flightEntries[index.row()]));
}

QHash<int, QByteArray> AirspaceFlightModel::roleNames() const
{
    return { { FlightRole, "flightEntry" } };
}
