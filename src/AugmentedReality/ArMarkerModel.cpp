/*
 * Keeps the rows of a Qt list model in step with a list of heap-made markers that the model owns,
 * so that views can read and edit them by role. Single markers come and go through _append and
 * _removeRow; CSV imports gather a slice of rows and change the list once per slice. Edits find
 * their marker by row or uid, write to it and then emit dataChanged. A revision counter, raised by
 * the model's own row signals, tells a sliced import whether its uid table still matches the list.
 * Removing a marker deletes it, so pointers handed out last no longer than its row.
 */
#include "ArMarkerModel.h"

#include "Fact.h"
#include "GimbalSettings.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "SettingsManager.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointF>
#include <QScopeGuard>

#include <limits>

namespace {
// One sample of the video position filter stands for this many milliseconds of filter time.
constexpr int kProjectionCycleMsecs = 30;

// Null when a link of the chain does not exist yet. The constructor asks once, so a model made
// before the settings are there stays at one sample and does not follow the setting later.
Fact* programMarkerFilterTime()
{
    OrvApplication* app = OrvApplication::_app;
    OrvToolbox* toolbox = app ? app->toolbox() : nullptr;
    SettingsManager* settings = toolbox ? toolbox->settingsManager() : nullptr;
    return settings && settings->gimbalSettings() ? settings->gimbalSettings()->markerFilterTime() : nullptr;
}
} // namespace

ArMarkerModel::ArMarkerModel(QObject* parent)
    : ArMarkerModel(programMarkerFilterTime(), parent)
{
}

ArMarkerModel::ArMarkerModel(Fact* markerFilterTime, QObject* parent)
    : QAbstractListModel(parent)
{
    _follow(markerFilterTime);
    // An import pass keeps marker pointers in its uid table between slices. Each row change
    // counted here makes the next slice build the table anew instead of using pointers to markers
    // deleted since. Data changes need no count, as setData offers no way to change a uid.
    const auto listChanged = [this]() { ++_listRevision; };
    connect(this, &QAbstractItemModel::rowsInserted, this, listChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, listChanged);
    connect(this, &QAbstractItemModel::rowsMoved, this, listChanged);
    connect(this, &QAbstractItemModel::modelReset, this, listChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, listChanged);
}

ArMarkerModel::~ArMarkerModel()
{
    qDeleteAll(_markers);
}

void ArMarkerModel::_follow(Fact* markerFilterTime)
{
    if (!markerFilterTime) {
        return;
    }
    // The signal reports later changes only, so the present value is applied by hand right after
    // connecting.
    connect(markerFilterTime, &Fact::rawValueChanged, this, &ArMarkerModel::_onMarkerFilterTimeChanged);
    _onMarkerFilterTimeChanged(markerFilterTime->rawValue());
}

void ArMarkerModel::_onMarkerFilterTimeChanged(QVariant value)
{
    bool ok = false;
    const int milliseconds = value.toInt(&ok);
    if (!ok) {
        qCWarning(ArMarkerLog) << "_onMarkerFilterTimeChanged" << "marker filter time must be an integer:" << value;
        return;
    }
    // The division rounds down: 100 ms gives 3 samples, 30 ms gives 1. Anything below one cycle,
    // zero and negative values included, gives 1; comparing before the cast keeps a negative time
    // from turning into a huge unsigned length.
    const std::size_t samples = milliseconds >= kProjectionCycleMsecs
                                    ? static_cast<std::size_t>(milliseconds / kProjectionCycleMsecs)
                                    : 1;
    // Different times can come to the same length (100 ms and 110 ms are both 3 samples), and the
    // markers' filters are then left alone.
    if (samples == _videoPositionFilterLength) {
        return;
    }
    qCDebug(ArMarkerLog) << "Updating video position filter length to" << samples << "samples";
    _videoPositionFilterLength = samples;
    // Markers already in the list are changed here; those that addSymbol and the import make later
    // get the stored length from their constructor.
    for (ArMarker* marker : qAsConst(_markers)) {
        marker->setVideoPositionFilterLength(samples);
    }
}

