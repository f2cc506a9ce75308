/*
 * Holds the model that QML reads for the actuator outputs. An ActuatorOutput contains subgroups,
 * each subgroup its channels and the ChannelConfig descriptions, and a ChannelConfigInstance joins
 * one description to the Fact of one channel. Visibility is worked out on each read, so
 * reevaluate() has to be called when something a condition depends on has changed. A QML binding
 * does not follow later changes of a property marked CONSTANT, so those must be set before the
 * page uses them.
 */
#pragma once

#include <QObject>
#include <QStringList>

#include "ActuatorActions.h"
#include "Common.h"

class QmlObjectListModel;

// The output side of the actuator page: output groups (one tab each), their
// subgroups with the per-channel parameters, and the group settings, each bound to
// the vehicle's parameter.
namespace ActuatorOutputs {

// One setting of a whole group or subgroup, as opposed to a single channel. It has no change
// signal: its own members stay as constructed, and only the Fact behind it changes.
class ConfigParameter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label    READ label    CONSTANT)
    Q_PROPERTY(Fact*   fact     READ fact     CONSTANT)
    Q_PROPERTY(bool    advanced READ advanced CONSTANT)

public:
    // Decides where addConfigParam() puts the parameter: a group sets Enable apart, a subgroup
    // sets Primary apart, and the rest go to the list.
    enum class Function { Unspecified = 0, Enable = 1, Primary = 2 };

    ConfigParameter(QObject* parent, Fact* fact, const QString& label, Function function, bool advanced = false)
        : QObject(parent), _fact(fact), _label(label), _function(function), _advanced(advanced) {}

    QString  label() const      { return _label; }
    Fact*    fact() const       { return _fact; }
    Function function() const   { return _function; }
    // Shown only with the page's advanced view.
    bool     advanced() const   { return _advanced; }

private:
    // Not owned: this class does not delete it, so it has to outlive this object.
    Fact*       _fact;
    QString     _label;
    Function    _function;
    bool        _advanced;
};

// Describes one kind of channel parameter without any value. Several instances can point to the
// same description, so one reevaluate() serves them all.
class ChannelConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label    READ label      CONSTANT)
    Q_PROPERTY(bool    advanced READ advanced   CONSTANT)
    Q_PROPERTY(bool    visible  READ visible    NOTIFY visibleChanged)

public:
    // OutputFunction is the one functionFact() looks for.
    enum class Function { Unspecified = 0, OutputFunction = 1, Disarmed = 2, Minimum = 3, Maximum = 4, Failsafe = 5 };

    ChannelConfig(QObject* parent, const Parameter& parameter, Function function, const Condition& visibility)
        : QObject(parent), _parameter(parameter), _function(function), _visibility(visibility) {}

    QString          label() const      { return _parameter.label; }
    bool             advanced() const   { return _parameter.advanced; }
    bool             visible() const    { return _visibility.evaluate(); }
    const Parameter& parameter() const  { return _parameter; }
    Function         function() const   { return _function; }
    const Condition& visibility() const { return _visibility; }

    // Emits without comparing, so bindings read visible again even if the result is the same.
    void reevaluate() { emit visibleChanged(); }

signals:
    void visibleChanged();

private:
    // A copy: later changes to the caller's Parameter do not show here.
    Parameter   _parameter;
    Function    _function;
    Condition   _visibility;
};

// The cell where a description meets a channel: config() says what the value means, fact() holds
// it.
class ChannelConfigInstance : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ChannelConfig* config READ config CONSTANT)
    Q_PROPERTY(Fact*          fact   READ fact   CONSTANT)

public:
    ChannelConfigInstance(QObject* parent, Fact* fact, ChannelConfig* config)
        : QObject(parent), _fact(fact), _config(config) {}

    ChannelConfig*  config() const  { return _config; }
    Fact*           fact() const    { return _fact; }

private:
    Fact*           _fact;
    // Not owned and possibly shared with other instances, so it must outlive them.
    ChannelConfig*  _config;
};

// Its list is created with the channel and stays the same object; configInstances() hands it out
// for filling.
class ActuatorOutputChannel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString             label           READ label           CONSTANT)
    Q_PROPERTY(QmlObjectListModel* configInstances READ configInstances NOTIFY configInstancesChanged)

