/*
 * Builds a tree of groups, channels and cells from metadata tables and the vehicle's parameters,
 * and answers queries about labels, functions and positions from that tree. The reset() method
 * stores the tables and update() picks one option, reads the group counts and has _build() create
 * the objects. In _build() the order matters: a channel first gets its cells, then its rule, then
 * the pass that links direction cells to their axes. Edits to a value reach the rule and the
 * direction cell through the fact's change signal, with flags that stop a write from triggering
 * itself. The same signal is passed on as paramChanged or geometryParamChanged, so a listener can
 * tell a rebuild from a redraw.
 */
#include "Mixer.h"

#include <QCoreApplication>

#include <cmath>

#include "ActuatorOutputs.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"

using namespace Mixer;

namespace {
// Fills every "${i}" in a name template with the index: "P${i}_X" and 2 give "P2_X". A name
// without the marker comes back unchanged, so all rows then share one name.
QString instanceName(const QString& name, int index)
{
    // QString::replace edits in place, so it works on a copy and leaves the template usable for
    // the next row.
    QString result = name;
    return result.replace(QStringLiteral("${i}"), QString::number(index));
}
} // namespace

// The isActuatorTypeConfig flag decides how _build() numbers the column's parameters: by the
// actuator's index within its type when true, by its row within the group when false.
ChannelConfig::ChannelConfig(QObject* parent, const MixerParameter& parameter, bool isActuatorTypeConfig)
    : QObject(parent)
    , _parameter(parameter)
    , _isActuatorTypeConfig(isActuatorTypeConfig)
{
}

// Must run before the channel's rule and axis setup, because only visibility changes made after
// this connection reach the column.
void ChannelConfig::channelInstanceCreated(ChannelConfigInstance* instance)
{
    _instances.append(instance);
    instance->setConfig(this);
    connect(instance, &ChannelConfigInstance::visibleChanged, this, &ChannelConfig::instanceVisibleChanged);
}

// The cell setters emit visibleChanged even when nothing changed, so the result over all cells is
// compared with the stored one and the column signals only a real change.
void ChannelConfig::instanceVisibleChanged()
{
    bool visible = false;
    for (ChannelConfigInstance* instance : std::as_const(_instances)) {
        visible = visible || instance->visible();
    }
    if (visible != _visible) {
        _visible = visible;
        emit visibleChanged();
    }
}

// A cell with a fact is never fixed, whatever the caller passes; value() then reads the fact and
// ignores fixedValue.
ChannelConfigInstance::ChannelConfigInstance(QObject* parent, const QString& label, Function function, Fact* fact,
                                             float fixedValue, bool advanced, const QString& identifier, bool fixed)
    : QObject(parent), _fact(fact), _identifier(identifier), _label(label), _function(function), _fixedValue(fixedValue)
    , _advanced(advanced), _fixed(fixed && !fact)
{
}

namespace {
// One row of the direction table. A row's index is the number the direction fact stores, so the
// table must keep the order of ChannelConfigInstanceVirtualAxis::Direction, with Custom at 0.
struct AxisDirection {
    const char* text;
    float       x, y, z;
};
// x forward, y right, z down.
const AxisDirection kDirections[] = {
    { QT_TRANSLATE_NOOP("Mixer::ChannelConfigInstanceVirtualAxis", "Custom"),     0.f,  0.f,  0.f },
    { QT_TRANSLATE_NOOP("Mixer::ChannelConfigInstanceVirtualAxis", "Upwards"),    0.f,  0.f, -1.f },
    { QT_TRANSLATE_NOOP("Mixer::ChannelConfigInstanceVirtualAxis", "Downwards"),  0.f,  0.f,  1.f },
    { QT_TRANSLATE_NOOP("Mixer::ChannelConfigInstanceVirtualAxis", "Forwards"),   1.f,  0.f,  0.f },
    { QT_TRANSLATE_NOOP("Mixer::ChannelConfigInstanceVirtualAxis", "Backwards"), -1.f,  0.f,  0.f },
    { QT_TRANSLATE_NOOP("Mixer::ChannelConfigInstanceVirtualAxis", "Leftwards"),  0.f, -1.f,  0.f },
    { QT_TRANSLATE_NOOP("Mixer::ChannelConfigInstanceVirtualAxis", "Rightwards"), 0.f,  1.f,  0.f },
};
constexpr int kDirectionCount = int(sizeof(kDirections) / sizeof(kDirections[0]));
} // namespace

// The cell starts without a fact, since the axis cells it depends on do not exist yet;
// allInstancesInitialized() supplies it.
ChannelConfigInstanceVirtualAxis::ChannelConfigInstanceVirtualAxis(QObject* parent, const QString& label, bool advanced)
    : ChannelConfigInstance(parent, label, Function::Unspecified, nullptr, 0.f, advanced)
{
}

