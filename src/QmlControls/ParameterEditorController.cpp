/*
 * Shows a vehicle's parameters as a tree of categories and groups, searches them, and loads a
 * parameter file as a list of differences that can be sent. Selection runs as a chain of signals:
 * a category picks its first group, and the group supplies the list on display, which a search
 * replaces with its own. A file is opened here, read on a worker thread, compared back in the
 * controller and sent only by a separate call. One mutex guards the shared lists, and
 * _activeManager() blocks searches, file work and writes when the page has moved to another
 * vehicle than the tree's.
 */
#include "ParameterEditorController.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QHash>
#include <QQmlEngine>
#include <QTextStream>
#include <QtConcurrent>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AppSettings.h"
#include "Fact.h"
#include "FactEnvironment.h"
#include "Utility/FileUtils.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "ParameterVehicle.h"
#include "Vehicle.h"

namespace {

// Name of the category that _buildLists moves to the front of the tree.
const QString kStandardCategory = QStringLiteral("Standard");

// Index of the first entry whose name compares greater than `name`; the count when none does.
template <typename T>
int sortedInsertIndex(QmlObjectListModel& list, const QString& name)
{
    // A linear scan that is right only for a list already in name order. With A and C in the list,
    // B gets index 1. An equal name does not stop the scan, so a duplicate lands after the one
    // present, and null entries are passed over.
    for (int i = 0; i < list.count(); i++) {
        const T* item = list.value<T*>(i);
        if (item && item->name() > name) {
            return i;
        }
    }
    // The count is a valid insert position meaning the end; an empty list gives 0.
    return list.count();
}

} // namespace

// ---------------------------------------------------------------------------

ParameterEditorGroup::ParameterEditorGroup(int componentId, const QString& name, QObject* parent)
    : QObject(parent)
    , _componentId(componentId)
    , _name(name)
{
}

ParameterEditorCategory::ParameterEditorCategory(const QString& name, QObject* parent)
    : QObject(parent)
    , _name(name)
{
}

// An entry starts selected for loading exactly when it has no refusal reason. The initialiser of
// _load reads the argument and not the member, so it does not depend on the order in which the
// members are declared.
ParameterEditorDiff::ParameterEditorDiff(int componentId, const QString& name, FactMetaData::ValueType_t fileValueType,
                                         const QString& fileValue, const QVariant& fileRawValue, const QString& vehicleValue,
                                         bool noVehicleValue, const QString& units, QObject* parent,
                                         const QString& refusedReason)
    : QObject(parent)
    , _componentId(componentId)
    , _name(name)
    , _fileValueType(fileValueType)
    , _fileValue(fileValue)
    , _fileRawValue(fileRawValue)
    , _vehicleValue(vehicleValue)
    , _noVehicleValue(noVehicleValue)
    , _units(units)
    , _refusedReason(refusedReason)
    , _load(refusedReason.isEmpty())
{
}

void ParameterEditorDiff::setLoad(bool load)
{
    // A refused entry can be switched off but not on, so a page's "select all" cannot pick it for
    // sending.
    if (load && refused()) {
        return;
    }
    if (load != _load) {
        _load = load;
        emit loadChanged(load);
    }
}

// ---------------------------------------------------------------------------

ParameterEditorController::ParameterEditorController()
    : FactPanelController()
{
    _init(_vehicle, _vehicle ? _vehicle->id() : 0, parameterManagerOf(_vehicle));
}

ParameterEditorController::ParameterEditorController(MultiVehicleManager* manager)
    : FactPanelController(manager)
{
    _init(_vehicle, _vehicle ? _vehicle->id() : 0, parameterManagerOf(_vehicle));
}

// Takes the vehicle and its manager directly and not from the base. The cast gives the null
// pointer a type, which picks the base constructor that takes a manager over the default one.
ParameterEditorController::ParameterEditorController(ParameterVehicle* vehicle, ParameterManager* parameterManager)
    : FactPanelController(static_cast<MultiVehicleManager*>(nullptr))
{
    _init(vehicle, vehicle ? vehicle->id() : 0, parameterManager);
}

