/*
 * Holds one raw value, translates it to and from cooked units through its metadata, and announces
 * changes. setCookedValue() and setRawValue() lead into _setRawValueChecked(), which converts,
 * compares, stores and signals, while _containerSetRawValue() stores what it is given without
 * conversion. Facts without metadata of their own read one shared object per value type, so code
 * that changes metadata goes through _ownMetaData() first. Enum lookups join the declared choices
 * with entries this fact adds for unlisted values, so asking for an index can change the lists.
 */
#include "Fact.h"

#include "FactEnvironment.h"
#include "FactValueSliderListModel.h"
#include "OrvLoggingCategory.h"

#include <QtCore/QDebug>
#include <QtQml/QQmlEngine>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// Carries the restart notices of _checkForRebootMessaging(); with its warnings disabled, those
// notices are not even composed.
ORV_LOGGING_CATEGORY(SklRebootRequiredWarning, "SklRebootRequiredWarning")

const char* Fact::UNKNOWN_FACT_PREFIX = QT_TRANSLATE_NOOP("Fact", "Unknown");

Fact::Fact(QObject* parent)
    : QObject(parent)
{
    // setMetaData() emits valueChanged through the virtual _qmlCookedValue(). During construction
    // the call resolves to the version in Fact, so an override in a subclass does not take part
    // here.
    setMetaData(_defaultMetaData(_type), false);
    // QML creates facts with this constructor and sets up its own bookkeeping
    // for them afterwards; marking ownership here would leak that bookkeeping,
    // and the fact would outlive the page that declared it.
    _init(false);
}

Fact::Fact(int componentId, const QString& name, FactMetaData::ValueType_t type, QObject* parent)
    : QObject(parent)
    , _name(name)
    , _componentId(componentId)
    , _type(type)
{
    // Passing false leaves the raw value at its initial 0, since type defaults are only a stand-by
    // until real metadata arrives.
    setMetaData(_defaultMetaData(_type), false);
    _init();
}

// The value type is read from the metadata before the environment adjusts it. The metadata pointer
// must not be null, because the initialisers already use it.
Fact::Fact(const QString& settingsGroup, FactMetaData* metaData, QObject* parent)
    : QObject(parent)
    , _name(metaData->name())
    , _componentId(0)
    , _type(metaData->type())
{
    (void)FactEnvironment::instance()->adjustSettingMetaData(settingsGroup, *metaData);
    // Runs after the adjustment, so a default value changed for this settings group is the one
    // that becomes the initial value.
    setMetaData(metaData, true);
    _init();
}

Fact::Fact(const Fact& other, QObject* parent)
    : QObject(parent)
{
    *this = other;
    _init();
}

Fact::~Fact()
{
    // The slider model was built on a reference to this fact and must not outlive it. Deleting a
    // null pointer is harmless when no model was ever asked for.
    delete _valueSliderModel;
}

void Fact::_init(bool markProgramOwned)
{
    // QML may take over an object without a parent that an invokable method returns to it, and
    // then garbage collect it. Explicit C++ ownership keeps the engine from deleting facts the
    // program still holds.
    if (markProgramOwned) {
        QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    }
}

// The untouched metadata of each value type, which every fact built without metadata
// of its own reads until something changes it: a plan holds thousands of facts whose
// metadata is replaced at once or never changed. Never handed out to be changed.
FactMetaData* Fact::_defaultMetaData(FactMetaData::ValueType_t type)
{
    // Filled in enum order, so position t holds the metadata of type t as long as Uint8 is zero
    // and the types are contiguous. A type added after IPAddress needs the loop bound moved,
    // otherwise its lookup returns null.
    struct Defaults {
        std::vector<std::unique_ptr<FactMetaData>> byType;
        Defaults()
        {
            for (int t = FactMetaData::Uint8; t <= FactMetaData::IPAddress; t++) {
                byType.push_back(std::make_unique<FactMetaData>(static_cast<FactMetaData::ValueType_t>(t)));
            }
        }
    };
    // A function-local static is built once, on the first call, even when several threads arrive
    // together. The pointers handed out stay the same until the program ends, which
    // _hasDefaultMetaData() relies on when it compares addresses.
    static const Defaults defaults;
    const int index = static_cast<int>(type);
    if (index < 0 || index >= static_cast<int>(defaults.byType.size())) {
        return nullptr;
    }
    return defaults.byType[static_cast<size_t>(index)].get();
}

