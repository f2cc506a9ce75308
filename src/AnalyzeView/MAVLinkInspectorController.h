/*
 * Turns received MAVLink messages into a tree of objects that QML can show. A controller lists the
 * systems, a system lists its messages by message id and component id, and a message lists its
 * fields. Messages enter through the controller's receive slot, and each level announces changes
 * with its own notify signals. Charts cut across this tree: a chart works on fields, and a charted
 * field points back at its chart and at the series it is drawn with. Those links have to be undone
 * before a field is deleted, which is the purpose of releaseCharts.
 */
#pragma once

#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"
#include "QmlObjectListModel.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>

#include <utility>
#include <QTimer>
#include <QVariantList>
#include <QVector>

#include <QtCharts/QAbstractSeries>

// Only declares the category: one source file has to define it with Q_LOGGING_CATEGORY, or code
// that logs to it will not link.
Q_DECLARE_LOGGING_CATEGORY(MAVLinkInspectorLog)

class LinkInterface;
// Declared early because fields point at their chart while the chart's own methods take fields.
class MAVLinkChartController;
class MAVLinkProtocol;
class MultiVehicleManager;
class OrvMAVLinkMessage;
class Vehicle;

// One field of an inspected message: its last value as text and, while it is charted,
// a ring of up to 3000 points.
class OrvMAVLinkMessageField : public QObject
{
    Q_OBJECT

public:
    // QML bindings follow the properties that have a NOTIFY signal. The CONSTANT ones are taken as
    // fixed, so name and type must not change after construction.
    Q_PROPERTY(QString                   name        READ name       CONSTANT)
    Q_PROPERTY(QString                   label       READ label      CONSTANT)
    Q_PROPERTY(QString                   type        READ type       CONSTANT)
    Q_PROPERTY(QString                   value       READ value      NOTIFY valueChanged)
    Q_PROPERTY(bool                      selectable  READ selectable NOTIFY selectableChanged)
    Q_PROPERTY(int                       chartIndex  READ chartIndex CONSTANT)
    Q_PROPERTY(QtCharts::QAbstractSeries* series     READ series     NOTIFY seriesChanged)

    OrvMAVLinkMessageField(OrvMAVLinkMessage* parent, const QString& name, const QString& type);

    QString name() const        { return _name; }
    QString label() const;
    QString type() const        { return _type; }
    QString value() const       { return _value; }
    bool    selectable() const  { return _selectable; }
    int     chartIndex() const;
    // Null while the field has no series, and also after the series was deleted elsewhere, since
    // _pSeries is a QPointer.
    QtCharts::QAbstractSeries* series() const { return _pSeries; }
    // Handed out by reference, so the contents change under the caller with the next update. The
    // order is that of a ring, not of time: once it is full, the last element need not be the
    // newest.
    const QVector<QPointF>& values() const { return _values; }
    qreal   rangeMin() const    { return _rangeMin; }
    qreal   rangeMax() const    { return _rangeMax; }
    MAVLinkChartController* chart() const { return _chart; }

    void setSelectable(bool sel);
    // Takes the value in two forms, as the text to show and as the number to plot.
    void updateValue(const QString& newValue, qreal v);

    void addSeries(MAVLinkChartController* chart, QtCharts::QAbstractSeries* series);
    void delSeries();
    void updateSeries();

    // At one point per message, 3000 points cover 60 seconds of a 50 Hz message or five minutes of
    // a 10 Hz one. With two 8-byte numbers per point a full ring takes 48,000 bytes.
    static constexpr int kMaxPoints = 3000;

signals:
    void seriesChanged();
    void selectableChanged();
    void valueChanged();

private:
    QString     _type;
    QString     _name;
    QString     _value;
    bool        _selectable = true;
    int         _dataIndex = 0;
    qreal       _rangeMin = 0;
    qreal       _rangeMax = 0;
    // The field owns neither the series nor the chart. Both pointers turn null by themselves when
    // their object is deleted, so test them before each use.
    QPointer<QtCharts::QAbstractSeries> _pSeries;
    QPointer<MAVLinkChartController> _chart;
    // A plain pointer that does not turn null, so the field must not outlive this message.
    OrvMAVLinkMessage*      _msg = nullptr;
    // In a full ring whose oldest point sits in slot 5, time runs through slots 5 to 2999 and then
    // 0 to 4.
    QVector<QPointF>        _values;
    QVector<QPointF>        _ordered;       ///< reused by updateSeries
};