public:
    ActuatorOutputChannel(QObject* parent, const QString& label, int paramIndex);

    QString             label() const           { return _label; }
    int                 paramIndex() const      { return _paramIndex; }
    QmlObjectListModel* configInstances() const { return _configInstances; }
    // The output-function parameter of the channel, null when it has none.
    Fact*               functionFact() const;

signals:
    void configInstancesChanged();

private:
    QString             _label;
    int                 _paramIndex;
    QmlObjectListModel* _configInstances;
};

// Channels that are shown with the same set of descriptions: channelConfigs() lists the
// descriptions, and each channel's instances give the Facts for them.
class ActuatorOutputSubgroup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString             label          READ label          CONSTANT)
    Q_PROPERTY(QmlObjectListModel* channels       READ channels       NOTIFY channelsChanged)
    Q_PROPERTY(QmlObjectListModel* channelConfigs READ channelConfigs NOTIFY channelConfigsChanged)
    Q_PROPERTY(ConfigParameter*    primaryParam   READ primaryParam   CONSTANT)
    Q_PROPERTY(QmlObjectListModel* configParams   READ configParams   CONSTANT)

public:
    ActuatorOutputSubgroup(QObject* parent, const QString& label);

    QString             label() const           { return _label; }
    QmlObjectListModel* channels() const        { return _channels; }
    QmlObjectListModel* channelConfigs() const  { return _channelConfigs; }
    ConfigParameter*    primaryParam() const    { return _primaryParam; }
    QmlObjectListModel* configParams() const    { return _configParams; }

    // Must run before QML reads primaryParam: the property is CONSTANT and no signal tells of a
    // later change.
    void addConfigParam(ConfigParameter* parameter);
    // Stores a description only; an Action built from it needs an output function and a vehicle as
    // well.
    void addActuatorAction(const ActuatorActions::Config& action) { _actuatorActions.append(action); }
    const QList<ActuatorActions::Config>& actuatorActions() const { return _actuatorActions; }

signals:
    void channelsChanged();
    void channelConfigsChanged();

private:
    QString             _label;
    QmlObjectListModel* _channels;
    QmlObjectListModel* _channelConfigs;
    // Null until a Primary parameter is added, so readers must test it.
    ConfigParameter*    _primaryParam = nullptr;
    QmlObjectListModel* _configParams;
    QList<ActuatorActions::Config> _actuatorActions;
};

// One condition decides the visibility of all its groups, while each ChannelConfig has a condition
// of its own.
class ActuatorOutput : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString             label         READ label         CONSTANT)
    Q_PROPERTY(bool                groupsVisible READ groupsVisible NOTIFY groupsVisibleChanged)
    Q_PROPERTY(QmlObjectListModel* subgroups     READ subgroups     NOTIFY subgroupsChanged)
    Q_PROPERTY(ConfigParameter*    enableParam   READ enableParam   CONSTANT)
    Q_PROPERTY(QmlObjectListModel* configParams  READ configParams  CONSTANT)
    Q_PROPERTY(QStringList         notes         READ notes         NOTIFY notesChanged)

public:
    ActuatorOutput(QObject* parent, const QString& label, const Condition& groupVisibility);

    QString             label() const           { return _label; }
    bool                groupsVisible() const   { return _groupVisibility.evaluate(); }
    QmlObjectListModel* subgroups() const       { return _subgroups; }
    ConfigParameter*    enableParam() const     { return _enableParam; }
    QmlObjectListModel* configParams() const    { return _configParams; }
    QStringList         notes() const           { return _notes; }
    const Condition&    groupVisibility() const { return _groupVisibility; }

    void addConfigParam(ConfigParameter* parameter);
    void setNotes(const QStringList& notes);
    // Every channel of the group's subgroups.
    QList<ActuatorOutputChannel*> allChannels() const;
    // To be called when something behind the group condition changes; nothing in this class
    // watches for that.
    void reevaluate() { emit groupsVisibleChanged(); }

signals:
    void groupsVisibleChanged();
    void subgroupsChanged();
    void notesChanged();

private:
    QString             _label;
    Condition           _groupVisibility;
    QmlObjectListModel* _subgroups;
    // Null while the group has no Enable parameter.
    ConfigParameter*    _enableParam = nullptr;
    QmlObjectListModel* _configParams;
    QStringList         _notes;
};

} // namespace ActuatorOutputs
