/*
 * Keeps the segments in a vector and tells attached views about each change. Every change to the
 * row count runs between a begin and an end call of QAbstractListModel, and the vector may change
 * only between the two, or views and persistent indexes lose track of the rows. A replaced segment
 * keeps its row and needs only dataChanged.
 */
#include "LineSegmentsModel.h"

#include <QtCore/QDebug>

LineSegmentsModel::LineSegmentsModel(QObject* parent) : QAbstractListModel(parent) {}

int LineSegmentsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children of their own.
    if (parent.isValid()) {
        return 0;
    }
    return static_cast<int>(_segments.size());
}

QVariant LineSegmentsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= _segments.size()) {
        return QVariant();
    }
    const LineSegment& segment = _segments[static_cast<size_t>(index.row())];
    switch (role) {
    case ARole:
        return QVariant::fromValue(segment.a);
    case BRole:
        return QVariant::fromValue(segment.b);
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> LineSegmentsModel::roleNames() const
{
    return {{ARole, QByteArrayLiteral("A")}, {BRole, QByteArrayLiteral("B")}};
}

int LineSegmentsModel::addSegment(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    const int row = static_cast<int>(_segments.size());
    // The new row's number is the old count: with three segments stored, the fourth is announced
    // and returned as row 3.
    beginInsertRows(QModelIndex(), row, row);
    _segments.push_back({a, b});
    endInsertRows();
    return row;
}

bool LineSegmentsModel::updateSegment(int row, const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    if (row < 0 || static_cast<size_t>(row) >= _segments.size()) {
        qWarning() << "LineSegmentsModel::updateSegment: row out of range" << row << "count" << _segments.size();
        return false;
    }
    _segments[static_cast<size_t>(row)] = {a, b};
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {ARole, BRole});
    return true;
}

void LineSegmentsModel::removeLastNSegments(unsigned int n)
{
    const size_t count = _segments.size();
    // Asking for more than there are removes them all.
    const size_t k = std::min<size_t>(n, count);
    // With nothing to remove, the range below would end before it starts, which beginRemoveRows
    // does not accept.
    if (k == 0) {
        return;
    }
    // Both ends are inclusive: five segments with n = 2 give rows 3 to 4.
    beginRemoveRows(QModelIndex(), static_cast<int>(count - k), static_cast<int>(count - 1));
    _segments.resize(count - k);
    endRemoveRows();
}

void LineSegmentsModel::removeAllSegments()
{
    beginResetModel();
    _segments.clear();
    endResetModel();
}

void LineSegmentsModel::setSegments(const LineSegment* segments, size_t count)
{
    beginResetModel();
    _segments.clear();
    // A null pointer leaves the model empty, whatever count says.
    if (segments) {
        _segments.assign(segments, segments + count);
    }
    endResetModel();
}
