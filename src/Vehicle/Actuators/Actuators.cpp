/*
 * Builds the model of the vehicle's outputs, output functions, mixer and actuator actions from
 * JSON metadata, and keeps it in step with the vehicle's parameters. init() parses the stored
 * metadata once, when the parameters are ready, and drops output groups that offer nothing to
 * configure. The parse subscribes to the facts it looks up for channels, settings and conditions,
 * so a change of one of them runs parametersChanged(), which updates the mixer first and then
 * derives notes, warnings, test sliders, function choices, actions and the airframe image from it.
 * The image provider is one shared instance whose actuator list also holds the motor highlighting
 * used while motors are assigned by clicking. Command results from the vehicle arrive in one
 * handler, which passes them to whichever part is waiting for an answer.
 */
#include "Actuators.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <limits>

#include "ActuatorOutputs.h"
#include "GeometryImage.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"

using namespace ActuatorOutputs;

namespace {
// Fills the channel number into a parameter name: "OUT${i}_MIN" with index 3 gives "OUT3_MIN". A
// name without the placeholder comes back unchanged, so channels with different indexes then look
// up the same parameter.
QString instanceName(const QString& name, int index)
{
    // QString::replace() changes the string it is called on, hence the copy of the const argument.
    QString result = name;
    return result.replace(QStringLiteral("${i}"), QString::number(index));
}

// Object keys in ascending order, as strings.
QStringList sortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    // This is text order, not number order: "10" comes before "2". For the function numbers that
    // does no harm, as they end up in a table ordered by int.
    keys.sort();
    return keys;
}
} // namespace

// The vehicle may be null: the mixer then gets no parameter manager and no command results are
// connected. Members are initialised in the order of their declaration, whatever the order here,
// so _actuatorOutputs has to be declared ahead of _motorAssignment, which is handed the pointer.
Actuators::Actuators(QObject* parent, Vehicle* vehicle)
    : QObject(parent)
    , _actuatorOutputs(new QmlObjectListModel(this))
    , _actuatorActions(new QmlObjectListModel(this))
    , _actionInFlight(std::make_shared<ActuatorActions::InFlight>())
    , _motorAssignment(nullptr, vehicle, _actuatorOutputs)
    , _actuatorTest(vehicle)
    , _mixer(vehicle ? vehicle->parameterManager() : nullptr)
    , _vehicle(vehicle)
{
    connect(&_mixer, &Mixer::Mixers::paramChanged, this, &Actuators::parametersChanged);
    // A change that touches only the geometry redraws the image and skips the full parameter
    // update.
    connect(&_mixer, &Mixer::Mixers::geometryParamChanged, this, &Actuators::updateGeometryImage);
    connect(&_motorAssignment, &MotorAssignment::activeChanged, this, &Actuators::motorAssignmentActiveChanged);
    connect(&_motorAssignment, &MotorAssignment::messageChanged, this, &Actuators::motorAssignmentMessageChanged);
    // A click puts out one motor at a time, so an aborted assignment can leave others lit; this
    // puts out all of them.
    connect(&_motorAssignment, &MotorAssignment::onAbort, this, [this]() { highlightActuators(false); });
    qRegisterMetaType<Actuators*>("Actuators*");
    if (vehicle) {
        // Results of every command arrive here, not just the actuator ones; _mavCommandResult()
        // does the sorting. The signal's last argument is not used.
        connect(vehicle, &Vehicle::mavCommandResult, this,
                [this](int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noResponse, int) {
                    _mavCommandResult(vehicleId, component, command, result, noResponse);
                });
    }
}

Actuators::~Actuators()
{
    _actuatorActions->clearAndDeleteContents();
    // Entries can be null by now when an action has already been deleted; deleting a null pointer
    // does nothing.
    qDeleteAll(_actions);
    // Emptied here while the members still exist: a subscribed fact that goes with its output runs
    // the destroyed handler from subscribe(), which writes to _subscribedFacts.
    _actuatorOutputs->clearAndDeleteContents();
}

void Actuators::load(const QString& jsonFile)
{
    setMetadata(readMetadataFile(jsonFile));
}

// Reports no error of its own: a file that cannot be opened or parsed gives a null document, in
// which parseJson() finds none of its sections, so init() stops there.
QJsonDocument Actuators::readMetadataFile(const QString& jsonFile)
{
    QFile file(jsonFile);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        bytes = file.readAll();
    }
    // The text ends at the first NUL byte. The JSON parser rejects a document with anything but
    // white space after its closing brace, so trailing NUL padding would otherwise cost the whole
    // document.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) {
        bytes.truncate(nul);
    }
    return QJsonDocument::fromJson(bytes);
}

// Null means that there is no vehicle, no name or no such parameter. Callers have to expect null,
// since metadata can name parameters the vehicle does not have.
Fact* Actuators::_fact(const QString& name) const
{
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    if (!parameters || name.isEmpty() || !parameters->parameterExists(-1, name)) {
        return nullptr;
    }
    return parameters->getParameter(-1, name);
}

// Null is accepted, so callers can pass on the result of a lookup or a condition's fact untested.
// A fact named in several places is connected once; otherwise one change of it would run the whole
// update several times.
void Actuators::subscribe(Fact* fact)
{
    if (fact && !_subscribedFacts.contains(fact)) {
        // The set uses the pointer as a key only. When destroyed() fires the Fact part of the
        // object is already gone, so the handler must not look into it. Without the removal, a new
        // fact at the same address would pass for subscribed and its changes would go unseen.
        _subscribedFacts.insert(fact);
        connect(fact, &Fact::rawValueChanged, this, &Actuators::parametersChanged);
        // Facts made for the geometry go when it is made again.
        connect(fact, &QObject::destroyed, this, [this, fact]() { _subscribedFacts.remove(fact); });
    }
}