// Finds the three axis cells among its siblings, creates the direction fact and couples both
// sides. It is to run once per cell, after the rule is set, because each run would connect the
// signals again.
void ChannelConfigInstanceVirtualAxis::allInstancesInitialized(QmlObjectListModel* configInstances)
{
    for (int i = 0; i < configInstances->count(); i++) {
        auto* instance = qobject_cast<ChannelConfigInstance*>(configInstances->get(i));
        switch (instance->function()) {
        case Function::AxisX: _axes[0] = instance; break;
        case Function::AxisY: _axes[1] = instance; break;
        case Function::AxisZ: _axes[2] = instance; break;
        default: break;
        }
    }
    // Returning here leaves _fact null and connects nothing, so the slots below can use all three
    // axes and their facts without checking them. An axis with a fixed value has no fact either
    // and ends the setup too.
    for (ChannelConfigInstance* axis : _axes) {
        if (!axis || !axis->fact()) {
            // Without all three parameters the axis cells keep their own visibility.
            return;
        }
    }
    auto* metaData = new FactMetaData(FactMetaData::Uint32, this);
    QStringList texts;
    QVariantList values;
    // The enum value of each text is its table index, which lets setAxesFromFact() look up the
    // vector directly.
    for (int d = 0; d < kDirectionCount; d++) {
        texts << QCoreApplication::translate("Mixer::ChannelConfigInstanceVirtualAxis", kDirections[d].text);
        values << d;
    }
    metaData->setEnumInfo(texts, values);
    auto* fact = new Fact(0, QStringLiteral("axisDirection"), FactMetaData::Uint32, this);
    fact->setMetaData(metaData, false);
    _fact = fact;
    // The first value is computed before the signals are connected. With false, axes that already
    // form a principal direction start hidden.
    setFactFromAxes(false);

    connect(_fact, &Fact::rawValueChanged, this, &ChannelConfigInstanceVirtualAxis::setAxesFromFact);
    for (ChannelConfigInstance* axis : _axes) {
        // A change to any axis recomputes the direction, but true keeps the three cells visible so
        // that they do not vanish while a value is being typed.
        connect(axis->fact(), &Fact::rawValueChanged, this, [this]() { setFactFromAxes(true); });
    }
    // The direction cell takes its rule state from the X axis alone. The rule was applied before
    // these connections existed, so the two calls that follow fetch the current state once.
    connect(_axes[0], &ChannelConfigInstance::visibleChanged, this, &ChannelConfigInstanceVirtualAxis::axisVisibleChanged);
    connect(_axes[0], &ChannelConfigInstance::enabledChanged, this, &ChannelConfigInstanceVirtualAxis::axisEnableChanged);
    axisVisibleChanged();
    axisEnableChanged();
}

// Maps the axis values to a direction: (0, 0, -1) matches index 1, Upwards, while (0, 0, -0.5)
// matches none and gives Custom. The small tolerance absorbs float rounding.
void ChannelConfigInstanceVirtualAxis::setFactFromAxes(bool keepVisible)
{
    if (_ignoreChange) {
        return;
    }
    // Writing _fact below signals setAxesFromFact(), which would write the table's vector back
    // over the axes; the flag makes it return at once.
    _ignoreChange = true;
    const float x = _axes[0]->fact()->rawValue().toFloat();
    const float y = _axes[1]->fact()->rawValue().toFloat();
    const float z = _axes[2]->fact()->rawValue().toFloat();
    uint32_t direction = Custom;
    // The search starts at 1 because the zero vector of entry 0 is no direction; three zeros end
    // up as Custom through the default.
    for (int d = 1; d < kDirectionCount; d++) {
        const AxisDirection& v = kDirections[d];
        if (std::fabs(v.x - x) < 1e-5f && std::fabs(v.y - y) < 1e-5f && std::fabs(v.z - z) < 1e-5f) {
            direction = static_cast<uint32_t>(d);
            break;
        }
    }
    _fact->setRawValue(direction);
    for (ChannelConfigInstance* axis : _axes) {
        // An axis the user is editing stays in view even when it now forms a direction.
        axis->setVisibleAxis(keepVisible || direction == Custom);
    }
    _ignoreChange = false;
}

