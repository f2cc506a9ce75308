#pragma once

#include <optional>

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>

#include "ActuatorTesting.h"
#include "Common.h"
#include "QmlObjectListModel.h"

class ParameterManager;

namespace ActuatorOutputs { class ConfigParameter; }

// The geometry side of the actuator page: the vehicle's configured geometry (the
// first option of the metadata whose condition holds), its actuator groups with one
// row per actuator and one column per per-item parameter, and the airframe geometry.
namespace Mixer {

enum class Function {
    Unspecified = 0, PositionX, PositionY, PositionZ, SpinDirection, AxisX, AxisY, AxisZ, Type,
};

struct ActuatorType {
    int     functionMin = 0;
    int     functionMax = 0;
    struct {
        float   min = 0.f;
        float   max = 0.f;
        float   defaultVal = 0.f;
        bool    reversible = false;
    } values;
    QList<Parameter> perItemParameters;
    int     labelIndexOffset = 0;
};
using ActuatorTypes = QMap<QString, ActuatorType>;

struct MixerParameter {
    Parameter       param;
    Function        function = Function::Unspecified;
    QString         identifier;
    QList<float>    values;
};

struct MixerOption {
    struct ActuatorGroup {
        QString                 groupLabel;
        QString                 count;          // parameter holding the count; empty: fixed
        int                     fixedCount = 0;
        QString                 actuatorType;
        bool                    required = false;
        QList<Parameter>        parameters;
        QList<MixerParameter>   perItemParameters;
        QStringList             itemLabelPrefix;
    };

    QString option;
    QString type;
    QString title;
    QString helpUrl;
    QList<ActuatorGroup> actuators;
};
using MixerOptions = QList<MixerOption>;

struct Rule {
    struct RuleItem {
        bool    hasMin = false, hasMax = false, hasDefault = false;
        float   min = 0.f, max = 0.f, defaultVal = 0.f;
        bool    hidden = false, disabled = false;
    };
    QString                     selectIdentifier;
    QStringList                 applyIdentifiers;
    QMap<int, QList<RuleItem>>  items;
};

class ChannelConfigInstance;

// One per-item column of a group: its label, whether it holds an advanced value, and
// whether any actuator of the group shows it.
class ChannelConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label    READ label      CONSTANT)
    Q_PROPERTY(bool    visible  READ visible    NOTIFY visibleChanged)
    Q_PROPERTY(bool    advanced READ advanced   CONSTANT)

public:
    ChannelConfig(QObject* parent, const MixerParameter& parameter, bool isActuatorTypeConfig);

    QString                 label() const       { return _parameter.param.label; }
    bool                    visible() const     { return _visible; }
    bool                    advanced() const    { return _parameter.param.advanced; }
    Function                function() const    { return _parameter.function; }
    const QString&          identifier() const  { return _parameter.identifier; }
    const MixerParameter&   parameter() const   { return _parameter; }
    bool                    isActuatorTypeConfig() const { return _isActuatorTypeConfig; }

    // Records a cell of this column; the column is shown while one of its cells is.
    void channelInstanceCreated(ChannelConfigInstance* instance);

signals:
    void visibleChanged();

private slots:
    void instanceVisibleChanged();

private:
    MixerParameter                  _parameter;
    bool                            _isActuatorTypeConfig;
    bool                            _visible = true;
    QList<ChannelConfigInstance*>   _instances;
};

// The direction column standing for a group's three axis columns.
class ChannelConfigVirtualAxis : public ChannelConfig
{
    Q_OBJECT

public:
    using ChannelConfig::ChannelConfig;
};

// One per-item value of an actuator: a parameter, or a fixed value of the metadata.
class ChannelConfigInstance : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString        label      READ label      CONSTANT)
    Q_PROPERTY(ChannelConfig* config     READ config     CONSTANT)
    Q_PROPERTY(Fact*          fact       READ fact       CONSTANT)
    Q_PROPERTY(bool           fixed      READ fixed      CONSTANT)
    Q_PROPERTY(float          fixedValue READ fixedValue CONSTANT)
    Q_PROPERTY(bool           visible    READ visible    NOTIFY visibleChanged)
    Q_PROPERTY(bool           enabled    READ enabled    NOTIFY enabledChanged)

