/*
 * Keeps a grid of instrument values, a list of row models holding cells, in step with QSettings.
 * Once QML has set the properties, componentComplete loads the layout: it picks a settings group,
 * builds cells with default content, then fills them from storage. After that, each change to a
 * cell, to the font size or to the number of rows or columns rewrites the whole layout through
 * _saveSettings. _preventSaveSettings breaks the loop between the two while loading. The default
 * group takes precedence on load and is removed by the first save to the user group.
 */
#include "FactValueGrid.h"

#include "FactEnvironment.h"
#include "InstrumentValueData.h"

#include <QDebug>
#include <QDir>

// These keys are the stored format. A renamed key no longer finds values in layouts already saved.
const char* FactValueGrid::_versionKey = "version";
const char* FactValueGrid::_fontSizeKey = "fontSize";
const char* FactValueGrid::_orientationKey = "orientation";
// Used at two levels: as the column count of the grid, and as the name of the cell array inside
// each stored row.
const char* FactValueGrid::_columnsKey = "columns";
const char* FactValueGrid::_rowsKey = "rows";
const char* FactValueGrid::_textKey = "text";
const char* FactValueGrid::_showUnitsKey = "showUnits";
const char* FactValueGrid::_iconKey = "icon";
const char* FactValueGrid::_rangeTypeKey = "rangeType";
const char* FactValueGrid::_rangeValuesKey = "rangeValues";
const char* FactValueGrid::_rangeColorsKey = "rangeColors";
const char* FactValueGrid::_rangeIconsKey = "rangeIcons";
const char* FactValueGrid::_rangeOpacitiesKey = "rangeOpacities";
const char* FactValueGrid::_factGroupNameKey = "groupName";
const char* FactValueGrid::_factNameKey = "factName";