void Actuators::init()
{
    // Set only by a parse that succeeded, so after a failed one init() can be called again with
    // other metadata.
    if (_init) {
        return;
    }
    // Facts are looked up once, during the parse. A parameter that is not there yet leaves its
    // channel with a null fact for good, and its group may be removed below, hence the demand that
    // the parameters are ready.
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    if (!parameters || !parameters->parametersReady()) {
        qWarning() << "Incorrect calling order, parameters not yet ready";
    }
    if (!parseJson(_jsonMetadata)) {
        return;
    }
    // Everything needed has been copied into the model by now, so the document's memory can go.
    _jsonMetadata = QJsonDocument();

    // The index moves on only when a group is kept: removing group 1 of three makes the old group
    // 2 the new group 1, which has to be looked at next.
    for (int i = 0; i < _actuatorOutputs->count();) {
        auto* output = qobject_cast<ActuatorOutput*>(_actuatorOutputs->get(i));
        // An enable parameter is reason enough to keep a group, even if none of its channels has a
        // function parameter at present.
        bool keep = output->enableParam() != nullptr;
        for (ActuatorOutputChannel* channel : output->allChannels()) {
            keep |= channel->functionFact() != nullptr;
        }
        if (keep) {
            i++;
        } else {
            qCDebug(ActuatorsConfigLog) << "Removing actuator group w/o function parameters at" << i;
            delete _actuatorOutputs->removeAt(i);
        }
    }
    emit actuatorOutputsChanged();
    // _init is already true here, so this first run does the full update and fills in what the
    // parse leaves open: notes, test sliders, actions, function choices and the image.
    parametersChanged();
}

// False until the metadata has been parsed. The condition is evaluated on each call, so the answer
// follows the parameters.
bool Actuators::showUi() const
{
    return _init && _showUi.evaluate();
}

bool Actuators::isMultirotor() const
{
    return _mixer.configuredType() == QLatin1String("multirotor");
}

ActuatorOutput* Actuators::selectedActuatorOutput() const
{
    // The stored index may lie beyond the end of a list that has shrunk since: index 4 with two
    // groups left gives group 1. An empty list gives null.
    return _actuatorOutputs->count() ? qobject_cast<ActuatorOutput*>(_actuatorOutputs->get(qBound(0, _selectedActuatorOutput, _actuatorOutputs->count() - 1)))
                                     : nullptr;
}

void Actuators::selectActuatorOutput(int index)
{
    // An index outside the list selects the first group.
    _selectedActuatorOutput = index >= 0 && index < _actuatorOutputs->count() ? index : 0;
    // Sent even when the index stays the same.
    emit selectedActuatorOutputChanged();
}