public:
    // A fixed value has no parameter (fact null, fixed true); a parameter the vehicle
    // does not have leaves fact null with fixed false.
    ChannelConfigInstance(QObject* parent, const QString& label, Function function, Fact* fact, float fixedValue, bool advanced,
                          const QString& identifier = QString(), bool fixed = false);

    QString         label() const       { return _label; }
    ChannelConfig*  config() const      { return _config; }
    Fact*           fact() const        { return _fact; }
    bool            fixed() const       { return _fixed; }
    float           fixedValue() const  { return _fixedValue; }
    Function        function() const    { return _function; }
    bool            advanced() const    { return _advanced; }
    // The value as a number (the parameter's, or the fixed one).
    float    value() const;
    // The name the group's rule knows this value by; empty when it has none.
    const QString& identifier() const { return _identifier; }
    bool     visible() const        { return _visibleRule && _visibleAxis; }
    bool     visibleRule() const    { return _visibleRule; }
    bool     enabled() const        { return _enabledRule; }
    int      ruleApplyIdentifierIdx() const { return _ruleApplyIdentifierIdx; }
    void     setRuleApplyIdentifierIdx(int index) { _ruleApplyIdentifierIdx = index; }
    void     setVisibleRule(bool visible) { _visibleRule = visible; emit visibleChanged(); }
    void     setEnabledRule(bool enabled) { _enabledRule = enabled; emit enabledChanged(); }
    void     setVisibleAxis(bool visible) { _visibleAxis = visible; emit visibleChanged(); }
    void     setConfig(ChannelConfig* config) { _config = config; }

    // Called once every cell of the channel exists.
    virtual void allInstancesInitialized(QmlObjectListModel* configInstances) { Q_UNUSED(configInstances) }

signals:
    void visibleChanged();
    void enabledChanged();

protected:
    Fact*       _fact;

private:
    QString         _identifier;
    int             _ruleApplyIdentifierIdx = -1;
    bool            _visibleRule = true;
    bool            _enabledRule = true;
    bool            _visibleAxis = true;
    ChannelConfig*  _config = nullptr;
    QString         _label;
    Function        _function;
    float           _fixedValue;
    bool            _advanced;
    bool            _fixed;
};

// The direction cell of one actuator: which of six principal directions its three
// axis values form ("Custom" for none); choosing one writes its unit vector into the
// axis parameters, and the axis cells are shown only at "Custom".
class ChannelConfigInstanceVirtualAxis : public ChannelConfigInstance
{
    Q_OBJECT

public:
    enum Direction : uint32_t { Custom = 0, Upwards, Downwards, Forwards, Backwards, Leftwards, Rightwards };

    ChannelConfigInstanceVirtualAxis(QObject* parent, const QString& label, bool advanced);

    void allInstancesInitialized(QmlObjectListModel* configInstances) override;

private slots:
    void setFactFromAxes(bool keepVisible = false);
    void setAxesFromFact();
    void axisVisibleChanged();
    void axisEnableChanged();

private:
    ChannelConfigInstance*  _axes[3] = { nullptr, nullptr, nullptr };
    bool                    _ignoreChange = false;
};

// One actuator of the configured geometry.
class MixerChannel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString             label           READ label           CONSTANT)
    Q_PROPERTY(QmlObjectListModel* configInstances READ configInstances CONSTANT)

public:
    MixerChannel(QObject* parent, const QString& label, int actuatorFunction, int paramIndex, int actuatorTypeIndex);

    QString             label() const           { return _label; }
    int                 actuatorFunction() const { return _actuatorFunction; }
    int                 paramIndex() const      { return _paramIndex; }
    int                 actuatorTypeIndex() const { return _actuatorTypeIndex; }
    QmlObjectListModel* configInstances() const { return _configInstances; }

    // The actuator's place in the picture: its type and index, its position and spin
    // direction. True only when the group's actuator type is known and all three
    // position values (parameters the vehicle has, or fixed values) were read.
    bool getGeometry(const ActuatorTypes& actuatorTypes, const MixerOption::ActuatorGroup& group,
                     ActuatorGeometry& geometry) const;

    // Ties the channel's values to the group's rule (a copy of its own): the value named
    // by the rule's select identifier hides, disables, bounds or defaults the others.
    void setRule(const Rule& rule);

public slots:
    void applyRule(bool noConstraints = false);

private:
    std::optional<Rule> _rule;
    int                 _ruleSelectIdentifierIdx = -1;
    int                 _ruleSelectIdentifierValue = 0;
    bool                _applyRuleInProgress = false;
    QString             _label;
    int                 _actuatorFunction;
    int                 _paramIndex;
    int                 _actuatorTypeIndex;
    QmlObjectListModel* _configInstances;
};

// One actuator group of the configured geometry.
class MixerConfigGroup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString             label        READ label        CONSTANT)
    Q_PROPERTY(QmlObjectListModel* channels     READ channels     CONSTANT)
    Q_PROPERTY(QmlObjectListModel* configParams READ configParams CONSTANT)
    Q_PROPERTY(QStringList         columnLabels READ columnLabels CONSTANT)
    Q_PROPERTY(QmlObjectListModel* channelConfigs READ channelConfigs CONSTANT)
    // An ActuatorOutputs::ConfigParameter (label, fact), or null.
    Q_PROPERTY(QObject*            countParam   READ countParamObject CONSTANT)

