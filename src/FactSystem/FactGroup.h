/*
 * Declares the group of facts that telemetry classes can build on. A subclass fills the maps
 * through _addFact() and _addFactGroup(), may take messages in handleMessage(), and reports
 * whether data has arrived with _setTelemetryAvailable(). The private members keep track of which
 * timer drives the batches, and QML reads the names and looks up facts through the invokable
 * methods.
 */
#pragma once

#include "Fact.h"
#include "OrvLoggingCategory.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

ORV_DECLARE_LOGGING_CATEGORY(FactGroupLog)

class Vehicle;
// Repeats the MAVLink typedef so that this header need not include the MAVLink headers; the struct
// tag has to match theirs.
typedef struct __mavlink_message mavlink_message_t;

/// A named collection of facts and child groups whose value-change signals are
/// sent in batches once per update period.
class FactGroup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList factNames READ factNames NOTIFY factNamesChanged)
    Q_PROPERTY(QStringList factGroupNames READ factGroupNames NOTIFY factGroupNamesChanged)
    Q_PROPERTY(bool telemetryAvailable READ telemetryAvailable NOTIFY telemetryAvailableChanged)

public:
    FactGroup(int updateRateMSecs, const QString& metaDataFile, QObject* parent = nullptr, bool skipCamelCase = false);
    ~FactGroup() override;

    Q_INVOKABLE Fact* getFact(const QString& name);
    Q_INVOKABLE FactGroup* getFactGroup(const QString& name);
    Q_INVOKABLE bool factExists(const QString& name);
    Q_INVOKABLE void setLiveUpdates(bool liveUpdates);

    QStringList factNames() const { return _factNames; }
    // Child group names come out sorted by the map, while factNames() keeps the order in which
    // facts were added.
    QStringList factGroupNames() const { return _groupsByName.keys(); }
    bool telemetryAvailable() const { return _telemetryAvailable; }

    virtual void handleMessage(Vehicle* vehicle, mavlink_message_t& message);

    int updateIntervalMSecs() const { return _updateIntervalMSecs; }

signals:
    void factNamesChanged();
    void factGroupNamesChanged();
    void telemetryAvailableChanged(bool telemetryAvailable);

protected slots:
    // An override has to call this version, or send the deferred signals itself, for the batch to
    // go out.
    virtual void _updateAllValues();

protected:
    void _addFact(Fact* fact, const QString& name);
    void _addFactGroup(FactGroup* factGroup, const QString& name);
    void _setTelemetryAvailable(bool telemetryAvailable);
    QString _camelCase(const QString& name) const;

    // Also the key of the shared tick, so it must not change between _startBatches() and
    // _stopBatches().
    int _updateIntervalMSecs = 0;
    QMap<QString, Fact*> _factsByName;
    QMap<QString, FactGroup*> _groupsByName;
    QMap<QString, FactMetaData*> _metaDataByName;
    QStringList _factNames;
    bool _skipCamelCase = false;
    QTimer _batchTimer;
    bool _telemetryAvailable = false;

private:
    void _setupTimer();
    void _startBatches();
    void _stopBatches();

    // The tick shared by every group of this period in the application's thread, or
    // null while this group runs its own timer (or none).
    QPointer<QTimer> _sharedTick;
    // True while a timer drives this group, be it the shared one or its own.
    bool _batching = false;
    QString _lookupName(const QString& name) const { return _skipCamelCase ? name : _camelCase(name); }
};