// Writes the chosen direction's unit vector to the three axis facts. Choosing Custom writes
// nothing, so the present values remain as the starting point for editing.
void ChannelConfigInstanceVirtualAxis::setAxesFromFact()
{
    if (_ignoreChange) {
        return;
    }
    // The three writes are not atomic, so the flag holds back setFactFromAxes() until all are
    // done. Going from Upwards (0, 0, -1) to Forwards, the first write gives (1, 0, -1), which
    // would otherwise turn the choice into Custom.
    _ignoreChange = true;
    const int d = _fact->rawValue().toInt();
    if (d > 0) {
        const AxisDirection zero = { nullptr, 0.f, 0.f, 0.f };
        // An index past the end of the table writes a zero vector instead of reading outside the
        // array.
        const AxisDirection& v = d < kDirectionCount ? kDirections[d] : zero;
        _axes[0]->fact()->setRawValue(v.x);
        _axes[1]->fact()->setRawValue(v.y);
        _axes[2]->fact()->setRawValue(v.z);
    }
    for (ChannelConfigInstance* axis : _axes) {
        axis->setVisibleAxis(d == Custom);
    }
    _ignoreChange = false;
}

void ChannelConfigInstanceVirtualAxis::axisVisibleChanged()
{
    // Compares visibleRule() rather than visible(): the latter is also false when this cell has
    // hidden the axes itself, and the direction cell would then disappear with them.
    if (_axes[0]->visibleRule() != visibleRule()) {
        setVisibleRule(_axes[0]->visibleRule());
    }
}

void ChannelConfigInstanceVirtualAxis::axisEnableChanged()
{
    if (_axes[0]->enabled() != enabled()) {
        setEnabledRule(_axes[0]->enabled());
    }
}

// A cell whose parameter is missing returns its fixed value, which _build() sets to 0. Callers
// that must tell this from a real 0 check fact() and fixed() first, as getGeometry() does.
float ChannelConfigInstance::value() const
{
    return _fact ? _fact->rawValue().toFloat() : _fixedValue;
}

// The paramIndex counts rows within the group and actuatorTypeIndex counts across all groups of
// the same type. If a group of four is followed by one of two of the same type, the first row of
// the second has 0 and 4.
MixerChannel::MixerChannel(QObject* parent, const QString& label, int actuatorFunction, int paramIndex, int actuatorTypeIndex)
    : QObject(parent)
    , _label(label)
    , _actuatorFunction(actuatorFunction)
    , _paramIndex(paramIndex)
    , _actuatorTypeIndex(actuatorTypeIndex)
    , _configInstances(new QmlObjectListModel(this))
{
}

// On false the geometry may be partly filled, since the type, index and positions are written as
// they are found; the caller should discard it.
bool MixerChannel::getGeometry(const ActuatorTypes& actuatorTypes, const MixerOption::ActuatorGroup& group,
                               ActuatorGeometry& geometry) const
{
    geometry.type = ActuatorGeometry::typeFromStr(group.actuatorType);
    const auto type = actuatorTypes.constFind(group.actuatorType);
    if (type == actuatorTypes.constEnd()) {
        return false;
    }
    geometry.index = _actuatorTypeIndex;
    geometry.labelIndexOffset = type->labelIndexOffset;
    int found = 0;
    for (int i = 0; i < _configInstances->count(); i++) {
        auto* instance = qobject_cast<ChannelConfigInstance*>(_configInstances->get(i));
        // A parameter the vehicle does not have is no position (its cell reads 0).
        if (!instance->fact() && !instance->fixed()) {
            continue;
        }
        switch (instance->function()) {
        case Function::PositionX: geometry.position.x = instance->value(); ++found; break;
        case Function::PositionY: geometry.position.y = instance->value(); ++found; break;
        case Function::PositionZ: geometry.position.z = instance->value(); ++found; break;
        // Only a parameter sets the spin, by its sign: 0.05 gives counter-clockwise, while -0.05
        // and 0 give clockwise. A fixed value leaves the geometry's default direction.
        case Function::SpinDirection:
            if (instance->fact()) {
                // A positive moment coefficient is a counter-clockwise rotor.
                geometry.spinDirection = instance->fact()->rawValue().toFloat() > 0.f
                    ? ActuatorGeometry::SpinDirection::CounterClockWise : ActuatorGeometry::SpinDirection::ClockWise;
            }
            break;
        default:
            break;
        }
    }
    return found == 3;
}

