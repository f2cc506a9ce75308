/*
 * Turns entries of the actuator metadata into values and comparisons, and shows numeric parameters
 * as check boxes. A Condition is split into name, operator and integer once, when constructed,
 * with its parameter looked up then; evaluate() afterwards reads the parameter's current value.
 * FactBitset and FactFloatAsBool each mirror another fact through a pair of slots, one per
 * direction. Their _ignoreChange flag is held during a write, so the change signal that write
 * raises is not carried back to its source.
 */
#include "Common.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

#include "ParameterManager.h"

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(ActuatorsConfigLog, "ActuatorsConfigLog")

void Parameter::parse(const QJsonValue& jsonValue)
{
    // A value that is not an object gives an empty one here, so the fields below read as empty, 0
    // or false instead of failing.
    const QJsonObject object = jsonValue.toObject();
    label = object.value(QStringLiteral("label")).toString();
    name = object.value(QStringLiteral("name")).toString();
    indexOffset = object.value(QStringLiteral("index-offset")).toInt();
    const QString showAs = object.value(QStringLiteral("show-as")).toString();
    if (showAs == QLatin1String("true-if-positive")) {
        displayOption = DisplayOption::BoolTrueIfPositive;
    } else if (showAs == QLatin1String("bitset")) {
        displayOption = DisplayOption::Bitset;
    } else if (!showAs.isEmpty()) {
        // An unknown or missing show-as leaves displayOption as it was, which is Default on a new
        // Parameter.
        qCDebug(ActuatorsConfigLog) << "Unknown param display option (show-as):" << showAs;
    }
    advanced = object.value(QStringLiteral("advanced")).toBool();
}

Condition::Condition(const QString& condition, ParameterManager* parameterManager)
{
    if (condition == QLatin1String("true")) {
        _operation = Operation::AlwaysTrue;
        return;
    }
    if (condition == QLatin1String("false")) {
        _operation = Operation::AlwaysFalse;
        return;
    }
    // The whole text must match without blanks: "ABC>=3" splits into "ABC", ">=" and 3. Text that
    // doesn't match, an empty string included, keeps the default AlwaysTrue, so evaluate() returns
    // true for it.
    static const QRegularExpression expression(QStringLiteral("^([0-9A-Za-z_-]+)([\\!=<>]+)(-?\\d+)$"));
    const QRegularExpressionMatch match = expression.match(condition);
    if (!match.hasMatch()) {
        return;
    }
    _parameter = match.captured(1);
    const QString operation = match.captured(2);
    if (operation == QLatin1String(">")) {
        _operation = Operation::GreaterThan;
    } else if (operation == QLatin1String(">=")) {
        _operation = Operation::GreaterEqual;
    } else if (operation == QLatin1String("==")) {
        _operation = Operation::Equal;
    } else if (operation == QLatin1String("!=")) {
        _operation = Operation::NotEqual;
    } else if (operation == QLatin1String("<")) {
        _operation = Operation::LessThan;
    } else if (operation == QLatin1String("<=")) {
        _operation = Operation::LessEqual;
    } else {
        qCWarning(ActuatorsConfigLog) << "Unknown condition operation: " << operation;
    }
    _value = match.captured(3).toInt();
    qCDebug(ActuatorsConfigLog) << "Condition: Param:" << _parameter << "op:" << operation << "value:" << _value;

    // The lookup happens just this once, so the parameters have to be loaded before a Condition is
    // built. Where no Int32 or Bool parameter is found, _fact stays null and evaluate() returns
    // false for a comparison, even for "!=".
    if (parameterManager && parameterManager->parameterExists(-1, _parameter)) {
        Fact* fact = parameterManager->getParameter(-1, _parameter);
        if (fact->type() == FactMetaData::Int32 || fact->type() == FactMetaData::Bool) {
            _fact = fact;
        } else {
            qCDebug(ActuatorsConfigLog) << "Condition: Unsupported param type:" << fact->type();
        }
    } else {
        qCDebug(ActuatorsConfigLog) << "Condition: Param does not exist:" << _parameter;
    }
}

