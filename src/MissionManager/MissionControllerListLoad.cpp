// MissionController: loading a file's items into a new list, in one go or a slice at a
// time across turns of the event loop, and taking the list over once it is complete.
//
// A slice builds for kLoadSliceMsecs and then yields to the event loop with a queued
// continuation, so that a mission of tens of thousands of items does not hold the GUI
// thread for seconds. Until the list goes in the plan stays as it is: the new settings
// item's planned home is held by the load, and what a reader records of the file (its
// vehicle, speeds, altitude mode) is kept by the load between slices.

#include "MissionListLoad.h"

#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "Vehicle.h"

#include <QTimer>

MissionController::ListReader::Step StagedListReader::step(QString& errorString)
{
    switch (_stage) {
    case 0:
        _stage = 1;
        return !begin || begin(errorString) ? Step::More : Step::Failed;
    case 1: {
        const Step step = item ? item(errorString) : Step::Done;
        if (step == Step::Done) {
            _stage = 2;
            return Step::More;
        }
        return step;
    }
    default:
        return !end || end(errorString) ? Step::Done : Step::Failed;
    }
}

void MissionItemRelay::connectTo(MissionController* controller)
{
    // As the controller wires an item of its own: the items' requests reach the relay
    // queued already, and it hands them on at once (queued a second time, one that came
    // before the controller's own request would reach it after that had run, and set off
    // a second run).
    connect(this, &MissionItemRelay::_recalcFlightPathSegmentsSignal, controller,
            &MissionController::_recalcFlightPathSegmentsSignal);
    connect(this, &MissionItemRelay::_recalcMissionFlightStatusSignal, controller,
            &MissionController::_recalcMissionFlightStatusSignal);
    connect(this, &MissionItemRelay::_recalcSequence, controller, &MissionController::_recalcSequence);
    connect(this, &MissionItemRelay::_itemCommandChanged, controller, &MissionController::_itemCommandChanged);
    connect(this, &MissionItemRelay::waypointAltitudeClamped, controller, &MissionController::waypointAltitudeClamped);
    connect(this, &MissionItemRelay::readinessChanged, controller, &MissionController::readinessChanged);
    connect(this, &MissionItemRelay::implausibilityWarningsChanged, controller, &MissionController::implausibilityWarningsChanged);
}

std::unique_ptr<MissionController::ListReader> MissionController::_failingReader(const QString& errorString)
{
    auto reader = std::make_unique<StagedListReader>();
    reader->begin = [errorString](QString& error) {
        error = errorString;
        return false;
    };
    return reader;
}

bool MissionController::_readAll(ListReader& reader, QString& errorString)
{
    for (;;) {
        switch (reader.step(errorString)) {
        case ListReader::Step::More:
            break;
        case ListReader::Step::Done:
            return true;
        case ListReader::Step::Failed:
            return false;
        }
    }
}

// ---- one load

namespace {

// What the controller holds for the load that runs, put back when its run ends (another
// load may run between two slices of a sliced one).
template <typename T>
class Swap
{
public:
    Swap(T& slot, T& mine) : _slot(slot), _mine(mine), _saved(slot) { _slot = _mine; }
    ~Swap()
    {
        _mine = _slot;
        _slot = _saved;
    }

private:
    T& _slot;
    T& _mine;
    T _saved;
};

} // namespace

MissionController::ListLoad::ListLoad(MissionController* controller, FileLoad load)
    : _controller(controller)
    , _load(std::move(load))
{
}

MissionController::ListLoad::~ListLoad()
{
    if (_list) {
        _dropList();
        if (_settingsApplied) {
            _restoreSettings();
        }
    }
}

bool MissionController::ListLoad::holdsList(const QObject* list) const
{
    return list && list == _list;
}

void MissionController::ListLoad::cancel()
{
    _cancelled = true;
}

void MissionController::ListLoad::holdHome(const QGeoCoordinate& coordinate)
{
    _homeReported = true;
    _home = coordinate;
}

void MissionController::ListLoad::_startPass()
{
    ++_pass;
    _controller->_loadedFileSettings = _MissionFileSettings();
    _list = _controller->_newItemList();
    // The list's own, going with it.
    _preparation.homeRelay = new PlannedHomeRelay(_list);
    connect(_controller, &MissionController::plannedHomePositionChanged, _preparation.homeRelay,
            &PlannedHomeRelay::plannedHomePositionChanged);
    _reader = _load.reader(_list);
}

