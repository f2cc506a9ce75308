#pragma once

// The readers of a file's items and the load that drives them, for the mission
// controller's bodies only.

#include "MissionController.h"

#include <QElapsedTimer>

// The controller's side of the items of a list being prepared: they are wired to it as
// to the controller, and it is wired to the controller when the list goes in.
class MissionItemRelay : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void connectTo(MissionController* controller);

signals:
    void _recalcFlightPathSegmentsSignal();
    void _recalcMissionFlightStatusSignal();
    void _recalcSequence();
    void _itemCommandChanged();
    void waypointAltitudeClamped();
    void readinessChanged();
    void implausibilityWarningsChanged();
};

// A read of a file's items into a new list, a step at a time: the first step reads what
// comes before the items, each later one an item (or a few lines of the file), the last
// what comes after them. A reader works on its list and the controller it was made by;
// it keeps what it read of the file itself.
class MissionController::ListReader
{
public:
    enum class Step { More, Done, Failed };
    virtual ~ListReader() = default;
    virtual Step step(QString& errorString) = 0;
};

// A reader in three parts: begin, then item until it says Done, then end.
class StagedListReader : public MissionController::ListReader
{
public:
    std::function<bool(QString&)> begin;
    std::function<Step(QString&)> item;
    std::function<bool(QString&)> end;

    Step step(QString& errorString) override;

private:
    int _stage = 0;
};

// One load of a list: the reader run on a new list; for a file planned for another vehicle
// than the controller's, the file's vehicle put in place and the list read again for it;
// the list taken over once complete. Run in one go or a slice at a time; destroyed before
// its end, it leaves the plan and the settings as they were.
class MissionController::ListLoad
{
public:
    enum class State { Running, Succeeded, Failed };

    ListLoad(MissionController* controller, FileLoad load);
    ~ListLoad();

    // Builds until the load ends or, with a budget (ms), until the budget is spent.
    State run(int budgetMsecs, QString& errorString);

    // The list being built, whose settings item's planned home the load holds.
    bool holdsList(const QObject* list) const;
    // What the waypoints of the list being built hear the planned home from.
    PlannedHomeRelay* homeRelay() const { return _preparation.homeRelay; }
    void holdHome(const QGeoCoordinate& coordinate);
    // Stops a load from within its own run: the run ends after the step under way.
    void cancel();
    bool cancelled() const { return _cancelled; }

private:
    void _startPass();
    void _dropList();
    State _fail();
    State _passDone(QString& errorString);
    // The list read and its vehicle in place: its items prepared, then the list taken over.
    State _finish(int budgetMsecs);
    void _restoreSettings();

    MissionController* _controller;
    FileLoad _load;
    QmlObjectListModel* _list = nullptr;
    std::unique_ptr<ListReader> _reader;
    int _pass = 0;
    bool _done = false;
    bool _passRead = false;                 // the pass's items are read, what follows is not done
    bool _cancelled = false;
    bool _preparing = false;                // the list is read: its items are being prepared
    bool _prepared = false;                 // and are: the list goes in next
    ListPreparation _preparation;
    bool _settingsApplied = false;          // the file's vehicle put in place for the second pass
    bool _settingsAtTakeOver = false;       // the file's settings go in with the list
    _MissionFileSettings _readerSettings;   // what the reader recorded so far
    _MissionFileSettings _fileSettings;
    _MissionFileSettings _previousSettings;
    bool _homeReported = false;
    QGeoCoordinate _home;
};