int ArMarkerModel::rowCount(const QModelIndex&) const
{
    return _markers.count();
}

QVariant ArMarkerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= _markers.count()) {
        return QVariant();
    }
    const ArMarker* marker = _markers.at(index.row());
    switch (role) {
    case CategoryRole:        return static_cast<int>(marker->getCategory());
    case NameRole:            return marker->getName();
    case PositionRole:        return QVariant::fromValue(marker->getCoordinate());
    case AffiliationTypeRole: return static_cast<int>(marker->getAffiliationType());
    case SelectableRole:      return marker->getSelectable();
    case SelectedRole:        return marker->getIsSelected();
    case VideoPositionRole:   return marker->getVideoPosition();
    case IconRole:            return marker->getIcon();
    // The role hands out a pointer through which the marker can be changed, which this const
    // method has to cast for. The model still owns the marker.
    case ArMarkerRole:        return QVariant::fromValue(const_cast<ArMarker*>(marker));
    case DescriptionRole:     return marker->getDescription();
    case UidRole:             return marker->getUid();
    case IsLocalRole:         return marker->getCategory() == ArMarker::Local;
    case HighAccuracyRole:    return marker->getHighAccuracy();
    default:                  return QVariant();
    }
}

// Writes one role and tells the views, even when the value is the same as before. Roles without a
// case here, such as the uid, the category and the icon, cannot be set: the call returns false and
// no signal goes out.
bool ArMarkerModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= _markers.count()) {
        return false;
    }
    ArMarker* marker = _markers.at(index.row());
    QVector<int> roles{role};
    switch (role) {
    case NameRole:
        marker->setName(value.toString());
        break;
    case DescriptionRole:
        marker->setDescription(value.toString());
        break;
    case PositionRole:
        marker->setCoordinate(value.value<QGeoCoordinate>());
        break;
    case AffiliationTypeRole: {
        bool ok = false;
        const int number = value.toInt(&ok);
        // A number outside the enumeration is not one of its values.
        const bool known = ok && number >= OrvaneQmlGlobal::None && number <= OrvaneQmlGlobal::Unknown;
        // Text that is no number, or a number outside the range, becomes None rather than failing
        // the call.
        const auto affiliation = known ? static_cast<OrvaneQmlGlobal::AffiliationType>(number) : OrvaneQmlGlobal::None;
        marker->setAffiliationType(affiliation);
        const QString icon = iconFor(affiliation);
        if (!icon.isEmpty()) {
            marker->setIcon(icon);
        }
        // The icon follows the affiliation, so views have to read both roles again.
        roles = {AffiliationTypeRole, IconRole};
        break;
    }
    case SelectedRole:
        marker->setIsSelected(value.toBool());
        break;
    case HighAccuracyRole:
        marker->setHighAccuracy(value.toBool());
        break;
    case VideoPositionRole:
        // A null value means that the marker has no place in the video.
        if (value.isNull() || !value.isValid()) {
            marker->clearVideoPosition();
        } else {
            marker->setVideoPosition(value.toPointF());
        }
        break;
    default:
        return false;
    }
    emit dataChanged(index, index, roles);
    return true;
}

bool ArMarkerModel::setData(const QString& uid, const QVariant& value, int role)
{
    const int row = _getIndexByUid(uid);
    if (row < 0) {
        qCWarning(ArMarkerLog) << "setData" << "marker" << uid << "does not exist";
        return false;
    }
    return setData(index(row, 0), value, role);
}

QHash<int, QByteArray> ArMarkerModel::roleNames() const
{
    return {
        {CategoryRole, "category"},
        {NameRole, "name"},
        {PositionRole, "position"},
        {AffiliationTypeRole, "affiliationType"},
        {SelectableRole, "selectable"},
        {SelectedRole, "selected"},
        {VideoPositionRole, "videoPosition"},
        {IconRole, "icon"},
        {ArMarkerRole, "arMarker"},
        {DescriptionRole, "description"},
        {UidRole, "uid"},
        {IsLocalRole, "isLocal"},
        {HighAccuracyRole, "highAccuracy"},
    };
}