// Needs all cells in place and is to run once per channel, since each call adds connections. It
// notes which cell selects and links every other cell to the rule.
void MixerChannel::setRule(const Rule& rule)
{
    _rule = rule;
    for (int i = 0; i < _configInstances->count(); i++) {
        auto* instance = qobject_cast<ChannelConfigInstance*>(_configInstances->get(i));
        Fact* fact = instance->fact();
        if (!instance->identifier().isEmpty() && instance->identifier() == rule.selectIdentifier) {
            _ruleSelectIdentifierIdx = i;
            if (fact) {
                // Remembers the starting selection, so the first pass does not take it for a
                // change and apply defaults.
                _ruleSelectIdentifierValue = fact->rawValue().toInt();
            }
        } else {
            // The position in applyIdentifiers is also the position in each item list. With
            // identifiers [a, b], the cell named b gets 1 and uses the second item of the selected
            // list; a cell the rule does not name gets -1 and is skipped.
            instance->setRuleApplyIdentifierIdx(rule.applyIdentifiers.lastIndexOf(instance->identifier()));
        }
        if (fact) {
            // Every fact is followed, not just the selecting one, so that an edit of a bounded
            // value is also pulled back into its range.
            connect(fact, &Fact::rawValueChanged, this, [this]() { applyRule(false); });
        }
    }
    // What the vehicle holds is shown as it is; values are only written on a change.
    applyRule(true);
}

// Applies the item list for the selected value to the cells. With noConstraints it updates
// visibility and enabling but writes no parameter.
void MixerChannel::applyRule(bool noConstraints)
{
    if (!_rule || _ruleSelectIdentifierIdx == -1 || _applyRuleInProgress) {
        return;
    }
    // The writes below emit rawValueChanged, which is connected to this method; the flag stops
    // that recursion. Every return after this point has to clear it, or the rule would stop
    // working for good.
    _applyRuleInProgress = true;
    Fact* select = qobject_cast<ChannelConfigInstance*>(_configInstances->get(_ruleSelectIdentifierIdx))->fact();
    if (!select || select->type() != FactMetaData::Int32) {
        _applyRuleInProgress = false;
        return;
    }
    const int value = select->rawValue().toInt();
    const auto items = _rule->items.constFind(value);
    // A selection the rule has no list for lifts all restrictions, which undoes whatever the
    // previous selection hid or disabled.
    if (items == _rule->items.constEnd()) {
        for (int i = 0; i < _configInstances->count(); i++) {
            auto* instance = qobject_cast<ChannelConfigInstance*>(_configInstances->get(i));
            instance->setVisibleRule(true);
            instance->setEnabledRule(true);
        }
    } else {
        for (int i = 0; i < _configInstances->count(); i++) {
            auto* instance = qobject_cast<ChannelConfigInstance*>(_configInstances->get(i));
            const int k = instance->ruleApplyIdentifierIdx();
            // Cells without a parameter, not named by the rule or beyond the end of the item list
            // keep their present state.
            if (!instance->fact() || k < 0 || k >= items->count()) {
                continue;
            }
            const Rule::RuleItem& item = items->at(k);
            double x = instance->fact()->rawValue().toDouble();
            bool changed = false;
            // The bounds come first and the default last, so a default replaces the bounded value
            // and is not itself bounded. With min 0, max 10, default 5 and a value of 20, an edit
            // gives 10, but a new selection gives 5.
            if (item.hasMin && item.min > x) {
                x = item.min;
                changed = true;
            }
            if (item.hasMax && x > item.max) {
                x = item.max;
                changed = true;
            }
            if (value != _ruleSelectIdentifierValue && item.hasDefault) {
                x = item.defaultVal;
                changed = true;
            }
            if (!noConstraints && changed) {
                instance->fact()->setRawValue(x);
            }
            instance->setVisibleRule(!item.hidden);
            instance->setEnabledRule(!item.disabled);
        }
    }
    // Updated only after the loop, because each cell compares with the old selection to decide on
    // its default. It is also updated when no list was found, so going back to an earlier
    // selection counts as a change.
    _ruleSelectIdentifierValue = value;
    _applyRuleInProgress = false;
}

// The group description is copied, so the object stays valid when the tables it came from are
// replaced. The three lists are children of the group and go with it.
MixerConfigGroup::MixerConfigGroup(QObject* parent, const MixerOption::ActuatorGroup& group)
    : QObject(parent)
    , _group(group)
    , _channels(new QmlObjectListModel(this))
    , _configParams(new QmlObjectListModel(this))
    , _channelConfigs(new QmlObjectListModel(this))
{
}

// Columns and labels are two lists read by the same index, so this method and
// insertChannelConfig() always change both.
void MixerConfigGroup::addChannelConfig(ChannelConfig* config)
{
    _channelConfigs->append(config);
    _columnLabels.append(config->label());
}

// Insert before any channel is made: _build() creates a channel's cells in column order, and a
// later insertion would shift the columns against existing cells.
void MixerConfigGroup::insertChannelConfig(int index, ChannelConfig* config)
{
    _channelConfigs->insert(index, config);
    _columnLabels.insert(index, config->label());
}

