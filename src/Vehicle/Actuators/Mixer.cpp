#include "Mixer.h"

#include "ActuatorOutputs.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"

using namespace Mixer;

namespace {
QString instanceName(const QString& name, int index)
{
    QString result = name;
    return result.replace(QStringLiteral("${i}"), QString::number(index));
}
} // namespace

ChannelConfigInstance::ChannelConfigInstance(QObject* parent, const QString& label, Function function, Fact* fact,
                                             float fixedValue, bool advanced, const QString& identifier)
    : QObject(parent), _identifier(identifier), _label(label), _function(function), _fact(fact), _fixedValue(fixedValue), _advanced(advanced)
{
}

float ChannelConfigInstance::value() const
{
    return _fact ? _fact->rawValue().toFloat() : _fixedValue;
}

MixerChannel::MixerChannel(QObject* parent, const QString& label, int actuatorFunction, int paramIndex, int actuatorTypeIndex)
    : QObject(parent)
    , _label(label)
    , _actuatorFunction(actuatorFunction)
    , _paramIndex(paramIndex)
    , _actuatorTypeIndex(actuatorTypeIndex)
    , _configInstances(new QmlObjectListModel(this))
{
}

bool MixerChannel::getGeometry(ActuatorGeometry& geometry) const
{
    int found = 0;
    for (int i = 0; i < _configInstances->count(); i++) {
        auto* instance = qobject_cast<ChannelConfigInstance*>(_configInstances->get(i));
        switch (instance->function()) {
        case Function::PositionX: geometry.position.x = instance->value(); ++found; break;
        case Function::PositionY: geometry.position.y = instance->value(); ++found; break;
        case Function::PositionZ: geometry.position.z = instance->value(); ++found; break;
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
    return found >= 2;
}

void MixerChannel::setRule(const Rule& rule)
{
    _rule = rule;
    for (int i = 0; i < _configInstances->count(); i++) {
        auto* instance = qobject_cast<ChannelConfigInstance*>(_configInstances->get(i));
        Fact* fact = instance->fact();
        if (!instance->identifier().isEmpty() && instance->identifier() == rule.selectIdentifier) {
            _ruleSelectIdentifierIdx = i;
            if (fact) {
                _ruleSelectIdentifierValue = fact->rawValue().toInt();
            }
        } else {
            instance->setRuleApplyIdentifierIdx(rule.applyIdentifiers.lastIndexOf(instance->identifier()));
        }
        if (fact) {
            connect(fact, &Fact::rawValueChanged, this, [this]() { applyRule(false); });
        }
    }
    // What the vehicle holds is shown as it is; values are only written on a change.
    applyRule(true);
}

void MixerChannel::applyRule(bool noConstraints)
{
    if (!_rule || _ruleSelectIdentifierIdx == -1 || _applyRuleInProgress) {
        return;
    }
    _applyRuleInProgress = true;
    Fact* select = qobject_cast<ChannelConfigInstance*>(_configInstances->get(_ruleSelectIdentifierIdx))->fact();
    if (!select || select->type() != FactMetaData::Int32) {
        _applyRuleInProgress = false;
        return;
    }
    const int value = select->rawValue().toInt();
    const auto items = _rule->items.constFind(value);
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
            if (!instance->fact() || k < 0 || k >= items->count()) {
                continue;
            }
            const Rule::RuleItem& item = items->at(k);
            double x = instance->fact()->rawValue().toDouble();
            bool changed = false;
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
    _ruleSelectIdentifierValue = value;
    _applyRuleInProgress = false;
}

MixerConfigGroup::MixerConfigGroup(QObject* parent, const MixerOption::ActuatorGroup& group)
    : QObject(parent)
    , _group(group)
    , _channels(new QmlObjectListModel(this))
    , _configParams(new QmlObjectListModel(this))
{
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

Mixers::~Mixers()
{
    _groups->clearAndDeleteContents();
}

Fact* Mixers::_fact(const QString& name) const
{
    if (!_parameterManager || name.isEmpty() || !_parameterManager->parameterExists(-1, name)) {
        return nullptr;
    }
    return _parameterManager->getParameter(-1, name);
}

void Mixers::reset(const ActuatorTypes& actuatorTypes, const MixerOptions& mixerOptions, const Functions& functions,
                   const QList<Rule>& rules)
{
    _actuatorTypes = actuatorTypes;
    _mixerOptions = mixerOptions;
    _functions = functions;
    _rules = rules;
    _option = -2;
    update();
}

int Mixers::_selectOption() const
{
    for (int i = 0; i < _mixerOptions.count(); i++) {
        if (Condition(_mixerOptions[i].option, _parameterManager).evaluate()) {
            return i;
        }
    }
    return _mixerOptions.isEmpty() ? -1 : 0;
}

int Mixers::_count(const MixerOption::ActuatorGroup& group) const
{
    if (group.count.isEmpty()) {
        return group.fixedCount;
    }
    Fact* fact = _fact(group.count);
    return fact ? fact->rawValue().toInt() : group.fixedCount;
}

void Mixers::update()
{
    const int option = _selectOption();
    QList<int> counts;
    if (option >= 0) {
        for (const MixerOption::ActuatorGroup& group : _mixerOptions[option].actuators) {
            counts.append(_count(group));
        }
    }
    if (option == _option && counts == _counts) {
        return;
    }
    _option = option;
    _counts = counts;
    _build();
    emit groupsChanged();
    emit geometryParamChanged();
}

void Mixers::_build()
{
    _groups->clearAndDeleteContents();
    _functionLabels.clear();
    _functionCountParams.clear();
    if (_option < 0) {
        return;
    }
    QMap<QString, int> typeIndex;     // actuators so far per type
    const MixerOption& option = _mixerOptions[_option];
    for (int g = 0; g < option.actuators.count(); g++) {
        const MixerOption::ActuatorGroup& group = option.actuators[g];
        auto* configGroup = new MixerConfigGroup(this, group);
        for (const Parameter& parameter : group.parameters) {
            configGroup->addConfigParam(new ActuatorOutputs::ConfigParameter(configGroup, _fact(parameter.name), parameter.label,
                                                                             ActuatorOutputs::ConfigParameter::Function::Unspecified));
        }
        const ActuatorType type = _actuatorTypes.value(group.actuatorType);
        QStringList columns;
        for (const MixerParameter& p : group.perItemParameters) {
            columns << p.param.label;
        }
        for (const Parameter& p : type.perItemParameters) {
            columns << p.label;
        }
        configGroup->setColumnLabels(columns);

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
            const int actuatorIndex = typeIndex.value(group.actuatorType);
            typeIndex[group.actuatorType] = actuatorIndex + 1;
            const int function = type.functionMin + actuatorIndex;
            QString itemLabel;
            if (group.itemLabelPrefix.count() == 1) {
                itemLabel = instanceName(group.itemLabelPrefix.first(), item + 1);
            } else if (item < group.itemLabelPrefix.count()) {
                itemLabel = group.itemLabelPrefix[item];
            }
            const QString functionLabel = _functions.value(function).label;
            if (functionLabel.isEmpty()) {
                qCWarning(ActuatorsConfigLog) << "No label for output function" << function;
            }
            const QString label = itemLabel.isEmpty() ? functionLabel : itemLabel + QStringLiteral(" (") + functionLabel + QLatin1Char(')');
            _functionLabels[function] = label;
            if (!group.count.isEmpty()) {
                _functionCountParams[function] = group.count;
            }
            auto* channel = new MixerChannel(configGroup, label, function, item, actuatorIndex);
            for (const MixerParameter& p : group.perItemParameters) {
                Fact* fact = nullptr;
                float fixed = 0.f;
                if (p.param.name.isEmpty()) {
                    fixed = p.values.count() == 1 ? p.values.first() : p.values.value(item, 0.f);
                } else {
                    fact = _fact(instanceName(p.param.name, p.param.indexOffset + item));
                    if (!fact) {
                        continue;
                    }
                    if (p.param.displayOption == Parameter::DisplayOption::BoolTrueIfPositive) {
                        fact = new FactFloatAsBool(channel, fact);
                    } else if (p.param.displayOption == Parameter::DisplayOption::Bitset) {
                        fact = new FactBitset(channel, fact, p.param.indexOffset + item);
                    }
                }
                channel->configInstances()->append(
                    new ChannelConfigInstance(channel, p.param.label, p.function, fact, fixed, p.param.advanced, p.identifier));
            }
            for (const Parameter& p : type.perItemParameters) {
                Fact* fact = _fact(instanceName(p.name, p.indexOffset + actuatorIndex));
                if (fact) {
                    channel->configInstances()->append(new ChannelConfigInstance(channel, p.label, Function::Unspecified, fact, 0.f, p.advanced));
                }
            }
            if (groupRule) {
                channel->setRule(*groupRule);
            }
            configGroup->addChannel(channel);
        }
        _groups->append(configGroup);
    }
}

QString Mixers::title() const
{
    return _option >= 0 ? _mixerOptions[_option].title : QString();
}

QString Mixers::helpUrl() const
{
    return _option >= 0 ? _mixerOptions[_option].helpUrl : QString();
}

QString Mixers::configuredType() const
{
    return _option >= 0 ? _mixerOptions[_option].type : QString();
}

QString Mixers::getSpecificLabelForFunction(int function) const
{
    const QString specific = _functionLabels.value(function);
    return specific.isEmpty() ? _functions.value(function).label : specific;
}

QSet<int> Mixers::getFunctions(bool requiredOnly) const
{
    QSet<int> functions;
    for (int g = 0; g < _groups->count(); g++) {
        auto* group = qobject_cast<MixerConfigGroup*>(_groups->get(g));
        if (requiredOnly && !group->group().required) {
            continue;
        }
        for (int c = 0; c < group->channels()->count(); c++) {
            functions.insert(qobject_cast<MixerChannel*>(group->channels()->get(c))->actuatorFunction());
        }
    }
    return functions;
}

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
        const QString typeName = group->group().actuatorType;
        const ActuatorType type = _actuatorTypes.value(typeName);
        for (int c = 0; c < group->channels()->count(); c++) {
            auto* channel = qobject_cast<MixerChannel*>(group->channels()->get(c));
            ActuatorGeometry geometry;
            geometry.type = ActuatorGeometry::typeFromStr(typeName);
            geometry.index = channel->actuatorTypeIndex();
            geometry.labelIndexOffset = type.labelIndexOffset;
            if (channel->getGeometry(geometry)) {
                result.append(geometry);
            }
        }
    }
    return result;
}

QList<Fact*> Mixers::geometryParameters() const
{
    QList<Fact*> facts;
    for (const MixerOption& option : _mixerOptions) {
        if (Fact* fact = Condition(option.option, _parameterManager).fact()) {
            facts.append(fact);
        }
    }
    if (_option >= 0) {
        for (const MixerOption::ActuatorGroup& group : _mixerOptions[_option].actuators) {
            if (Fact* fact = _fact(group.count)) {
                facts.append(fact);
            }
        }
    }
    for (int g = 0; g < _groups->count(); g++) {
        auto* group = qobject_cast<MixerConfigGroup*>(_groups->get(g));
        for (int c = 0; c < group->channels()->count(); c++) {
            auto* channel = qobject_cast<MixerChannel*>(group->channels()->get(c));
            for (int i = 0; i < channel->configInstances()->count(); i++) {
                auto* instance = qobject_cast<ChannelConfigInstance*>(channel->configInstances()->get(i));
                if (instance->fact()) {
                    facts.append(instance->fact());
                }
            }
        }
    }
    return facts;
}