// An empty result means that the affiliation has no icon of its own; callers then leave the
// marker's icon as it is.
QString ArMarkerModel::iconFor(OrvaneQmlGlobal::AffiliationType affiliation)
{
    switch (affiliation) {
    case OrvaneQmlGlobal::Friendly: return QStringLiteral("/milspec/active/f-G.png");
    case OrvaneQmlGlobal::Hostile:  return QStringLiteral("/milspec/active/h-G.png");
    case OrvaneQmlGlobal::Neutral:  return QStringLiteral("/milspec/active/n-G.png");
    case OrvaneQmlGlobal::Unknown:  return QStringLiteral("/milspec/active/u-G.png");
    default:                        return QString();
    }
}

// The row is announced before the list grows, as Qt's model contract asks. The marker belongs to
// the model from here on. Callers emit sizeChanged themselves, so that a group of changes can
// share one signal.
void ArMarkerModel::_append(ArMarker* marker)
{
    const int row = _markers.count();
    beginInsertRows(QModelIndex(), row, row);
    _markers.append(marker);
    endInsertRows();
}

void ArMarkerModel::_removeRow(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    ArMarker* marker = _markers.takeAt(row);
    endRemoveRows();
    // Deleted only after endRemoveRows, so that views handling the removal signals can still use a
    // pointer they got from ArMarkerRole.
    delete marker;
}

QString ArMarkerModel::addSymbol(const QGeoCoordinate& coordinate, OrvaneQmlGlobal::AffiliationType affiliation)
{
    auto* marker = new ArMarker(_videoPositionFilterLength, nullptr);
    marker->setCategory(ArMarker::Local);
    // The counter does not go down when markers are removed, so names are not handed out twice:
    // after three calls and one removal the next marker is number 4.
    ++_markerCounter;
    marker->setName(QStringLiteral("SKL Marker %1").arg(_markerCounter));
    marker->setAffiliationType(affiliation);
    marker->setCoordinate(coordinate);
    marker->setIsSelected(false);
    marker->setId(ArMarker::Id{++_lastId});
    const QString icon = iconFor(affiliation);
    if (!icon.isEmpty()) {
        marker->setIcon(icon);
    }
    const QString uid = marker->createUid();
    marker->setUid(uid);
    connect(marker, &ArMarker::terrainQueryComplete, this, &ArMarkerModel::markerTerrainUpdated, Qt::UniqueConnection);
    _append(marker);
    // The query starts once the marker is in the list with its uid set, because
    // markerTerrainUpdated looks the uid up there and would find nothing if the answer came
    // earlier.
    marker->triggerTerrainQuery();
    emit sizeChanged();
    return uid;
}

// For markers whose name, uid, icon and category come from elsewhere. The uid should not be in the
// list yet (uidExists tells), since look-ups by uid stop at the first match.
QString ArMarkerModel::addSymbol(const QString& name, const QString& uid, const QGeoCoordinate& coordinate,
                                 OrvaneQmlGlobal::AffiliationType affiliation, const QString& icon,
                                 ArMarker::Category category)
{
    auto* marker = new ArMarker(_videoPositionFilterLength, nullptr);
    marker->setCategory(category);
    marker->setName(name);
    marker->setAffiliationType(affiliation);
    marker->setCoordinate(coordinate);
    marker->setIcon(icon);
    marker->setIsSelected(false);
    marker->setId(ArMarker::Id{++_lastId});
    marker->setUid(uid);
    connect(marker, &ArMarker::terrainQueryComplete, this, &ArMarkerModel::markerTerrainUpdated, Qt::UniqueConnection);
    _append(marker);
    marker->triggerTerrainQuery();
    emit sizeChanged();
    return uid;
}

// Takes over a marker made with new, which the model later deletes. Its id, uid and category stay
// as the caller set them.
int ArMarkerModel::addMarker(ArMarker* marker)
{
    _append(marker);
    emit sizeChanged();
    return _lastId;
}