// One kind of message (message id and component id) of an inspected system.
class OrvMAVLinkMessage : public QObject
{
    Q_OBJECT

public:
    // None of these can be written from QML; a selection is changed in C++ through setSelected.
    Q_PROPERTY(quint32             id              READ id             NOTIFY indexChanged)
    Q_PROPERTY(quint32             cid             READ cid            NOTIFY indexChanged)
    Q_PROPERTY(QString             name            READ name           NOTIFY indexChanged)
    Q_PROPERTY(qreal               messageHz       READ messageHz      NOTIFY freqChanged)
    Q_PROPERTY(quint64             count           READ count          NOTIFY messageChanged)
    Q_PROPERTY(QmlObjectListModel* fields          READ fields         NOTIFY indexChanged)
    Q_PROPERTY(bool                fieldSelected   READ fieldSelected  NOTIFY fieldSelectedChanged)
    Q_PROPERTY(bool                selected        READ selected       NOTIFY selectedChanged)

    OrvMAVLinkMessage(QObject* parent, const mavlink_message_t* message);
    ~OrvMAVLinkMessage() override;

    // Both ids are read from the stored message, not from separate copies, so whatever is written
    // to _message also decides what id() and cid() return.
    quint32 id() const              { return _message.msgid; }
    quint8  cid() const             { return _message.compid; }
    QString name() const            { return _name; }
    qreal   messageHz() const       { return _messageHz; }
    quint64 count() const           { return _count; }
    quint64 lastCount() const       { return _lastCount; }
    // Points at a member: the list lives as long as this message, and a caller must not delete it.
    QmlObjectListModel* fields()    { return &_fields; }
    bool    fieldSelected() const   { return _fieldSelected; }
    bool    selected() const        { return _selected; }

    void updateFieldSelection();
    void update(const mavlink_message_t* message);
    void updateFreq();
    void setSelected(bool sel);
    // Set without a signal, for the first message of a vehicle.
    void setSelectedQuietly(bool sel) { _selected = sel; }

signals:
    void countChanged();
    void messageChanged();
    void freqChanged();
    void indexChanged();
    void selectedChanged();
    void fieldSelectedChanged();

private:
    void _updateFields();

    QmlObjectListModel          _fields;
    QString                     _name;
    qreal                       _messageHz = 0;
    uint64_t                    _count = 0;
    uint64_t                    _lastCount = 0;
    // Held by value, so the message passed to the constructor or to update need not stay alive
    // afterwards.
    mavlink_message_t           _message;
    // The MAVLink library's description of this kind of message and its fields. It starts as null,
    // so test it before use.
    const mavlink_message_info_t* _info = nullptr;
    bool                        _fieldSelected = false;
    bool                        _selected = false;
};

// One inspected system: its message kinds sorted by name and its component ids.
class OrvMAVLinkVehicle : public QObject
{
    Q_OBJECT

public:
    // QML can write only selected, which goes through setSelected; the other properties are
    // read-only.
    Q_PROPERTY(quint8              id          READ id         CONSTANT)
    Q_PROPERTY(QmlObjectListModel* messages    READ messages   NOTIFY messagesChanged)
    Q_PROPERTY(QList<int>          compIDs     READ compIDs    NOTIFY compIDsChanged)
    Q_PROPERTY(QStringList         compIDsStr  READ compIDsStr NOTIFY compIDsChanged)
    Q_PROPERTY(int                 selected    READ selected   WRITE setSelected NOTIFY selectedChanged)

    OrvMAVLinkVehicle(QObject* parent, quint8 id);
    ~OrvMAVLinkVehicle() override;

    quint8              id() const          { return _id; }
    QmlObjectListModel* messages()          { return &_messages; }
    QList<int>          compIDs() const     { return _compIDs; }
    QStringList         compIDsStr() const  { return _compIDsStr; }
    int                 selected() const    { return _selected; }

    void setSelected(int sel);
    // Finds the message by hash instead of walking the list. Null means that this pair of ids is
    // not listed yet.
    OrvMAVLinkMessage* findMessage(uint32_t id, uint8_t cid) const { return _byKey.value(_key(id, cid), nullptr); }
    int  findMessage(OrvMAVLinkMessage* message);
    void append(OrvMAVLinkMessage* message);
    // Deletes every message (one reset of the list), its fields taken off their charts first.
    void clearMessages();
    // Takes every charted field of the system's messages off its chart, so no chart
    // reads a field that is about to go.
    void releaseCharts();
    // True the first time the list is found full, so that is told once.
    bool firstTimeFull() { return !std::exchange(_full, true); }

signals:
    void messagesChanged();
    void compIDsChanged();
    void selectedChanged();

private:
    // The component id fills the low 8 bits and the message id the bits above, so different pairs
    // get different keys: id 30 with component 1 gives 30 * 256 + 1 = 7681. Widening to 64 bits
    // before the shift keeps the top bits of a large id.
    static quint64 _key(uint32_t id, uint8_t cid) { return (quint64(id) << 8) | cid; }
    void _checkCompID(OrvMAVLinkMessage* message);

