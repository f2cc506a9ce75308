/*
 * Builds a live tree of systems, messages and fields from received MAVLink packets and feeds
 * chosen fields to charts. _receiveMessage finds or creates the vehicle and message,
 * OrvMAVLinkMessage::update decodes the payload, and each field then gets its text and, while
 * charted, a time-stamped sample. Decoding is skipped for a message that is neither selected nor
 * charted, though it is still counted. One timer in the controller refreshes message rates, and
 * one in each chart moves the time window and redraws the lines. Fields and charts point at each
 * other, so every teardown path separates them before either side is deleted.
 */
#include "MAVLinkInspectorController.h"

#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "Orv.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "Vehicle.h"

#include <QQmlEngine>
#include <QtCharts/QXYSeries>

#include <cfloat>
#include <cstring>

ORV_LOGGING_CATEGORY(MAVLinkInspectorLog, "MAVLinkInspectorLog")

QT_CHARTS_USE_NAMESPACE

namespace {

// The table is indexed by the MAVLINK_TYPE value itself, so its order has to follow that
// enumeration. A value outside it gives "?" instead of reading past the table.
const char* typeName(int type)
{
    static const char* names[] = { "char", "uint8_t", "int8_t", "uint16_t", "int16_t", "uint32_t",
                                   "int32_t", "uint64_t", "int64_t", "float", "double" };
    return type >= 0 && type <= MAVLINK_TYPE_DOUBLE ? names[type] : "?";
}

// The default covers the 64-bit integers and double. It would also answer 8 for an unknown type,
// which is why _updateFields filters those out before calling.
int typeBytes(int type)
{
    switch (type) {
    case MAVLINK_TYPE_CHAR: case MAVLINK_TYPE_UINT8_T: case MAVLINK_TYPE_INT8_T: return 1;
    case MAVLINK_TYPE_UINT16_T: case MAVLINK_TYPE_INT16_T: return 2;
    case MAVLINK_TYPE_UINT32_T: case MAVLINK_TYPE_INT32_T: case MAVLINK_TYPE_FLOAT: return 4;
    default: return 8;
    }
}

// Copying the bytes avoids an unaligned access, since a field's offset need not suit the alignment
// of T. The caller must ensure that offset + sizeof(T) stays inside the buffer.
template <typename T>
T readAt(const uint8_t* payload, unsigned offset)
{
    T value;
    std::memcpy(&value, payload + offset, sizeof(T));
    return value;
}

// One element as text and as chart value; SYSTEM_TIME's times as clock texts.
void element(const uint8_t* p, unsigned offset, int type, bool systemTime, QString& text, qreal& value)
{
    // The text is made from the typed value and not from the qreal, so 64-bit integers above 2^53
    // still print exactly while their chart value is rounded to the nearest double.
    switch (type) {
    case MAVLINK_TYPE_UINT8_T:  value = readAt<uint8_t>(p, offset); text = QString::number(readAt<uint8_t>(p, offset)); break;
    case MAVLINK_TYPE_INT8_T:   value = readAt<int8_t>(p, offset); text = QString::number(readAt<int8_t>(p, offset)); break;
    case MAVLINK_TYPE_UINT16_T: value = readAt<uint16_t>(p, offset); text = QString::number(readAt<uint16_t>(p, offset)); break;
    case MAVLINK_TYPE_INT16_T:  value = readAt<int16_t>(p, offset); text = QString::number(readAt<int16_t>(p, offset)); break;
    case MAVLINK_TYPE_INT32_T:  value = readAt<int32_t>(p, offset); text = QString::number(readAt<int32_t>(p, offset)); break;
    case MAVLINK_TYPE_INT64_T:  value = readAt<int64_t>(p, offset); text = QString::number(readAt<int64_t>(p, offset)); break;
    case MAVLINK_TYPE_UINT32_T: {
        const uint32_t v = readAt<uint32_t>(p, offset);
        value = v;
        // The milliseconds are counted from an epoch of zero and shown in UTC, so no local time
        // offset creeps in: 3661000 gives "01:01:01". Only the time of day is shown, so 90000000
        // (25 hours) reads "01:00:00".
        text = systemTime ? QDateTime::fromMSecsSinceEpoch(v, Qt::UTC).toString(QStringLiteral("HH:mm:ss")) : QString::number(v);
        break;
    }
    case MAVLINK_TYPE_UINT64_T: {
        const uint64_t v = readAt<uint64_t>(p, offset);
        value = static_cast<qreal>(v);
        // The 64-bit time is in microseconds, while QDateTime takes milliseconds, hence the
        // division by 1000.
        text = systemTime ? QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(v / 1000), Qt::UTC).toString(QStringLiteral("yyyy MM dd HH:mm:ss"))
                          : QString::number(v);
        break;
    }
    // Six significant digits are for display only: 1234567 becomes "1.23457e+06", while the chart
    // value keeps the precision of the type.
    case MAVLINK_TYPE_FLOAT:    value = readAt<float>(p, offset); text = QString::number(readAt<float>(p, offset), 'g', 6); break;
    case MAVLINK_TYPE_DOUBLE:   value = readAt<double>(p, offset); text = QString::number(readAt<double>(p, offset), 'g', 6); break;
    // Characters land here. They have no numeric meaning for a chart, so the value is 0 and
    // _updateFields marks such fields as not selectable.
    default:
        text = QString(QLatin1Char(static_cast<char>(p[offset])));
        value = 0;
        break;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// OrvMAVLinkMessageField

OrvMAVLinkMessageField::OrvMAVLinkMessageField(OrvMAVLinkMessage* parent, const QString& name, const QString& type)
    : QObject(parent)
    , _type(type)
    , _name(name)
    , _msg(parent)
{
}

QString OrvMAVLinkMessageField::label() const
{
    return _msg->name() + QStringLiteral(": ") + _name;
}

// Returns 0 for a field without a chart, which is also the index of the first chart. Callers that
// must tell the two apart have to look at the chart itself.
int OrvMAVLinkMessageField::chartIndex() const
{
    return _chart ? _chart->chartIndex() : 0;
}

void OrvMAVLinkMessageField::setSelectable(bool sel)
{
    if (_selectable != sel) {
        _selectable = sel;
        emit selectableChanged();
    }
}

// A field feeds one series at a time; a further call is ignored until delSeries has run.
void OrvMAVLinkMessageField::addSeries(MAVLinkChartController* chart, QAbstractSeries* series)
{
    if (_pSeries) {
        return;
    }
    _chart = chart;
    _pSeries = series;
    emit seriesChanged();
    _dataIndex = 0;
    // The message must learn that one of its fields is charted, otherwise update would stop
    // decoding it as soon as it is no longer selected.
    _msg->updateFieldSelection();
}

// Undoes addSeries on the field's side only. The chart's own list is maintained by
// MAVLinkChartController::delSeries and by the chart's destructor, which both call this.
void OrvMAVLinkMessageField::delSeries()
{
    // Both pointers are tested so that a field whose series is already gone, but which still names
    // a chart, is cleaned up too.
    if (!_pSeries && !_chart) {
        return;
    }
    _values.clear();
    // The line is emptied while the series pointer is still at hand; otherwise the old points
    // would stay on screen.
    if (auto* lineSeries = qobject_cast<QXYSeries*>(_pSeries.data())) {
        lineSeries->replace(_values);
    }
    _pSeries = nullptr;
    _chart = nullptr;
    emit seriesChanged();
    _msg->updateFieldSelection();
}

// Called from the chart's refresh timer, so the cost of redrawing does not depend on how fast
// messages arrive. With fewer than two points there is no line to draw.
void OrvMAVLinkMessageField::updateSeries()
{
    const int count = _values.count();
    if (count < 2) {
        return;
    }
    auto* lineSeries = qobject_cast<QXYSeries*>(_pSeries.data());
    if (!lineSeries) {
        return;
    }
    // Oldest to newest: from the write index to the end, then from the start.
    _ordered.resize(0);
    _ordered.reserve(count);
    // Until the buffer is full, samples lie in order of arrival from index 0. Once full,
    // _dataIndex is the next slot to overwrite and so the oldest. With four slots holding times 5,
    // 6, 3, 4 and _dataIndex 2, the result is 3, 4, 5, 6. An index equal to count is valid: the
    // last slot was just written, so slot 0 is the oldest and the second loop copies everything.
    const int start = count < kMaxPoints ? 0 : qBound(0, _dataIndex, count);
    for (int i = start; i < count; i++) {
        _ordered.append(_values[i]);
    }
    for (int i = 0; i < start; i++) {
        _ordered.append(_values[i]);
    }
    lineSeries->replace(_ordered);
}

// The text is announced only when it changes, but a charted field stores a sample on every call,
// so a constant value still draws a continuing line.
void OrvMAVLinkMessageField::updateValue(const QString& newValue, qreal v)
{
    if (_value != newValue) {
        _value = newValue;
        emit valueChanged();
    }
    if (!_pSeries || !_chart) {
        return;
    }
    // This is the same clock that updateXRange uses for the window. Samples stamped from another
    // clock would fall outside the visible range.
    const qreal now = static_cast<qreal>(Orv::bootTimeMilliseconds());
    if (_values.count() < kMaxPoints) {
        if (_values.capacity() < kMaxPoints) {
            _values.reserve(kMaxPoints);
        }
        _values.append(QPointF(now, v));
    } else {
        // The wrap happens just before a write and not after the increment, so between calls
        // _dataIndex may equal the buffer's size. updateSeries allows for that.
        if (_dataIndex >= _values.count()) {
            _dataIndex = 0;
        }
        _values[_dataIndex] = QPointF(now, v);
        _dataIndex++;
    }
    // Index 0 is the "Auto" entry of the range table. The whole buffer is scanned again because
    // overwriting an old peak can shrink the range, which a running minimum and maximum would
    // miss.
    if (_chart->rangeYIndex() == 0) {
        qreal vmin = DBL_MAX;
        qreal vmax = -DBL_MAX;
        for (const QPointF& point : qAsConst(_values)) {
            vmin = qMin(vmin, point.y());
            vmax = qMax(vmax, point.y());
        }
        bool changed = false;
        // The small tolerance keeps negligible changes from triggering a new axis range with every
        // sample.
        if (qAbs(_rangeMin - vmin) > 0.000001) {
            _rangeMin = vmin;
            changed = true;
        }
        if (qAbs(_rangeMax - vmax) > 0.000001) {
            _rangeMax = vmax;
            changed = true;
        }
        if (changed) {
            _chart->updateYRange();
        }
    }
}

// ---------------------------------------------------------------------------
// OrvMAVLinkMessage

OrvMAVLinkMessage::OrvMAVLinkMessage(QObject* parent, const mavlink_message_t* message)
    : QObject(parent)
{
    // A full copy is kept because the caller's packet lives only for the duration of
    // _receiveMessage.
    _message = *message;
    _info = mavlink_get_message_info(&_message);
    // A message ID unknown to the MAVLink tables leaves an object with an empty name and no
    // fields. It is still listed and counted, but update never decodes it.
    if (!_info) {
        qCWarning(MAVLinkInspectorLog) << QStringLiteral("OrvMAVLinkMessage NULL msgInfo msgid(%1)").arg(_message.msgid);
        return;
    }
    _name = QString::fromLatin1(_info->name);
    qCDebug(MAVLinkInspectorLog) << "New Message:" << _name;
    // Fields are created in the order of the info table. _updateFields pairs the two by index, so
    // neither order may change alone.
    for (unsigned i = 0; i < _info->num_fields; i++) {
        const mavlink_field_info_t& field = _info->fields[i];
        _fields.append(new OrvMAVLinkMessageField(this, QString::fromLatin1(field.name), QString::fromLatin1(typeName(field.type))));
    }
}

OrvMAVLinkMessage::~OrvMAVLinkMessage()
{
    _fields.clearAndDeleteContents();
}

// Run by a field after it gains or loses its series. One charted field is enough to keep the whole
// message being decoded.
void OrvMAVLinkMessage::updateFieldSelection()
{
    bool sel = false;
    for (int i = 0; i < _fields.count(); i++) {
        auto* field = qobject_cast<OrvMAVLinkMessageField*>(_fields.get(i));
        if (field && field->series()) {
            sel = true;
            break;
        }
    }
    if (sel != _fieldSelected) {
        _fieldSelected = sel;
        emit fieldSelectedChanged();
    }
}

// Smooths the count of messages since the previous call, giving the newest interval a weight of
// 0.8. With a previous rate of 10 and 20 new messages the result is 0.2 * 10 + 0.8 * 20 = 18; if
// the messages then stop, it falls to 3.6. The count is not divided by elapsed time, so the figure
// is per tick of the controller's frequency timer.
void OrvMAVLinkMessage::updateFreq()
{
    const quint64 msgCount = _count - _lastCount;
    _messageHz = (0.2 * _messageHz) + (0.8 * msgCount);
    _lastCount = _count;
    emit freqChanged();
}

void OrvMAVLinkMessage::setSelected(bool sel)
{
    if (_selected != sel) {
        _selected = sel;
        emit selectedChanged();
    }
}

// The count comes first so that rates stay correct for messages nobody is looking at; the costlier
// decoding is done only for a selected or charted message.
void OrvMAVLinkMessage::update(const mavlink_message_t* message)
{
    _count++;
    if (!_selected && !_fieldSelected) {
        return;
    }
    if (!_info) {
        qCWarning(MAVLinkInspectorLog) << QStringLiteral("OrvMAVLinkMessage::update NULL msgInfo msgid(%1)").arg(message->msgid);
        return;
    }
    // _updateFields walks both lists with one index, so a differing length means the pairing
    // cannot be relied on.
    if (_fields.count() != static_cast<int>(_info->num_fields)) {
        qCWarning(MAVLinkInspectorLog) << QStringLiteral("OrvMAVLinkMessage::update msgInfo field count mismatch msgid(%1)").arg(message->msgid);
        return;
    }
    _message = *message;
    _updateFields();
    emit messageChanged();
}

void OrvMAVLinkMessage::_updateFields()
{
    // A shortened MAVLink 2 payload reads as zero-filled.
    uint8_t payload[MAVLINK_MAX_PAYLOAD_LEN + 8] = {};
    // The length carried in the packet is capped, so the copy cannot run past the local buffer.
    std::memcpy(payload, _MAV_PAYLOAD(&_message), qMin<size_t>(_message.len, MAVLINK_MAX_PAYLOAD_LEN));
    const bool systemTime = _message.msgid == MAVLINK_MSG_ID_SYSTEM_TIME;

    for (unsigned i = 0; i < _info->num_fields; i++) {
        const mavlink_field_info_t& info = _info->fields[i];
        auto* field = qobject_cast<OrvMAVLinkMessageField*>(_fields.get(static_cast<int>(i)));
        // An unknown type has no known size or reader, so the field keeps its last value.
        if (!field || info.type > MAVLINK_TYPE_DOUBLE) {
            continue;
        }
        const int size = typeBytes(info.type);
        const unsigned length = info.array_length;
        // Keeps the reads below inside the payload. Scalars have an array length of 0 and count as
        // one element. With a limit of 255, ten uint16_t at offset 240 would end at 260, so that
        // field is skipped.
        if (info.wire_offset + static_cast<unsigned>(size) * qMax(length, 1u) > MAVLINK_MAX_PAYLOAD_LEN) {
            continue;
        }
        QString text;
        qreal value = 0;
        if (length > 0) {
            if (info.type == MAVLINK_TYPE_CHAR) {
                QByteArray chars(reinterpret_cast<const char*>(payload + info.wire_offset), static_cast<int>(length));
                chars[static_cast<int>(length) - 1] = '\0';
                // Conversion stops at the first zero byte, so the padding behind a short text does
                // not show.
                text = QString::fromLatin1(chars.constData());
                field->setSelectable(false);
            } else {
                QStringList parts;
                for (unsigned n = 0; n < length; n++) {
                    QString part;
                    qreal v = 0;
                    element(payload, info.wire_offset + n * static_cast<unsigned>(size), info.type, false, part, v);
                    // The text lists all elements, but a chart line takes one number per message,
                    // so the first element is used: 3, 5, 7 shows as "3, 5, 7" and plots 3.
                    if (n == 0) {
                        value = v;
                    }
                    parts << part;
                }
                text = parts.join(QStringLiteral(", "));
            }
        } else {
            element(payload, info.wire_offset, info.type, systemTime, text, value);
            if (info.type == MAVLINK_TYPE_CHAR) {
                field->setSelectable(false);
            }
        }
        field->updateValue(text, value);
    }
}

// ---------------------------------------------------------------------------
// OrvMAVLinkVehicle

OrvMAVLinkVehicle::OrvMAVLinkVehicle(QObject* parent, quint8 id)
    : QObject(parent)
    , _id(id)
{
}

// Charts hold plain pointers to the fields, so they must let go before the messages and their
// fields are deleted.
OrvMAVLinkVehicle::~OrvMAVLinkVehicle()
{
    releaseCharts();
    _messages.clearAndDeleteContents();
}

void OrvMAVLinkVehicle::releaseCharts()
{
    for (int i = 0; i < _messages.count(); i++) {
        auto* message = qobject_cast<OrvMAVLinkMessage*>(_messages.get(i));
        if (!message) {
            continue;
        }
        for (int j = 0; j < message->fields()->count(); j++) {
            auto* field = qobject_cast<OrvMAVLinkMessageField*>(message->fields()->get(j));
            if (field && field->chart()) {
                // Going through the chart clears both sides: the field forgets its chart, and the
                // chart drops the field from its list and stops its timer if that was the last
                // one.
                field->chart()->delSeries(field);
            }
        }
    }
}

// Charts are released and the lookup table is emptied before the messages are deleted, so neither
// is left with pointers to dead objects. Resetting _full starts the limit on message kinds afresh.
void OrvMAVLinkVehicle::clearMessages()
{
    releaseCharts();
    _byKey.clear();
    _full = false;
    _messages.clearAndDeleteContents();
    emit messagesChanged();
}

void OrvMAVLinkVehicle::_checkCompID(OrvMAVLinkMessage* message)
{
    // The "All" entry sits at the front, so a component at position i in _compIDs is at i + 1 in
    // _compIDsStr. After component 1 is first heard, the lists are {1} and {"All", "1"}.
    if (_compIDsStr.isEmpty()) {
        _compIDsStr << tr("All");
    }
    if (!_compIDs.contains(static_cast<int>(message->cid()))) {
        const int cid = static_cast<int>(message->cid());
        _compIDs.append(cid);
        _compIDsStr << QString::number(cid);
        emit compIDsChanged();
    }
}

// Inserts a new message in name order while keeping the same message selected. The vehicle's first
// message becomes the selected one.
void OrvMAVLinkVehicle::append(OrvMAVLinkMessage* message)
{
    OrvMAVLinkMessage* selectedMsg = nullptr;
    if (_messages.count()) {
        // The selection is stored as an index, which the insertion may shift, so the object is
        // remembered before the list changes.
        selectedMsg = qobject_cast<OrvMAVLinkMessage*>(_messages.get(_selected));
    } else {
        message->setSelectedQuietly(true);
    }
    _byKey.insert(_key(message->id(), message->cid()), message);

    // Sorted by name; equal names keep their order of arrival.
    QList<QObject*> list;
    list.reserve(_messages.count() + 1);
    for (int i = 0; i < _messages.count(); i++) {
        list.append(_messages.get(i));
    }
    // upper_bound needs the list already sorted, which holds because this method does the
    // inserting. It returns the place after any equal names.
    auto position = std::upper_bound(list.begin(), list.end(), message, [](QObject* a, QObject* b) {
        auto* ma = qobject_cast<OrvMAVLinkMessage*>(a);
        auto* mb = qobject_cast<OrvMAVLinkMessage*>(b);
        return ma && mb && ma->name() < mb->name();
    });
    list.insert(position, message);
    // The list is replaced inside a single model reset, so views do not see it half changed.
    _messages.beginReset();
    _messages.swapObjectList(list);
    _messages.endReset();
    // Messages behind the insertion point have moved by one, so their positions are announced
    // again.
    for (int i = 0; i < _messages.count(); i++) {
        if (auto* m = qobject_cast<OrvMAVLinkMessage*>(_messages.get(i))) {
            emit m->indexChanged();
        }
    }
    _checkCompID(message);
    emit messagesChanged();
    if (selectedMsg) {
        // Looks up where the remembered message went: if it was at 2 and the new one sorts before
        // it, it is now at 3.
        const int idx = findMessage(selectedMsg);
        if (idx != -1) {
            _selected = idx;
            emit selectedChanged();
        }
    }
}

int OrvMAVLinkVehicle::findMessage(OrvMAVLinkMessage* message)
{
    for (int i = 0; i < _messages.count(); i++) {
        if (_messages.get(i) == message) {
            return i;
        }
    }
    return -1;
}

// An index past the end is ignored, while a negative one clears the selection. All messages are
// deselected first, so at most one is left selected and decoded for display.
void OrvMAVLinkVehicle::setSelected(int sel)
{
    if (sel >= _messages.count()) {
        return;
    }
    _selected = sel;
    emit selectedChanged();
    for (int i = 0; i < _messages.count(); i++) {
        if (auto* m = qobject_cast<OrvMAVLinkMessage*>(_messages.get(i))) {
            m->setSelected(false);
        }
    }
    if (sel >= 0) {
        if (auto* m = qobject_cast<OrvMAVLinkMessage*>(_messages.get(sel))) {
            m->setSelected(true);
        }
    }
}

// ---------------------------------------------------------------------------
// MAVLinkChartController

MAVLinkChartController::MAVLinkChartController(MAVLinkInspectorController* parent, int index)
    : QObject(parent)
    , _index(index)
    , _controller(parent)
{
    connect(&_updateSeriesTimer, &QTimer::timeout, this, &MAVLinkChartController::_refreshSeries);
    // Reads the controller's time scale table, so charts may be created only after _init has
    // filled it. The refresh timer stays idle until a field is added.
    updateXRange();
}

MAVLinkChartController::~MAVLinkChartController()
{
    // The fields outlive the chart: they must not keep drawing into it.
    _updateSeriesTimer.stop();
    // The list is emptied before the loop, so anything triggered by a field's signals finds a
    // chart without fields instead of a list being walked.
    const QVariantList fields = std::exchange(_chartFields, {});
    for (const QVariant& item : fields) {
        auto* field = qvariant_cast<OrvMAVLinkMessageField*>(item);
        if (field && field->chart() == this) {
            field->delSeries();
        }
    }
}

// A fixed range is symmetric about zero: index 3 is the 100 entry and gives -100 to 100. Index 0
// sets no limits here; they come from the data through updateYRange.
void MAVLinkChartController::setRangeYIndex(quint32 r)
{
    if (static_cast<int>(r) >= _controller->rangeSt().count()) {
        return;
    }
    _rangeYIndex = r;
    emit rangeYIndexChanged();
    if (r > 0) {
        const qreal range = _controller->rangeSt()[static_cast<int>(r)]->range;
        _rangeYMin = -range;
        emit rangeYMinChanged();
        _rangeYMax = range;
        emit rangeYMaxChanged();
    }
}

void MAVLinkChartController::setRangeXIndex(quint32 t)
{
    // The index is stored unchecked; updateXRange tests it and leaves the window alone if it is
    // out of range.
    _rangeXIndex = t;
    emit rangeXIndexChanged();
    updateXRange();
}

// The window ends at the present and reaches back by the chosen scale. At 65000 ms with the
// 10-second entry it runs from 55000 to 65000. The QDateTime values merely carry time since boot
// and are not calendar dates.
void MAVLinkChartController::updateXRange()
{
    if (static_cast<int>(_rangeXIndex) < _controller->timeScaleSt().count()) {
        const qint64 t = static_cast<qint64>(Orv::bootTimeMilliseconds());
        _rangeXMax = QDateTime::fromMSecsSinceEpoch(t);
        _rangeXMin = QDateTime::fromMSecsSinceEpoch(t - _controller->timeScaleSt()[static_cast<int>(_rangeXIndex)]->timeScale);
        emit rangeXMinChanged();
        emit rangeXMaxChanged();
    }
}

// Takes the union of the fields' ranges, so -1 to 2 and 0 to 5 give -1 to 5. Without fields it
// returns early, as the starting extremes would otherwise become the axis limits.
void MAVLinkChartController::updateYRange()
{
    if (_chartFields.isEmpty()) {
        return;
    }
    qreal vmin = DBL_MAX;
    qreal vmax = -DBL_MAX;
    for (const QVariant& item : qAsConst(_chartFields)) {
        auto* field = qvariant_cast<OrvMAVLinkMessageField*>(item);
        if (field) {
            vmin = qMin(vmin, field->rangeMin());
            vmax = qMax(vmax, field->rangeMax());
        }
    }
    if (qAbs(_rangeYMin - vmin) > 0.000001) {
        _rangeYMin = vmin;
        emit rangeYMinChanged();
    }
    if (qAbs(_rangeYMax - vmax) > 0.000001) {
        _rangeYMax = vmax;
        emit rangeYMaxChanged();
    }
}

void MAVLinkChartController::addSeries(OrvMAVLinkMessageField* field, QAbstractSeries* series)
{
    if (!field || !series) {
        return;
    }
    const QVariant f = QVariant::fromValue(field);
    if (_chartFields.contains(f)) {
        return;
    }
    _chartFields.append(f);
    field->addSeries(this, series);
    emit chartFieldsChanged();
    // Each added field restarts the interval of a timer that is already running; one timer serves
    // all fields of the chart.
    _updateSeriesTimer.start(kRefreshMsecs);
}

void MAVLinkChartController::delSeries(OrvMAVLinkMessageField* field)
{
    if (!field) {
        return;
    }
    field->delSeries();
    const QVariant f = QVariant::fromValue(field);
    const int idx = _chartFields.indexOf(f);
    if (idx != -1) {
        _chartFields.removeAt(idx);
        emit chartFieldsChanged();
        if (_chartFields.isEmpty()) {
            updateXRange();
            _updateSeriesTimer.stop();
        }
    }
}

// The window advances even when no samples arrive, so a line whose messages have stopped scrolls
// out of view.
void MAVLinkChartController::_refreshSeries()
{
    updateXRange();
    for (const QVariant& item : qAsConst(_chartFields)) {
        if (auto* field = qvariant_cast<OrvMAVLinkMessageField*>(item)) {
            field->updateSeries();
        }
    }
}

// ---------------------------------------------------------------------------
// MAVLinkInspectorController

MAVLinkInspectorController::MAVLinkInspectorController()
{
    // Without an application or toolbox both sources are null. The controller then still offers
    // its tables and charts but receives nothing.
    OrvToolbox* toolbox = orvApp() ? orvApp()->toolbox() : nullptr;
    _init(toolbox ? toolbox->multiVehicleManager() : nullptr, toolbox ? toolbox->mavlinkProtocol() : nullptr);
}

MAVLinkInspectorController::MAVLinkInspectorController(MultiVehicleManager* manager, MAVLinkProtocol* protocol, QObject* parent)
    : QObject(parent)
{
    _init(manager, protocol);
}

void MAVLinkInspectorController::_init(MultiVehicleManager* manager, MAVLinkProtocol* protocol)
{
    // Charts store positions in these two tables, and the label lists follow the same order, so
    // reordering entries changes what a stored index means.
    _timeScaleSt.append(new TimeScale_st(this, tr("5 Sec"), 5 * 1000));
    _timeScaleSt.append(new TimeScale_st(this, tr("10 Sec"), 10 * 1000));
    _timeScaleSt.append(new TimeScale_st(this, tr("30 Sec"), 30 * 1000));
    _timeScaleSt.append(new TimeScale_st(this, tr("60 Sec"), 60 * 1000));
    // "Auto" has to stay at index 0: updateValue and setRangeYIndex both test for that position,
    // not for the range value.
    _rangeSt.append(new Range_st(this, tr("Auto"), 0));
    _rangeSt.append(new Range_st(this, tr("10,000"), 10000));
    _rangeSt.append(new Range_st(this, tr("1,000"), 1000));
    _rangeSt.append(new Range_st(this, tr("100"), 100));
    _rangeSt.append(new Range_st(this, tr("10"), 10));
    _rangeSt.append(new Range_st(this, tr("1"), 1));
    _rangeSt.append(new Range_st(this, tr("0.1"), 0.1));
    _rangeSt.append(new Range_st(this, tr("0.01"), 0.01));
    _rangeSt.append(new Range_st(this, tr("0.001"), 0.001));
    _rangeSt.append(new Range_st(this, tr("0.0001"), 0.0001));

    if (manager) {
        connect(manager, &MultiVehicleManager::vehicleAdded,         this, &MAVLinkInspectorController::_vehicleAdded);
        connect(manager, &MultiVehicleManager::vehicleRemoved,       this, &MAVLinkInspectorController::_vehicleRemoved);
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &MAVLinkInspectorController::_setActiveVehicle);
    }
    if (protocol) {
        connect(protocol, &MAVLinkProtocol::messageReceived, this, &MAVLinkInspectorController::_receiveMessage);
    }
    connect(&_updateFrequencyTimer, &QTimer::timeout, this, &MAVLinkInspectorController::_refreshFrequency);
    _updateFrequencyTimer.start(kFrequencyMsecs);
}

MAVLinkInspectorController::~MAVLinkInspectorController()
{
    // The charts go at once, while this controller is whole: they let go of their fields
    // here, and no field reaches a chart that would ask a half-destroyed controller.
    while (_charts.count()) {
        delete _charts.removeAt(_charts.count() - 1);
    }
    _vehicles.clearAndDeleteContents();
}

// The labels are gathered on the first call and kept, so entries added to the table after that
// would not appear.
QStringList MAVLinkInspectorController::timeScales()
{
    if (_timeScales.isEmpty()) {
        for (const TimeScale_st* scale : qAsConst(_timeScaleSt)) {
            _timeScales << scale->label;
        }
    }
    return _timeScales;
}

QStringList MAVLinkInspectorController::rangeList()
{
    if (_rangeList.isEmpty()) {
        for (const Range_st* range : qAsConst(_rangeSt)) {
            _rangeList << range->label;
        }
    }
    return _rangeList;
}

OrvMAVLinkVehicle* MAVLinkInspectorController::_findVehicle(uint8_t id)
{
    for (int i = 0; i < _vehicles.count(); i++) {
        auto* v = qobject_cast<OrvMAVLinkVehicle*>(_vehicles.get(i));
        if (v && v->id() == id) {
            return v;
        }
    }
    return nullptr;
}

// The result is null if the vehicle has no entry here yet. The next system that _receiveMessage
// newly lists then becomes the active one.
void MAVLinkInspectorController::_setActiveVehicle(Vehicle* vehicle)
{
    _activeVehicle = vehicle ? _findVehicle(static_cast<uint8_t>(vehicle->id())) : nullptr;
    emit activeVehiclesChanged();
}

void MAVLinkInspectorController::_vehicleAdded(Vehicle* vehicle)
{
    OrvMAVLinkVehicle* v = _findVehicle(static_cast<uint8_t>(vehicle->id()));
    // Messages can arrive before the vehicle is announced, so an entry may already exist. It is
    // reused and emptied instead of being listed twice.
    if (v) {
        v->clearMessages();
    } else {
        v = new OrvMAVLinkVehicle(this, static_cast<quint8>(vehicle->id()));
        _vehicles.append(v);
        // Names are appended in step with _vehicles, so a position in one list matches the same
        // position in the other.
        _vehicleNames.append(tr("Vehicle %1").arg(vehicle->id()));
    }
    emit vehiclesChanged();
}

void MAVLinkInspectorController::_vehicleRemoved(Vehicle* vehicle)
{
    OrvMAVLinkVehicle* v = _findVehicle(static_cast<uint8_t>(vehicle->id()));
    if (!v) {
        return;
    }
    // The page must not keep showing an object that is about to go.
    if (_activeVehicle == v) {
        _activeVehicle = nullptr;
        emit activeVehiclesChanged();
    }
    // Off the charts at once: they refresh from their fields until the object is gone.
    v->releaseCharts();
    // Deletion waits for the event loop, so the pointer is still valid for the removal from the
    // list below. A later packet from the same system creates a fresh entry.
    v->deleteLater();
    _vehicles.removeIfPresent(v);
    _vehicleNames.removeOne(tr("Vehicle %1").arg(vehicle->id()));
    emit vehiclesChanged();
}

// Known kinds are updated and return early, so the limit further down holds back new kinds only. A
// kind is a message ID together with a component ID: the same message from two components is
// listed twice.
void MAVLinkInspectorController::_receiveMessage(LinkInterface*, mavlink_message_t message)
{
    OrvMAVLinkVehicle* v = _findVehicle(message.sysid);
    if (!v) {
        v = new OrvMAVLinkVehicle(this, message.sysid);
        _vehicles.append(v);
        _vehicleNames.append(tr("Vehicle %1").arg(message.sysid));
        emit vehiclesChanged();
        if (!_activeVehicle) {
            _activeVehicle = v;
            emit activeVehiclesChanged();
        }
    } else if (OrvMAVLinkMessage* m = v->findMessage(message.msgid, message.compid)) {
        m->update(&message);
        return;
    }
    if (v->messages()->count() >= kMaxMessageKinds) {
        if (v->firstTimeFull()) {
            qCWarning(MAVLinkInspectorLog) << "System" << message.sysid << "sends more than" << kMaxMessageKinds
                                           << "kinds of message: further kinds are not listed";
        }
        return;
    }
    // The controller is the QObject parent, but the vehicle's list deletes the message. Deleting a
    // QObject detaches it from its parent, so it is not deleted again later.
    v->append(new OrvMAVLinkMessage(this, &message));
}

// Visits messages that received nothing as well, since their rate has to decay towards zero.
void MAVLinkInspectorController::_refreshFrequency()
{
    for (int i = 0; i < _vehicles.count(); i++) {
        auto* v = qobject_cast<OrvMAVLinkVehicle*>(_vehicles.get(i));
        if (!v) {
            continue;
        }
        for (int j = 0; j < v->messages()->count(); j++) {
            if (auto* m = qobject_cast<OrvMAVLinkMessage*>(v->messages()->get(j))) {
                m->updateFreq();
            }
        }
    }
}

MAVLinkChartController* MAVLinkInspectorController::createChart()
{
    // Each chart takes the lowest column the page has free, so its ticks show in its
    // own column whatever order charts come and go in.
    int index = 0;
    // The scan starts over after each hit because the list is not sorted by index. Charts at 0 and
    // 2 give 1; charts listed as 1, 0 first rule out 0, then 1, and give 2.
    for (bool used = true; used; ) {
        used = false;
        for (int i = 0; i < _charts.count(); i++) {
            auto* c = qobject_cast<MAVLinkChartController*>(_charts.get(i));
            if (c && c->chartIndex() == index) {
                used = true;
                index++;
                break;
            }
        }
    }
    auto* chart = new MAVLinkChartController(this, index);
    // The chart is handed to QML, whose garbage collector could otherwise claim it. It lives until
    // deleteChart or the controller's destructor deletes it.
    QQmlEngine::setObjectOwnership(chart, QQmlEngine::CppOwnership);
    _charts.append(chart);
    emit chartsChanged();
    return chart;
}

void MAVLinkInspectorController::deleteChart(MAVLinkChartController* chart)
{
    if (!chart) {
        return;
    }
    for (int i = 0; i < _charts.count(); i++) {
        // Only a chart found in the list is deleted, and it leaves the list first, so _charts does
        // not hold a dead pointer while the chart's destructor runs.
        if (_charts.get(i) == chart) {
            _charts.removeAt(i);
            delete chart;
            break;
        }
    }
    emit chartsChanged();
}