void MissionController::ListLoad::_dropList()
{
    _reader.reset();
    delete _list;
    _list = nullptr;
    _preparation.homeRelay = nullptr;
}

void MissionController::ListLoad::_restoreSettings()
{
    _settingsApplied = false;
    _controller->_applyingLoadSettings = true;
    _controller->_applyMissionFileSettings(_previousSettings);
    if (Vehicle* vehicle = _controller->_fileControllerVehicle()) {
        if (_controller->isEmpty()) {
            vehicle->trackFirmwareVehicleTypeChanges();
        }
    }
    _controller->_applyingLoadSettings = false;
}

MissionController::ListLoad::State MissionController::ListLoad::_fail()
{
    _dropList();
    if (_settingsApplied) {
        _restoreSettings();
    }
    _done = true;
    return State::Failed;
}

MissionController::ListLoad::State MissionController::ListLoad::run(int budgetMsecs, QString& errorString)
{
    if (_done) {
        return State::Failed;
    }
    Swap<_MissionFileSettings> settings(_controller->_loadedFileSettings, _readerSettings);
    ListLoad* self = this;
    Swap<ListLoad*> running(_controller->_runningLoad, self);

    QElapsedTimer clock;
    clock.start();
    if (_pass == 0) {
        _startPass();
    }
    if (_preparing) {
        return _finish(budgetMsecs);
    }
    if (_passRead) {
        // The pass was read in an earlier slice: what follows it has a turn of its own.
        _passRead = false;
        if (const State state = _passDone(errorString); state != State::Running) {
            return state;
        }
        if (_preparing) {
            return _finish(budgetMsecs);
        }
    }
    for (;;) {
        switch (_reader->step(errorString)) {
        case ListReader::Step::Failed:
            return _fail();
        case ListReader::Step::Done:
            if (budgetMsecs >= 0) {
                // Taking the list over (or reading it again for the file's vehicle) takes
                // a share of the whole build: not on top of a slice's reading.
                if (_cancelled) {
                    return _fail();
                }
                _passRead = true;
                return State::Running;
            }
            if (const State state = _passDone(errorString); state != State::Running) {
                return state;
            }
            if (_preparing) {
                return _finish(budgetMsecs);
            }
            break;
        case ListReader::Step::More:
            break;
        }
        if (_cancelled) {
            // Stopped by something a step set off: nothing goes in.
            return _fail();
        }
        if (budgetMsecs >= 0 && clock.elapsed() >= budgetMsecs) {
            return State::Running;
        }
    }
}

MissionController::ListLoad::State MissionController::ListLoad::_passDone(QString& errorString)
{
    if (_pass == 1) {
        if (const int count = missionItemCount(_list); count > MissionItem::maxItemCount) {
            errorString = tooManyItemsText(count);
            return _fail();
        }
        _fileSettings = _controller->_loadedFileSettings;
        if (_controller->_fileVehicleDiffers(_fileSettings)) {
            // Items are made for the controller vehicle (a takeoff's launch point, command
            // metadata, constraints). The file is known to be good now: its vehicle is put
            // in place and the items are read again for it.
            _previousSettings = _controller->_currentMissionFileSettings();
            _dropList();
            _settingsApplied = true;
            _controller->_applyingLoadSettings = true;
            _controller->_applyMissionFileSettings(_fileSettings);
            _controller->_applyingLoadSettings = false;
            _startPass();
            return State::Running;
        }
        // What the file sets beside its items goes in with the list: the plan in hand keeps
        // its own while the items are prepared.
        _settingsAtTakeOver = true;
    }
    _preparing = true;
    return State::Running;
}

MissionController::ListLoad::State MissionController::ListLoad::_finish(int budgetMsecs)
{
    if (!_prepared) {
        const bool prepared = _controller->_prepareLoadedItems(_list, _preparation, budgetMsecs);
        if (_cancelled) {
            return _fail();
        }
        if (!prepared) {
            return State::Running;
        }
        _prepared = true;
        if (budgetMsecs >= 0) {
            // The list goes in in a turn of its own.
            return State::Running;
        }
    }
    if (_settingsAtTakeOver) {
        _controller->_applyingLoadSettings = true;
        _controller->_applyMissionFileSettings(_fileSettings);
        _controller->_applyingLoadSettings = false;
    }
    if (_fileSettings.hasVehicle && _list->count() > 0) {
        // The default altitude depends on the altitude mode, set only now.
        if (auto* settings = qobject_cast<MissionSettingsItem*>(_list->get(0))) {
            settings->recomputeDefaultMissionAltitude();
        }
    }
    QmlObjectListModel* list = _list;
    _list = nullptr;
    if (budgetMsecs < 0) {
        // A sliced load's reader, with what it holds of the file, goes with the load, after
        // the turn the list goes in.
        _reader.reset();
    }
    _settingsApplied = false;
    _done = true;
    if (_homeReported) {
        // Told with the new list, which tells every item the planned home once it is in
        // (told now as well, each of the file's items would hear it twice).
        _controller->_holdPlannedHomePosition(_home);
    }
    _controller->_initLoadedVisualItems(list, &_preparation);
    return State::Succeeded;
}