// The vehicle comes as a const void* because it serves only as an identity: its address is
// compared in _activeManager() and never followed. The id is copied for the same reason, so
// comparing a file's lines needs no vehicle object.
void ParameterEditorController::_init(const void* vehicle, int vehicleId, ParameterManager* parameterManager)
{
    _builtVehicle = vehicle;
    _pageVehicle = vehicle;
    _builtVehicleId = vehicleId;
    // Without a vehicle the manager is dropped as well, which leaves the tree empty and makes the
    // later actions return early.
    _parameterManager = vehicle ? parameterManager : nullptr;

    // Filled before factAdded is connected: facts the manager already holds enter here once, and
    // those that arrive later enter through _factAdded.
    _buildLists();

    connect(this, &ParameterEditorController::currentCategoryChanged,  this, &ParameterEditorController::_currentCategoryChanged);
    connect(this, &ParameterEditorController::currentGroupChanged,     this, &ParameterEditorController::_currentGroupChanged);
    connect(this, &ParameterEditorController::searchTextChanged,       this, &ParameterEditorController::_searchTextChanged);
    // The filter and the search words produce one combined result, so both changes run the same
    // slot.
    connect(this, &ParameterEditorController::showModifiedOnlyChanged, this, &ParameterEditorController::_searchTextChanged);
    if (_parameterManager) {
        connect(_parameterManager.data(), &ParameterManager::factAdded, this, &ParameterEditorController::_factAdded);
        // The facts go with the manager: the lists must not keep pointers to them.
        connect(_parameterManager.data(), &QObject::destroyed, this, &ParameterEditorController::_parameterManagerDestroyed);
    }
    connect(&_fileReader, &QFutureWatcher<FileRead>::finished, this, &ParameterEditorController::_fileRead);
    // The base follows the active vehicle; the page's vehicle is the base's.
    connect(this, &FactPanelController::vehicleChanged, this, [this]() { _pageVehicle = _vehicle; });

    // Has to come after the connections above, since the signal it emits is what selects the first
    // group and puts that group's facts on display.
    setCurrentCategory(_categories.count() ? _categories[0] : nullptr);
}

ParameterEditorController::~ParameterEditorController() = default;

ParameterManager* ParameterEditorController::_activeManager() const
{
    // If the tree was built for vehicle A and the page moves to B, this gives null and searches or
    // writes stop; on return to A they work again, as the tree was kept. Callers must treat null
    // as the normal "not now" answer.
    if (!_parameterManager || !_builtVehicle || _pageVehicle != _builtVehicle) {
        return nullptr;
    }
    return _parameterManager.data();
}

// Only notes which vehicle the page is on. The tree is not rebuilt, so for any vehicle but the one
// it was built for, _activeManager() returns null from here on.
void ParameterEditorController::setVehicle(ParameterVehicle* vehicle)
{
    _pageVehicle = vehicle;
}

void ParameterEditorController::_parameterManagerDestroyed()
{
    QMutexLocker lock(&_mutex);
    for (int i = 0; i < _categories.count(); i++) {
        auto* category = _categories.value<ParameterEditorCategory*>(i);
        for (int j = 0; j < category->groups()->count(); j++) {
            // Drops the pointers without deleting the facts, which do not belong to the lists.
            // Categories and groups stay, so the selection still points at live objects.
            category->groups()->value<ParameterEditorGroup*>(j)->facts()->clear();
        }
    }
    _searchParameters.clear();
}

void ParameterEditorController::_showAppMessage(const QString& message)
{
    FactEnvironment::instance()->showAppMessage(message, QString());
}

// ---------------------------------------------------------------------------
// Property writes

void ParameterEditorController::setSearchText(const QString& searchText)
{
    // Unchanged text stops here; otherwise the signal runs the whole search before this setter
    // returns.
    if (searchText != _searchText) {
        _searchText = searchText;
        emit searchTextChanged(searchText);
    }
}

void ParameterEditorController::setCurrentCategory(QObject* currentCategory)
{
    // The lock is still held when the signal below runs _currentCategoryChanged, which locks again
    // and calls setCurrentGroup, which locks once more. The mutex therefore has to be recursive,
    // or the first selection would block forever.
    QMutexLocker lock(&_mutex);
    // A null or an object of another type becomes null here and clears the selection.
    auto* category = qobject_cast<ParameterEditorCategory*>(currentCategory);
    if (category != _currentCategory) {
        _currentCategory = category;
        emit currentCategoryChanged();
    }
}

void ParameterEditorController::setCurrentGroup(QObject* currentGroup)
{
    QMutexLocker lock(&_mutex);
    auto* group = qobject_cast<ParameterEditorGroup*>(currentGroup);
    if (group != _currentGroup) {
        _currentGroup = group;
        emit currentGroupChanged();
    }
}