// Reads the output groups, then the functions, then the mixer; the order counts because the
// mixer's actuator types are written into the function table before both go to the mixer. False
// means that a required section is missing, and by then the old output groups are already gone,
// while the mixer keeps its former state.
bool Actuators::parseJson(const QJsonDocument& json)
{
    _actuatorOutputs->clearAndDeleteContents();
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    const QJsonObject root = json.object();
    const QJsonValue outputs = root.value(QStringLiteral("outputs_v1"));
    const QJsonValue functions = root.value(QStringLiteral("functions_v1"));
    const QJsonValue mixer = root.value(QStringLiteral("mixer_v1"));
    // An absent key reads as undefined and an explicit null as null, so both are tested. A section
    // of the wrong JSON type gets past this and reads as empty through toArray() or toObject().
    if (outputs.isNull() || outputs.isUndefined() || functions.isNull() || functions.isUndefined()
        || mixer.isNull() || mixer.isUndefined()) {
        qCWarning(ActuatorsConfigLog) << "Missing json section:" << outputs << "\n" << functions << "\n" << mixer;
        return false;
    }

    // ---- output groups ----
    for (const QJsonValue& outputValue : outputs.toArray()) {
        const QJsonObject outputJson = outputValue.toObject();
        const QString label = outputJson.value(QStringLiteral("label")).toString();
        qCDebug(ActuatorsConfigLog) << "Actuator group:" << label;
        Condition groupVisibility(outputJson.value(QStringLiteral("show-subgroups-if")).toString(), parameters);
        subscribe(groupVisibility.fact());
        auto* output = new ActuatorOutput(this, label, groupVisibility);
        _actuatorOutputs->append(output);

        // Shared by groups and subgroups; the add callback decides which of them receives the
        // parameter. A parameter the vehicle lacks is still added, with a null fact, and an
        // unknown function text is added as Unspecified after a warning.
        auto readConfigParameters = [&](const QJsonArray& array, auto add) {
            for (const QJsonValue& value : array) {
                Parameter parameter;
                parameter.parse(value);
                const QString functionText = value.toObject().value(QStringLiteral("function")).toString();
                ConfigParameter::Function function = ConfigParameter::Function::Unspecified;
                if (functionText == QLatin1String("enable")) {
                    function = ConfigParameter::Function::Enable;
                } else if (functionText == QLatin1String("primary")) {
                    function = ConfigParameter::Function::Primary;
                } else if (!functionText.isEmpty()) {
                    qCWarning(ActuatorsConfigLog) << "Unknown function " << functionText << "for param" << parameter.name;
                }
                Fact* fact = _fact(parameter.name);
                if (!fact) {
                    qCDebug(ActuatorsConfigLog) << "Mixer: Param does not exist:" << parameter.name;
                }
                subscribe(fact);
                qCDebug(ActuatorsConfigLog) << "param:" << parameter.name << "label:" << parameter.label << "function:" << static_cast<int>(function);
                add(new ConfigParameter(output, fact, parameter.label, function));
            }
        };
        readConfigParameters(outputJson.value(QStringLiteral("parameters")).toArray(),
                             [output](ConfigParameter* p) { output->addConfigParam(p); });

        for (const QJsonValue& subgroupValue : outputJson.value(QStringLiteral("subgroups")).toArray()) {
            const QJsonObject subgroupJson = subgroupValue.toObject();
            auto* subgroup = new ActuatorOutputSubgroup(this, subgroupJson.value(QStringLiteral("label")).toString());
            output->subgroups()->append(subgroup);
            readConfigParameters(subgroupJson.value(QStringLiteral("parameters")).toArray(),
                                 [subgroup](ConfigParameter* p) { subgroup->addConfigParam(p); });

            const QJsonObject actionsJson = subgroupJson.value(QStringLiteral("supported-actions")).toObject();
            for (const QString& key : sortedKeys(actionsJson)) {
                static const QMap<QString, ActuatorActions::Config::Type> kinds = {
                    { QStringLiteral("beep"), ActuatorActions::Config::Type::beep },
                    { QStringLiteral("3d-mode-on"), ActuatorActions::Config::Type::enable3DMode },
                    { QStringLiteral("3d-mode-off"), ActuatorActions::Config::Type::disable3DMode },
                    { QStringLiteral("set-spin-direction1"), ActuatorActions::Config::Type::spinDirection1 },
                    { QStringLiteral("set-spin-direction2"), ActuatorActions::Config::Type::spinDirection2 },
                };
                // Only this action is skipped; the remaining actions and the rest of the subgroup
                // still load.
                if (!kinds.contains(key)) {
                    qCWarning(ActuatorsConfigLog) << "Unknown 'supported-actions':" << key;
                    continue;
                }
                const QJsonObject actionJson = actionsJson.value(key).toObject();
                ActuatorActions::Config action;
                action.type = kinds.value(key);
                action.condition = Condition(actionJson.value(QStringLiteral("supported-if")).toString(), parameters);
                subscribe(action.condition.fact());
                // The set stays empty when no types are listed, and updateActuatorActions() takes
                // an empty set to mean every type.
                for (const QJsonValue& type : actionJson.value(QStringLiteral("actuator-types")).toArray()) {
                    action.actuatorTypes.insert(type.toString());
                }
                subgroup->addActuatorAction(action);
            }

            for (const QJsonValue& value : subgroupJson.value(QStringLiteral("per-channel-parameters")).toArray()) {
                Parameter parameter;
                parameter.parse(value);
                const QJsonObject object = value.toObject();
                const QString functionText = object.value(QStringLiteral("function")).toString();
                // A name's position is the number of its ChannelConfig::Function enumerator, so
                // this array and the enum have to keep the same order: "min" is at 3 and becomes
                // the enumerator with value 3. The search starts at 1 because the empty first
                // entry stands for Unspecified.
                static const char* const names[] = { "", "function", "disarmed", "min", "max", "failsafe" };
                ChannelConfig::Function function = ChannelConfig::Function::Unspecified;
                for (int k = 1; k < 6; k++) {
                    if (functionText == QLatin1String(names[k])) {
                        function = static_cast<ChannelConfig::Function>(k);
                    }
                }
                if (function == ChannelConfig::Function::Unspecified && !functionText.isEmpty()) {
                    qCWarning(ActuatorsConfigLog) << "Unknown 'function':" << functionText;
                }
                Condition visibility(object.value(QStringLiteral("show-if")).toString(), parameters);
                subscribe(visibility.fact());
                qCDebug(ActuatorsConfigLog) << "per-channel-param:" << parameter.label << "param:" << parameter.name;
                subgroup->channelConfigs()->append(new ChannelConfig(this, parameter, function, visibility));
            }

            // Has to come after the per-channel parameters: each channel makes one instance for
            // every entry already in channelConfigs().
            for (const QJsonValue& value : subgroupJson.value(QStringLiteral("channels")).toArray()) {
                const QJsonObject object = value.toObject();
                const int paramIndex = object.value(QStringLiteral("param-index")).toInt();
                auto* channel = new ActuatorOutputChannel(this, object.value(QStringLiteral("label")).toString(), paramIndex);
                qCDebug(ActuatorsConfigLog) << "channel label:" << channel->label() << "param-index" << paramIndex;
                for (int c = 0; c < subgroup->channelConfigs()->count(); c++) {
                    auto* config = qobject_cast<ChannelConfig*>(subgroup->channelConfigs()->get(c));
                    const Parameter& parameter = config->parameter();
                    // The offset lets parameters count from another start than the channels: with
                    // param-index 3 and an offset of -1, "OUT${i}_MIN" becomes "OUT2_MIN". The
                    // bitset wrapper below is given the same shifted index.
                    const int index = paramIndex + parameter.indexOffset;
                    Fact* fact = _fact(instanceName(parameter.name, index));
                    if (!fact) {
                        qCDebug(ActuatorsConfigLog) << "ActuatorOutputChannel: Param does not exist:" << instanceName(parameter.name, index);
                    } else if (parameter.displayOption == Parameter::DisplayOption::Bitset) {
                        // The wrapper takes the place of the plain fact from here on, for the
                        // instance as well as for the subscription, so the wrapper's own change
                        // signal triggers the update. It is made with the channel as its parent,
                        // and subscribe() forgets it when it is destroyed.
                        fact = new FactBitset(channel, fact, index);
                    } else if (parameter.displayOption == Parameter::DisplayOption::BoolTrueIfPositive) {
                        fact = new FactFloatAsBool(channel, fact);
                    }
                    // Made even when the fact is null, so that every channel of a subgroup has its
                    // instances in the same number and order as the subgroup's configs.
                    channel->configInstances()->append(new ChannelConfigInstance(channel, fact, config));
                    subscribe(fact);
                }
                subgroup->channels()->append(channel);
            }
        }
    }

    _showUi = Condition(root.value(QStringLiteral("show-ui-if")).toString(), parameters);

    // ---- output functions ----
    Mixer::Mixers::Functions functionTable;
    const QJsonObject functionsJson = functions.toObject();
    for (const QString& key : sortedKeys(functionsJson)) {
        bool ok = false;
        // The keys are function numbers written as text, so "101" becomes 101. Entries whose key
        // is not a number, or which have no label, are left out of the table and thereby unknown
        // to everything that reads it later.
        const int number = key.toInt(&ok);
        if (!ok) {
            continue;
        }
        const QJsonObject object = functionsJson.value(key).toObject();
        Mixer::Mixers::OutputFunction function;
        function.label = object.value(QStringLiteral("label")).toString();
        if (function.label.isEmpty()) {
            continue;
        }
        const QJsonObject note = object.value(QStringLiteral("note")).toObject();
        function.note = note.value(QStringLiteral("text")).toString();
        // Subscribed to as well, so the note comes and goes when the parameter it depends on
        // changes.
        function.noteCondition = Condition(note.value(QStringLiteral("condition")).toString(), parameters);
        subscribe(function.noteCondition.fact());
        function.excludeFromActuatorTesting = object.value(QStringLiteral("exclude-from-actuator-testing")).toBool();
        functionTable[number] = function;
    }
    qCDebug(ActuatorsConfigLog) << "functions:" << functionTable.keys();

    // ---- mixer ----
    const QJsonObject mixerJson = mixer.toObject();
    Mixer::ActuatorTypes types;
    const QJsonObject typesJson = mixerJson.value(QStringLiteral("actuator-types")).toObject();
    for (const QString& name : sortedKeys(typesJson)) {
        const QJsonObject object = typesJson.value(name).toObject();
        Mixer::ActuatorType type;
        // Both bounds belong to the range. A type that gives neither reads as 0 to 0, which holds
        // only function 0, and _updateActuatorTest() leaves that one out; so a "DEFAULT" without a
        // range matches no function there and serves purely as the fallback.
        type.functionMin = object.value(QStringLiteral("function-min")).toInt();
        type.functionMax = object.value(QStringLiteral("function-max")).toInt();
        type.labelIndexOffset = object.value(QStringLiteral("label-index-offset")).toInt();
        const QJsonObject values = object.value(QStringLiteral("values")).toObject();
        type.values.min = static_cast<float>(values.value(QStringLiteral("min")).toDouble());
        type.values.max = static_cast<float>(values.value(QStringLiteral("max")).toDouble());
        // JSON has no way to write NaN as a number, which is why a separate flag asks for it. The
        // flag wins over a "default" given next to it.
        type.values.defaultVal = values.value(QStringLiteral("default-is-nan")).toBool()
            ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(values.value(QStringLiteral("default")).toDouble());
        type.values.reversible = values.value(QStringLiteral("reversible")).toBool();
        for (const QJsonValue& value : object.value(QStringLiteral("per-item-parameters")).toArray()) {
            Parameter parameter;
            parameter.parse(value);
            type.perItemParameters.append(parameter);
        }
        types[name] = type;
    }
    for (auto type = types.constBegin(); type != types.constEnd(); ++type) {
        // "DEFAULT" must not claim functions by range here; a function no other type covers keeps
        // an empty actuatorType.
        if (type.key() == QLatin1String("DEFAULT")) {
            continue;
        }
        // Only the listed functions in the type's range: the range itself comes from the
        // vehicle and may span every number an int holds.
        for (auto f = functionTable.lowerBound(type->functionMin);
             f != functionTable.end() && f.key() <= type->functionMax; ++f) {
            // lowerBound() starts at the first listed function that is not below the minimum. For
            // a range of 101 to 112 and a table with 101, 102 and 201, the loop visits 101 and 102
            // and stops at 201.
            f->actuatorType = type.key();
        }
    }

    Mixer::MixerOptions options;
    for (const QJsonValue& optionValue : mixerJson.value(QStringLiteral("config")).toArray()) {
        const QJsonObject object = optionValue.toObject();
        Mixer::MixerOption option;
        option.option = object.value(QStringLiteral("option")).toString();
        option.type = object.value(QStringLiteral("type")).toString();
        option.title = object.value(QStringLiteral("title")).toString();
        option.helpUrl = object.value(QStringLiteral("help-url")).toString();
        for (const QJsonValue& groupValue : object.value(QStringLiteral("actuators")).toArray()) {
            const QJsonObject groupJson = groupValue.toObject();
            Mixer::MixerOption::ActuatorGroup group;
            group.groupLabel = groupJson.value(QStringLiteral("group-label")).toString();
            const QJsonValue count = groupJson.value(QStringLiteral("count"));
            // A count given as text is kept as text and leaves fixedCount at its initial value;
            // only a number sets fixedCount, which the length checks below compare with.
            if (count.isString()) {
                group.count = count.toString();
            } else {
                group.fixedCount = count.toInt();
            }
            group.actuatorType = groupJson.value(QStringLiteral("actuator-type")).toString();
            group.required = groupJson.value(QStringLiteral("required")).toBool();
            for (const QJsonValue& value : groupJson.value(QStringLiteral("parameters")).toArray()) {
                Parameter parameter;
                parameter.parse(value);
                group.parameters.append(parameter);
            }
            for (const QJsonValue& value : groupJson.value(QStringLiteral("per-item-parameters")).toArray()) {
                const QJsonObject p = value.toObject();
                Mixer::MixerParameter parameter;
                parameter.param.parse(value);
                parameter.identifier = p.value(QStringLiteral("identifier")).toString();
                const QString functionText = p.value(QStringLiteral("function")).toString();
                // Positions match the Mixer::Function enumerators, as with the channel functions
                // above. The loop bound is written out by hand and has to grow with the array, or
                // a name added at the end would not be found.
                static const char* const names[] = { "", "posx", "posy", "posz", "spin-dir", "axisx", "axisy", "axisz", "type" };
                for (int k = 1; k < 9; k++) {
                    if (functionText == QLatin1String(names[k])) {
                        parameter.function = static_cast<Mixer::Function>(k);
                    }
                }
                if (parameter.function == Mixer::Function::Unspecified && !functionText.isEmpty()) {
                    qCWarning(ActuatorsConfigLog) << "Unknown param function:" << functionText;
                }
                // Without a parameter name the entry carries fixed values from the metadata in
                // place of something the user can set.
                if (parameter.param.name.isEmpty()) {
                    for (const QJsonValue& v : p.value(QStringLiteral("value")).toArray()) {
                        parameter.values.append(static_cast<float>(v.toDouble()));
                    }
                    // The values must be one for all items or one for each. With a fixed count of
                    // 4, lists of one or four values pass, while a list of three is reported and
                    // this parameter alone is left out.
                    if (parameter.values.count() != group.fixedCount && parameter.values.count() != 1) {
                        qCWarning(ActuatorsConfigLog) << "Invalid mixer param config:" << group.fixedCount << "," << parameter.values.count();
                        continue;
                    }
                }
                group.perItemParameters.append(parameter);
            }
            const QJsonValue prefix = groupJson.value(QStringLiteral("item-label-prefix"));
            if (prefix.isString()) {
                group.itemLabelPrefix = QStringList { prefix.toString() };
            } else {
                for (const QJsonValue& v : prefix.toArray()) {
                    group.itemLabelPrefix.append(v.toString());
                }
                // Unlike the value lists above, a list of the wrong length is reported but kept.
                // No prefix, or a single one, is accepted for any count.
                if (group.itemLabelPrefix.count() != group.fixedCount && group.itemLabelPrefix.count() > 1) {
                    qCWarning(ActuatorsConfigLog) << "Invalid mixer config (item-label-prefix):" << group.fixedCount << ","
                                                  << group.itemLabelPrefix.count();
                }
            }
            option.actuators.append(group);
        }
        options.append(option);
    }

    QList<Mixer::Rule> rules;
    for (const QJsonValue& ruleValue : mixerJson.value(QStringLiteral("rules")).toArray()) {
        const QJsonObject object = ruleValue.toObject();
        Mixer::Rule rule;
        rule.selectIdentifier = object.value(QStringLiteral("select-identifier")).toString();
        for (const QJsonValue& v : object.value(QStringLiteral("apply-identifiers")).toArray()) {
            rule.applyIdentifiers.append(v.toString());
        }
        const QJsonObject items = object.value(QStringLiteral("items")).toObject();
        for (const QString& key : sortedKeys(items)) {
            bool ok = false;
            // Each row is stored under a number, so keys that are not numbers are passed over.
            const int select = key.toInt(&ok);
            if (!ok) {
                continue;
            }
            const QJsonArray array = items.value(key).toArray();
            // A row must give one item for each apply-identifier: three items for two identifiers
            // drop that row, while the rule's other rows stay.
            if (array.count() != rule.applyIdentifiers.count()) {
                qCWarning(ActuatorsConfigLog) << "Rules: unexpected num items in " << array << "expected:" << rule.applyIdentifiers.count();
                continue;
            }
            QList<Mixer::Rule::RuleItem> ruleItems;
            for (const QJsonValue& v : array) {
                const QJsonObject item = v.toObject();
                Mixer::Rule::RuleItem ruleItem;
                // An absent number reads as 0, so these flags are the only way to tell "no limit
                // given" from a limit of 0.
                ruleItem.hasMin = item.contains(QStringLiteral("min"));
                ruleItem.hasMax = item.contains(QStringLiteral("max"));
                ruleItem.hasDefault = item.contains(QStringLiteral("default"));
                ruleItem.min = static_cast<float>(item.value(QStringLiteral("min")).toDouble());
                ruleItem.max = static_cast<float>(item.value(QStringLiteral("max")).toDouble());
                ruleItem.defaultVal = static_cast<float>(item.value(QStringLiteral("default")).toDouble());
                ruleItem.hidden = item.value(QStringLiteral("hidden")).toBool();
                ruleItem.disabled = item.value(QStringLiteral("disabled")).toBool();
                ruleItems.append(ruleItem);
            }
            rule.items[select] = ruleItems;
        }
        rules.append(rule);
    }

    // The mixer gets everything in one call, and only after the types have been written into the
    // function table.
    _mixer.reset(types, options, functionTable, rules);
    // From here on parametersChanged() does its work; a call while the parse was still running
    // returned without touching the half-built model.
    _init = true;
    return true;
}

