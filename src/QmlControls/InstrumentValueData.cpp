/*
 * Binds a grid cell to a fact of the current vehicle and derives the colour, icon and opacity
 * shown for it. A vehicle change or setFact() picks the fact, whose rawValueChanged then drives
 * _updateRanges(). That method finds the range the value falls in and takes the entry at the same
 * index from the list belonging to the range type. Edits to the range type or the lists reach
 * _updateRanges() through the object's own change signals, so the boundaries and the active entry
 * list have to be kept in step: one entry more than there are boundaries.
 */
#include "InstrumentValueData.h"

#include "ValueGridVehicleSource.h"

#include <QtMath>

#include <cmath>

const char* InstrumentValueData::vehicleFactGroupName = "Vehicle";

// The positions match the RangeType values: index 2 is "Opacity" and OpacityRange is 2. A new type
// needs its name at the same position.
const QStringList InstrumentValueData::_rangeTypeNames = {
    QStringLiteral("None"), QStringLiteral("Color"), QStringLiteral("Opacity"), QStringLiteral("Icon")};

InstrumentValueData::InstrumentValueData(FactValueGrid* factValueGrid, QObject* parent)
    : QObject(parent)
    , _factValueGrid(factValueGrid)
{
    ValueGridVehicleSource* source = ValueGridVehicleSource::instance();
    if (source) {
        connect(source, &ValueGridVehicleSource::activeVehicleChanged, this, &InstrumentValueData::_activeVehicleChanged);
    }
    // Slots run in the order they were connected, so the lists are rebuilt for the new type before
    // the current presentation is worked out from them.
    connect(this, &InstrumentValueData::rangeTypeChanged, this, &InstrumentValueData::_resetRangeInfo);
    connect(this, &InstrumentValueData::rangeTypeChanged, this, &InstrumentValueData::_updateRanges);
    connect(this, &InstrumentValueData::rangeValuesChanged, this, &InstrumentValueData::_updateRanges);
    connect(this, &InstrumentValueData::rangeColorsChanged, this, &InstrumentValueData::_updateRanges);
    connect(this, &InstrumentValueData::rangeOpacitiesChanged, this, &InstrumentValueData::_updateRanges);
    connect(this, &InstrumentValueData::rangeIconsChanged, this, &InstrumentValueData::_updateRanges);

    // Called directly because the signal only reports later changes; this fills the group names
    // for the vehicle that is already active.
    _activeVehicleChanged(source ? source->activeVehicle() : nullptr);
}

QString InstrumentValueData::_upperFirst(const QString& name)
{
    if (name.isEmpty()) {
        return name;
    }
    QString result = name;
    result[0] = result[0].toUpper();
    return result;
}

// Has to run before _fact is pointed elsewhere, while the old fact is still known; otherwise the
// old fact would go on triggering _updateRanges().
void InstrumentValueData::_unlinkFact()
{
    if (_fact) {
        disconnect(_fact, &Fact::rawValueChanged, this, &InstrumentValueData::_updateRanges);
    }
}

void InstrumentValueData::_linkFact()
{
    if (_fact) {
        connect(_fact, &Fact::rawValueChanged, this, &InstrumentValueData::_updateRanges);
    }
}

FactGroup* InstrumentValueData::_groupFor(const QString& factGroupName) const
{
    if (!_activeVehicle) {
        return nullptr;
    }
    // The vehicle is itself a FactGroup, so its own facts are reached under this reserved name
    // instead of through getFactGroup().
    if (factGroupName == QLatin1String(vehicleFactGroupName)) {
        return _activeVehicle.data();
    }
    if (factGroupName.isEmpty()) {
        return nullptr;
    }
    return _activeVehicle->getFactGroup(factGroupName);
}

void InstrumentValueData::_activeVehicleChanged(FactGroup* activeVehicle)
{
    // With no active vehicle the cell falls back to the offline editing vehicle, so that groups
    // and facts can still be chosen. Without a source as well, _activeVehicle becomes null and
    // _groupFor() returns null.
    if (!activeVehicle) {
        ValueGridVehicleSource* source = ValueGridVehicleSource::instance();
        activeVehicle = source ? source->offlineEditingVehicle() : nullptr;
    }

    _unlinkFact();
    _activeVehicle = activeVehicle;

    // Rebuilt from scratch on each change, with the vehicle's own group first. A group called
    // "gps" is listed as "Gps".
    _factGroupNames.clear();
    _factGroupNames.append(QString::fromLatin1(vehicleFactGroupName));
    if (_activeVehicle) {
        for (const QString& name : _activeVehicle->factGroupNames()) {
            _factGroupNames.append(_upperFirst(name));
        }
    }
    emit factGroupNamesChanged(_factGroupNames);

    // The new vehicle has Fact objects of its own, so the bound fact is looked up again by the
    // stored group and fact names and its signal is linked afresh.
    if (_fact) {
        Fact* newFact = nullptr;
        if (FactGroup* group = _groupFor(_factGroupName)) {
            newFact = group->getFact(_factName);
        }
        _fact = newFact;
        emit factChanged(_fact);
        _linkFact();
    }

    _updateRanges();
}