void ParameterEditorController::setParameters(QmlObjectListModel* parameters)
{
    if (parameters != _parameters) {
        _parameters = parameters;
        emit parametersChanged();
    }
}

void ParameterEditorController::setShowModifiedOnly(bool showModifiedOnly)
{
    if (showModifiedOnly != _showModifiedOnly) {
        _showModifiedOnly = showModifiedOnly;
        emit showModifiedOnlyChanged();
    }
}

void ParameterEditorController::setDiffOtherVehicle(bool diffOtherVehicle)
{
    if (diffOtherVehicle != _diffOtherVehicle) {
        _diffOtherVehicle = diffOtherVehicle;
        emit diffOtherVehicleChanged(diffOtherVehicle);
    }
}

void ParameterEditorController::setDiffMultipleComponents(bool diffMultipleComponents)
{
    if (diffMultipleComponents != _diffMultipleComponents) {
        _diffMultipleComponents = diffMultipleComponents;
        emit diffMultipleComponentsChanged(diffMultipleComponents);
    }
}

// ---------------------------------------------------------------------------
// The category tree

void ParameterEditorController::_buildListsForComponent(int compId)
{
    QMutexLocker lock(&_mutex);
    if (!_parameterManager) {
        return;
    }
    const QStringList names = _parameterManager->parameterNames(compId);
    for (const QString& name : names) {
        Fact* fact = _parameterManager->getParameter(compId, name);

        const QString categoryName = fact->category();
        // The map finds a category by name, and the list keeps the display order. A new category
        // must go into both, or the next fact of that category would create a second one.
        ParameterEditorCategory* category = _categoriesByName.value(categoryName, nullptr);
        if (!category) {
            category = new ParameterEditorCategory(categoryName, this);
            _categoriesByName[categoryName] = category;
            _categories.append(category);
        }

        const QString groupName = fact->group();
        ParameterEditorGroup* group = category->group(groupName);
        if (!group) {
            // The group keeps the component id of the fact that created it. Facts of another
            // component with the same category and group names join it, so a group's component id
            // does not hold for all its facts; ask the fact itself.
            group = new ParameterEditorGroup(compId, groupName, this);
            category->indexGroup(group);
            category->groups()->append(group);
        }

        // Appended without sorting, so within a component the facts keep the order in which the
        // manager lists the names.
        group->facts()->append(fact);
    }
}

void ParameterEditorController::_buildLists()
{
    QMutexLocker lock(&_mutex);
    if (!_parameterManager) {
        return;
    }

    // The autopilot's parameters come first, whatever the vehicle's default component.
    _buildListsForComponent(1);

    // Runs while the tree holds only the autopilot's categories, so a Standard category that first
    // comes from another component is not moved to the front.
    for (int i = 0; i < _categories.count(); i++) {
        if (_categories.value<ParameterEditorCategory*>(i)->name() == kStandardCategory) {
            if (i != 0) {
                _categories.insert(0, _categories.removeAt(i));
            }
            break;
        }
    }

    // Puts the default category last among the autopilot's. Categories that only other components
    // have are appended further down and so follow it.
    const QString otherCategory = FactMetaData::defaultCategory();
    for (int i = 0; i < _categories.count(); i++) {
        if (_categories.value<ParameterEditorCategory*>(i)->name() == otherCategory) {
            // With three categories and the default at index 1, removing it leaves two and
            // appending makes it index 2. The loop ends after the move because the indexes have
            // shifted and a name occurs once.
            if (i != _categories.count() - 1) {
                _categories.append(_categories.removeAt(i));
            }
            break;
        }
    }

    const QList<int> componentIds = _parameterManager->componentIds();
    for (int compId : componentIds) {
        // Component 1 is in the tree already; a second pass over it would list each of its facts
        // twice.
        if (compId != 1) {
            _buildListsForComponent(compId);
        }
    }

    // Done after the last component, because any component can add groups to a category that
    // exists already, and the default group has to end up behind those too.
    const QString miscGroup = FactMetaData::defaultGroup();
    for (int i = 0; i < _categories.count(); i++) {
        QmlObjectListModel* groups = _categories.value<ParameterEditorCategory*>(i)->groups();
        for (int j = 0; j < groups->count(); j++) {
            if (groups->value<ParameterEditorGroup*>(j)->name() == miscGroup) {
                if (j != groups->count() - 1) {
                    groups->append(groups->removeAt(j));
                }
                break;
            }
        }
    }
}