const QStringList FactValueGrid::_fontSizeNames = {
    QStringLiteral("Default"), QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")};
QStringList FactValueGrid::_iconNames;

namespace {

// Raise this when the stored format changes incompatibly; _loadSettings discards a layout that
// carries a different number.
constexpr int layoutVersion = 1;

// One creator serves all grids in the process. As a function-local static it is constructed on
// first use, so it can be set at any point during startup.
FactValueGrid::DefaultSettingsCreator& defaultSettingsCreator()
{
    static FactValueGrid::DefaultSettingsCreator creator;
    return creator;
}

// Turns a stored number into an enum without trusting the settings file. Text that is not a
// number, or a value outside lowest to highest, becomes 0: with a range of 0 to 2, a stored 2
// stays 2 and a stored 5 gives 0. The fallback is 0 and not lowest, so 0 must be a valid value of
// the enum.
template<typename Enum>
Enum readEnum(const QVariant& stored, int lowest, int highest)
{
    bool ok = false;
    const int value = stored.toInt(&ok);
    return static_cast<Enum>(ok && value >= lowest && value <= highest ? value : 0);
}

} // namespace

// Has to run before a grid that needs defaults loads; grids already loaded are not rebuilt.
void FactValueGrid::setDefaultSettingsCreator(DefaultSettingsCreator creator)
{
    defaultSettingsCreator() = std::move(creator);
}

FactValueGrid::FactValueGrid(QQuickItem* parent)
    : QQuickItem(parent)
    , _rows(new QmlObjectListModel(this))
{
    // The icon list is static, so the resource directory is read for the first grid and reused by
    // later ones.
    if (_iconNames.isEmpty()) {
        _iconNames = QDir(QStringLiteral(":/InstrumentValueIcons/"))
                         .entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    }
    _connectSignals();
}

// Builds a grid in code for a default layout. Nothing is loaded here, and with no user group set,
// the rows and columns the caller adds are saved straight into the default group.
FactValueGrid::FactValueGrid(const QString& defaultSettingsGroup)
    : QQuickItem(nullptr)
    , _defaultSettingsGroup(defaultSettingsGroup)
    , _rows(new QmlObjectListModel(this))
{
    _connectSignals();
}

void FactValueGrid::_connectSignals()
{
    connect(this, &FactValueGrid::fontSizeChanged, this, &FactValueGrid::_saveSettings);
}

void FactValueGrid::componentComplete()
{
    // The QML engine calls this after the item's properties are set. Loading from the constructor
    // would be too early, because the settings group names would still be empty.
    QQuickItem::componentComplete();
    _loadSettings();
}

void FactValueGrid::setRows(QmlObjectListModel* rows)
{
    if (_rows != rows) {
        _rows = rows;
        emit rowsChanged(_rows);
    }
}

// Changes the number and announces it, without adding or removing cells; appendColumn and
// deleteLastColumn keep the two in step.
void FactValueGrid::setColumnCount(int columnCount)
{
    if (_columnCount != columnCount) {
        _columnCount = columnCount;
        emit columnCountChanged(_columnCount);
    }
}

// Neither group setter loads or moves a layout. A new name takes effect at the next load or save.
void FactValueGrid::setUserSettingsGroup(const QString& userSettingsGroup)
{
    if (_userSettingsGroup != userSettingsGroup) {
        _userSettingsGroup = userSettingsGroup;
        emit userSettingsGroupChanged(_userSettingsGroup);
    }
}

void FactValueGrid::setDefaultSettingsGroup(const QString& defaultSettingsGroup)
{
    if (_defaultSettingsGroup != defaultSettingsGroup) {
        _defaultSettingsGroup = defaultSettingsGroup;
        emit defaultSettingsGroupChanged(_defaultSettingsGroup);
    }
}

void FactValueGrid::setFontSize(FontSize fontSize)
{
    if (_fontSize != fontSize) {
        _fontSize = fontSize;
        emit fontSizeChanged(_fontSize);
    }
}

void FactValueGrid::_createDefaultSettings()
{
    // Nothing is reported back when there is no group or no creator; _loadSettings finds out by
    // looking for the group in the settings.
    if (!_defaultSettingsGroup.isEmpty() && defaultSettingsCreator()) {
        defaultSettingsCreator()(_defaultSettingsGroup);
    }
}

void FactValueGrid::resetToDefaults()
{
    // The check matters because removing an empty key at the top level would delete all settings
    // of the program. With the user group gone, _loadSettings takes its path for missing settings
    // and asks for the defaults.
    if (!_userSettingsGroup.isEmpty()) {
        QSettings().remove(_userSettingsGroup);
    }
    _loadSettings();
}

// Makes a cell with placeholder content that _loadValueData may then replace. The save signals are
// connected last, so setting the initial fact and text does not trigger a save.
InstrumentValueData* FactValueGrid::_createNewInstrumentValueWorker(QObject* parent)
{
    auto* value = new InstrumentValueData(this, parent);
    value->setFact(QStringLiteral("Vehicle"), QStringLiteral("AltitudeRelative"));
    // The fact can be null here, and the label is then empty.
    value->setText(value->fact() ? value->fact()->shortDescription() : QString());
    _connectSaveSignals(value);
    return value;
}

// A cell whose changes should persist must pass through here. One changed property saves the
// complete grid, not just that cell.
void FactValueGrid::_connectSaveSignals(InstrumentValueData* value)
{
    connect(value, &InstrumentValueData::factNameChanged, this, &FactValueGrid::_saveSettings);
    connect(value, &InstrumentValueData::factGroupNameChanged, this, &FactValueGrid::_saveSettings);
    connect(value, &InstrumentValueData::textChanged, this, &FactValueGrid::_saveSettings);
    connect(value, &InstrumentValueData::showUnitsChanged, this, &FactValueGrid::_saveSettings);
    connect(value, &InstrumentValueData::iconChanged, this, &FactValueGrid::_saveSettings);
    connect(value, &InstrumentValueData::rangeTypeChanged, this, &FactValueGrid::_saveSettings);
    connect(value, &InstrumentValueData::rangeValuesChanged, this, &FactValueGrid::_saveSettings);
    connect(value, &InstrumentValueData::rangeColorsChanged, this, &FactValueGrid::_saveSettings);
    connect(value, &InstrumentValueData::rangeOpacitiesChanged, this, &FactValueGrid::_saveSettings);
    connect(value, &InstrumentValueData::rangeIconsChanged, this, &FactValueGrid::_saveSettings);
}

QmlObjectListModel* FactValueGrid::appendRow()
{
    // Parented to _rows, so replacing that model in _loadSettings takes its rows along.
    auto* row = new QmlObjectListModel(_rows);
    _rows->append(row);

    // A grid without columns still gets one cell in its first row, and _columnCount then becomes 1
    // to match. _loadSettings relies on this to start from nothing.
    const int cells = _columnCount > 0 ? _columnCount : 1;
    for (int i = 0; i < cells; ++i) {
        row->append(_createNewInstrumentValueWorker(row));
    }
    if (cells != _columnCount) {
        _columnCount = cells;
        emit columnCountChanged(_columnCount);
    }
    _saveSettings();
    return row;
}

void FactValueGrid::deleteLastRow()
{
    // The last remaining row is kept.
    if (_rows->count() <= 1) {
        return;
    }
    QObject* row = _rows->removeAt(_rows->count() - 1);
    // Deletion waits for the event loop, so views still handling the removal do not touch a
    // destroyed object.
    row->deleteLater();
    // Saved like every other edit, so the removal survives a restart.
    _saveSettings();
}

void FactValueGrid::appendColumn()
{
    // Each row gets its cell before the new count is announced. Without rows just the count grows,
    // and the next appendRow creates that many cells.
    for (int i = 0; i < _rows->count(); ++i) {
        auto* row = _rows->value<QmlObjectListModel*>(i);
        row->append(_createNewInstrumentValueWorker(row));
    }
    _columnCount++;
    emit columnCountChanged(_columnCount);
    _saveSettings();
}

void FactValueGrid::deleteLastColumn()
{
    // As with rows, one column is kept.
    if (_columnCount <= 1) {
        return;
    }
    for (int i = 0; i < _rows->count(); ++i) {
        auto* row = _rows->value<QmlObjectListModel*>(i);
        if (row->count() > 0) {
            row->removeAt(row->count() - 1)->deleteLater();
        }
    }
    _columnCount--;
    emit columnCountChanged(_columnCount);
    _saveSettings();
}

// Writes relative to the group and array index the caller has opened in settings, so it must run
// between setArrayIndex and endArray.
void FactValueGrid::_saveValueData(QSettings& settings, InstrumentValueData* value)
{
    settings.setValue(_textKey, value->text());
    settings.setValue(_showUnitsKey, value->showUnits());
    settings.setValue(_iconKey, value->icon());
    settings.setValue(_rangeTypeKey, value->rangeType());

    if (value->rangeType() != InstrumentValueData::NoRangeInfo) {
        settings.setValue(_rangeValuesKey, value->rangeValues());
        // Just the list belonging to the active range type is stored. Lists set for another type
        // are lost at the next save, because the group is emptied first.
        switch (value->rangeType()) {
        case InstrumentValueData::OpacityRange:
            settings.setValue(_rangeOpacitiesKey, value->rangeOpacities());
            break;
        case InstrumentValueData::IconSelectRange:
            settings.setValue(_rangeIconsKey, value->rangeIcons());
            break;
        case InstrumentValueData::ColorRange:
            settings.setValue(_rangeColorsKey, value->rangeColors());
            break;
        default:
            break;
        }
    }

    if (value->fact()) {
        settings.setValue(_factGroupNameKey, value->factGroupName());
        settings.setValue(_factNameKey, value->factName());
    } else {
        settings.setValue(_factGroupNameKey, QString());
        settings.setValue(_factNameKey, QString());
    }
}

void FactValueGrid::_loadValueData(QSettings& settings, InstrumentValueData* value)
{
    const QString factName = settings.value(_factNameKey).toString();
    // With no stored name, the cell keeps the fact it was created with.
    if (!factName.isEmpty()) {
        value->setFact(settings.value(_factGroupNameKey).toString(), factName);
    }

    value->setText(settings.value(_textKey, QString()).toString());
    value->setShowUnits(settings.value(_showUnitsKey, true).toBool());
    value->setIcon(settings.value(_iconKey).toString());
    // Must come before the lists below, since the range type read back from the value decides
    // which of them is loaded.
    value->setRangeType(readEnum<InstrumentValueData::RangeType>(settings.value(_rangeTypeKey, 0),
                                                                 InstrumentValueData::NoRangeInfo,
                                                                 InstrumentValueData::IconSelectRange));

    if (value->rangeType() != InstrumentValueData::NoRangeInfo) {
        value->setRangeValues(settings.value(_rangeValuesKey).toList());
        switch (value->rangeType()) {
        case InstrumentValueData::OpacityRange:
            value->setRangeOpacities(settings.value(_rangeOpacitiesKey).toList());
            break;
        case InstrumentValueData::IconSelectRange:
            value->setRangeIcons(settings.value(_rangeIconsKey).toList());
            break;
        case InstrumentValueData::ColorRange:
            value->setRangeColors(settings.value(_rangeColorsKey).toList());
            break;
        default:
            break;
        }
    }
}

void FactValueGrid::_saveSettings()
{
    // While loading, appendRow, appendColumn and the cell setters all arrive here. Saving then
    // would empty the group that is still being read.
    if (_preventSaveSettings) {
        return;
    }

    QSettings settings;
    QString group;
    if (!_userSettingsGroup.isEmpty()) {
        // _loadSettings prefers the default group when it exists. Leaving it in place would hide
        // the user's layout at the next load.
        if (!_defaultSettingsGroup.isEmpty()) {
            settings.remove(_defaultSettingsGroup);
        }
        group = _userSettingsGroup;
    } else {
        group = _defaultSettingsGroup;
    }
    // Without a group name the writes below would address every setting of the program.
    if (group.isEmpty()) {
        qWarning() << "FactValueGrid: no settings group, layout not saved";
        return;
    }

    settings.beginGroup(group);
    // An empty key removes everything inside the open group. Without this, a grid cut from three
    // rows to two would leave the entries of the third behind.
    settings.remove(QString());

    settings.setValue(_versionKey, layoutVersion);
    settings.setValue(_fontSizeKey, _fontSize);
    settings.setValue(_orientationKey, _orientation);
    settings.setValue(_columnsKey, _columnCount);

    // No size is passed, so QSettings derives it from the highest index used. Indexes start at 0
    // here but are stored from 1: two rows become rows/1 and rows/2, with rows/size set to 2.
    settings.beginWriteArray(_rowsKey);
    for (int rowIndex = 0; rowIndex < _rows->count(); ++rowIndex) {
        auto* row = _rows->value<QmlObjectListModel*>(rowIndex);
        settings.setArrayIndex(rowIndex);
        settings.beginWriteArray(_columnsKey);
        for (int col = 0; col < row->count(); ++col) {
            settings.setArrayIndex(col);
            _saveValueData(settings, row->value<InstrumentValueData*>(col));
        }
        settings.endArray();
    }
    settings.endArray();
    settings.endGroup();
}

void FactValueGrid::_loadSettings()
{
    // The old model outlives this call, so views can switch to the new one on rowsChanged before
    // it is destroyed.
    _rows->deleteLater();
    _rows = new QmlObjectListModel(this);
    emit rowsChanged(_rows);
    // The rebuild below counts up from zero; a count left from the previous layout would make the
    // first row too wide.
    setColumnCount(0);

    QSettings settings;
    // Runs before _preventSaveSettings is set. QSettings objects for the same settings share their
    // data within a process, so a group the creator writes is visible to the check that follows.
    if (!settings.childGroups().contains(_userSettingsGroup)) {
        _createDefaultSettings();
    }

    // Every way out of this method from here on has to clear the flag again, or later edits would
    // no longer be saved.
    _preventSaveSettings = true;

    QString group;
    // A default group is present when defaults were just created or when the user has not yet
    // saved a layout of their own.
    if (!_defaultSettingsGroup.isEmpty() && settings.childGroups().contains(_defaultSettingsGroup)) {
        group = _defaultSettingsGroup;
    } else {
        group = _userSettingsGroup;
    }
    // Never read or empty the top level of the settings file.
    if (group.isEmpty()) {
        qWarning() << "FactValueGrid: no settings group, layout not loaded";
        _preventSaveSettings = false;
        return;
    }

    settings.beginGroup(group);

    // A layout without a version reads as 0 and is treated as unsupported. Old layouts are
    // dropped, not converted.
    const int version = settings.value(_versionKey, 0).toInt();
    if (version != layoutVersion) {
        FactEnvironment::instance()->showAppMessage(
            tr("Settings version %1 for %2 is not supported. Setup will be reset to defaults.")
                .arg(version)
                .arg(_userSettingsGroup),
            tr("Load Settings"));
        settings.remove(QString());
        _createDefaultSettings();
    }

    _fontSize = readEnum<FontSize>(settings.value(_fontSizeKey, DefaultFontSize), DefaultFontSize, LargeFontSize);
    // A stored orientation replaces the one set by the subclass constructor.
    _orientation = readEnum<Orientation>(settings.value(_orientationKey, VerticalOrientation),
                                         HorizontalOrientation, VerticalOrientation);

    const int columns = settings.value(_columnsKey, 0).toInt();
    // Opened and closed just to learn the number of rows, since the grid must be built before its
    // cells can be filled.
    const int rowCount = settings.beginReadArray(_rowsKey);
    settings.endArray();

    // Builds the full grid with default cells first. For 2 rows and 3 columns, appendRow makes one
    // cell, two appendColumn calls widen that row to three, and the last appendRow adds a second
    // row of three.
    if (rowCount > 0 && columns > 0) {
        appendRow();
        for (int i = 1; i < columns; ++i) {
            appendColumn();
        }
        for (int i = 1; i < rowCount; ++i) {
            appendRow();
        }

        settings.beginReadArray(_rowsKey);
        for (int rowIndex = 0; rowIndex < rowCount; ++rowIndex) {
            auto* row = _rows->value<QmlObjectListModel*>(rowIndex);
            settings.setArrayIndex(rowIndex);
            const int storedColumns = settings.beginReadArray(_columnsKey);
            // The stored row may differ in length from the column count. Surplus stored cells are
            // ignored, and with 3 columns but 2 stored cells the third keeps its default content.
            for (int col = 0; col < storedColumns && col < row->count(); ++col) {
                settings.setArrayIndex(col);
                _loadValueData(settings, row->value<InstrumentValueData*>(col));
            }
            settings.endArray();
        }
        settings.endArray();
    }

    settings.endGroup();
    _preventSaveSettings = false;
}

HorizontalFactValueGrid::HorizontalFactValueGrid(QQuickItem* parent)
    : FactValueGrid(parent)
{
    _orientation = HorizontalOrientation;
}

HorizontalFactValueGrid::HorizontalFactValueGrid(const QString& defaultSettingsGroup)
    : FactValueGrid(defaultSettingsGroup)
{
    // Nothing is loaded for a grid made this way, so this is the orientation that gets saved with
    // the default layout.
    _orientation = HorizontalOrientation;
}

// Top-level group names in the settings. Changing one cuts the grid off from layouts already saved
// under the old name.
const char* HorizontalFactValueGrid::toolbarDefaultSettingsGroup = "ToolbarDefaultSettings2";
const char* HorizontalFactValueGrid::_toolbarUserSettingsGroup = "ToolbarUserSettings2";

VerticalFactValueGrid::VerticalFactValueGrid(QQuickItem* parent)
    : FactValueGrid(parent)
{
    // Set after the base constructor; a later load may overwrite it with the stored orientation.
    _orientation = VerticalOrientation;
}

VerticalFactValueGrid::VerticalFactValueGrid(const QString& defaultSettingsGroup)
    : FactValueGrid(defaultSettingsGroup)
{
    _orientation = VerticalOrientation;
}

// Kept distinct from the toolbar's groups, so that saving one kind of grid does not overwrite the
// other's layout.
const char* VerticalFactValueGrid::valuePageDefaultSettingsGroup = "ValuePageDefaultSettings2";
const char* VerticalFactValueGrid::_valuePageUserSettingsGroup = "ValuePageUserSettings2";