// The marker is deleted, so the caller's pointer must not be used afterwards. A pointer that is
// not in the list is ignored, without a signal.
void ArMarkerModel::remove(ArMarker* arMarker)
{
    const int row = _markers.indexOf(arMarker);
    if (row < 0) {
        return;
    }
    _removeRow(row);
    emit sizeChanged();
}

void ArMarkerModel::remove(ArMarker::Id id)
{
    const QModelIndex found = find(id);
    if (!found.isValid()) {
        return;
    }
    _removeRow(found.row());
    emit sizeChanged();
}

void ArMarkerModel::removeSelected()
{
    bool removed = false;
    for (int row = 0; row < _markers.count();) {
        if (_markers.at(row)->getIsSelected()) {
            // The next marker moves up into this row, so the row number stays as it is; stepping
            // on would skip the second of two selected neighbours.
            _removeRow(row);
            removed = true;
        } else {
            ++row;
        }
    }
    if (removed) {
        emit sizeChanged();
    }
}

void ArMarkerModel::removeByUid(const QList<QString>& uids)
{
    for (const QString& uid : uids) {
        // Looked up afresh for each uid, because every removal shifts the rows behind it. Unknown
        // or repeated uids are passed over.
        const int row = _getIndexByUid(uid);
        if (row >= 0) {
            _removeRow(row);
        }
    }
    emit sizeChanged();
}

void ArMarkerModel::removeAll()
{
    beginResetModel();
    qDeleteAll(_markers);
    _markers.clear();
    endResetModel();
    emit sizeChanged();
}

QModelIndex ArMarkerModel::find(ArMarker::Id id) const
{
    for (int row = 0; row < _markers.count(); ++row) {
        if (_markers.at(row)->getId() == id) {
            return index(row, 0);
        }
    }
    return QModelIndex();
}

// Scans from the first row, so the cost grows with the list; the import keeps a hash instead of
// calling this for every row. The row found holds only until the list next changes.
int ArMarkerModel::_getIndexByUid(const QString& uid) const
{
    for (int row = 0; row < _markers.count(); ++row) {
        if (_markers.at(row)->getUid() == uid) {
            return row;
        }
    }
    return -1;
}

ArMarker* ArMarkerModel::markerByUid(const QString& uid) const
{
    const int row = _getIndexByUid(uid);
    return row >= 0 ? _markers.at(row) : nullptr;
}

QList<QString> ArMarkerModel::getSelected() const
{
    QList<QString> uids;
    for (const ArMarker* marker : _markers) {
        if (marker->getIsSelected()) {
            uids << marker->getUid();
        }
    }
    return uids;
}

void ArMarkerModel::toggleSelectAllMarkers(bool selectAll)
{
    for (int row = 0; row < _markers.count(); ++row) {
        // Goes through setData so that the views hear of each row.
        setData(index(row, 0), selectAll, SelectedRole);
    }
}

QList<Marker> ArMarkerModel::getMarkers() const
{
    QList<Marker> markers;
    for (const ArMarker* marker : _markers) {
        // Markers of other categories are left out, so what came from elsewhere is not handed on
        // as this station's own.
        if (marker->getCategory() != ArMarker::Local) {
            continue;
        }
        QString letter;
        switch (marker->getAffiliationType()) {
        case OrvaneQmlGlobal::Friendly: letter = QStringLiteral("f"); break;
        case OrvaneQmlGlobal::Hostile:  letter = QStringLiteral("h"); break;
        case OrvaneQmlGlobal::Neutral:  letter = QStringLiteral("n"); break;
        case OrvaneQmlGlobal::Unknown:  letter = QStringLiteral("u"); break;
        default:                        letter = QStringLiteral("o"); break;
        }
        markers.append(Marker{marker->getCoordinate(), letter, marker->getName()});
    }
    return markers;
}