// Adds a single fact that arrives after the tree was built. Unlike _buildLists, which appends, it
// looks for a place by name for a new category, a new group and the fact.
void ParameterEditorController::_factAdded(int compId, Fact* fact)
{
    QMutexLocker lock(&_mutex);
    if (!fact) {
        return;
    }

    const QString categoryName = fact->category();
    ParameterEditorCategory* category = _categoriesByName.value(categoryName, nullptr);
    if (!category) {
        category = new ParameterEditorCategory(categoryName, this);
        _categoriesByName[categoryName] = category;
        _categories.insert(sortedInsertIndex<ParameterEditorCategory>(_categories, categoryName), category);
    }

    const QString groupName = fact->group();
    ParameterEditorGroup* group = category->group(groupName);
    if (!group) {
        group = new ParameterEditorGroup(compId, groupName, this);
        category->indexGroup(group);
        category->groups()->insert(sortedInsertIndex<ParameterEditorGroup>(*category->groups(), groupName), group);
    }

    // Facts of the same name from two components end up next to each other, the newer one after
    // the older.
    group->facts()->insert(sortedInsertIndex<Fact>(*group->facts(), fact->name()), fact);
}

// ---------------------------------------------------------------------------
// Selection and search

void ParameterEditorController::_currentCategoryChanged()
{
    QMutexLocker lock(&_mutex);
    QObject* group = nullptr;
    // A category without groups gives a null group, which in turn leaves the page without a
    // parameter list.
    if (_currentCategory && _currentCategory->groups()->count()) {
        group = (*_currentCategory->groups())[0];
    }
    setCurrentGroup(group);
}

void ParameterEditorController::_currentGroupChanged()
{
    QMutexLocker lock(&_mutex);
    // Points at the group's own list and not at a copy, so a fact that _factAdded inserts into the
    // selected group is in the displayed list as well.
    _parameters = _currentGroup ? _currentGroup->facts() : nullptr;
    emit parametersChanged();
}

bool ParameterEditorController::_shouldShow(Fact* fact)
{
    QMutexLocker lock(&_mutex);
    if (!_showModifiedOnly) {
        return true;
    }
    // A fact with no known default is hidden under this filter, since nothing tells whether it was
    // modified.
    return fact->defaultValueAvailable() && !fact->valueEqualsDefault();
}

void ParameterEditorController::_searchTextChanged()
{
    QMutexLocker lock(&_mutex);
    ParameterManager* manager = _activeManager();
    if (!manager) {
        qWarning() << "_searchTextChanged" << "vehicle nullptr";
        return;
    }

    // Splitting on spaces and dropping empty parts turns "bat  low" into two words, and text of
    // nothing but spaces into none, which counts as no search.
    const QStringList words = _searchText.split(QLatin1Char(' '), Qt::SkipEmptyParts);

    if (!words.isEmpty() || _showModifiedOnly) {
        // The search covers the default component only, while the tree holds the facts of all
        // components.
        const int compId = manager->defaultComponentId();

        // The result is built aside and then takes the list's place in one reset: rows
        // announced one by one inside an open reset leave the view with rows of the
        // result before (they stayed below every later list).
        QmlObjectListModel::containerType found;
        const QStringList names = manager->parameterNames(compId);
        for (const QString& name : names) {
            Fact* fact = manager->getParameter(compId, name);
            if (!_shouldShow(fact)) {
                continue;
            }
            // Every word has to occur somewhere, but each may be in a different field: "bat low"
            // finds a fact with "BAT" in its name and "low" in its long description.
            bool matches = true;
            for (const QString& word : words) {
                if (!fact->name().contains(word, Qt::CaseInsensitive)
                    && !fact->shortDescription().contains(word, Qt::CaseInsensitive)
                    && !fact->longDescription().contains(word, Qt::CaseInsensitive)) {
                    matches = false;
                    break;
                }
            }
            if (matches) {
                // The facts stay the program's, as they are in the groups.
                QQmlEngine::setObjectOwnership(fact, QQmlEngine::CppOwnership);
                found.append(fact);
            }
        }
        _searchParameters.swapObjectList(found);

        if (_parameters != &_searchParameters) {
            _parameters = &_searchParameters;
            emit parametersChanged();
            // Set directly and without signals on purpose of order: going through the setters
            // would run the slots that replace _parameters with the empty selection's null list.
            // Clearing them also makes the later return to the first category count as a change.
            _currentCategory = nullptr;
            _currentGroup = nullptr;
        }
    } else {
        // The selection comes first, as it switches the display back to a group's list; only then
        // is the search list emptied, when the page no longer shows it.
        setCurrentCategory(_categories.count() ? _categories[0] : nullptr);
        _searchParameters.clear();
    }
}