// Collected anew on each call, in output order. Channels whose function parameter does not exist
// are left out, so callers need no null check.
QList<Fact*> Actuators::_functionFacts() const
{
    QList<Fact*> facts;
    for (int i = 0; i < _actuatorOutputs->count(); i++) {
        for (ActuatorOutputChannel* channel : qobject_cast<ActuatorOutput*>(_actuatorOutputs->get(i))->allChannels()) {
            if (Fact* fact = channel->functionFact()) {
                facts.append(fact);
            }
        }
    }
    return facts;
}

// Every derived state is refreshed here, whichever parameter changed. The mixer has to be updated
// first, because all the later steps read its functions, labels or geometry.
void Actuators::parametersChanged()
{
    if (!_init) {
        return;
    }
    qCDebug(ActuatorsConfigLog) << "Param update";
    _mixer.update();

    // Group visibility, column visibility and notes.
    const Mixer::Mixers::Functions& functions = _mixer.functions();
    for (int i = 0; i < _actuatorOutputs->count(); i++) {
        auto* output = qobject_cast<ActuatorOutput*>(_actuatorOutputs->get(i));
        output->reevaluate();
        QStringList notes;
        for (ActuatorOutputChannel* channel : output->allChannels()) {
            for (int c = 0; c < channel->configInstances()->count(); c++) {
                // The channels of a subgroup share their configs, so a config is evaluated once
                // for each channel, with the same result.
                qobject_cast<ChannelConfigInstance*>(channel->configInstances()->get(c))->config()->reevaluate();
            }
            if (Fact* fact = channel->functionFact()) {
                // value() gives an empty function for a number that is not in the table, and its
                // empty note then shows nothing.
                const Mixer::Mixers::OutputFunction function = functions.value(fact->rawValue().toInt());
                // Each channel on the function shows its note.
                if (!function.note.isEmpty() && function.noteCondition.evaluate()) {
                    notes.append(function.note);
                }
            }
        }
        output->setNotes(notes);
    }

    // Every required function must be on some output.
    QSet<int> assigned;
    for (Fact* fact : _functionFacts()) {
        assigned.insert(fact->rawValue().toInt());
    }
    bool unset = false;
    // One gap is enough: with 101 to 104 required and 101 to 103 assigned, 104 sets the flag.
    // Functions that are assigned but not required have no effect on it.
    for (int function : _mixer.getFunctions(true)) {
        unset |= !assigned.contains(function);
    }
    _updateActuatorTest();
    // Told after every update, changed or not: the page's warning follows it.
    _hasUnsetRequiredFunctions = unset;
    emit hasUnsetRequiredFunctionsChanged();

    _updateFunctionMetadata();
    updateActuatorActions();
    updateGeometryImage();
}