// Rebinds the cell and refreshes the list of facts to choose from. An empty fact name selects the
// first fact of the group. When the group or the fact is not found, both stored names are cleared,
// so a non-empty _factName after this call means the lookup succeeded.
void InstrumentValueData::setFact(const QString& factGroupName, const QString& factName)
{
    _unlinkFact();
    _fact = nullptr;

    FactGroup* group = _groupFor(factGroupName);

    _factValueNames.clear();
    if (group) {
        for (const QString& name : group->factNames()) {
            _factValueNames.append(_upperFirst(name));
        }
    }

    QString nameToBind = factName;
    if (nameToBind.isEmpty() && !_factValueNames.isEmpty()) {
        nameToBind = _factValueNames.first();
    }

    if (group && !nameToBind.isEmpty()) {
        _fact = group->getFact(nameToBind);
    }

    if (_fact) {
        _factGroupName = factGroupName;
        _factName = nameToBind;
        _linkFact();
    } else {
        _factGroupName.clear();
        _factName.clear();
    }

    // The signals go out only after all fields are set, so a handler that reads the other
    // properties sees the new binding and not a mixture.
    emit factValueNamesChanged(_factValueNames);
    emit factChanged(_fact);
    emit factNameChanged(_factName);
    emit factGroupNameChanged(_factGroupName);

    _updateRanges();
}

// Empties the binding and the label and turns units back on; the range type and its lists are left
// as they are.
void InstrumentValueData::clearFact()
{
    _unlinkFact();
    _fact = nullptr;
    _factName.clear();
    _factGroupName.clear();
    _factValueNames.clear();
    _text.clear();
    _icon.clear();
    _showUnits = true;

    emit factValueNamesChanged(_factValueNames);
    emit factChanged(_fact);
    emit factNameChanged(_factName);
    emit factGroupNameChanged(_factGroupName);
    emit textChanged(_text);
    emit iconChanged(_icon);
    emit showUnitsChanged(_showUnits);
}

void InstrumentValueData::setText(const QString& text)
{
    if (_text != text) {
        _text = text;
        emit textChanged(_text);
    }
}

void InstrumentValueData::setIcon(const QString& icon)
{
    if (_icon != icon) {
        _icon = icon;
        emit iconChanged(_icon);
    }
}

void InstrumentValueData::setShowUnits(bool showUnits)
{
    if (_showUnits != showUnits) {
        _showUnits = showUnits;
        emit showUnitsChanged(_showUnits);
    }
}

// The comparison matters here beyond saving a signal: rangeTypeChanged runs _resetRangeInfo(), so
// announcing an unchanged type would throw away the configured boundaries and entries.
void InstrumentValueData::setRangeType(RangeType rangeType)
{
    if (_rangeType != rangeType) {
        _rangeType = rangeType;
        emit rangeTypeChanged(_rangeType);
    }
}

// Like the other three list setters it stores and announces without comparing, so setting an equal
// list still triggers _updateRanges().
void InstrumentValueData::setRangeValues(const QVariantList& rangeValues)
{
    _rangeValues = rangeValues;
    emit rangeValuesChanged(_rangeValues);
}

void InstrumentValueData::setRangeColors(const QVariantList& rangeColors)
{
    _rangeColors = rangeColors;
    emit rangeColorsChanged(_rangeColors);
}

void InstrumentValueData::setRangeIcons(const QVariantList& rangeIcons)
{
    _rangeIcons = rangeIcons;
    emit rangeIconsChanged(_rangeIcons);
}

void InstrumentValueData::setRangeOpacities(const QVariantList& rangeOpacities)
{
    _rangeOpacities = rangeOpacities;
    emit rangeOpacitiesChanged(_rangeOpacities);
}

// A colour set here lasts until the next _updateRanges() that computes a different one; the same
// holds for the opacity and icon setters below.
void InstrumentValueData::setCurrentColor(const QColor& color)
{
    if (_currentColor != color) {
        _currentColor = color;
        emit currentColorChanged(_currentColor);
    }
}

void InstrumentValueData::setCurrentOpacity(double opacity)
{
    // NaN compares unequal to everything, itself included; the explicit checks state that a NaN on
    // either side counts as a change.
    if (std::isnan(opacity) || std::isnan(_currentOpacity) || _currentOpacity != opacity) {
        _currentOpacity = opacity;
        emit currentOpacityChanged(_currentOpacity);
    }
}

void InstrumentValueData::setCurrentIcon(const QString& icon)
{
    if (_currentIcon != icon) {
        _currentIcon = icon;
        emit currentIconChanged(_currentIcon);
    }
}

int InstrumentValueData::_currentRangeIndex(const QVariant& value) const
{
    const double number = value.toDouble();
    if (std::isnan(number)) {
        return 0;
    }
    for (int i = 0; i < _rangeValues.count(); ++i) {
        if (_rangeValues[i].toDouble() >= number) {
            return i;
        }
    }
    return _rangeValues.count();
}