// Defined here because turning the pointer into a QObject needs the full ConfigParameter type,
// which the header only forward-declares.
QObject* MixerConfigGroup::countParamObject() const
{
    return _countParam;
}

void MixerConfigGroup::addConfigParam(ActuatorOutputs::ConfigParameter* parameter)
{
    _configParams->append(parameter);
}

Mixers::Mixers(ParameterManager* parameterManager)
    : _parameterManager(parameterManager)
    , _groups(new QmlObjectListModel(this))
{
}

// Disconnecting first keeps the facts, including those made for the cells, from calling back into
// the subscription sets while the groups are removed.
Mixers::~Mixers()
{
    unsubscribeFacts();
    _groups->clearAndDeleteContents();
}

// Gives null without a parameter manager, for an empty name or for an unknown parameter. Looking
// up the same parameter again is harmless, since subscribeFact() ignores a fact it already
// follows.
Fact* Mixers::getFact(const QString& paramName)
{
    if (!_parameterManager || paramName.isEmpty() || !_parameterManager->parameterExists(-1, paramName)) {
        qCDebug(ActuatorsConfigLog) << "Mixers: Param does not exist:" << paramName;
        return nullptr;
    }
    Fact* fact = _parameterManager->getParameter(-1, paramName);
    subscribeFact(fact, false);
    return fact;
}

// Relays a fact's changes as one of two signals. Each signal has its own set, so a fact is
// connected at most once to each, even when several rows share it.
void Mixers::subscribeFact(Fact* fact, bool geometry)
{
    QSet<Fact*>& subscribed = geometry ? _subscribedGeometryFacts : _subscribedFacts;
    if (!fact || subscribed.contains(fact)) {
        return;
    }
    if (geometry) {
        connect(fact, &Fact::rawValueChanged, this, &Mixers::geometryParamChanged);
    } else {
        connect(fact, &Fact::rawValueChanged, this, &Mixers::paramChanged);
    }
    // A value made for the geometry goes with it, a parameter with its vehicle.
    if (!_subscribedFacts.contains(fact) && !_subscribedGeometryFacts.contains(fact)) {
        // The handler uses the pointer only as a key to remove, as the object is already being
        // destroyed. It is connected once for both sets, which is why this check has to come
        // before the insert below.
        connect(fact, &QObject::destroyed, this, [this, fact]() {
            _subscribedFacts.remove(fact);
            _subscribedGeometryFacts.remove(fact);
        });
    }
    subscribed.insert(fact);
}

void Mixers::unsubscribeFacts()
{
    for (Fact* fact : std::as_const(_subscribedFacts)) {
        // Drops every connection from the fact to this object, the destroyed handler included.
        // Connections to channels and cells stay, as those are separate receivers.
        disconnect(fact, nullptr, this, nullptr);
    }
    for (Fact* fact : std::as_const(_subscribedGeometryFacts)) {
        disconnect(fact, nullptr, this, nullptr);
    }
    _subscribedFacts.clear();
    _subscribedGeometryFacts.clear();
}

// All tables are replaced before update() runs, so the new geometry is never built from a mix of
// old and new ones. Listeners are told by the groupsChanged signal that update() emits.
void Mixers::reset(const ActuatorTypes& actuatorTypes, const MixerOptions& mixerOptions, const Functions& functions,
                   const QList<Rule>& rules)
{
    _groups->clearAndDeleteContents();
    _actuatorTypes = actuatorTypes;
    _mixerOptions = mixerOptions;
    _functions = functions;
    _functionLabels.clear();
    _rules = rules;
    update();
}

// The order of the options matters: if the second and third conditions both hold, the second is
// taken. Without a match the result is -1.
int Mixers::_selectOption() const
{
    for (int i = 0; i < _mixerOptions.count(); i++) {
        if (Condition(_mixerOptions[i].option, _parameterManager).evaluate()) {
            return i;
        }
    }
    return -1;
}

// Reads the count from its parameter and falls back to fixedCount when none is named or the
// vehicle lacks it. A value of 300 is held to 256; a negative one passes through and yields no
// rows, as the loop in _build() never starts.
int Mixers::_count(const MixerOption::ActuatorGroup& group)
{
    Fact* fact = group.count.isEmpty() ? nullptr : getFact(group.count);
    const int count = fact ? fact->rawValue().toInt() : group.fixedCount;
    if (count > maxGroupActuators) {
        qCWarning(ActuatorsConfigLog) << "Mixers: actuator count" << count << "of" << group.groupLabel << "held to"
                                      << maxGroupActuators;
        return maxGroupActuators;
    }
    return count;
}