// Rebuilds all actions from the functions assigned now. Functions decide, not channels: two
// outputs set to the same function give one set of actions.
void Actuators::updateActuatorActions()
{
    // The groups go with the rebuild; an action still waiting for its answer stays until
    // the answer is in, so its result is still told.
    _actuatorActions->clearAndDeleteContents();
    // An entry is null when its action has been deleted since the last rebuild. After this loop
    // the list forgets the retired actions too, so none of them is retired twice.
    for (const QPointer<ActuatorActions::Action>& action : std::as_const(_actions)) {
        if (action) {
            action->retire();
        }
    }
    _actions.clear();

    const Mixer::Mixers::Functions& functions = _mixer.functions();
    QSet<int> withActions;
    for (int i = 0; i < _actuatorOutputs->count(); i++) {
        auto* output = qobject_cast<ActuatorOutput*>(_actuatorOutputs->get(i));
        for (int s = 0; s < output->subgroups()->count(); s++) {
            auto* subgroup = qobject_cast<ActuatorOutputSubgroup*>(output->subgroups()->get(s));
            for (int c = 0; c < subgroup->channels()->count(); c++) {
                Fact* fact = qobject_cast<ActuatorOutputChannel*>(subgroup->channels()->get(c))->functionFact();
                // A channel without a function parameter counts as function 0, which is skipped
                // just like an output set to 0.
                const int function = fact ? fact->rawValue().toInt() : 0;
                if (function == 0 || withActions.contains(function) || !functions.contains(function)) {
                    continue;
                }
                const Mixer::Mixers::OutputFunction& outputFunction = functions[function];
                for (const ActuatorActions::Config& config : subgroup->actuatorActions()) {
                    if (!config.condition.evaluate()) {
                        continue;
                    }
                    if (!config.actuatorTypes.isEmpty() && !config.actuatorTypes.contains(outputFunction.actuatorType)) {
                        continue;
                    }
                    // All actions share the one in-flight record, across rebuilds too. That is how
                    // the answer to an already retired action still finds it in
                    // _mavCommandResult().
                    auto* action = new ActuatorActions::Action(this, config, outputFunction.label, function, _vehicle, _actionInFlight);
                    _actions.append(action);
                    ActuatorActions::ActionGroup* group = nullptr;
                    // Looks for the group of this action type and makes it when its first action
                    // turns up, so no empty groups appear and their order is that of first use.
                    for (int g = 0; g < _actuatorActions->count() && !group; g++) {
                        auto* candidate = qobject_cast<ActuatorActions::ActionGroup*>(_actuatorActions->get(g));
                        if (candidate->type() == config.type) {
                            group = candidate;
                        }
                    }
                    if (!group) {
                        group = new ActuatorActions::ActionGroup(this, config.typeToLabel(), config.type);
                        _actuatorActions->append(group);
                    }
                    group->addAction(action);
                    // Marked inside the loop over the configs but tested only before it: a
                    // function gets every fitting action its subgroup offers, and later channels
                    // on that function add none. If no config fitted, the function stays unmarked
                    // and another subgroup can still supply its actions.
                    withActions.insert(function);
                }
            }
        }
    }
    emit actuatorActionsChanged();
}