// ---- running loads

PlannedHomeRelay* MissionController::plannedHomeRelayFor(const QObject* list) const
{
    for (ListLoad* load : { _runningLoad, _slicedLoad.get() }) {
        if (load && load->holdsList(list)) {
            return load->homeRelay();
        }
    }
    return nullptr;
}

void MissionController::_settingsItemCoordinateChanged(QObject* settingsItem, const QGeoCoordinate& coordinate)
{
    // The settings item of a list still being built reports to its load.
    QObject* list = QmlObjectListModel::owningList(settingsItem);
    for (ListLoad* load : { _runningLoad, _slicedLoad.get() }) {
        if (load && load->holdsList(list)) {
            load->holdHome(coordinate);
            return;
        }
    }
    setPlannedHomePosition(coordinate);
}

bool MissionController::loadNow(const FileLoad& load, QString& errorString)
{
    QString error;
    ListLoad listLoad(this, load);
    if (listLoad.run(-1, error) != ListLoad::State::Succeeded) {
        errorString = tr("Mission: %1").arg(error);
        return false;
    }
    if (load.loaded) {
        load.loaded();
    }
    return true;
}

void MissionController::startLoad(const FileLoad& load, LoadDone done)
{
    cancelLoad();
    _slicedLoad = std::make_unique<ListLoad>(this, load);
    _slicedLoadFile = load;
    _slicedLoadDone = std::move(done);
    _scheduleSlice();
}

void MissionController::_scheduleSlice()
{
    // A timer, not a posted call: a call posted while posted events are delivered can be
    // delivered in the same pass, two slices in one turn.
    QTimer::singleShot(1, Qt::PreciseTimer, this, [this, ticket = ++_loadTicket]() {
        if (ticket == _loadTicket) {
            _continueSlicedLoad();
        }
    });
}

bool MissionController::cancelLoad()
{
    if (!_slicedLoad) {
        return false;
    }
    ++_loadTicket;
    _slicedLoadDone = nullptr;
    if (_slicedLoad.get() == _runningLoad) {
        // Stopped from within its own slice: it ends there, when the step that stopped it
        // returns.
        _slicedLoad->cancel();
        return true;
    }
    // The load is taken off the controller before it goes: what it puts back may signal.
    std::unique_ptr<ListLoad> load = std::move(_slicedLoad);
    _slicedLoadDone = nullptr;
    _slicedLoadFile = FileLoad();
    load.reset();
    return true;
}

void MissionController::_continueSlicedLoad()
{
    if (!_slicedLoad) {
        return;
    }
    QString error;
    const ListLoad::State state = _slicedLoad->run(kLoadSliceMsecs, error);
    if (state == ListLoad::State::Running) {
        _scheduleSlice();
        return;
    }
    std::unique_ptr<ListLoad> finished = std::move(_slicedLoad);
    LoadDone done = std::move(_slicedLoadDone);
    FileLoad load = std::move(_slicedLoadFile);
    _slicedLoadDone = nullptr;
    _slicedLoadFile = FileLoad();
    const bool cancelled = finished->cancelled();
    // What the load holds of the file (all of it, read, for a plan of thousands of items)
    // takes a while to free: it goes in a later turn than the one the list went in.
    struct Spent {
        std::unique_ptr<ListLoad> load;
        FileLoad file;
        LoadDone done;
    };
    auto spent = std::make_shared<Spent>();
    spent->load = std::move(finished);
    QTimer::singleShot(1, Qt::PreciseTimer, this, [spent]() { spent->load.reset(); });
    if (cancelled) {
        spent->file = std::move(load);
        return;
    }
    const bool success = state == ListLoad::State::Succeeded;
    if (success && load.loaded) {
        load.loaded();
    }
    if (done) {
        done(success, success ? QString() : tr("Mission: %1").arg(error));
    }
    spent->file = std::move(load);
    spent->done = std::move(done);
}