public:
    MixerConfigGroup(QObject* parent, const MixerOption::ActuatorGroup& group);

    QString             label() const           { return _group.groupLabel; }
    QmlObjectListModel* channels() const        { return _channels; }
    QmlObjectListModel* configParams() const    { return _configParams; }
    QStringList         columnLabels() const    { return _columnLabels; }
    // The columns, one per value of every channel, in the channels' order.
    QmlObjectListModel* channelConfigs() const  { return _channelConfigs; }
    const MixerOption::ActuatorGroup& group() const { return _group; }

    void addChannel(MixerChannel* channel)      { _channels->append(channel); }
    void addConfigParam(ActuatorOutputs::ConfigParameter* parameter);
    void addChannelConfig(ChannelConfig* config);
    void insertChannelConfig(int index, ChannelConfig* config);
    // The parameter holding the group's actuator count; null when the count is fixed.
    ActuatorOutputs::ConfigParameter* countParam() const { return _countParam; }
    QObject* countParamObject() const;
    void setCountParam(ActuatorOutputs::ConfigParameter* parameter) { _countParam = parameter; }

private:
    MixerOption::ActuatorGroup  _group;
    ActuatorOutputs::ConfigParameter* _countParam = nullptr;
    QmlObjectListModel*         _channels;
    QmlObjectListModel*         _configParams;
    QmlObjectListModel*         _channelConfigs;
    QStringList                 _columnLabels;
};

class Mixers : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* groups         READ groups         NOTIFY groupsChanged)
    Q_PROPERTY(QString             title          READ title          NOTIFY groupsChanged)
    Q_PROPERTY(QString             helpUrl        READ helpUrl        NOTIFY groupsChanged)
    Q_PROPERTY(QString             configuredType READ configuredType NOTIFY groupsChanged)

public:
    struct OutputFunction {
        QString     label;
        Condition   noteCondition;
        QString     note;
        bool        excludeFromActuatorTesting = false;
        QString     actuatorType;
    };
    using Functions = QMap<int, OutputFunction>;

    // The most actuators a group is given. Its count comes from the vehicle (its metadata
    // or a parameter) and may be any number; an autopilot drives a few dozen outputs.
    static constexpr int maxGroupActuators = 256;

    explicit Mixers(ParameterManager* parameterManager);
    ~Mixers() override;

    // New tables from the metadata; the configured geometry is made from them.
    void reset(const ActuatorTypes& actuatorTypes, const MixerOptions& mixerOptions, const Functions& functions,
               const QList<Rule>& rules);

    QmlObjectListModel* groups() const      { return _groups; }
    QString title() const;
    QString helpUrl() const;
    QString configuredType() const;

    const Functions& functions() const      { return _functions; }
    const ActuatorTypes& actuatorTypes() const { return _actuatorTypes; }
    // The label of a function in the configured geometry ("Motor 1 (Front Right)"...),
    // the function table's label otherwise.
    QString getSpecificLabelForFunction(int function) const;
    // Every function of the configured geometry's required groups.
    QSet<int> getFunctions(bool requiredOnly) const;
    ActuatorTesting::ActuatorTestType getActuatorTestTypeForFunction(int function) const;
    // The geometry of every actuator of the configured option that has a position.
    QList<ActuatorGeometry> geometry() const;

public slots:
    // Builds the configured geometry again from the metadata and the parameters.
    void update();

signals:
    void groupsChanged();
    // A parameter the configured geometry is built from changed (the option's, a count,
    // a group's parameter, an actuator's type): the geometry wants to be built again.
    void paramChanged();
    // Another of an actuator's values changed (its position, say): only its picture.
    void geometryParamChanged();

private:
    int  _selectOption() const;
    int  _count(const MixerOption::ActuatorGroup& group);
    // The parameter of the vehicle's default component, followed from now on as one
    // the geometry is built from; null when the vehicle has none of that name.
    Fact* getFact(const QString& paramName);
    void subscribeFact(Fact* fact, bool geometry);
    void unsubscribeFacts();
    // The actuator's type parameter (a control surface's kind); null when it has none.
    static Fact* _typeFact(const MixerChannel* channel);
    void _build();

    ParameterManager*   _parameterManager;
    ActuatorTypes       _actuatorTypes;
    MixerOptions        _mixerOptions;
    Functions           _functions;
    QList<Rule>         _rules;
    QmlObjectListModel* _groups;
    int                 _selectedMixer = -1;
    QList<int>          _counts;
    QSet<Fact*>         _subscribedFacts;
    QSet<Fact*>         _subscribedGeometryFacts;
    QMap<int, QString>  _functionLabels;    // of the configured geometry
    QMap<int, QString>  _functionCountParams;
};

} // namespace Mixer