// Writes the flags straight into the provider's list. The redraw that follows takes them over from
// there into the new geometry, so they have to be set before it.
void Actuators::highlightActuators(bool highlight)
{
    for (ActuatorGeometry& geometry : GeometryImage::VehicleGeometryImageProvider::instance()->actuators()) {
        if (geometry.type == ActuatorGeometry::Type::Motor) {
            geometry.highlight = highlight;
        }
    }
    updateGeometryImage();
}

// Clicks have an effect only while a motor assignment is active. The motor picked loses its
// highlight, so those still lit are the ones left to choose.
void Actuators::imageClicked(float x, float y)
{
    GeometryImage::VehicleGeometryImageProvider* provider = GeometryImage::VehicleGeometryImageProvider::instance();
    const int motorIndex = provider->getHighlightedMotorIndexAtPos(QPointF(x, y));
    qCDebug(ActuatorsConfigLog) << "Image clicked:" << x << "," << y << "motor index:" << motorIndex;
    if (!_motorAssignment.active()) {
        return;
    }
    bool found = false;
    for (ActuatorGeometry& geometry : provider->actuators()) {
        if (geometry.type == ActuatorGeometry::Type::Motor && geometry.index == motorIndex) {
            geometry.highlight = false;
            found = true;
        }
    }
    updateGeometryImage();
    // A click that hits no motor of the geometry is not passed on, so the assignment goes on
    // waiting.
    if (found) {
        _motorAssignment.selectMotor(motorIndex);
    }
}