QStringList ParameterEditorController::searchParameters(const QString& searchText, bool searchInName, bool searchInDescriptions)
{
    QMutexLocker lock(&_mutex);
    QStringList list;
    ParameterManager* manager = _activeManager();
    if (!manager) {
        qWarning() << "searchParameters" << "vehicle nullptr";
        return list;
    }

    const int compId = manager->defaultComponentId();
    const QStringList names = manager->parameterNames(compId);
    for (const QString& name : names) {
        // Empty text lists every name, even with both search flags off.
        if (searchText.isEmpty()) {
            list += name;
            continue;
        }
        Fact* fact = manager->getParameter(compId, name);
        // Here the text is matched as one phrase and not word by word, so "bat low" needs exactly
        // that sequence. The else-if chain adds a name at most once, also when both the name and a
        // description match.
        if (searchInName && fact->name().contains(searchText, Qt::CaseInsensitive)) {
            list += name;
        } else if (searchInDescriptions
                   && (fact->shortDescription().contains(searchText, Qt::CaseInsensitive)
                       || fact->longDescription().contains(searchText, Qt::CaseInsensitive))) {
            list += name;
        }
    }
    list.sort();
    return list;
}

// ---------------------------------------------------------------------------
// Actions

void ParameterEditorController::refresh()
{
    QMutexLocker lock(&_mutex);
    if (ParameterManager* manager = _activeManager()) {
        manager->refreshAllParameters(0);
    }
}

void ParameterEditorController::resetAllToDefaults()
{
    QMutexLocker lock(&_mutex);
    if (ParameterManager* manager = _activeManager()) {
        manager->resetAllParametersToDefaults();
        // The refresh must follow the reset; asked for earlier, it would fetch the values from
        // before it.
        refresh();
    }
}

void ParameterEditorController::resetAllToVehicleConfiguration()
{
    QMutexLocker lock(&_mutex);
    if (ParameterManager* manager = _activeManager()) {
        manager->resetAllToVehicleConfiguration();
        refresh();
    }
}

// ---------------------------------------------------------------------------
// Parameter files

void ParameterEditorController::saveToFile(const QUrl& filepath)
{
    QMutexLocker lock(&_mutex);
    if (filepath.isEmpty()) {
        return;
    }
    ParameterManager* manager = _activeManager();
    if (!manager) {
        qWarning() << "saveToFile" << "vehicle nullptr";
        return;
    }

    QString path = FileUtils::toLocalFile(filepath);
    // Looks at the file name alone, so a dot in a folder does not count: "/data/v1.2/tuning" gets
    // the extension added, while "tuning.txt" stays as it is.
    if (!FileUtils::fileName(path).contains(QLatin1Char('.'))) {
        path += QLatin1Char('.') + QString::fromLatin1(AppSettings::parameterFileExtension);
    }

    QFile file(path);
    // Truncate discards what the file held. It is opened only after the vehicle check, so a call
    // without an active vehicle leaves an existing file untouched.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        _showAppMessage(tr("Unable to create file: %1").arg(path));
        return;
    }
    QTextStream stream(&file);
    manager->writeParametersToStream(stream);
    file.close();
}