QString ArMarkerModel::getCsvFileContent() const
{
    QStringList lines{ArMarker::getCsvHeader()};
    for (const ArMarker* marker : _markers) {
        lines << marker->getCsvLine();
    }
    QString content = lines.join(QLatin1Char('\n'));
    // The join puts line breaks between lines only. An empty list thus gives the header with a
    // line break after it, while a filled one ends with its last marker and no break.
    if (_markers.isEmpty()) {
        content += QLatin1Char('\n');
    }
    return content;
}

// Runs a whole import in one slice. If it stops with UidConflict, status.row is the zero-based
// data row in question: a stop at row 3 is carried on by calling again with startRow 3 and the
// operator's action. The rows before it are already in the list by then.
MarkerImportStatus ArMarkerModel::parseCsvContent(const QString& content, int startRow,
                                                  OrvaneQmlGlobal::IoConflictAction action, bool applyToAll)
{
    MarkerImportStatus status;
    if (content.isEmpty()) {
        status.status = MarkerImportStatus::EmptyContent;
        return status;
    }
    const QList<QStringList> records = ArMarker::splitCsvRecords(content);
    if (csvRecordsRefused(records, status)) {
        return status;
    }
    CsvImportPass pass;
    pass.row = startRow;
    pass.action = action;
    pass.applyToAll = applyToAll;
    importCsvRows(records, pass, std::numeric_limits<int>::max());
    return pass.status;
}

bool ArMarkerModel::csvRecordsRefused(const QList<QStringList>& records, MarkerImportStatus& status)
{
    // The first record is the header, so a file with one record has no markers.
    if (records.count() <= 1) {
        status.status = MarkerImportStatus::NoMarkerLines;
        return true;
    }
    const int dataLines = records.count() - 1;
    if (dataLines > maxImportMarkers) {
        status.status = MarkerImportStatus::TooManyMarkers;
        // Here row carries the number of marker rows in the file, not the place of one. A file of
        // 10000 rows passes; one of 10001 is refused with row 10001.
        status.row = dataLines;
        return true;
    }
    return false;
}