void Mixers::update()
{
    // Everything is made again: the old groups go once the event loop runs (this may run
    // inside a change signal of one of their values).
    _groups->clearAndDeleteContents();
    _functionLabels.clear();
    _functionCountParams.clear();
    unsubscribeFacts();
    _selectedMixer = -1;
    _counts.clear();

    const int option = _selectOption();
    // With no matching option the group list stays empty and title(), helpUrl() and
    // configuredType() return empty strings, because they test _selectedMixer.
    if (option < 0) {
        emit groupsChanged();
        return;
    }
    _selectedMixer = option;
    // A change of the parameter that chose the option chooses again.
    subscribeFact(Condition(_mixerOptions[option].option, _parameterManager).fact(), false);
    qCDebug(ActuatorsConfigLog) << "selected mixer index:" << option;
    // One entry per group in the same order, since _build() looks the count up by the group's
    // index.
    for (const MixerOption::ActuatorGroup& group : _mixerOptions[option].actuators) {
        _counts.append(_count(group));
    }
    _build();
    emit groupsChanged();
}

// Requires a valid _selectedMixer and filled _counts. Each group gets its parameters, then its
// columns, then one channel per actuator with one cell per column, and joins the list only when
// complete.
void Mixers::_build()
{
    QMap<QString, int> typeIndex;     // actuators so far per type
    const MixerOption& option = _mixerOptions[_selectedMixer];
    for (int g = 0; g < option.actuators.count(); g++) {
        const MixerOption::ActuatorGroup& group = option.actuators[g];
        auto* configGroup = new MixerConfigGroup(this, group);
        // The entry is created even when the vehicle lacks the parameter; its fact is then null
        // while the rows follow fixedCount.
        if (!group.count.isEmpty()) {
            configGroup->setCountParam(new ActuatorOutputs::ConfigParameter(configGroup, getFact(group.count), group.count,
                                                                            ActuatorOutputs::ConfigParameter::Function::Unspecified));
        }
        for (const Parameter& parameter : group.parameters) {
            configGroup->addConfigParam(new ActuatorOutputs::ConfigParameter(configGroup, getFact(parameter.name), parameter.label,
                                                                             ActuatorOutputs::ConfigParameter::Function::Unspecified,
                                                                             parameter.advanced));
        }
        // A type the metadata does not describe has no functions: its actuators get
        // function 0 (none) and no label.
        const bool typeKnown = _actuatorTypes.contains(group.actuatorType);
        const ActuatorType type = _actuatorTypes.value(group.actuatorType);
        // The columns: those of the actuator type (reversing, say), then the group's
        // per-item values. The three components of an axis get a direction column in
        // front of them.
        for (const Parameter& p : type.perItemParameters) {
            // Only the parameter is set, so the column has no function and no identifier, and its
            // cells supply neither a position nor a type.
            MixerParameter typeParameter;
            typeParameter.param = p;
            configGroup->addChannelConfig(new ChannelConfig(configGroup, typeParameter, true));
        }
        int axisPosition[3] = { -1, -1, -1 };
        for (const MixerParameter& p : group.perItemParameters) {
            switch (p.function) {
            case Function::AxisX: axisPosition[0] = configGroup->channelConfigs()->count(); break;
            case Function::AxisY: axisPosition[1] = configGroup->channelConfigs()->count(); break;
            case Function::AxisZ: axisPosition[2] = configGroup->channelConfigs()->count(); break;
            default: break;
            }
            configGroup->addChannelConfig(new ChannelConfig(configGroup, p, false));
        }
        // The direction column takes the X column's place and moves it and all later ones by one:
        // with X at 5, the direction goes to 5 and X to 6. The stored positions are out of date
        // afterwards and are not used again.
        if (axisPosition[0] >= 0 && axisPosition[1] >= 0 && axisPosition[2] >= 0) {
            // Starting from a copy of the X parameter keeps settings such as the advanced flag;
            // the name, identifier and function are cleared because the column stands for no
            // single parameter.
            MixerParameter axis = qobject_cast<ChannelConfig*>(configGroup->channelConfigs()->get(axisPosition[0]))->parameter();
            axis.param.label = tr("Axis");
            axis.param.name.clear();
            axis.identifier.clear();
            axis.function = Function::Unspecified;
            auto* virtualAxis = new ChannelConfigVirtualAxis(configGroup, axis, false);
            configGroup->insertChannelConfig(axisPosition[0], virtualAxis);
        }

        // The group's rule: the last one selected by one of its values' identifiers.
        const Rule* groupRule = nullptr;
        for (const MixerParameter& p : group.perItemParameters) {
            for (const Rule& rule : std::as_const(_rules)) {
                if (!p.identifier.isEmpty() && rule.selectIdentifier == p.identifier) {
                    groupRule = &rule;
                }
            }
        }

        const int count = _counts.value(g);
        for (int item = 0; item < count; item++) {
            // The index runs on across groups of one type, so functions do not repeat. With
            // functionMin 101 and groups of four and two, the second group starts at 105.
            const int actuatorIndex = typeIndex.value(group.actuatorType);
            typeIndex[group.actuatorType] = actuatorIndex + 1;
            int function = 0;
            QString label;
            if (typeKnown) {
                function = type.functionMin + actuatorIndex;
                QString itemLabel;
                // A single prefix is a template numbered from 1, while several are names picked by
                // row. Rows beyond the list get only the function's label. "Front Right" and
                // "Motor 1" become "Front Right (Motor 1)".
                if (group.itemLabelPrefix.count() == 1) {
                    itemLabel = instanceName(group.itemLabelPrefix.first(), item + 1);
                } else if (item < group.itemLabelPrefix.count()) {
                    itemLabel = group.itemLabelPrefix[item];
                }
                const QString functionLabel = _functions.value(function).label;
                if (functionLabel.isEmpty()) {
                    qCWarning(ActuatorsConfigLog) << "No label for output function" << function;
                }
                label = itemLabel.isEmpty() ? functionLabel : itemLabel + QStringLiteral(" (") + functionLabel + QLatin1Char(')');
                _functionLabels[function] = label;
                if (!group.count.isEmpty()) {
                    _functionCountParams[function] = group.count;
                }
            }
            auto* channel = new MixerChannel(configGroup, label, function, item, actuatorIndex);
            for (int c = 0; c < configGroup->channelConfigs()->count(); c++) {
                auto* config = qobject_cast<ChannelConfig*>(configGroup->channelConfigs()->get(c));
                const MixerParameter& p = config->parameter();
                ChannelConfigInstance* instance = nullptr;
                // This test must come first: the direction column's name was cleared, so the next
                // branch would take it for a fixed value.
                if (qobject_cast<ChannelConfigVirtualAxis*>(config)) {
                    instance = new ChannelConfigInstanceVirtualAxis(channel, p.param.label, p.param.advanced);
                } else if (p.param.name.isEmpty() && !config->isActuatorTypeConfig()) {
                    // One value serves all rows; otherwise each row takes its own and rows past
                    // the end get 0. With values 0.1 and -0.1, the third row gets 0.
                    const float fixed = p.values.count() == 1 ? p.values.first() : p.values.value(item, 0.f);
                    instance = new ChannelConfigInstance(channel, p.param.label, p.function, nullptr, fixed, p.param.advanced,
                                                         p.identifier, true);
                } else {
                    // For the first row of a second group that follows four actuators of the same
                    // type, with an offset of 0, a type column uses 4 and a group column uses 0.
                    const int n = p.param.indexOffset + (config->isActuatorTypeConfig() ? actuatorIndex : item);
                    const QString name = instanceName(p.param.name, n);
                    Fact* fact = _parameterManager && !name.isEmpty() && _parameterManager->parameterExists(-1, name)
                                     ? _parameterManager->getParameter(-1, name)
                                     : nullptr;
                    if (!fact) {
                        qCDebug(ActuatorsConfigLog) << "Mixer value without its parameter:" << name;
                    } else {
                        // The wrapping fact belongs to the channel and is removed with it. It
                        // replaces the parameter's own fact before the subscription, so the cell
                        // and this object follow the same one.
                        if (p.param.displayOption == Parameter::DisplayOption::BoolTrueIfPositive) {
                            fact = new FactFloatAsBool(channel, fact);
                        } else if (p.param.displayOption == Parameter::DisplayOption::Bitset) {
                            fact = new FactBitset(channel, fact, n);
                        }
                        // An actuator's type builds the geometry again; its other values
                        // only move it in the picture.
                        subscribeFact(fact, p.function != Function::Type);
                    }
                    // A missing parameter keeps its cell, so every column lines up.
                    instance = new ChannelConfigInstance(channel, p.param.label, p.function, fact, 0.f, p.param.advanced, p.identifier);
                }
                config->channelInstanceCreated(instance);
                channel->configInstances()->append(instance);
            }
            // The rule comes before the axis pass, because the direction cell copies the X cell's
            // rule state during its setup.
            if (groupRule) {
                channel->setRule(*groupRule);
            }
            for (int i = 0; i < channel->configInstances()->count(); i++) {
                qobject_cast<ChannelConfigInstance*>(channel->configInstances()->get(i))->allInstancesInitialized(channel->configInstances());
            }
            configGroup->addChannel(channel);
        }
        _groups->append(configGroup);
    }
}