bool Fact::_hasDefaultMetaData() const
{
    // Compares addresses, not contents: metadata that merely equals the type defaults still counts
    // as the fact's own. The type is taken from the metadata because it may differ from _type
    // after setMetaData().
    return _metaData && _metaData == _defaultMetaData(_metaData->type());
}

// Only the shared type defaults are replaced here. Metadata installed with setMetaData() is
// returned as it is, so when several facts were given the same object, a change through one is
// seen by the others. Returns null when there is no metadata, which is why the setters test for
// that first.
FactMetaData* Fact::_ownMetaData()
{
    if (_hasDefaultMetaData()) {
        _metaData = new FactMetaData(_metaData->type(), this);
    }
    return _metaData;
}

FactMetaData* Fact::metaData()
{
    // The caller receives a pointer it can write through, so the shared defaults must never leave
    // here. Code that only reads should use the forwarding getters, which make no copy.
    return _ownMetaData();
}

// Assignment emits no signals, so listeners of this fact are not told that its value or name
// changed.
const Fact& Fact::operator=(const Fact& other)
{
    _name                      = other._name;
    _componentId               = other._componentId;
    _rawValue                  = other._rawValue;
    _type                      = other._type;
    _sendValueChangedSignals   = other._sendValueChangedSignals;
    _deferredValueChangeSignal = other._deferredValueChangeSignal;
    _ignoreOrvRebootRequired   = other._ignoreOrvRebootRequired;
    _controlVisible            = other._controlVisible;
    _unknownEnumStrings        = other._unknownEnumStrings;
    _unknownEnumValues         = other._unknownEnumValues;
    // Any slider model pointer obtained before the assignment becomes invalid; valueSliderModel()
    // builds a new one on the next request.
    delete _valueSliderModel;
    _valueSliderModel = nullptr;
    if (_metaData && other._metaData) {
        *_ownMetaData() = *other._metaData;
    } else {
        _metaData = nullptr;
    }
    return *this;
}

// Returns true when metadata is missing, so a caller can leave at once with its own fallback
// value.
bool Fact::_warnIfNoMetaData(const char* call) const
{
    if (_metaData) {
        return false;
    }
    Q_UNUSED(call)
    qWarning() << "Meta data pointer missing" << _name;
    return true;
}

// ---------------------------------------------------------------- values

bool Fact::_setRawValueChecked(const QVariant& value, bool force)
{
    if (_warnIfNoMetaData("setRawValue")) {
        return false;
    }
    QVariant typedValue;
    QString errorString;
    // The result goes to a separate variable, so a failed conversion leaves the stored value
    // untouched and emits nothing.
    if (!_metaData->convertAndValidateRaw(value, true /* convertOnly */, typedValue, errorString)) {
        return false;
    }
    // The comparison uses the converted value, so the text "5" written to an integer fact holding
    // 5 is no change once converted. A forced write passes this test and signals even for an equal
    // value.
    if (!force && typedValue == _rawValue) {
        return false;
    }
    // Stored before the first signal, so a handler that reads the fact back sees the new value.
    _rawValue = typedValue;
    _sendValueChangedSignal(_qmlCookedValue());
    // The reboot notice comes first, before anyone else hears of the change.
    if (!signalsBlocked()) {
        // Blocking the signals of this object also silences the reboot notice; the value is stored
        // all the same and the method still returns true.
        _checkForRebootMessaging();
    }
    emit _containerRawValueChanged(_qmlRawValue());
    emit rawValueChanged(_qmlRawValue());
    return true;
}

void Fact::setRawValue(const QVariant& value)
{
    (void)_setRawValueChecked(value, false);
}

void Fact::forceSetRawValue(const QVariant& value)
{
    (void)_setRawValueChecked(value, true);
}