bool Condition::evaluate() const
{
    if (_operation == Operation::AlwaysFalse) {
        return false;
    }
    // An empty _parameter marks a condition that was default constructed or did not parse, and it
    // counts as met.
    if (_operation == Operation::AlwaysTrue || _parameter.isEmpty()) {
        return true;
    }
    if (!_fact) {
        return false;
    }
    const int value = _fact->rawValue().toInt();
    switch (_operation) {
    case Operation::GreaterThan:    return value > _value;
    case Operation::GreaterEqual:   return value >= _value;
    case Operation::Equal:          return value == _value;
    case Operation::NotEqual:       return value != _value;
    case Operation::LessThan:       return value < _value;
    case Operation::LessEqual:      return value <= _value;
    default:                        return false;
    }
}

FactBitset::FactBitset(QObject* parent, Fact* integerFact, int offset)
    : Fact(QString(), new FactMetaData(FactMetaData::Bool, parent), parent)
    , _integerFact(integerFact)
    , _offset(offset)
{
    // This runs outside the _ignoreChange guard, so the connections are made last: with them in
    // place, setting false here could clear the bit in the integer parameter.
    forceSetRawValue(false);
    onIntegerFactChanged();
    connect(this, &Fact::rawValueChanged, this, &FactBitset::onThisFactChanged);
    connect(_integerFact, &Fact::rawValueChanged, this, &FactBitset::onIntegerFactChanged);
}

void FactBitset::onIntegerFactChanged()
{
    if (_ignoreChange) {
        return;
    }
    _ignoreChange = true;
    const int value = _integerFact->rawValue().toInt();
    // The offset wraps at 32, so 33 addresses bit 1. With a value of 5 (binary 101), offset 2
    // gives true and offset 1 gives false.
    setRawValue(static_cast<bool>((static_cast<uint32_t>(value) >> (_offset % 32)) & 1u));
    _ignoreChange = false;
}

void FactBitset::onThisFactChanged()
{
    if (_ignoreChange) {
        return;
    }
    _ignoreChange = true;
    const uint32_t value = static_cast<uint32_t>(_integerFact->rawValue().toInt());
    const uint32_t bit = 1u << (_offset % 32);
    // Reads the integer afresh and alters one bit, so the bits shown by other facts survive:
    // clearing offset 2 in 5 writes 1.
    _integerFact->forceSetRawValue(rawValue().toBool() ? (value | bit) : (value & ~bit));
    _ignoreChange = false;
}

FactFloatAsBool::FactFloatAsBool(QObject* parent, Fact* floatFact)
    : Fact(QString(), new FactMetaData(FactMetaData::Bool, parent), parent)
    , _floatFact(floatFact)
{
    onFloatFactChanged();
    connect(this, &Fact::rawValueChanged, this, &FactFloatAsBool::onThisFactChanged);
    connect(_floatFact, &Fact::rawValueChanged, this, &FactFloatAsBool::onFloatFactChanged);
}

void FactFloatAsBool::onFloatFactChanged()
{
    if (_ignoreChange) {
        return;
    }
    _ignoreChange = true;
    // Zero reads as false, since the test is strictly greater.
    forceSetRawValue(_floatFact->rawValue().toFloat() > 0.f);
    _ignoreChange = false;
}

void FactFloatAsBool::onThisFactChanged()
{
    if (_ignoreChange) {
        return;
    }
    _ignoreChange = true;
    // Taking the absolute value first makes the result independent of the present sign: false
    // turns 0.05 into -0.05, and true turns -0.05 back into 0.05.
    const float magnitude = std::fabs(_floatFact->rawValue().toFloat());
    _floatFact->forceSetRawValue(rawValue().toBool() ? magnitude : -magnitude);
    _ignoreChange = false;
}

ActuatorGeometry::Type ActuatorGeometry::typeFromStr(const QString& type)
{
    if (type == QLatin1String("motor")) {
        return Type::Motor;
    }
    if (type == QLatin1String("servo")) {
        return Type::Servo;
    }
    // The comparison is case sensitive, and other names end up as Other, which the airframe
    // picture does not draw.
    return Type::Other;
}