bool ArMarkerModel::importCsvRows(const QList<QStringList>& records, CsvImportPass& pass, int maxRows, int shareMsecs)
{
    MarkerImportStatus& status = pass.status;
    const int dataLines = records.count() - 1;
    // Capping maxRows at the file's length first keeps the sum from overflowing when
    // parseCsvContent passes the largest int. With 10 data rows, a pass at row 4 and maxRows 3,
    // the slice ends before row 7.
    const int lastRow = qMin(dataLines, qMax(0, pass.row) + qMin(maxRows, dataLines));
    QElapsedTimer clock;
    clock.start();

    // One look-up per row for its uid, among the markers there before and those this import
    // adds; new markers join the list together and replaced ones leave it together, so a
    // file of many rows costs one pass, not one scan of the whole list per row. The table
    // goes on from the pass's last slice unless the list changed in between (markers may
    // come and go between two slices); else it is made anew.
    QHash<QString, ArMarker*>& byUid = pass.byUid;
    // A new pass starts with the highest revision number, which the list's counter does not match,
    // so its first slice fills the table.
    if (pass.listRevision != _listRevision) {
        byUid.clear();
        byUid.reserve(_markers.count() + lastRow - qMax(0, pass.row));
        for (ArMarker* marker : qAsConst(_markers)) {
            byUid.insert(marker->getUid(), marker);
        }
    }
    // The table as the list stands when this slice ends.
    const auto tableKept = qScopeGuard([&]() { pass.listRevision = _listRevision; });
    QList<ArMarker*> added;
    QSet<ArMarker*> replaced;
    // Called once per slice, whether it ends on a conflict, on time or on its last row. A replaced
    // marker is either in the list or in added, so it is deleted once, by the branch that holds
    // it. Replacements are appended, so they stand at the end of the list and not in the old row.
    const auto commit = [&] {
        if (!replaced.isEmpty()) {
            // Replaced markers leave in runs of neighbouring rows, from the last row up, each
            // run told to the views as the rows it is, so that a list keeps its place.
            for (int last = _markers.count() - 1; last >= 0; --last) {
                if (!replaced.contains(_markers.at(last))) {
                    continue;
                }
                int first = last;
                while (first > 0 && replaced.contains(_markers.at(first - 1))) {
                    --first;
                }
                // The pointers are copied out before the erase, so that the markers can be deleted
                // once the views know that the rows are gone.
                const QList<ArMarker*> leaving = _markers.mid(first, last - first + 1);
                beginRemoveRows(QModelIndex(), first, last);
                _markers.erase(_markers.begin() + first, _markers.begin() + last + 1);
                endRemoveRows();
                qDeleteAll(leaving);
                last = first;
            }
            // A row of this file that a later row replaced never joins the list.
            QList<ArMarker*> stillAdded;
            for (ArMarker* marker : qAsConst(added)) {
                if (replaced.contains(marker)) {
                    delete marker;
                } else {
                    stillAdded.append(marker);
                }
            }
            added = stillAdded;
        }
        if (!added.isEmpty()) {
            const int first = _markers.count();
            beginInsertRows(QModelIndex(), first, first + added.count() - 1);
            _markers.append(added);
            endInsertRows();
        }
    };

    OrvaneQmlGlobal::IoConflictAction& current = pass.action;
    int i = qMax(0, pass.row);
    for (; i < lastRow; ++i) {
        // Record 0 is the header, so data row i is record i + 1. The same sum gives the row
        // number, counted from 1, that is shown for a rejected row.
        const QStringList& fields = records.at(i + 1);
        if (static_cast<std::size_t>(fields.count()) < ArMarker::csvFieldCount) {
            qCInfo(ArMarkerLog) << "parseCsvContent" << "line length too short, row " << i << ". Provided length "
                                << fields.count() << " expected length " << ArMarker::csvFieldCount;
            status.invalidMarkers.insert(QStringLiteral("Unknown name: row %1").arg(i + 1));
            continue;
        }
        auto* marker = new ArMarker(_videoPositionFilterLength, nullptr);
        if (!marker->fromCsvLine(fields)) {
            qCInfo(ArMarkerLog) << "parseCsvContent" << "failed to parse csv line, row " << i;
            status.invalidMarkers.insert(QStringLiteral("Unknown name: row %1").arg(i + 1));
            delete marker;
            continue;
        }
        // Finds markers in the list and rows read earlier from this same file, so a uid repeated
        // within the file is a conflict too.
        const auto existing = byUid.constFind(marker->getUid());
        if (existing != byUid.constEnd()) {
            if (current == OrvaneQmlGlobal::IO_ACTION_REPLACE) {
                // The old marker stays alive until commit, as the views still show it.
                replaced.insert(existing.value());
            } else if (current == OrvaneQmlGlobal::IO_ACTION_SKIP) {
                delete marker;
                marker = nullptr;
            } else {
                status.status = MarkerImportStatus::UidConflict;
                status.row = i;
                status.conflictName = marker->getName();
                // The pass stays on the conflicting row, so that the next call reads it again,
                // this time with the action chosen for it.
                pass.row = i;
                delete marker;
                commit();
                return true;
            }
            // Without applyToAll a decision serves one conflict, and the next one stops the pass
            // again. A skipped row uses up its decision as well, which is why it gets here with a
            // null marker before it is left.
            current = pass.applyToAll ? current : OrvaneQmlGlobal::IO_ACTION_NONE;
            if (!marker) {
                continue;
            }
        }
        // Imported markers count as placed at this station, so getMarkers includes them.
        marker->setCategory(ArMarker::Local);
        marker->setId(ArMarker::Id{++_lastId});
        const QString icon = iconFor(marker->getAffiliationType());
        if (!icon.isEmpty()) {
            marker->setIcon(icon);
        }
        // Takes the place of a replaced marker's entry, so a later row with this uid meets the new
        // marker.
        byUid.insert(marker->getUid(), marker);
        added.append(marker);
        if (shareMsecs >= 0 && clock.elapsed() >= shareMsecs) {
            // The break bypasses the loop's own increment. This row is already in added, and the
            // next slice would otherwise read it a second time.
            ++i;
            break;
        }
    }
    pass.row = i;
    commit();
    emit sizeChanged();
    // Rows are left: the caller goes on with the same records and the same pass.
    if (i < dataLines) {
        return false;
    }
    status.status = status.invalidMarkers.isEmpty() ? MarkerImportStatus::Success : MarkerImportStatus::InvalidMarkers;
    // A pass carried on after a conflict still holds that conflict's row, which means nothing once
    // the import has ended.
    status.row = 0;
    return true;
}