void Fact::setCookedValue(const QVariant& value)
{
    if (_warnIfNoMetaData("setCookedValue")) {
        return;
    }
    // Cooked input is translated to raw first, so comparison, storage and signals have a single
    // path in _setRawValueChecked().
    setRawValue(_metaData->cookedTranslator()(value));
}

// Takes the value without conversion or metadata check, so the caller must pass a variant already
// in the fact's raw type. It neither emits _containerRawValueChanged nor checks for a reboot
// notice, which sets it apart from setRawValue().
void Fact::_containerSetRawValue(const QVariant& value)
{
    if (value == _rawValue) {
        // An unchanged value still reports that an update arrived; the value signals stay quiet.
        emit vehicleUpdated(_qmlRawValue());
        return;
    }
    _rawValue = value;
    _sendValueChangedSignal(_qmlCookedValue());
    emit rawValueChanged(_qmlRawValue());
    emit vehicleUpdated(_qmlRawValue());
}

QVariant Fact::cookedValue() const
{
    if (_warnIfNoMetaData("cookedValue")) {
        // Without a translator the raw value is the best available answer, so units are not
        // converted in that case.
        return _rawValue;
    }
    return _metaData->rawTranslator()(_rawValue);
}

void Fact::setMetaData(FactMetaData* metaData, bool setDefaultFromMetaData)
{
    // Must be assigned before the default is applied, because both rawDefaultValue() and the
    // conversion in setRawValue() use the new metadata. The previous object is not deleted here,
    // and null is accepted.
    _metaData = metaData;
    if (_metaData && setDefaultFromMetaData && _metaData->defaultValueAvailable()) {
        setRawValue(rawDefaultValue());
    }
    // Emitted directly, past the deferral switch, since new metadata can change the cooked value
    // while the raw value stays equal. A default applied just above may therefore cause
    // valueChanged twice.
    emit valueChanged(_qmlCookedValue());
    emit metaDataChanged();
}

// While sending is off, only the fact that something changed is remembered, not the value. Three
// changes in that time leave one pending signal. The raw value signals are not held back by this
// switch.
void Fact::_sendValueChangedSignal(const QVariant& value)
{
    if (_sendValueChangedSignals) {
        emit valueChanged(value);
        _deferredValueChangeSignal = false;
    } else {
        _deferredValueChangeSignal = true;
    }
}

void Fact::sendDeferredValueChangedSignal()
{
    if (_deferredValueChangeSignal) {
        // Cleared before emitting, so a handler that calls back in does not send again, and a
        // change it makes while sending is off leaves its own mark.
        _deferredValueChangeSignal = false;
        emit valueChanged(_qmlCookedValue());
    }
}

void Fact::setSendValueChangedSignals(bool sendValueChangedSignals)
{
    if (sendValueChangedSignals != _sendValueChangedSignals) {
        // Switching back on does not send a pending signal; that takes a call to
        // sendDeferredValueChangedSignal().
        _sendValueChangedSignals = sendValueChangedSignals;
        emit sendValueChangedSignalsChanged(_sendValueChangedSignals);
    }
}

// ---------------------------------------------------------------- limits, validation

QString Fact::validate(const QString& cookedValue, bool convertOnly)
{
    if (_warnIfNoMetaData("validate")) {
        return QStringLiteral("Internal error: Meta data pointer missing");
    }
    QVariant typedValue;
    QString errorString;
    // The typed result is dropped: this only checks the text and never stores it. The returned
    // string stays empty unless the metadata writes an error into it.
    _metaData->convertAndValidateCooked(QVariant(cookedValue), convertOnly, typedValue, errorString);
    return errorString;
}

QVariant Fact::clamp(const QString& cookedValue)
{
    if (_warnIfNoMetaData("clamp")) {
        return QVariant();
    }
    QVariant typedValue;
    if (_metaData->clampValue(QVariant(cookedValue), typedValue)) {
        return typedValue;
    }
    // Text that cannot be clamped yields the current raw value. The fact itself is not changed in
    // either case.
    return _rawValue;
}