// Computes all three presentations each time; those that do not belong to the range type come out
// neutral: an invalid colour, an empty icon and opacity 1.0. Changing the type thus also clears
// what the former type had set. Each signal is sent only on a real change, which keeps the
// repeated calls from _emitRangeLists() quiet.
void InstrumentValueData::_updateRanges()
{
    const int rangeIndex = _fact ? _currentRangeIndex(_fact->rawValue()) : 0;

    // Entry lists shorter than the range index show the range type's neutral
    // presentation instead of reading past their end.
    QColor color;
    if (_rangeType == ColorRange && _fact && rangeIndex < _rangeColors.count()) {
        const QVariant entry = _rangeColors[rangeIndex];
        color = entry.value<QColor>();
        // An entry may hold a QColor or text; text that the direct conversion did not turn into a
        // valid colour is parsed as a colour name.
        if (!color.isValid() && entry.canConvert<QString>()) {
            color = QColor(entry.toString());
        }
    }
    if (color != _currentColor) {
        _currentColor = color;
        emit currentColorChanged(_currentColor);
    }

    QString icon;
    if (_rangeType == IconSelectRange && _fact && rangeIndex < _rangeIcons.count()) {
        icon = _rangeIcons[rangeIndex].toString();
    }
    if (icon != _currentIcon) {
        _currentIcon = icon;
        emit currentIconChanged(_currentIcon);
    }

    double opacity = 1.0;
    if (_rangeType == OpacityRange && _fact && rangeIndex < _rangeOpacities.count()) {
        opacity = _rangeOpacities[rangeIndex].toDouble();
    }
    if (!qFuzzyCompare(opacity, _currentOpacity)) {
        _currentOpacity = opacity;
        emit currentOpacityChanged(_currentOpacity);
    }
}

// Supplies the entry for a new range of the current type. For icons this is the first of the
// grid's icon names, or an empty string without a grid or names.
QVariant InstrumentValueData::_defaultEntry() const
{
    switch (_rangeType) {
    case OpacityRange:
        return 1.0;
    case IconSelectRange: {
        const QStringList icons = _factValueGrid ? _factValueGrid->iconNames() : QStringList();
        return icons.isEmpty() ? QString() : icons.first();
    }
    case ColorRange:
        return QColor(QStringLiteral("green"));
    default:
        return QVariant();
    }
}

// Each of these signals runs _updateRanges(), so callers finish changing both the boundaries and
// the entries first; otherwise the index could be matched against a list of the wrong length.
void InstrumentValueData::_emitRangeLists()
{
    emit rangeValuesChanged(_rangeValues);
    emit rangeColorsChanged(_rangeColors);
    emit rangeOpacitiesChanged(_rangeOpacities);
    emit rangeIconsChanged(_rangeIcons);
}

// Points into this object, so the caller edits the list in place and has to announce the change
// itself. Null means that the type has no entries.
QVariantList* InstrumentValueData::_entryList()
{
    switch (_rangeType) {
    case OpacityRange:
        return &_rangeOpacities;
    case IconSelectRange:
        return &_rangeIcons;
    case ColorRange:
        return &_rangeColors;
    default:
        return nullptr;
    }
}

void InstrumentValueData::_resetRangeInfo()
{
    _rangeValues.clear();
    _rangeColors.clear();
    _rangeIcons.clear();
    _rangeOpacities.clear();

    if (_rangeType != NoRangeInfo) {
        _rangeValues = {0.0, 100.0};
    }
    if (QVariantList* entries = _entryList()) {
        // Two boundaries make three ranges: up to 0, above 0 up to 100, and above 100. Hence the
        // one extra entry.
        for (int i = 0; i < _rangeValues.count() + 1; ++i) {
            entries->append(_defaultEntry());
        }
    }
    _emitRangeLists();
}

void InstrumentValueData::addRangeValue()
{
    // Without boundaries there is no last one to extend from.
    if (_rangeValues.isEmpty()) {
        return;
    }
    // The new boundary lies 1 above the last: 0, 100 becomes 0, 100, 101. The former top entry now
    // covers only 100 to 101, and the appended default entry applies above 101.
    _rangeValues.append(_rangeValues.last().toDouble() + 1);
    if (QVariantList* entries = _entryList()) {
        entries->append(_defaultEntry());
    }
    _emitRangeLists();
}

void InstrumentValueData::removeRangeValue(int index)
{
    // Taking the larger of index and 1 combines two checks: the index must exist, and at least one
    // boundary must remain, as addRangeValue() needs one to extend from. With a single boundary,
    // index 0 gives 1 <= 1 and returns.
    if (index < 0 || _rangeValues.count() <= qMax(index, 1)) {
        return;
    }
    _rangeValues.removeAt(index);
    if (QVariantList* entries = _entryList()) {
        // The entry above the removed boundary goes, so the range below stretches upwards. With
        // boundaries 0, 100 and entries A, B, C, removing index 0 drops B: A then applies up to
        // 100 and C above it.
        if (index + 1 < entries->count()) {
            entries->removeAt(index + 1);
        }
    }
    _emitRangeLists();
}