bool Actuators::initMotorAssignment()
{
    const Mixer::ActuatorTypes& types = _mixer.actuatorTypes();
    if (!types.contains(QStringLiteral("motor"))) {
        qWarning() << "Actuator type 'motor' not found";
        return false;
    }
    // The motor type's function-min serves as the function of the first motor. The motor count is
    // that of the last image update, so the geometry must be up to date before this is called.
    return _motorAssignment.initAssignment(_selectedActuatorOutput, types[QStringLiteral("motor")].functionMin,
                                           GeometryImage::VehicleGeometryImageProvider::instance()->numMotors());
}

// All motors are lit first; each pick in imageClicked() then puts one out.
void Actuators::startMotorAssignment()
{
    highlightActuators(true);
    _motorAssignment.start();
}

// Fits the choices of the function parameters to the configured geometry: functions in use get
// their specific label, missing ones are added, and those of unused actuators are taken out.
void Actuators::_updateFunctionMetadata()
{
    // The functions of the configured geometry, by their labels in it.
    QMap<int, QString> labels;
    for (int function : _mixer.getFunctions(false)) {
        labels[function] = _mixer.getSpecificLabelForFunction(function);
    }
    // parametersChanged() runs on every parameter change; without this test each run would replace
    // the choice lists again for nothing.
    if (labels == _functionLabels) {
        return;
    }
    _functionLabels = labels;

    // A function of an actuator type that the geometry does not use is no choice; the
    // parameter's other choices (its own metadata's) stay. The type ranges come from the
    // vehicle and may span every number an int holds, so each choice is looked up in
    // them rather than each number of a range.
    const Mixer::ActuatorTypes& types = _mixer.actuatorTypes();
    // With a motor type spanning 101 to 112 and a geometry using 101 to 104, choice 105 is
    // withdrawn and 101 stays. A number outside all type ranges stays as well. "DEFAULT" is left
    // out, or a wide range given there would withdraw unrelated choices.
    auto withdrawn = [&](int number) {
        if (labels.contains(number)) {
            return false;
        }
        for (auto type = types.constBegin(); type != types.constEnd(); ++type) {
            if (type.key() != QLatin1String("DEFAULT") && number >= type->functionMin && number <= type->functionMax) {
                return true;
            }
        }
        return false;
    };
    for (Fact* fact : _functionFacts()) {
        FactMetaData* metaData = fact->metaData();
        if (!metaData || metaData->enumValues().isEmpty()) {
            continue;
        }
        // These are the lists as earlier runs left them. A choice withdrawn before is no longer in
        // them and returns only through the insertion below, once the geometry uses it again.
        // Strings and values belong together by position, so each change is made to both.
        QStringList strings = metaData->enumStrings();
        QVariantList values = metaData->enumValues();
        for (auto label = labels.constBegin(); label != labels.constEnd(); ++label) {
            int at = 0;
            while (at < values.count() && values[at].toInt() != label.key()) {
                at++;
            }
            if (at < values.count()) {
                strings[at] = label.value();
                continue;
            }
            // The value is not listed yet, so it goes in front of the first larger one: 102 added
            // to 0, 101, 103 lands at position 2. This keeps ascending lists ascending.
            at = 0;
            while (at < values.count() && values[at].toInt() <= label.key()) {
                at++;
            }
            strings.insert(at, label.value());
            values.insert(at, label.key());
        }
        // Runs from the end, because a removal shifts only the entries behind it, which have been
        // checked already.
        for (int i = values.count() - 1; i >= 0; i--) {
            if (withdrawn(values[i].toInt())) {
                strings.removeAt(i);
                values.removeAt(i);
            }
        }
        fact->setEnumInfo(strings, values);
    }
}