// Runs on a worker thread, so it touches no controller state and reports failure through the
// returned error text, which _fileRead shows later. It takes over the descriptor, which is closed
// on each way out.
ParameterEditorController::FileRead ParameterEditorController::readParameterFile(int fd, qint64 maxBytes)
{
    FileRead read;
    QFile file;
    // With AutoCloseHandle the QFile closes the descriptor when it goes out of scope. If the open
    // fails it has not taken it over, hence the explicit close in this branch.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        read.error = file.errorString();
        return read;
    }
    // Asks for one byte more than allowed, so a full read proves the file too large: with a limit
    // of 4, getting 5 bytes means refusal. The size check before the read cannot replace this, as
    // the file may grow in between.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) {
        read.error = tr("it is larger than %1 MiB, more than a parameter file holds").arg(maxBytes / (1024 * 1024));
        return read;
    }
    if (file.error() != QFileDevice::NoError) {
        read.error = file.errorString();
        return read;
    }

    // A parameter is listed once: the last line naming it gives its value.
    QHash<QPair<int, QString>, int> lineOf;
    QTextStream stream(bytes);
    QString line;
    while (stream.readLineInto(&line)) {
        if (line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QVector<QStringRef> fields = line.splitRef(QLatin1Char('\t'));
        // A line counts only with exactly five tab-separated fields; blank lines and other text
        // are skipped without an error.
        if (fields.count() != 5) {
            continue;
        }
        FileLine entry;
        // toInt gives 0 for text that is not a number, so such a line is kept with a zero in that
        // field and not dropped.
        entry.vehicleId = fields[0].toInt();
        entry.componentId = fields[1].toInt();
        entry.name = fields[2].toString();
        entry.valueText = fields[3].toString();
        entry.mavType = fields[4].toInt();
        // The vehicle id is not part of the key: lines for two vehicles with the same component
        // and name count as a repeat, and the later one wins.
        const QPair<int, QString> key(entry.componentId, entry.name);
        const auto found = lineOf.constFind(key);
        if (found != lineOf.constEnd()) {
            read.repeatedLines++;
            // The entry is replaced in its first place. Lines A=1, B=2, A=3 give the list A=3, B=2
            // with repeatedLines at 1.
            read.lines[found.value()] = entry;
        } else {
            // The count taken before the append is the index the new entry is about to get.
            lineOf.insert(key, read.lines.count());
            read.lines.append(entry);
        }
    }
    return read;
}

// True means only that reading has begun; the outcome comes later through diffBuilt. False means
// nothing was started, and the differences already listed stay, since they are cleared only after
// all checks have passed.
bool ParameterEditorController::buildDiffFromFile(const QUrl& filepath)
{
    QMutexLocker lock(&_mutex);
    ParameterManager* manager = _activeManager();
    if (!manager) {
        qWarning() << "buildDiffFromFile" << "vehicle nullptr";
        return false;
    }

    // Opened without waiting: a named pipe or a device would hold the GUI thread.
    const QString path = FileUtils::toLocalFile(filepath);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        _showAppMessage(tr("Unable to open file: %1").arg(path));
        return false;
    }
    struct stat info;
    // The check is made on the open descriptor and not on the path, so it concerns the very file
    // that is read afterwards, even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        _showAppMessage(tr("Unable to open file: %1: it is not a regular file").arg(path));
        return false;
    }
    if (info.st_size > kMaxParameterFileBytes) {
        ::close(fd);
        _showAppMessage(tr("Unable to open file: %1: it is larger than %2 MiB, more than a parameter file holds")
                            .arg(path).arg(kMaxParameterFileBytes / (1024 * 1024)));
        return false;
    }

    // Must come before the new token is taken: clearDiff raises _readToken itself and ends the
    // loading state, so in the other order this read would count as outdated from the start.
    clearDiff();
    _diffPath = path;
    const int token = ++_readToken;
    _setDiffLoading(true);
    // The job captures just the descriptor and the token by value, and so does not depend on the
    // controller still existing. Closing the descriptor is its duty from here on.
    _fileReader.setFuture(QtConcurrent::run([fd, token]() {
        FileRead read = readParameterFile(fd, kMaxParameterFileBytes);
        read.token = token;
        return read;
    }));
    return true;
}

void ParameterEditorController::_setDiffLoading(bool loading)
{
    if (loading != _diffLoading) {
        _diffLoading = loading;
        emit diffLoadingChanged();
    }
}

void ParameterEditorController::_fileRead()
{
    // Does not wait, since the watcher reports finished only once the result is there.
    const FileRead read = _fileReader.result();
    {
        QMutexLocker lock(&_mutex);
        // With _readToken at 0, a read gets token 2, as clearDiff takes 1; another clearDiff makes
        // it 3, and the result carrying 2 is dropped here. A dropped read emits no diffBuilt, so
        // callers must not count on one signal per call.
        if (read.token != _readToken || !_diffLoading) {
            return;     // cleared or replaced meanwhile
        }
        _setDiffLoading(false);
        if (!read.error.isEmpty()) {
            // The active manager is asked for again after this case because the page may have
            // changed vehicles while the file was being read.
            _showAppMessage(tr("Unable to open file: %1: %2").arg(_diffPath, read.error));
        } else if (!_activeManager()) {
            qWarning() << "buildDiffFromFile" << "vehicle nullptr";
        } else {
            _buildDiff(read);
            emit diffBuilt(true);
            return;
        }
    }
    emit diffBuilt(false);
}

