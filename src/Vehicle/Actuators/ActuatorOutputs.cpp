/*
 * Fills and searches the output tree: groups hold subgroups, subgroups hold channels, and channels
 * hold the instances that tie parameters to them. Adding a group or subgroup parameter sorts it by
 * its function, either into a slot of its own or into the general list.
 */
#include "ActuatorOutputs.h"

#include "QmlObjectListModel.h"

using namespace ActuatorOutputs;

ActuatorOutputChannel::ActuatorOutputChannel(QObject* parent, const QString& label, int paramIndex)
    : QObject(parent)
    , _label(label)
    , _paramIndex(paramIndex)
    , _configInstances(new QmlObjectListModel(this))
{
}

// Takes the first match; entries of another class are skipped.
Fact* ActuatorOutputChannel::functionFact() const
{
    for (int i = 0; i < _configInstances->count(); i++) {
        auto* instance = qobject_cast<ChannelConfigInstance*>(_configInstances->get(i));
        if (instance && instance->config()->function() == ChannelConfig::Function::OutputFunction) {
            return instance->fact();
        }
    }
    return nullptr;
}

ActuatorOutputSubgroup::ActuatorOutputSubgroup(QObject* parent, const QString& label)
    : QObject(parent)
    , _label(label)
    , _channels(new QmlObjectListModel(this))
    , _channelConfigs(new QmlObjectListModel(this))
    , _configParams(new QmlObjectListModel(this))
{
}

void ActuatorOutputSubgroup::addConfigParam(ConfigParameter* parameter)
{
    // The primary parameter stays out of the list; a second one would replace the first.
    if (parameter->function() == ConfigParameter::Function::Primary) {
        _primaryParam = parameter;
    } else {
        _configParams->append(parameter);
    }
}

ActuatorOutput::ActuatorOutput(QObject* parent, const QString& label, const Condition& groupVisibility)
    : QObject(parent)
    , _label(label)
    , _groupVisibility(groupVisibility)
    , _subgroups(new QmlObjectListModel(this))
    , _configParams(new QmlObjectListModel(this))
{
}

void ActuatorOutput::addConfigParam(ConfigParameter* parameter)
{
    // Only Enable has its own slot at group level, so a Primary parameter lands in the list here.
    if (parameter->function() == ConfigParameter::Function::Enable) {
        _enableParam = parameter;
    } else {
        _configParams->append(parameter);
    }
}

void ActuatorOutput::setNotes(const QStringList& notes)
{
    // Equal notes emit nothing, so bindings do not run again without a change.
    if (notes != _notes) {
        _notes = notes;
        emit notesChanged();
    }
}

QList<ActuatorOutputChannel*> ActuatorOutput::allChannels() const
{
    QList<ActuatorOutputChannel*> channels;
    for (int i = 0; i < _subgroups->count(); i++) {
        auto* subgroup = qobject_cast<ActuatorOutputSubgroup*>(_subgroups->get(i));
        // Channels come out subgroup by subgroup: with 4 and 2 channels, entries 4 and 5 are the
        // second subgroup's. The null test skips an entry that is no subgroup.
        for (int j = 0; subgroup && j < subgroup->channels()->count(); j++) {
            channels.append(qobject_cast<ActuatorOutputChannel*>(subgroup->channels()->get(j)));
        }
    }
    return channels;
}