    quint8                      _id;
    // The numbers and their texts share the signal compIDsChanged, so both lists have to be
    // changed before it is emitted.
    QList<int>                  _compIDs;
    QStringList                 _compIDsStr;
    QmlObjectListModel          _messages;
    // Holds plain pointers to the listed messages. An entry has to go together with its message,
    // or findMessage would return a deleted object.
    QHash<quint64, OrvMAVLinkMessage*> _byKey;
    int                         _selected = 0;
    // firstTimeFull sets this to true and returns the old value, so its first call gives true and
    // the next one false. A call made before the list is full would use up that one answer.
    bool                        _full = false;
};

// Every MAVLink message the station receives, per system and kind, with rates, the
// decoded fields of the chosen message and up to two charts of fields.
class MAVLinkInspectorController : public QObject
{
    Q_OBJECT

public:
    // QML can create the controller only through a constructor without arguments. The other one is
    // handed its manager and protocol directly.
    MAVLinkInspectorController();
    MAVLinkInspectorController(MultiVehicleManager* manager, MAVLinkProtocol* protocol, QObject* parent = nullptr);
    ~MAVLinkInspectorController() override;

    Q_PROPERTY(QStringList         vehicleNames    READ vehicleNames   NOTIFY vehiclesChanged)
    Q_PROPERTY(QmlObjectListModel* vehicles        READ vehicles       NOTIFY vehiclesChanged)
    Q_PROPERTY(QmlObjectListModel* charts          READ charts         NOTIFY chartsChanged)
    Q_PROPERTY(OrvMAVLinkVehicle*  activeVehicle   READ activeVehicle  NOTIFY activeVehiclesChanged)
    Q_PROPERTY(QStringList         timeScales      READ timeScales     NOTIFY timeScalesChanged)
    Q_PROPERTY(QStringList         rangeList       READ rangeList      NOTIFY rangeListChanged)

    Q_INVOKABLE MAVLinkChartController* createChart();
    Q_INVOKABLE void                    deleteChart(MAVLinkChartController* chart);

    // Pairs a label with a time span. It has no Q_OBJECT macro and so offers QML no properties of
    // its own; C++ code reads the two members directly. The parent given to the constructor
    // deletes it.
    class TimeScale_st : public QObject
    {
    public:
        TimeScale_st(QObject* parent, const QString& l, uint32_t t) : QObject(parent), label(l), timeScale(t) {}
        QString  label;
        uint32_t timeScale;
    };

    // Built like TimeScale_st, but with a qreal, so a range can also be a fraction.
    class Range_st : public QObject
    {
    public:
        Range_st(QObject* parent, const QString& l, qreal r) : QObject(parent), label(l), range(r) {}
        QString label;
        qreal   range;
    };

    QStringList         vehicleNames() const    { return _vehicleNames; }
    QmlObjectListModel* vehicles()              { return &_vehicles; }
    QmlObjectListModel* charts()                { return &_charts; }
    // Starts as null, so callers have to expect that no system is active.
    OrvMAVLinkVehicle*  activeVehicle()         { return _activeVehicle; }
    QStringList         timeScales();
    QStringList         rangeList();

    // Both getters give a reference to the controller's own list; the entries stay with their
    // parent and are not the caller's to delete.
    const QList<TimeScale_st*>& timeScaleSt() const { return _timeScaleSt; }
    const QList<Range_st*>&     rangeSt() const     { return _rangeSt; }

    // Over one second the growth of a message count is already a rate in hertz: 50 more messages
    // are 50 Hz. With another period the difference would have to be scaled.
    static constexpr int kFrequencyMsecs = 1000;
    /// Kinds of message listed per system at most: the list is fed by every peer.
    static constexpr int kMaxMessageKinds = 1000;

signals:
    void vehiclesChanged();
    void activeVehiclesChanged();
    void chartsChanged();
    void timeScalesChanged();
    void rangeListChanged();

public slots:
    // Public for the rate tests, which tick it themselves.
    void _refreshFrequency();

private slots:
    // The message comes by value, so the slot has its own copy even when the sender reuses its
    // buffer.
    void _receiveMessage(LinkInterface* link, mavlink_message_t message);
    void _vehicleAdded(Vehicle* vehicle);
    void _vehicleRemoved(Vehicle* vehicle);
    void _setActiveVehicle(Vehicle* vehicle);

private:
    void _init(MultiVehicleManager* manager, MAVLinkProtocol* protocol);
    OrvMAVLinkVehicle* _findVehicle(uint8_t id);