void Fact::setMin(const QVariant& inVal)
{
    if (_warnIfNoMetaData("setMin")) {
        return;
    }
    _ownMetaData()->setRawMin(inVal);
    emit rawMinValueChanged(inVal);
    // Read back after the change, so the signal carries the new limit in cooked units, while the
    // raw signal carries the argument as given.
    emit cookedMinValueChanged(cookedMin());
}

void Fact::setMax(const QVariant& inVal)
{
    if (_warnIfNoMetaData("setMax")) {
        return;
    }
    _ownMetaData()->setRawMax(inVal);
    emit rawMaxValueChanged(inVal);
    emit cookedMaxValueChanged(cookedMax());
}

void Fact::setDefault(const QVariant& inVal)
{
    if (_warnIfNoMetaData("setDefault")) {
        return;
    }
    // Changes only what counts as the default; the current value stays and no signal is emitted.
    _ownMetaData()->setRawDefaultValue(inVal);
}

void Fact::setUnits(const QString& inVal)
{
    if (_warnIfNoMetaData("setUnits")) {
        return;
    }
    _ownMetaData()->setRawUnits(inVal);
}

FactValueSliderListModel* Fact::valueSliderModel()
{
    if (!_valueSliderModel) {
        // Created on first request and then reused, so facts that never show a slider carry no
        // model.
        _valueSliderModel = new FactValueSliderListModel(*this);
    }
    return _valueSliderModel;
}

// ---------------------------------------------------------------- metadata forwards