QString Mixers::title() const
{
    return _selectedMixer >= 0 ? _mixerOptions[_selectedMixer].title : QString();
}

QString Mixers::helpUrl() const
{
    return _selectedMixer >= 0 ? _mixerOptions[_selectedMixer].helpUrl : QString();
}

QString Mixers::configuredType() const
{
    return _selectedMixer >= 0 ? _mixerOptions[_selectedMixer].type : QString();
}

// Returns the first type cell that has a parameter; one whose parameter is missing is passed over,
// and the actuator is then labelled by function.
Fact* Mixers::_typeFact(const MixerChannel* channel)
{
    for (int i = 0; i < channel->configInstances()->count(); i++) {
        auto* instance = qobject_cast<ChannelConfigInstance*>(channel->configInstances()->get(i));
        if (instance->function() == Function::Type && instance->fact()) {
            return instance->fact();
        }
    }
    return nullptr;
}

QString Mixers::getSpecificLabelForFunction(int function) const
{
    // An actuator with a type parameter (a control surface) is named by its type, and
    // by its function too when another actuator has the same type.
    Fact* type = nullptr;
    for (int g = 0; g < _groups->count() && !type; g++) {
        auto* group = qobject_cast<MixerConfigGroup*>(_groups->get(g));
        for (int c = 0; c < group->channels()->count() && !type; c++) {
            auto* channel = qobject_cast<MixerChannel*>(group->channels()->get(c));
            if (channel->actuatorFunction() == function) {
                type = _typeFact(channel);
            }
        }
    }
    // Without a type parameter, the label made during the build is used, then the function
    // table's. A function known to neither gives an empty string.
    if (!type) {
        const QString specific = _functionLabels.value(function);
        return specific.isEmpty() ? _functions.value(function).label : specific;
    }
    // Types are compared by their current raw value across all groups, so the label follows an
    // edit even before a rebuild. Two actuators set to "Aileron" become "Aileron (Servo 1)" and
    // "Aileron (Servo 2)"; a single one is just "Aileron".
    for (int g = 0; g < _groups->count(); g++) {
        auto* group = qobject_cast<MixerConfigGroup*>(_groups->get(g));
        for (int c = 0; c < group->channels()->count(); c++) {
            auto* channel = qobject_cast<MixerChannel*>(group->channels()->get(c));
            if (channel->actuatorFunction() == function) {
                continue;
            }
            Fact* other = _typeFact(channel);
            if (other && other->rawValue() == type->rawValue()) {
                return type->enumOrValueString() + QStringLiteral(" (") + _functions.value(function).label + QLatin1Char(')');
            }
        }
    }
    return type->enumOrValueString();
}