// Replaces the contents with copies that this model owns. The source must be another model, as
// this list is emptied before the source is read.
void ArMarkerModel::deepCopy(const ArMarkerModel& from)
{
    beginResetModel();
    qDeleteAll(_markers);
    _markers.clear();
    endResetModel();
    for (const ArMarker* marker : from._markers) {
        _append(new ArMarker(*marker));
    }
    emit sizeChanged();
}

// Compares by uid, so the order of rows does not matter. As the counts are equal and uids are
// taken to be unique, finding every buffer marker here also shows that this list holds no others.
bool ArMarkerModel::equalsBuffer(const ArMarkerModel& buffer) const
{
    if (rowCount() != buffer.rowCount()) {
        return false;
    }
    for (const ArMarker* bufferMarker : buffer._markers) {
        const ArMarker* live = markerByUid(bufferMarker->getUid());
        if (!live) {
            qCWarning(ArMarkerLog) << "equalsBuffer" << "missing matching marker in model";
            return false;
        }
        if (!live->equalDisplayContent(*bufferMarker)) {
            return false;
        }
    }
    return true;
}

// Writes the differences into the live markers instead of replacing them, so that rows, pointers
// and selection stay. A marker the buffer shares unchanged sends no signal, and one the live list
// lacks is not added.
void ArMarkerModel::updateFromBuffer(const ArMarkerModel& buffer)
{
    for (const ArMarker* bufferMarker : buffer._markers) {
        const int row = _getIndexByUid(bufferMarker->getUid());
        if (row < 0) {
            qCWarning(ArMarkerLog) << "updateFromBuffer" << "missing matching buffer marker in model";
            continue;
        }
        ArMarker* live = _markers.at(row);
        QVector<int> roles;
        if (live->getName() != bufferMarker->getName()) {
            live->setName(bufferMarker->getName());
            roles << NameRole;
        }
        if (live->getDescription() != bufferMarker->getDescription()) {
            live->setDescription(bufferMarker->getDescription());
            roles << DescriptionRole;
        }
        if (live->getAffiliationType() != bufferMarker->getAffiliationType()) {
            live->setAffiliationType(bufferMarker->getAffiliationType());
            const QString icon = iconFor(bufferMarker->getAffiliationType());
            if (!icon.isEmpty()) {
                live->setIcon(icon);
            }
            roles << AffiliationTypeRole << IconRole;
        }
        if (live->getCoordinate() != bufferMarker->getCoordinate()) {
            live->setCoordinate(bufferMarker->getCoordinate());
            roles << PositionRole;
        }
        if (!roles.isEmpty()) {
            emit dataChanged(index(row, 0), index(row, 0), roles);
        }
    }
}

void ArMarkerModel::triggerTerrainQuery(const QString& uid)
{
    ArMarker* marker = markerByUid(uid);
    if (!marker) {
        qCWarning(ArMarkerLog) << "triggerTerrainQuery" << "marker" << uid << "does not exist";
        return;
    }
    marker->triggerTerrainQuery();
}

// The answer names a uid rather than a row, since rows may have shifted or the marker may have
// been removed since the query began.
void ArMarkerModel::markerTerrainUpdated(const QString& uid)
{
    const int row = _getIndexByUid(uid);
    if (row < 0) {
        qCWarning(ArMarkerLog) << "markerTerrainUpdated" << "marker" << uid << "does not exist";
        return;
    }
    emit dataChanged(index(row, 0), index(row, 0), {PositionRole});
}