#define FACT_FORWARD(ret, fn, fallback)            \
    ret Fact::fn() const                           \
    {                                              \
        if (_warnIfNoMetaData(#fn)) {              \
            return fallback;                       \
        }                                          \
        return _metaData->fn();                    \
    }

// Every line here expands to a const getter that reads the metadata, or warns and returns the last
// argument when there is none. The fallbacks keep callers working: limits of 0 and 1, three
// decimals, NaN for an increment.
FACT_FORWARD(QString, shortDescription, QString())
FACT_FORWARD(QString, longDescription, QString())
FACT_FORWARD(QString, rawUnits, QString())
FACT_FORWARD(QString, cookedUnits, QString())
FACT_FORWARD(QString, category, QString())
FACT_FORWARD(QString, group, QString())
FACT_FORWARD(QVariant, rawMin, QVariant(0))
FACT_FORWARD(QVariant, rawMax, QVariant(1))
FACT_FORWARD(QVariant, cookedMin, QVariant(0))
FACT_FORWARD(QVariant, cookedMax, QVariant(1))
FACT_FORWARD(bool, minIsDefaultForType, false)
FACT_FORWARD(bool, maxIsDefaultForType, false)
FACT_FORWARD(bool, defaultValueAvailable, false)
FACT_FORWARD(double, rawIncrement, std::numeric_limits<double>::quiet_NaN())
FACT_FORWARD(double, cookedIncrement, std::numeric_limits<double>::quiet_NaN())
FACT_FORWARD(int, decimalPlaces, 3)
FACT_FORWARD(bool, hasControl, false)
FACT_FORWARD(bool, readOnly, false)
FACT_FORWARD(bool, writeOnly, false)
FACT_FORWARD(bool, volatileValue, false)
FACT_FORWARD(QStringList, bitmaskStrings, QStringList())
FACT_FORWARD(QVariantList, bitmaskValues, QVariantList())

#undef FACT_FORWARD

QVariant Fact::rawDefaultValue() const
{
    if (_warnIfNoMetaData("rawDefaultValue")) {
        return QVariant(0);
    }
    // A missing default is only noted in the debug log; the caller still gets whatever the
    // metadata holds, so test defaultValueAvailable() first when it matters.
    if (!_metaData->defaultValueAvailable()) {
        qDebug() << "Access to unavailable default value";
    }
    return _metaData->rawDefaultValue();
}

QVariant Fact::cookedDefaultValue() const
{
    if (_warnIfNoMetaData("cookedDefaultValue")) {
        return QVariant(0);
    }
    if (!_metaData->defaultValueAvailable()) {
        qDebug() << "Access to unavailable default value";
    }
    return _metaData->cookedDefaultValue();
}

bool Fact::vehicleRebootRequired() const
{
    if (_warnIfNoMetaData("vehicleRebootRequired")) {
        return false;
    }
    // The ignore flag of this fact wins over the metadata, which other facts may share.
    return !_ignoreVehicleRebootRequired && _metaData->vehicleRebootRequired();
}

bool Fact::orvRebootRequired() const
{
    if (_warnIfNoMetaData("orvRebootRequired")) {
        return false;
    }
    return !_ignoreOrvRebootRequired && _metaData->orvRebootRequired();
}

QStringList Fact::enumStrings() const
{
    if (_warnIfNoMetaData("enumStrings")) {
        return QStringList();
    }
    // Declared choices come first and added entries after them. enumValues() joins in the same
    // order, so one index fits both lists.
    return _metaData->enumStrings() + _unknownEnumStrings;
}

QVariantList Fact::enumValues() const
{
    if (_warnIfNoMetaData("enumValues")) {
        return QVariantList();
    }
    return _metaData->enumValues() + _unknownEnumValues;
}

QStringList Fact::enumStringsFiltered() const
{
    if (_warnIfNoMetaData("enumStringsFiltered")) {
        return QStringList();
    }
    // Filtering can shorten the declared part, so a position in this list is not necessarily a
    // valid argument for setEnumIndex().
    return _metaData->enumStringsFiltered() + _unknownEnumStrings;
}

QVariantList Fact::enumValuesFiltered() const
{
    if (_warnIfNoMetaData("enumValuesFiltered")) {
        return QVariantList();
    }
    return _metaData->enumValuesFiltered() + _unknownEnumValues;
}

// ---------------------------------------------------------------- texts

QString Fact::_variantToString(const QVariant& variant, int decimalPlaces) const
{
    // The type of the fact decides the format, not the type held by the variant, so defaults and
    // limits read like the value itself.
    switch (_type) {
    case FactMetaData::Float: {
        const float fValue = variant.toFloat();
        if (std::isnan(fValue)) {
            return QStringLiteral("--.--");
        }
        // A negative count of decimals selects the short form with six significant digits;
        // otherwise the decimals are fixed, so 3.14159 with two gives 3.14.
        return decimalPlaces >= 0 ? QString::number(static_cast<double>(fValue), 'f', decimalPlaces)
                                  : QString::number(static_cast<double>(fValue), 'g', 6);
    }
    case FactMetaData::Double: {
        const double dValue = variant.toDouble();
        if (std::isnan(dValue)) {
            return QStringLiteral("--.--");
        }
        return decimalPlaces >= 0 ? QString::number(dValue, 'f', decimalPlaces) : QString::number(dValue, 'g', 6);
    }
    case FactMetaData::Bool:
        return variant.toBool() ? tr("true") : tr("false");
    case FactMetaData::ElapsedSeconds: {
        const double dValue = variant.toDouble();
        if (std::isnan(dValue)) {
            return QStringLiteral("--:--:--");
        }
        // Hours keep counting past a day: a flight timer of 25 hours reads 25:00:00.
        const double truncated = std::trunc(dValue);
        // The sign is taken after truncation, so -0.5 reads 00:00:00 without a minus. For -75.9
        // the whole part is 75 seconds, shown as -00:01:15.
        const bool negative = truncated < 0;
        const qulonglong total = static_cast<qulonglong>(std::fabs(truncated));
        const qulonglong hours = total / 3600;
        const qulonglong minutes = (total % 3600) / 60;
        const qulonglong seconds = total % 60;
        // The width of two is a minimum that pads with zeros: 90061 seconds give 25 hours, 1
        // minute and 1 second, shown as 25:01:01.
        return QStringLiteral("%1%2:%3:%4")
            .arg(negative ? QStringLiteral("-") : QString())
            .arg(hours, 2, 10, QLatin1Char('0'))
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(seconds, 2, 10, QLatin1Char('0'));
    }
    default:
        return variant.toString();
    }
}

QString Fact::rawValueString() const { return _variantToString(_rawValue, decimalPlaces()); }
QString Fact::cookedValueString() const { return _variantToString(cookedValue(), decimalPlaces()); }
QString Fact::cookedDefaultValueString() const { return _variantToString(cookedDefaultValue(), decimalPlaces()); }
QString Fact::cookedMinString() const { return _variantToString(cookedMin(), decimalPlaces()); }
QString Fact::cookedMaxString() const { return _variantToString(cookedMax(), decimalPlaces()); }
QString Fact::rawValueStringFullPrecision() const
{
    QString text = _variantToString(_rawValue, 18);
    // Eighteen fixed decimals hold every value a parameter normally has, but not the
    // very small ones (a float of 1e-20 would be written as zero and loaded back as
    // zero). Such values are written in exponent form with enough digits to read
    // back the same number; every other value keeps the fixed form.
    if (_type == FactMetaData::Float) {
        const float value = _rawValue.toFloat();
        // The test is a round trip: text that reads back as the same number stays. NaN and
        // infinity are left out because NaN never equals itself and would always be rewritten.
        if (std::isfinite(value) && text.toFloat() != value) {
            text = QString::number(static_cast<double>(value), 'g', std::numeric_limits<float>::max_digits10);
        }
    } else if (_type == FactMetaData::Double) {
        const double value = _rawValue.toDouble();
        if (std::isfinite(value) && text.toDouble() != value) {
            text = QString::number(value, 'g', std::numeric_limits<double>::max_digits10);
        }
    }
    return text;
}

bool Fact::valueEqualsDefault() const
{
    if (_warnIfNoMetaData("valueEqualsDefault")) {
        return false;
    }
    if (!_metaData->defaultValueAvailable()) {
        return false;
    }
    // Raw values are compared exactly, without the tolerance that enumIndex() applies to floating
    // types.
    return _metaData->rawDefaultValue() == _rawValue;
}

QString Fact::enumOrValueString()
{
    if (_warnIfNoMetaData("enumOrValueString")) {
        return QString();
    }
    // Only declared choices count here, so a plain numeric fact is shown as its cooked value and
    // never gains an added entry.
    if (_metaData->enumStrings().isEmpty()) {
        return cookedValueString();
    }
    return enumStringValue();
}

QStringList Fact::selectedBitmaskStrings() const
{
    if (_warnIfNoMetaData("selectedBitmaskStrings")) {
        return QStringList();
    }
    const QVariantList values = _metaData->bitmaskValues();
    const QStringList strings = _metaData->bitmaskStrings();
    if (values.count() != strings.count()) {
        qWarning() << "Size of bitmask value and string is different." << _name;
        return QStringList();
    }
    QStringList selected;
    const int rawInt = _rawValue.toInt();
    for (int i = 0; i < values.count(); i++) {
        // One shared bit is enough: a raw value of 5 selects the entries for 1 and 4 but not 2. An
        // entry whose value is zero can never be selected.
        if (rawInt & values[i].toInt()) {
            selected << strings[i];
        }
    }
    if (selected.isEmpty()) {
        // With matching lists the result is never empty, so a view has a text to show when no bit
        // matches.
        selected << tr("Not value selected");
    }
    return selected;
}

// ---------------------------------------------------------------- enums

int Fact::enumIndex()
{
    if (_warnIfNoMetaData("enumIndex")) {
        return -1;
    }
    const QVariantList values = enumValues();
    if (values.isEmpty()) {
        return -1;
    }
    const bool floating = _type == FactMetaData::Float || _type == FactMetaData::Double;
    for (int i = 0; i < values.count(); i++) {
        if (values[i] == _rawValue) {
            return i;
        }
        // A float widened to double rarely equals the listed decimal: 0.1 becomes about
        // 0.1000000015, which an exact comparison misses and this tolerance accepts.
        if (floating && std::fabs(values[i].toDouble() - _rawValue.toDouble()) < 1e-6) {
            return i;
        }
    }
    // The value is not listed: give this fact an entry for it.
    _unknownEnumStrings << tr("%1: %2").arg(tr(UNKNOWN_FACT_PREFIX), _rawValue.toString());
    // Text and value are added together to keep both lists aligned. The next lookup of this value
    // finds the entry, so it is not added twice.
    _unknownEnumValues << _rawValue;
    emit enumsChanged();
    // The local list was taken before the entry was added, so its size is the new position: with
    // three choices and an unlisted 7 the result is 3.
    return values.count();
}

QString Fact::enumStringValue()
{
    if (_warnIfNoMetaData("enumStringValue")) {
        return QString();
    }
    // The index must be fetched before the strings, because enumIndex() may add the very entry it
    // returns; strings read earlier would lack it.
    const int index = enumIndex();
    const QStringList strings = enumStrings();
    if (index >= 0 && index < strings.count()) {
        return strings[index];
    }
    return QString();
}

int Fact::valueIndex(const QString& value)
{
    if (_warnIfNoMetaData("valueIndex")) {
        return -1;
    }
    return enumStrings().indexOf(value);
}

void Fact::setEnumStringValue(const QString& value)
{
    if (_warnIfNoMetaData("setEnumStringValue")) {
        return;
    }
    const int index = valueIndex(value);
    // An unknown text is ignored without a warning, whereas setEnumIndex() reports an index out of
    // range.
    if (index != -1) {
        setCookedValue(enumValues()[index]);
    }
}

void Fact::setEnumIndex(int index)
{
    if (_warnIfNoMetaData("setEnumIndex")) {
        return;
    }
    const QVariantList values = enumValues();
    if (index < 0 || index >= values.count()) {
        qWarning() << "Enum index out of range" << _name << index;
        return;
    }
    setCookedValue(values[index]);
}

void Fact::setEnumInfo(const QStringList& strings, const QVariantList& values)
{
    if (_warnIfNoMetaData("setEnumInfo")) {
        return;
    }
    // Entries added earlier for unlisted values are kept and now follow the new choices.
    _ownMetaData()->setEnumInfo(strings, values);
    emit enumsChanged();
}

bool Fact::hasUnknowns() const
{
    for (const QString& s : enumStrings()) {
        if (s.contains(QLatin1String(UNKNOWN_FACT_PREFIX))) {
            return true;
        }
    }
    return false;
}

void Fact::removeUnknowns()
{
    if (!_metaData) {
        return;
    }
    // Only the entries this fact added for unlisted values are removed; the
    // choices declared by the metadata stay as they are.
    const int declared = _metaData->enumStrings().count();
    int i = 0;
    while (i < _unknownEnumStrings.count()) {
        // The entry for the current value is kept. The index is asked for again on each pass
        // because removals shift it: with three declared choices, added entries 7 and 9 and a
        // value of 9, the 7 goes at index 3, then the 9 moves to index 3 and stays.
        if (_unknownEnumStrings[i].contains(QLatin1String(UNKNOWN_FACT_PREFIX)) && declared + i != enumIndex()) {
            _unknownEnumStrings.removeAt(i);
            _unknownEnumValues.removeAt(i);
        } else {
            i++;
        }
    }
    emit enumsChanged();
}

void Fact::filterOutValue(const QVariant& value)
{
    if (_warnIfNoMetaData("filterOutValue")) {
        return;
    }
    // The unfiltered lists remain the ones that enumIndex() and setEnumIndex() work on.
    _ownMetaData()->filterOutEnumInfo(value);
}

void Fact::setControlVisible(bool visible)
{
    if (visible != _controlVisible) {
        _controlVisible = visible;
        emit controlVisibleChanged();
    }
}

// ---------------------------------------------------------------- reboot notices

void Fact::_checkForRebootMessaging()
{
    FactEnvironment* environment = FactEnvironment::instance();
    // Without an application there is nobody to notify, and unit tests must not be interrupted by
    // messages.
    if (!environment->applicationExists() || environment->runningUnitTests()) {
        return;
    }
    // The vehicle notice takes precedence: a fact that needs both reboots reports only this one,
    // as an application message, while the other goes to the log category.
    if (vehicleRebootRequired()) {
        environment->showAppMessage(tr("Change of parameter %1 requires a Vehicle reboot to take effect.").arg(_name), QString());
    } else if (orvRebootRequired() && SklRebootRequiredWarning().isWarningEnabled()) {
        qCWarning(SklRebootRequiredWarning).noquote()
            << tr("Change of '%1' value requires restart of %2 to take effect.").arg(shortDescription(), environment->applicationName());
    }
}