void ParameterEditorController::_buildDiff(const FileRead& read)
{
    // Not tested for null here: _fileRead has just done so under the same lock, and any other
    // caller would have to do the same.
    ParameterManager* manager = _activeManager();
    const int vehicleId = _builtVehicleId;
    int firstComponentId = -1;
    QList<QObject*> entries;
    for (const FileLine& fileLine : read.lines) {
        const int lineVehicleId = fileLine.vehicleId;
        const int componentId = fileLine.componentId;
        const QString& name = fileLine.name;
        const QString& valueText = fileLine.valueText;
        const int mavType = fileLine.mavType;
        // Another vehicle's id only raises a flag for the page. The line is still compared by
        // component and name, so a file from one vehicle can be loaded into another.
        if (lineVehicleId != vehicleId) {
            _diffOtherVehicle = true;
        }
        // -1 stands for "no line seen yet". Components 1, 1, 51 set the flag at the third line,
        // since each is compared with the first and not with the one before.
        if (firstComponentId == -1) {
            firstComponentId = componentId;
        } else if (componentId != firstComponentId) {
            _diffMultipleComponents = true;
        }

        const FactMetaData::ValueType_t fileValueType = ParameterManager::mavTypeToFactType(static_cast<MAV_PARAM_TYPE>(mavType));
        QString fileValue;
        QVariant fileRawValue;
        QString vehicleValue;
        QString units;
        bool noVehicleValue = false;

        // A NaN as the file writes it holds no value to compare or send.
        if (valueText == QLatin1String("--.--")) {
            // The vehicle's own type decides where it has the parameter, and the file's type
            // otherwise. For a type that is not floating point the text is not skipped but goes on
            // to the checks below.
            const FactMetaData::ValueType_t type = manager->parameterExists(componentId, name)
                                                       ? manager->getParameter(componentId, name)->type() : fileValueType;
            if (type == FactMetaData::Float || type == FactMetaData::Double) {
                continue;
            }
        }

        QString refusedReason;
        if (manager->parameterExists(componentId, name)) {
            Fact* vehicleFact = manager->getParameter(componentId, name);
            FactMetaData* metaData = vehicleFact->metaData();
            // A read-only parameter cannot take a value, so it is left out altogether and not
            // listed as refused.
            if (!metaData || vehicleFact->readOnly()) {
                continue;
            }
            vehicleValue = vehicleFact->enumOrValueString();
            units = vehicleFact->cookedUnits();

            // A text that is not a value of the parameter's type would leave the
            // comparison fact at its initial zero: it is listed as refused instead.
            QVariant typedValue;
            QString errorString;
            // This first pass asks only whether the text converts to the type; the range is tested
            // further down. The split lets an out-of-range value still be shown formatted, while
            // unreadable text is shown as it stands.
            if (!metaData->convertAndValidateRaw(valueText, true /* convertOnly */, typedValue, errorString)) {
                fileValue = valueText;
                fileRawValue = QVariant(valueText);
                refusedReason = errorString;
            } else {
                // A temporary fact with the vehicle fact's type and metadata brings the file's
                // text into the same form, so values and not spellings are compared: for a float,
                // "10" and "10.0" are equal.
                Fact fileFact(vehicleFact->componentId(), vehicleFact->name(), vehicleFact->type());
                fileFact.setMetaData(metaData, false);
                const bool rebootRequired = metaData->vehicleRebootRequired();
                // The metadata object is shared with the vehicle's fact, so the flag is off only
                // while the temporary fact takes its value. It must be restored, as sendDiff reads
                // the fact's reboot requirement later.
                metaData->setVehicleRebootRequired(false);
                fileFact.setRawValue(valueText);
                metaData->setVehicleRebootRequired(rebootRequired);

                // An equal value makes no entry, so a file that matches the vehicle throughout
                // gives an empty list.
                if (vehicleFact->rawValue() == fileFact.rawValue()) {
                    continue;
                }
                fileValue = fileFact.enumOrValueString();
                fileRawValue = fileFact.rawValue();
                // A value the parameter's own range or choices refuse is not sent:
                // the page shows it with the reason.
                if (!metaData->convertAndValidateRaw(valueText, false /* convertOnly */, typedValue, errorString)) {
                    refusedReason = errorString;
                }
            }
        } else {
            // Nothing the vehicle lacks is sent: it has no parameter to take the value,
            // and would only leave the write unconfirmed. The list shows a few of them.
            _diffMissingCount++;
            // Counts first and then compares, so the total includes what is not listed. Were the
            // limit 2, five missing parameters would give two entries, a total of 5 and 3 not
            // listed.
            if (_diffMissingCount > kMaxListedMissing) {
                _diffMissingNotListed++;
                continue;
            }
            refusedReason = tr("the vehicle has no parameter of this name");
            fileValue = valueText;
            fileRawValue = QVariant(valueText);
            noVehicleValue = true;
        }
        if (!refusedReason.isEmpty() && !noVehicleValue) {
            qWarning() << "buildDiffFromFile" << "value refused:" << componentId << name << valueText << refusedReason;
        }

        // The controller is the parent, so entries go with it at the latest; clearDiff deletes
        // them earlier.
        entries.append(new ParameterEditorDiff(componentId, name, fileValueType, fileValue, fileRawValue,
                                               vehicleValue, noVehicleValue, units, this, refusedReason));
    }
    // The whole list in one insertion, not a row at a time.
    _diffList.append(entries);
    _diffRepeatedLines = read.repeatedLines;
    emit diffCountsChanged();

    // The loop wrote both flags directly and not through their setters, so the signals are sent
    // here once for the whole file, changed or not.
    emit diffOtherVehicleChanged(_diffOtherVehicle);
    emit diffMultipleComponentsChanged(_diffMultipleComponents);
}

