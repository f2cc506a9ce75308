#pragma once

#include <QJsonValue>
#include <QLoggingCategory>
#include <QString>

#include "Fact.h"

class ParameterManager;

Q_DECLARE_LOGGING_CATEGORY(ActuatorsConfigLog)

// One parameter entry of the actuator metadata. name may hold "${i}", replaced by
// an instance number (plus indexOffset) where the entry is instantiated.
struct Parameter
{
    enum class DisplayOption {
        Default = 0,
        BoolTrueIfPositive = 1,     // a float shown as a check box (FactFloatAsBool)
        Bitset = 2,                 // one bit of an integer shown as a check box (FactBitset)
    };

    void parse(const QJsonValue& jsonValue);

    QString         label;
    QString         name;
    int             indexOffset = 0;
    DisplayOption   displayOption = DisplayOption::Default;
    bool            advanced = false;
};

// A parameter comparison of the metadata ("true", "false" or NAME OP INTEGER, no
// blanks), over a parameter of the default component.
class Condition
{
public:
    enum class Operation {
        AlwaysTrue = 0, AlwaysFalse, GreaterThan, GreaterEqual, Equal, NotEqual, LessThan, LessEqual,
    };

    Condition() = default;
    Condition(const QString& condition, ParameterManager* parameterManager);

    bool evaluate() const;

    // The parameter the condition reads; null when it has none.
    Fact* fact() const { return _fact; }

private:
    QString     _parameter;
    Operation   _operation = Operation::AlwaysTrue;
    int32_t     _value = 0;
    Fact*       _fact = nullptr;
};

// One bit of an integer parameter as a Bool fact, both ways.
class FactBitset : public Fact
{
    Q_OBJECT

public:
    FactBitset(QObject* parent, Fact* integerFact, int offset);

private slots:
    void onIntegerFactChanged();
    void onThisFactChanged();

private:
    Fact*   _integerFact;
    int     _offset;
    bool    _ignoreChange = false;
};

// The sign of a float parameter as a Bool fact (true: positive), both ways; the
// magnitude stays.
class FactFloatAsBool : public Fact
{
    Q_OBJECT

public:
    FactFloatAsBool(QObject* parent, Fact* floatFact);

private slots:
    void onFloatFactChanged();
    void onThisFactChanged();

private:
    Fact*   _floatFact;
    bool    _ignoreChange = false;
};

// Where one actuator sits and how it turns, for the airframe picture.
struct ActuatorGeometry
{
    enum class Type { Motor = 0, Servo = 1, Other = 2 };
    enum class SpinDirection { Unspecified = 0, ClockWise = 1, CounterClockWise = 2 };

    static Type typeFromStr(const QString& type);

    Type            type = Type::Other;
    int             index = 0;
    int             labelIndexOffset = 0;
    struct {
        float x = 0.f;
        float y = 0.f;
        float z = 0.f;
    } position;
    SpinDirection   spinDirection = SpinDirection::Unspecified;
    bool            highlight = false;
};