    QStringList             _timeScales;
    QStringList             _rangeList;
    // A plain pointer that stays set when its object is deleted, so it has to be reset before that
    // happens.
    OrvMAVLinkVehicle*      _activeVehicle = nullptr;
    QTimer                  _updateFrequencyTimer;
    QStringList             _vehicleNames;
    QmlObjectListModel      _vehicles;
    QmlObjectListModel      _charts;
    QList<TimeScale_st*>    _timeScaleSt;
    QList<Range_st*>        _rangeSt;
};

// One chart of the inspector: up to six fields drawn over a sliding time window.
class MAVLinkChartController : public QObject
{
    Q_OBJECT

public:
    MAVLinkChartController(MAVLinkInspectorController* parent, int index);
    ~MAVLinkChartController() override;

    // QML steers the chart through the two index properties, the only ones with a WRITE. The
    // limits of both axes are for reading and announce their changes one by one.
    Q_PROPERTY(QVariantList chartFields READ chartFields   NOTIFY chartFieldsChanged)
    Q_PROPERTY(QDateTime    rangeXMin   READ rangeXMin     NOTIFY rangeXMinChanged)
    Q_PROPERTY(QDateTime    rangeXMax   READ rangeXMax     NOTIFY rangeXMaxChanged)
    Q_PROPERTY(qreal        rangeYMin   READ rangeYMin     NOTIFY rangeYMinChanged)
    Q_PROPERTY(qreal        rangeYMax   READ rangeYMax     NOTIFY rangeYMaxChanged)
    Q_PROPERTY(int          chartIndex  READ chartIndex    CONSTANT)
    Q_PROPERTY(quint32      rangeYIndex READ rangeYIndex   WRITE setRangeYIndex NOTIFY rangeYIndexChanged)
    Q_PROPERTY(quint32      rangeXIndex READ rangeXIndex   WRITE setRangeXIndex NOTIFY rangeXIndexChanged)

    Q_INVOKABLE void addSeries(OrvMAVLinkMessageField* field, QtCharts::QAbstractSeries* series);
    Q_INVOKABLE void delSeries(OrvMAVLinkMessageField* field);
    Q_INVOKABLE MAVLinkInspectorController* controller() { return _controller; }

    QVariantList chartFields() const    { return _chartFields; }
    QDateTime    rangeXMin() const      { return _rangeXMin; }
    QDateTime    rangeXMax() const      { return _rangeXMax; }
    qreal        rangeYMin() const      { return _rangeYMin; }
    qreal        rangeYMax() const      { return _rangeYMax; }
    quint32      rangeXIndex() const    { return _rangeXIndex; }
    quint32      rangeYIndex() const    { return _rangeYIndex; }
    int          chartIndex() const     { return _index; }
    // Asks the timer itself, so there is no second flag that could disagree with it.
    bool         refreshing() const     { return _updateSeriesTimer.isActive(); }

    void setRangeXIndex(quint32 r);
    void setRangeYIndex(quint32 r);
    void updateXRange();
    void updateYRange();

    // About 15 refreshes per second (1000 / 66). A 50 Hz message brings some three points in that
    // time, so drawing once per refresh costs less than drawing for each message.
    static constexpr int kRefreshMsecs = 66;

signals:
    void chartFieldsChanged();
    void rangeXMinChanged();
    void rangeXMaxChanged();
    void rangeYMinChanged();
    void rangeYMaxChanged();
    void rangeYIndexChanged();
    void rangeXIndexChanged();

public slots:
    void _refreshSeries();

private:
    QTimer                       _updateSeriesTimer;
    QDateTime                    _rangeXMin;
    QDateTime                    _rangeXMax;
    int                          _index = 0;
    // The span from 0 to 1 gives the axis a height before a range has been worked out.
    qreal                        _rangeYMin = 0;
    qreal                        _rangeYMax = 1;
    quint32                      _rangeXIndex = 0;
    quint32                      _rangeYIndex = 0;
    QVariantList                 _chartFields;
    // A plain pointer, also handed to QML by controller(), so the chart must not outlive its
    // controller.
    MAVLinkInspectorController*  _controller = nullptr;
};