void ParameterEditorController::sendDiff()
{
    // Declared outside the locked block so that the message at the end is shown after the mutex is
    // released.
    bool rebootRequired = false;
    {
        QMutexLocker lock(&_mutex);
        ParameterManager* manager = _activeManager();
        if (!manager) {
            qWarning() << "sendDiff" << "vehicle nullptr";
            return;
        }

        // Sent in turn by the parameter manager, a few awaited at a time.
        QList<ParameterManager::QueuedWrite> writes;
        for (int i = 0; i < _diffList.count(); i++) {
            const auto* diff = _diffList.value<ParameterEditorDiff*>(i);
            // Only entries still selected are sent. Refusal and absence are tested as well, so
            // sending does not rest on the load flag alone.
            if (!diff || !diff->load() || diff->refused() || diff->noVehicleValue()) {
                continue;
            }
            // Asked again because time passes between comparing and sending, and the fact is used
            // right after.
            if (!manager->parameterExists(diff->componentId(), diff->name())) {
                continue;
            }
            Fact* fact = manager->getParameter(diff->componentId(), diff->name());
            // One parameter that needs a reboot is enough for the message, so the question is not
            // asked again once the answer is yes.
            if (!rebootRequired) {
                rebootRequired = fact->vehicleRebootRequired();
            }
            // Component and name come from the vehicle's fact and only the value from the file. It
            // is the raw value, not the formatted text on the page.
            writes.append({fact->componentId(), fact->name(), diff->fileRawValue()});
        }
        // Only hands the writes over: when sendDiff returns they may still be waiting, and the
        // list of differences is left as it was.
        manager->queueWrites(writes);
    }

    if (rebootRequired) {
        _showAppMessage(tr("Some of the loaded parameters require a Vehicle reboot to take effect."));
    }
}

void ParameterEditorController::clearDiff()
{
    QMutexLocker lock(&_mutex);
    // Deletes the entries themselves and not just the list's pointers, so nothing may keep an
    // entry across this call.
    _diffList.clearAndDeleteContents();
    _diffOtherVehicle = false;
    _diffMultipleComponents = false;
    // Both flag signals are sent even if the flags were already false, while the counts signal
    // below is sent only when a count was not zero.
    emit diffOtherVehicleChanged(false);
    emit diffMultipleComponentsChanged(false);
    // A file still being read is dropped.
    _readToken++;
    _setDiffLoading(false);
    if (_diffRepeatedLines || _diffMissingCount || _diffMissingNotListed) {
        _diffRepeatedLines = 0;
        _diffMissingCount = 0;
        _diffMissingNotListed = 0;
        emit diffCountsChanged();
    }
}