// Makes one slider for each distinct function in use, however many outputs carry it. Function 0
// and functions excluded by the metadata get none.
void Actuators::_updateActuatorTest()
{
    QSet<int> used;
    for (Fact* fact : _functionFacts()) {
        const int function = fact->rawValue().toInt();
        if (function != 0 && !_mixer.functions().value(function).excludeFromActuatorTesting) {
            used.insert(function);
        }
    }
    // A QSet has no fixed order; unsorted, the same functions could give another signature and
    // replace the sliders without need.
    QList<int> sorted = used.values();
    std::sort(sorted.begin(), sorted.end());

    struct Entry {
        QString label;
        float   min, max, defaultValue;
        int     function;
        bool    motor;
        ActuatorTesting::ActuatorTestType testType;
    };
    QList<Entry> entries;
    QStringList signature;
    const Mixer::ActuatorTypes& types = _mixer.actuatorTypes();
    for (int function : sorted) {
        const QString label = _mixer.getSpecificLabelForFunction(function);
        bool found = false;
        // The first type by name whose range holds the function; "DEFAULT" takes part
        // when it gives a range.
        for (auto type = types.constBegin(); type != types.constEnd(); ++type) {
            if (function >= type->functionMin && function <= type->functionMax) {
                const bool motor = type.key() == QLatin1String("motor");
                // Motors are entered with NoTest; only for the other types is the mixer asked
                // which sweep, if any, the function takes part in.
                entries.append({ label, type->values.min, type->values.max, type->values.defaultVal, function, motor,
                                 motor ? ActuatorTesting::ActuatorTestType::NoTest : _mixer.getActuatorTestTypeForFunction(function) });
                found = true;
                break;
            }
        }
        // A function that no range holds takes its limits from "DEFAULT". If the metadata has no
        // such type, the function gets no slider.
        if (!found && types.contains(QStringLiteral("DEFAULT"))) {
            const Mixer::ActuatorType& type = types[QStringLiteral("DEFAULT")];
            entries.append({ label, type.values.min, type.values.max, type.values.defaultVal, function, false,
                             ActuatorTesting::ActuatorTestType::NoTest });
        }
    }
    for (const Entry& entry : std::as_const(entries)) {
        // Compared as text because of the default value: a NaN is not equal to itself as a float,
        // so comparing numbers would find a change on every run, while its text form stays the
        // same.
        signature << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                         .arg(entry.function)
                         .arg(entry.label)
                         .arg(double(entry.min))
                         .arg(double(entry.max))
                         .arg(double(entry.defaultValue))
                         .arg(entry.motor)
                         .arg(int(entry.testType));
    }
    // The same outputs under the same names: the sliders stay as they are, a channel
    // being driven included. A renamed output (a control surface given another type)
    // gets its new name.
    if (signature == _testSignature) {
        return;
    }
    _testSignature = signature;

    QList<ActuatorTesting::Actuator*> actuators;
    for (const Entry& entry : std::as_const(entries)) {
        // The new actuators are children of _actuatorTest, so they cannot outlive it.
        actuators.append(new ActuatorTesting::Actuator(&_actuatorTest, entry.label, entry.min, entry.max, entry.defaultValue,
                                                       entry.function, entry.motor, entry.testType));
    }
    _actuatorTest.updateFunctions(actuators);
}

void Actuators::updateGeometryImage()
{
    GeometryImage::VehicleGeometryImageProvider* provider = GeometryImage::VehicleGeometryImageProvider::instance();
    const QList<ActuatorGeometry> previous = provider->actuators();
    QList<ActuatorGeometry> geometry = _mixer.geometry();
    // Highlighting survives a redraw of the same airframe.
    if (geometry.count() == previous.count()) {
        for (int i = 0; i < geometry.count(); i++) {
            // Matched by position, type and index together. When the number of actuators differs,
            // going from four motors to six for instance, no highlight is carried over.
            if (geometry[i].type == previous[i].type && geometry[i].index == previous[i].index) {
                geometry[i].highlight = previous[i].highlight;
            }
        }
    }
    provider->actuators() = geometry;
    // The value itself has no meaning; flipping it gives whoever watches the property a change to
    // react to on each redraw.
    _imageRefreshFlag = !_imageRefreshFlag;
    emit imageRefreshFlagChanged();
    // Asked after the provider has received the new list, so the count belongs to the geometry
    // just set.
    _motorAssignmentEnabled = provider->numMotors() > 0;
    emit motorAssignmentEnabledChanged();
}

void Actuators::_mavCommandResult(int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle)
{
    // Results for another vehicle must not be taken for an answer to this one's commands.
    if (!_vehicle || vehicleId != _vehicle->id()) {
        return;
    }
    if (command == MAV_CMD_CONFIGURE_ACTUATOR) {
        // Only one action waits at a time: the answer is that action's.
        if (_actionInFlight->action) {
            _actionInFlight->action->_mavCommandResult(vehicleId, component, command, result, noReponseFromVehicle);
        }
        return;
    }
    if (command != MAV_CMD_ACTUATOR_TEST) {
        return;
    }
    // The slider test and the motor assignment send the same command, and a result does not say
    // which output it belongs to. The flags of the two therefore decide who gets it; a result that
    // neither waits for is dropped.
    if (_actuatorTest.commandInProgress()) {
        _actuatorTest.ackHandler(result, noReponseFromVehicle);
    }
    if (_motorAssignment.commandInProgress()) {
        _motorAssignment.ackHandler(result, noReponseFromVehicle);
    }
}