QSet<int> Mixers::getFunctions(bool requiredOnly) const
{
    QSet<int> functions;
    for (int g = 0; g < _groups->count(); g++) {
        auto* group = qobject_cast<MixerConfigGroup*>(_groups->get(g));
        // Optional groups are left out only on request; with requiredOnly false, every group
        // contributes.
        if (requiredOnly && !group->group().required) {
            continue;
        }
        for (int c = 0; c < group->channels()->count(); c++) {
            // Function 0 is no function: nothing to assign to an output.
            const int function = qobject_cast<MixerChannel*>(group->channels()->get(c))->actuatorFunction();
            if (function != 0) {
                functions.insert(function);
            }
        }
    }
    return functions;
}

// The kind of test follows from the name of the parameter that holds the group's count. Functions
// of groups with a fixed count were never recorded and get NoTest.
ActuatorTesting::ActuatorTestType Mixers::getActuatorTestTypeForFunction(int function) const
{
    const QString countParam = _functionCountParams.value(function);
    if (countParam == QLatin1String("CA_SV_TL_COUNT")) {
        return ActuatorTesting::ActuatorTestType::TiltTest;
    }
    if (countParam == QLatin1String("CA_SV_CS_COUNT")) {
        return ActuatorTesting::ActuatorTestType::ControlSurfaceTest;
    }
    return ActuatorTesting::ActuatorTestType::NoTest;
}

QList<ActuatorGeometry> Mixers::geometry() const
{
    QList<ActuatorGeometry> result;
    for (int g = 0; g < _groups->count(); g++) {
        auto* group = qobject_cast<MixerConfigGroup*>(_groups->get(g));
        for (int c = 0; c < group->channels()->count(); c++) {
            auto* channel = qobject_cast<MixerChannel*>(group->channels()->get(c));
            // A fresh object for each channel, so that values from an actuator without a full
            // position cannot leak into the next one.
            ActuatorGeometry geometry;
            if (channel->getGeometry(_actuatorTypes, group->group(), geometry)) {
                result.append(geometry);
            }
        }
    }
    return result;
}
