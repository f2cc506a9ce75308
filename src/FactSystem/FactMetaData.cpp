/*
 * Describes a value's type, limits, default, choices and units, and converts between the raw value
 * that is stored and the cooked value that is displayed. createMapFromJsonFile() checks a
 * document, createMapFromJsonArray() walks its facts and createFromJsonObject() fills one object
 * in an order that matters. setBuiltInTranslator() picks a pair of conversion functions from two
 * static tables, the second steered by the units settings that FactEnvironment supplies.
 * Validation first converts a value to the declared type and then holds it against the raw or the
 * cooked limits.
 */
#include "FactMetaData.h"

#include "FactEnvironment.h"
#include "JsonHelper.h"

#include <QtCore/QDebug>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>

#include <cmath>
#include <limits>

const char* FactMetaData::orvFileType      = "FactMetaData";
// QT_TRANSLATE_NOOP only marks the text for the translation tools; the stored string stays
// untranslated and can be translated where it is shown.
const char* FactMetaData::kDefaultCategory = QT_TRANSLATE_NOOP("FactMetaData", "Other");
const char* FactMetaData::kDefaultGroup    = QT_TRANSLATE_NOOP("FactMetaData", "Misc");

// These strings are the keys of the JSON format, so changing one makes existing metadata files
// lose that property.
const char* FactMetaData::_nameJsonKey                         = "name";
const char* FactMetaData::_typeJsonKey                         = "type";
const char* FactMetaData::_shortDescriptionJsonKey             = "shortDesc";
const char* FactMetaData::_longDescriptionJsonKey              = "longDesc";
const char* FactMetaData::_unitsJsonKey                        = "units";
const char* FactMetaData::_decimalPlacesJsonKey                = "decimalPlaces";
const char* FactMetaData::_defaultValueJsonKey                 = "default";
const char* FactMetaData::_incrementJsonKey                    = "increment";
const char* FactMetaData::_minJsonKey                          = "min";
const char* FactMetaData::_maxJsonKey                          = "max";
const char* FactMetaData::_hasControlJsonKey                   = "control";
const char* FactMetaData::_orvRebootRequiredJsonKey            = "orvRebootRequired";
const char* FactMetaData::_rebootRequiredJsonKey               = "rebootRequired";
const char* FactMetaData::_volatileJsonKey                     = "volatile";
const char* FactMetaData::_saveUserOverrideJsonKey             = "saveUserOverride";
const char* FactMetaData::_categoryJsonKey                     = "category";
const char* FactMetaData::_groupJsonKey                        = "group";
// Choices can be given in three ways: a "values" array, a "bitmask" array, or the pair of
// comma-separated texts "enumStrings" and "enumValues". createFromJsonObject() tries them in this
// order.
const char* FactMetaData::_enumValuesArrayJsonKey              = "values";
const char* FactMetaData::_enumValuesArrayDescriptionJsonKey   = "description";
const char* FactMetaData::_enumValuesArrayValueJsonKey         = "value";
const char* FactMetaData::_enumBitmaskArrayJsonKey             = "bitmask";
const char* FactMetaData::_enumBitmaskArrayDescriptionJsonKey  = "description";
const char* FactMetaData::_enumBitmaskArrayIndexJsonKey        = "index";
const char* FactMetaData::_enumStringsJsonKey                  = "enumStrings";
const char* FactMetaData::_enumValuesJsonKey                   = "enumValues";
const char* FactMetaData::_jsonMetaDataFactsName               = "Orv.MetaData.Facts";
// Serves both as the key of the defines object and as the prefix of each define's name in the map
// that _loadJsonDefines() fills.
const char* FactMetaData::_jsonMetaDataDefinesName             = "Orv.MetaData.Defines";

// Shared by all metadata objects; _setAppSettingsTranslators() writes the last horizontal distance
// setting it has read here.
int FactMetaData::_horizontalDistanceUnits = 0;

namespace {

// One conversion that does not depend on the user's units settings. rawTranslator turns a raw
// value into a cooked one, cookedTranslator goes the other way.
struct BuiltInTranslation_s {
    const char*              rawUnits;
    const char*              cookedUnits;
    FactMetaData::Translator rawTranslator;
    FactMetaData::Translator cookedTranslator;
};

// Searched from the top without regard to case. A raw value of 90 in "secs" is shown as 1.5 "min",
// and 0.25 in "norm" as 25 "%".
const BuiltInTranslation_s _rgBuiltInTranslations[] = {
    { "centi-degrees",  "deg", FactMetaData::_centiDegreesToDegrees,                    FactMetaData::_degreesToCentiDegrees },
    { "radians",        "deg", FactMetaData::_radiansToDegrees,                         FactMetaData::_degreesToRadians },
    { "rad",            "deg", FactMetaData::_radiansToDegrees,                         FactMetaData::_degreesToRadians },
    { "gimbal-degrees", "deg", FactMetaData::_mavlinkGimbalDegreesToUserGimbalDegrees,  FactMetaData::_userGimbalDegreesToMavlinkGimbalDegrees },
    { "norm",           "%",   FactMetaData::_normToPercent,                            FactMetaData::_percentToNorm },
    { "secs",           "min", FactMetaData::_secondsToMinutes,                         FactMetaData::_minutesToSeconds },
};

// Relies on the enumerators from Uint8 to Double being contiguous; ElapsedSeconds lies outside
// that run and is named on its own.
bool isNumericType(FactMetaData::ValueType_t type)
{
    return (type >= FactMetaData::Uint8 && type <= FactMetaData::Double) || type == FactMetaData::ElapsedSeconds;
}

bool isIntegerType(FactMetaData::ValueType_t type)
{
    return type >= FactMetaData::Uint8 && type <= FactMetaData::Int64;
}

// Halves rounded upward (toward positive infinity).
double roundHalfUp(double value)
{
    // 2.5 becomes 3 and -2.5 becomes -2, whereas std::round would give -3 for the latter.
    return std::floor(value + 0.5);
}

// Looks at the text because the variant may hold an int, a double or a string. Converting a
// negative int straight to an unsigned type would wrap it into a huge positive number and lose the
// sign.
bool isNegativeNumber(const QVariant& value)
{
    return value.toString().trimmed().startsWith(QLatin1Char('-'));
}

} // namespace

// The macro adds the FactMetaData scope to the unit type and both translators, so a row reads: raw
// units, cooked units, unit type, value of the units setting that selects the row, raw-to-cooked,
// cooked-to-raw.
#define FACT_UNITS_ROW(raw, cooked, type, option, rt, ct) { raw, cooked, FactMetaData::type, option, FactMetaData::rt, FactMetaData::ct }

// Several rows share the same raw units and differ in the setting value that selects them.
// "vertical m" is a raw unit of its own so that heights can follow the vertical distance setting
// while still being shown as "m" or "ft".
const FactMetaData::AppSettingsTranslation_s FactMetaData::_rgAppSettingsTranslations[] = {
    FACT_UNITS_ROW("m",          "m",       UnitHorizontalDistance, 1, _defaultTranslator, _defaultTranslator),
    FACT_UNITS_ROW("meter",      "meter",   UnitHorizontalDistance, 1, _defaultTranslator, _defaultTranslator),
    FACT_UNITS_ROW("meters",     "meters",  UnitHorizontalDistance, 1, _defaultTranslator, _defaultTranslator),
    FACT_UNITS_ROW("vertical m", "m",       UnitVerticalDistance,   1, _defaultTranslator, _defaultTranslator),
    FACT_UNITS_ROW("cm/px",      "cm/px",   UnitHorizontalDistance, 1, _defaultTranslator, _defaultTranslator),
    FACT_UNITS_ROW("m/s",        "m/s",     UnitSpeed,              1, _defaultTranslator, _defaultTranslator),
    FACT_UNITS_ROW("C",          "C",       UnitTemperature,        0, _defaultTranslator, _defaultTranslator),
    FACT_UNITS_ROW("m^2",        "m^2",     UnitArea,               1, _defaultTranslator, _defaultTranslator),
    FACT_UNITS_ROW("m",          "ft",      UnitHorizontalDistance, 0, _metersToFeet, _feetToMeters),
    FACT_UNITS_ROW("meter",      "ft",      UnitHorizontalDistance, 0, _metersToFeet, _feetToMeters),
    FACT_UNITS_ROW("meters",     "ft",      UnitHorizontalDistance, 0, _metersToFeet, _feetToMeters),
    FACT_UNITS_ROW("vertical m", "ft",      UnitVerticalDistance,   0, _metersToFeet, _feetToMeters),
    FACT_UNITS_ROW("cm/px",      "in/px",   UnitHorizontalDistance, 0, _centimetersToInches, _inchesToCentimeters),
    FACT_UNITS_ROW("m^2",        "km^2",    UnitArea,               2, _squareMetersToSquareKilometers, _squareKilometersToSquareMeters),
    FACT_UNITS_ROW("m^2",        "ha",      UnitArea,               3, _squareMetersToHectares, _hectaresToSquareMeters),
    FACT_UNITS_ROW("m^2",        "ft^2",    UnitArea,               0, _squareMetersToSquareFeet, _squareFeetToSquareMeters),
    FACT_UNITS_ROW("m^2",        "ac",      UnitArea,               4, _squareMetersToAcres, _acresToSquareMeters),
    FACT_UNITS_ROW("m^2",        "mi^2",    UnitArea,               5, _squareMetersToSquareMiles, _squareMilesToSquareMeters),
    FACT_UNITS_ROW("m/s",        "ft/s",    UnitSpeed,              0, _metersToFeet, _feetToMeters),
    FACT_UNITS_ROW("m/s",        "mph",     UnitSpeed,              2, _metersPerSecondToMilesPerHour, _milesPerHourToMetersPerSecond),
    FACT_UNITS_ROW("m/s",        "km/h",    UnitSpeed,              3, _metersPerSecondToKilometersPerHour, _kilometersPerHourToMetersPerSecond),
    FACT_UNITS_ROW("m/s",        "kn",      UnitSpeed,              4, _metersPerSecondToKnots, _knotsToMetersPerSecond),
    FACT_UNITS_ROW("C",          "F",       UnitTemperature,        1, _celsiusToFarenheit, _farenheitToCelsius),
    FACT_UNITS_ROW("g",          "g",       UnitWeight,             0, _defaultTranslator, _defaultTranslator),
    FACT_UNITS_ROW("g",          "kg",      UnitWeight,             1, _gramsToKilograms, _kilogramsToGrams),
    FACT_UNITS_ROW("g",          "oz",      UnitWeight,             2, _gramsToOunces, _ouncesToGrams),
    FACT_UNITS_ROW("g",          "lbs",     UnitWeight,             3, _gramsToPunds, _poundsToGrams),
};

#undef FACT_UNITS_ROW

// ---------------------------------------------------------------- construction

FactMetaData::FactMetaData(QObject* parent)
    : QObject(parent)
    , _type(Int32)
    , _category(kDefaultCategory)
    , _group(kDefaultGroup)
    , _rawMax(_maxForType(Int32))
    , _rawMin(_minForType(Int32))
{
}

// The limits start as the full range of the type, so even metadata without declared limits refuses
// 300 for a Uint8.
FactMetaData::FactMetaData(ValueType_t type, QObject* parent)
    : QObject(parent)
    , _type(type)
    , _category(kDefaultCategory)
    , _group(kDefaultGroup)
    , _rawMax(_maxForType(type))
    , _rawMin(_minForType(type))
{
}

FactMetaData::FactMetaData(ValueType_t type, const QString& name, QObject* parent)
    : FactMetaData(type, parent)
{
    _name = name;
}

// The QObject part is not copied: the new object gets the parent passed here, not the parent of
// the source.
FactMetaData::FactMetaData(const FactMetaData& other, QObject* parent)
    : QObject(parent)
    , _type(other._type)
{
    *this = other;
}

// Copies field by field because QObject has no assignment of its own. A field added to the class
// must be added here too, or copies will silently keep their own value for it.
const FactMetaData& FactMetaData::operator=(const FactMetaData& other)
{
    _type                  = other._type;
    _decimalPlaces         = other._decimalPlaces;
    _rawDefaultValue       = other._rawDefaultValue;
    _defaultValueAvailable = other._defaultValueAvailable;
    _bitmaskStrings        = other._bitmaskStrings;
    _bitmaskValues         = other._bitmaskValues;
    _enumStrings           = other._enumStrings;
    _enumValues            = other._enumValues;
    _enumStringsFiltered   = other._enumStringsFiltered;
    _enumValuesFiltered    = other._enumValuesFiltered;
    _category              = other._category;
    _group                 = other._group;
    _longDescription       = other._longDescription;
    _rawMax                = other._rawMax;
    _maxIsDefaultForType   = other._maxIsDefaultForType;
    _rawMin                = other._rawMin;
    _minIsDefaultForType   = other._minIsDefaultForType;
    _name                  = other._name;
    _shortDescription      = other._shortDescription;
    _rawUnits              = other._rawUnits;
    _cookedUnits           = other._cookedUnits;
    _rawTranslator         = other._rawTranslator;
    _cookedTranslator      = other._cookedTranslator;
    _vehicleRebootRequired = other._vehicleRebootRequired;
    _orvRebootRequired     = other._orvRebootRequired;
    _rawIncrement          = other._rawIncrement;
    _hasControl            = other._hasControl;
    _readOnly              = other._readOnly;
    _writeOnly             = other._writeOnly;
    _volatile              = other._volatile;
    _saveUserOverride      = other._saveUserOverride;
    _useTimeSeconds        = other._useTimeSeconds;
    // The custom validator is deliberately not carried over, so a copy that needs one must have it
    // set again.
    _customCookedValidator = nullptr;
    return *this;
}

// ---------------------------------------------------------------- type helpers

QVariant FactMetaData::_minForType(ValueType_t type)
{
    // Small integer types are held as int in the variant. String and Custom yield an invalid
    // variant, since they have no order to limit; _inRange() lets such types pass.
    switch (type) {
    case Uint8:          return QVariant(0);
    case Int8:           return QVariant(-128);
    case Uint16:         return QVariant(0);
    case Int16:          return QVariant(-32768);
    case Uint32:         return QVariant(0u);
    case Int32:          return QVariant(std::numeric_limits<int>::min());
    case Uint64:         return QVariant(static_cast<qulonglong>(0));
    case Int64:          return QVariant(std::numeric_limits<qlonglong>::min());
    // lowest() is the most negative float; min() would be the smallest positive one and shut out
    // zero and all negative values.
    case Float:          return QVariant(std::numeric_limits<float>::lowest());
    case Double:         return QVariant(std::numeric_limits<double>::lowest());
    case String:         return QVariant();
    case Bool:           return QVariant(0);
    case ElapsedSeconds: return QVariant(0.0);
    case Custom:         return QVariant();
    case IPAddress:      return QVariant(QStringLiteral("0.0.0.0"));
    }
    return QVariant();
}

QVariant FactMetaData::_maxForType(ValueType_t type)
{
    switch (type) {
    case Uint8:          return QVariant(255);
    case Int8:           return QVariant(127);
    case Uint16:         return QVariant(65535);
    case Int16:          return QVariant(32767);
    case Uint32:         return QVariant(std::numeric_limits<uint>::max());
    case Int32:          return QVariant(std::numeric_limits<int>::max());
    case Uint64:         return QVariant(std::numeric_limits<qulonglong>::max());
    case Int64:          return QVariant(std::numeric_limits<qlonglong>::max());
    case Float:          return QVariant(std::numeric_limits<float>::max());
    case Double:         return QVariant(std::numeric_limits<double>::max());
    case String:         return QVariant();
    case Bool:           return QVariant(1);
    case ElapsedSeconds: return QVariant(std::numeric_limits<double>::max());
    case Custom:         return QVariant();
    case IPAddress:      return QVariant(QStringLiteral("255.255.255.255"));
    }
    return QVariant();
}

// Indexed by the numeric value of ValueType_t, in typeToString() and in reverse in stringToType(),
// so the order must follow the enumeration.
static const char* const _rgTypeNames[] = {
    "Uint8", "Int8", "Uint16", "Int16", "Uint32", "Int32", "Uint64", "Int64",
    "Float", "Double", "String", "Bool", "ElapsedSeconds", "Custom",
};

QString FactMetaData::typeToString(ValueType_t type)
{
    const int index = static_cast<int>(type);
    // A type beyond the table does not read past its end but is printed as "UnknownType" with its
    // number.
    if (index >= 0 && index < static_cast<int>(sizeof(_rgTypeNames) / sizeof(_rgTypeNames[0]))) {
        return QString(_rgTypeNames[index]);
    }
    return QStringLiteral("UnknownType%1").arg(index);
}

FactMetaData::ValueType_t FactMetaData::stringToType(const QString& typeString, bool& unknownType)
{
    unknownType = false;
    // Case is ignored, so "uint8" and "Uint8" give the same type.
    for (size_t i = 0; i < sizeof(_rgTypeNames) / sizeof(_rgTypeNames[0]); i++) {
        if (typeString.compare(QString(_rgTypeNames[i]), Qt::CaseInsensitive) == 0) {
            return static_cast<ValueType_t>(i);
        }
    }
    unknownType = true;
    // Double is only a filler value for an unknown name; callers have to check unknownType, as
    // createFromJsonObject() does.
    return Double;
}

size_t FactMetaData::typeToSize(ValueType_t type)
{
    switch (type) {
    case Uint8:
    case Int8:
        return 1;
    case Uint16:
    case Int16:
        return 2;
    case Uint32:
    case Int32:
    case Float:
        return 4;
    case Uint64:
    case Int64:
    case Double:
        return 8;
    case Custom:
        return 128;
    // Types without a fixed size here, such as String, give 0 with a warning, so a caller that
    // sizes a buffer must be ready for 0.
    default:
        qWarning() << "Unsupported fact value type" << static_cast<int>(type);
        return 0;
    }
}

bool FactMetaData::_isValidIP(const QString& ip)
{
    static const QRegularExpression regex(QStringLiteral(
        "^((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)$"));
    return regex.match(ip).hasMatch();
}

// ---------------------------------------------------------------- limits and default

QVariant FactMetaData::rawDefaultValue() const
{
    // Ask defaultValueAvailable() first: without a default this warns and returns 0, which cannot
    // be told from a real default of 0.
    if (_defaultValueAvailable) {
        return _rawDefaultValue;
    }
    qWarning() << "Attempt to access unavailable default value for fact: " << name();
    return QVariant(0);
}

void FactMetaData::clearRawDefaultValue()
{
    // The stored value is reset together with the flag, so no refused default remains behind.
    _rawDefaultValue = QVariant(0);
    _defaultValueAvailable = false;
}

bool FactMetaData::isInRawMinLimit(const QVariant& variantValue) const
{
    switch (_type) {
    case Uint64:
        // A negative number is below any unsigned minimum. Without this test -1 held as an int
        // would wrap to 18446744073709551615 and pass.
        if (isNegativeNumber(variantValue)) {
            return false;
        }
        return variantValue.toULongLong() >= _rawMin.toULongLong();
    case Uint8:
    case Int8:
    case Uint16:
    case Int16:
    case Uint32:
    case Int32:
    case Int64:
        // The 64-bit signed type holds the full range of each integer type in this group, so one
        // comparison serves them all, Uint32 included.
        return variantValue.toLongLong() >= _rawMin.toLongLong();
    case Float: {
        const float value = variantValue.toFloat();
        // Each comparison with NaN is false, so NaN has to be let through explicitly. Here it may
        // stand for a value that is not set; _inRange() is stricter and refuses it.
        return std::isnan(value) || value >= _rawMin.toFloat();
    }
    case Double: {
        const double value = variantValue.toDouble();
        return std::isnan(value) || value >= _rawMin.toDouble();
    }
    default:
        return true;
    }
}

bool FactMetaData::isInRawMaxLimit(const QVariant& variantValue) const
{
    switch (_type) {
    case Uint64:
        if (isNegativeNumber(variantValue)) {
            // The counterpart of the minimum check: a negative number cannot exceed the maximum,
            // so it passes here and is left to isInRawMinLimit() to refuse.
            return true;
        }
        return variantValue.toULongLong() <= _rawMax.toULongLong();
    case Uint8:
    case Int8:
    case Uint16:
    case Int16:
    case Uint32:
    case Int32:
    case Int64:
        return variantValue.toLongLong() <= _rawMax.toLongLong();
    case Float: {
        const float value = variantValue.toFloat();
        return std::isnan(value) || value <= _rawMax.toFloat();
    }
    case Double: {
        const double value = variantValue.toDouble();
        return std::isnan(value) || value <= _rawMax.toDouble();
    }
    default:
        return true;
    }
}

void FactMetaData::setRawMin(const QVariant& rawMin)
{
    // The limit goes back to the type's own minimum first, because isInRawMinLimit() compares with
    // _rawMin. Otherwise a limit could only ever be tightened: after a minimum of 10, a new
    // minimum of 5 would be refused.
    _rawMin = _minForType(_type);
    if (isInRawMinLimit(rawMin)) {
        _rawMin = rawMin;
        _minIsDefaultForType = false;
    } else {
        // A refused minimum leaves the type's minimum in force, not the one that was set before.
        qWarning() << "Attempt to set min below allowable value for fact: " << name()
                   << ", value attempted: " << rawMin << ", type: " << static_cast<int>(type())
                   << ", min for type: " << _minForType(type());
    }
}

void FactMetaData::setRawMax(const QVariant& rawMax)
{
    // Works as in setRawMin(): the type's own maximum is restored first, so the new limit is
    // measured against the type and not against an earlier limit. A maximum of 300 for a Uint8 is
    // refused and 255 stays.
    _rawMax = _maxForType(_type);
    if (isInRawMaxLimit(rawMax)) {
        _rawMax = rawMax;
        _maxIsDefaultForType = false;
    } else {
        qWarning() << "Attempt to set max above allowable value for fact: " << name()
                   << ", value attempted: " << rawMax << ", type: " << static_cast<int>(type())
                   << ", max for type: " << _maxForType(type());
    }
}

void FactMetaData::setRawDefaultValue(const QVariant& rawDefaultValue)
{
    // Text types have no range to check. Numeric defaults are held against the limits in force at
    // this moment, so limits set later do not recheck the default; createFromJsonObject() does
    // that itself at its end.
    if (_type == String || _type == IPAddress || _isValidIP(rawDefaultValue.toString())
        || (isInRawMinLimit(rawDefaultValue) && isInRawMaxLimit(rawDefaultValue))) {
        _rawDefaultValue = rawDefaultValue;
        _defaultValueAvailable = true;
    } else {
        // A refused default leaves an earlier one, and its availability flag, as they were.
        qWarning() << "Attempt to set default value which is outside min/max range";
    }
}

QVariant FactMetaData::cookedMin() const
{
    // Types without a numeric range report 0 for both cooked limits, so these must not be read as
    // real bounds for a String or IPAddress.
    if (!isNumericType(_type) && _type != Bool) {
        return QVariant(0.0);
    }
    const double a = _rawTranslator(_rawMin).toDouble();
    const double b = _rawTranslator(_rawMax).toDouble();
    // A translator may reverse the order, so both raw limits are converted and the smaller result
    // is taken. For "gimbal-degrees" with raw limits -90 and 30 the cooked values are 90 and -30,
    // giving a minimum of -30.
    return QVariant(std::min(a, b));
}

QVariant FactMetaData::cookedMax() const
{
    if (!isNumericType(_type) && _type != Bool) {
        return QVariant(0.0);
    }
    const double a = _rawTranslator(_rawMin).toDouble();
    const double b = _rawTranslator(_rawMax).toDouble();
    // With the same raw limits -90 and 30 in "gimbal-degrees", the larger cooked value, 90, is the
    // maximum although it comes from the raw minimum.
    return QVariant(std::max(a, b));
}

double FactMetaData::cookedIncrement() const
{
    return _rawTranslator(QVariant(_rawIncrement)).toDouble();
}

int FactMetaData::decimalPlaces() const
{
    const double increment = cookedIncrement();
    // A NaN increment offers nothing to derive the places from, so the stored number is returned.
    if (std::isnan(increment)) {
        return _decimalPlaces;
    }
    const double integral = std::trunc(increment);
    const double fraction = std::fabs(increment - integral);
    if (fraction == 0.0) {
        // -1 means that no number of places was set. A whole increment such as 5 then needs no
        // decimals.
        return _decimalPlaces == -1 ? 0 : _decimalPlaces;
    }
    // An explicitly set number of places wins over anything derived from the increment.
    if (_decimalPlaces != -1) {
        return _decimalPlaces;
    }
    return -static_cast<int>(std::ceil(std::log10(fraction)));
}

// ---------------------------------------------------------------- enums and bitmasks

void FactMetaData::setEnumInfo(const QStringList& strings, const QVariantList& values)
{
    // Strings and values are paired by index, so lists of unequal length are refused and the
    // earlier choices stay in place.
    if (strings.count() != values.count()) {
        qWarning() << "Count mismatch strings:values" << strings.count() << values.count();
        return;
    }
    _enumStrings = strings;
    _enumValues = values;
    // Has to come after _enumStrings is assigned, because setBuiltInTranslator() looks at that
    // list to decide that choices are shown without unit conversion.
    setBuiltInTranslator();
    // The filtered lists start again as full copies, so filtering done before this call is
    // forgotten.
    _enumStringsFiltered = strings;
    _enumValuesFiltered = values;
}

void FactMetaData::addEnumInfo(const QString& name, const QVariant& value)
{
    // Adds to the full and the filtered lists alike, without refreshing the translators. Call
    // setBuiltInTranslator() after the last entry, as createFromJsonObject() does.
    _enumStrings << name;
    _enumValues << value;
    _enumStringsFiltered << name;
    _enumValuesFiltered << value;
}

void FactMetaData::removeEnumInfo(int index)
{
    if (index >= 0 && index < _enumValues.count() && index < _enumStrings.count()) {
        _enumValues.removeAt(index);
        _enumStrings.removeAt(index);
        if (index < _enumValuesFiltered.count() && index < _enumStringsFiltered.count()) {
            _enumValuesFiltered.removeAt(index);
            _enumStringsFiltered.removeAt(index);
        }
    } else {
        qWarning() << "Index does not exist in fact:" << index;
    }
}

void FactMetaData::removeEnumInfo(const QVariant& value)
{
    // Finds the first entry equal to the value and hands its position to the overload that takes
    // an index; an unknown value only causes a warning.
    const int index = _enumValues.indexOf(value);
    if (index < 0) {
        qWarning() << "Value does not exist in fact:" << value;
        return;
    }
    removeEnumInfo(index);
}

void FactMetaData::filterOutEnumInfo(const QVariant& value)
{
    // Only the filtered lists shrink, both at the same index so that they stay paired. The full
    // lists keep the entry, so storedValueRefusal() still accepts a value that is no longer
    // offered. Filtering the same value out again does nothing.
    const int index = _enumValuesFiltered.indexOf(value);
    if (index >= 0) {
        _enumValuesFiltered.removeAt(index);
        _enumStringsFiltered.removeAt(index);
    }
}

void FactMetaData::setBitmaskInfo(const QStringList& strings, const QVariantList& values)
{
    // The same rules as for enumerations: lists of unequal length change nothing, and a valid list
    // switches unit conversion off through setBuiltInTranslator().
    if (strings.count() != values.count()) {
        qWarning() << "Count mismatch strings:values" << strings.count() << values.count();
        return;
    }
    _bitmaskStrings = strings;
    _bitmaskValues = values;
    setBuiltInTranslator();
}

void FactMetaData::addBitmaskInfo(const QString& name, const QVariant& value)
{
    _bitmaskStrings << name;
    _bitmaskValues << value;
}

void FactMetaData::setVolatileValue(bool bValue)
{
    _volatile = bValue;
    // Volatile implies read-only, but clearing volatile does not lift read-only, since that may
    // have been set for another reason.
    if (bValue) {
        _readOnly = true;
    }
}

// ---------------------------------------------------------------- conversion and validation

QString FactMetaData::_limitText(const QVariant& limit, bool cookedLimit) const
{
    switch (_type) {
    // Uint64 has its own case because its maximum, 18446744073709551615, does not fit the signed
    // conversion used for the other integers.
    case Uint64:
        return QString::number(limit.toULongLong());
    case Uint8:
    case Int8:
    case Uint16:
    case Int16:
    case Uint32:
    case Int32:
    case Int64:
        return QString::number(limit.toLongLong());
    case Float:
        return QString::number(static_cast<double>(limit.toFloat()), 'g', QLocale::FloatingPointShortest);
    default:
        Q_UNUSED(cookedLimit)
        return QString::number(limit.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
}

bool FactMetaData::_inRange(const QVariant& typedValue, const QVariant& min, const QVariant& max) const
{
    // Expects a value that convertByType() has already brought to this type, and compares in that
    // type, so large 64-bit integers are not rounded through double.
    switch (_type) {
    case Uint8:
    case Uint16:
    case Uint32: {
        const uint v = typedValue.toUInt();
        return v >= min.toUInt() && v <= max.toUInt();
    }
    case Int8:
    case Int16:
    case Int32: {
        const int v = typedValue.toInt();
        return v >= min.toInt() && v <= max.toInt();
    }
    case Uint64: {
        const qulonglong v = typedValue.toULongLong();
        return v >= min.toULongLong() && v <= max.toULongLong();
    }
    case Int64: {
        const qlonglong v = typedValue.toLongLong();
        return v >= min.toLongLong() && v <= max.toLongLong();
    }
    case Float: {
        const float v = typedValue.toFloat();
        // NaN is refused here; storedValueRefusal() makes its own exception for settings whose
        // default is NaN.
        return !std::isnan(v) && v >= min.toFloat() && v <= max.toFloat();
    }
    case Double:
    case ElapsedSeconds: {
        const double v = typedValue.toDouble();
        return !std::isnan(v) && v >= min.toDouble() && v <= max.toDouble();
    }
    default:
        // Text, Bool, Custom and IPAddress have no numeric range and pass.
        return true;
    }
}

static bool convertByType(FactMetaData::ValueType_t type, const QVariant& value, QVariant& typedValue)
{
    // Writes typedValue in each case, even when the conversion fails, so the result may be used
    // only if true is returned.
    bool convertOk = false;
    switch (type) {
    case FactMetaData::Uint8:
    case FactMetaData::Uint16:
    case FactMetaData::Uint32:
        // The narrow types are converted as 32-bit numbers: 300 converts without error for a Uint8
        // and is caught only by the range check that follows in the validating callers.
        typedValue = QVariant(value.toUInt(&convertOk));
        break;
    case FactMetaData::Int8:
    case FactMetaData::Int16:
    case FactMetaData::Int32:
        typedValue = QVariant(value.toInt(&convertOk));
        break;
    case FactMetaData::Uint64:
        typedValue = QVariant(value.toULongLong(&convertOk));
        break;
    case FactMetaData::Int64:
        typedValue = QVariant(value.toLongLong(&convertOk));
        break;
    case FactMetaData::Float:
        typedValue = QVariant(value.toFloat(&convertOk));
        break;
    case FactMetaData::Double:
    case FactMetaData::ElapsedSeconds:
        typedValue = QVariant(value.toDouble(&convertOk));
        break;
    case FactMetaData::String:
        convertOk = true;
        typedValue = QVariant(value.toString());
        break;
    case FactMetaData::Bool:
        convertOk = true;
        typedValue = QVariant(value.toBool());
        break;
    case FactMetaData::Custom:
        convertOk = true;
        // Custom values are raw bytes and are not looked into, so the conversion always counts as
        // successful.
        typedValue = QVariant(value.toByteArray());
        break;
    case FactMetaData::IPAddress: {
        const QString ip = value.toString();
        typedValue = QVariant(ip);
        // The text is kept unchanged, and the pattern alone decides whether it counts as
        // converted.
        convertOk = FactMetaData::_isValidIP(ip);
        break;
    }
    }
    return convertOk;
}

bool FactMetaData::convertAndValidateRaw(const QVariant& rawValue, bool convertOnly, QVariant& typedValue, QString& errorString) const
{
    // Cleared first because an empty errorString is part of the success condition at the end.
    errorString.clear();
    const bool convertOk = convertByType(_type, rawValue, typedValue);

    // With convertOnly the value is brought to the type but not held against the limits.
    // createFromJsonObject() needs that for the limits themselves and for the default, which it
    // reads before them.
    if (!convertOnly && convertOk && isNumericType(_type)) {
        if (!_inRange(typedValue, _rawMin, _rawMax)) {
            errorString = tr("Value must be within %1 and %2").arg(_limitText(_rawMin, false), _limitText(_rawMax, false));
        }
    }
    if (!convertOk) {
        errorString += tr("Invalid number");
    }
    // False means that typedValue must not be used, even though it may have been written: text
    // that is not a number leaves 0 in it, and an out-of-range value stays there too.
    return convertOk && errorString.isEmpty();
}

QString FactMetaData::storedValueRefusal(const QVariant& rawValue, QVariant& typedValue) const
{
    // An empty result means that the value is accepted; otherwise the returned text gives the
    // reason. The checks run from the general to the special: type, range, choices, bits, custom
    // validator.
    if (!convertByType(_type, rawValue, typedValue)) {
        return _type == IPAddress ? tr("Not an IP address") : tr("Invalid number");
    }
    // The conversion has no failure for Bool, so a stored "yes" would quietly become true without
    // this test. Values that are not strings need no such check.
    if (_type == Bool && rawValue.type() == QVariant::String) {
        // Any text reads as true; only the texts a setting is stored as are taken.
        const QString text = rawValue.toString().trimmed().toLower();
        if (text != QLatin1String("true") && text != QLatin1String("false") && text != QLatin1String("1") && text != QLatin1String("0")) {
            return tr("Not true or false");
        }
    }
    if (isNumericType(_type)) {
        // A setting whose default is "not set" (NaN) may be stored unset too.
        const bool unset = (_type == Float || _type == Double) && std::isnan(typedValue.toDouble());
        // NaN is accepted only if the default itself is NaN; any other floating-point setting
        // refuses it through _inRange().
        const bool unsetAllowed = _defaultValueAvailable && (_type == Float || _type == Double) && std::isnan(_rawDefaultValue.toDouble());
        if (!(unset && unsetAllowed) && !_inRange(typedValue, _rawMin, _rawMax)) {
            return tr("Value must be within %1 and %2").arg(_limitText(_rawMin, false), _limitText(_rawMax, false));
        }
    }
    // Compared with the full list and not the filtered one, so a stored choice that the current
    // page hides stays valid.
    if (!_enumValues.isEmpty() && !_enumValues.contains(typedValue)) {
        return tr("Not one of the choices");
    }
    if (!_bitmaskValues.isEmpty()) {
        // All permitted bits are joined into one mask. With choices 1, 2 and 4 the mask is 7: a
        // stored 5 passes, while 9 has bit 8 outside the mask and is refused. 0, with no bit set,
        // passes.
        quint64 allowed = 0;
        for (const QVariant& value : _bitmaskValues) {
            allowed |= value.toULongLong();
        }
        if (typedValue.toULongLong() & ~allowed) {
            return tr("Holds bits that are none of the choices");
        }
    }
    if (_customCookedValidator) {
        // The custom validator works on cooked values, so the raw value goes through the raw
        // translator first. The validator's text, empty when it agrees, becomes the result.
        return _customCookedValidator(_rawTranslator(typedValue));
    }
    return QString();
}

bool FactMetaData::convertAndValidateCooked(const QVariant& cookedValue, bool convertOnly, QVariant& typedValue, QString& errorString) const
{
    errorString.clear();

    // The custom validator sees the value as entered, before conversion. If it objects, the method
    // returns at once and typedValue is not written.
    if (!convertOnly && _customCookedValidator) {
        errorString = _customCookedValidator(cookedValue);
        if (!errorString.isEmpty()) {
            return false;
        }
    }

    // Only the type is converted here. The result is still in cooked units, and turning it into a
    // raw value is left to the caller.
    const bool convertOk = convertByType(_type, cookedValue, typedValue);

    if (!convertOnly && convertOk && isNumericType(_type)) {
        // The limits are taken in cooked units because the value is in them: for a "norm" value
        // with raw limits 0 and 1, an entry of 50 is checked against 0 and 100.
        const QVariant min = cookedMin();
        const QVariant max = cookedMax();
        bool inRange;
        switch (_type) {
        case Float: {
            const float v = typedValue.toFloat();
            inRange = !std::isnan(v) && v >= min.toFloat() && v <= max.toFloat();
            break;
        }
        case Uint64:
            inRange = typedValue.toULongLong() >= min.toULongLong() && typedValue.toULongLong() <= max.toULongLong();
            break;
        case Int64:
            inRange = typedValue.toLongLong() >= min.toLongLong() && typedValue.toLongLong() <= max.toLongLong();
            break;
        default: {
            const double v = typedValue.toDouble();
            inRange = !std::isnan(v) && v >= min.toDouble() && v <= max.toDouble();
            break;
        }
        }
        if (!inRange) {
            // The message quotes the cooked limits, so users read them in the units they typed.
            errorString = tr("Value must be within %1 and %2").arg(_limitText(min, true), _limitText(max, true));
        }
    }
    if (!convertOk) {
        errorString += tr("Invalid number");
    }
    return convertOk && errorString.isEmpty();
}

bool FactMetaData::clampValue(const QVariant& cookedValue, QVariant& typedValue) const
{
    const bool convertOk = convertByType(_type, cookedValue, typedValue);
    // Types without an order cannot be clamped; for them the call is a plain conversion.
    switch (_type) {
    case String:
    case Bool:
    case Custom:
    case IPAddress:
        return convertOk;
    default:
        break;
    }
    if (!isNumericType(_type)) {
        return false;
    }
    // The bounds are in cooked units as well: with raw limits 0 and 1 in "norm", an entry of 130
    // becomes 100. A value that did not convert is not clamped, and false is returned.
    if (convertOk) {
        const double value = typedValue.toDouble();
        const QVariant min = cookedMin();
        const QVariant max = cookedMax();
        if (value < min.toDouble()) {
            typedValue = min;
        } else if (value > max.toDouble()) {
            typedValue = max;
        }
    }
    return convertOk;
}

// ---------------------------------------------------------------- translators and units

void FactMetaData::setTranslators(Translator rawTranslator, Translator cookedTranslator)
{
    // The two functions must be inverses of each other and are therefore replaced together;
    // otherwise a value shown and entered again would change.
    _rawTranslator = rawTranslator;
    _cookedTranslator = cookedTranslator;
}

void FactMetaData::setRawUnits(const QString& rawUnits)
{
    _rawUnits = rawUnits;
    // Starts with the raw units as the displayed ones, so units that neither table knows are shown
    // as they are. setBuiltInTranslator() overwrites this when it finds a row.
    _cookedUnits = rawUnits;
    setBuiltInTranslator();
}

void FactMetaData::setUseTimeSeconds(bool bValue)
{
    // Matters for "secs" alone, which is shown in seconds instead of minutes when this is set. The
    // translators are chosen again only if the flag really changes.
    if (bValue != _useTimeSeconds) {
        _useTimeSeconds = bValue;
        setBuiltInTranslator();
    }
}

void FactMetaData::setBuiltInTranslator()
{
    // Choices and bitmasks hold codes rather than quantities, and values without units have
    // nothing to convert, so these cases get the identity functions. This comes before the table
    // searches so that a units text cannot bring a conversion back.
    if (!_enumStrings.isEmpty() || !_bitmaskStrings.isEmpty() || _rawUnits.isEmpty()
        || (_useTimeSeconds && _rawUnits == QLatin1String("secs"))) {
        _rawTranslator = _defaultTranslator;
        _cookedTranslator = _defaultTranslator;
        _cookedUnits = _rawUnits;
        return;
    }

    const QString lowerUnits = _rawUnits.toLower();
    // The fixed table goes first and applies to each numeric type, so integer "centi-degrees" are
    // converted too. The table steered by the settings is tried only when no row matches.
    for (const BuiltInTranslation_s& row : _rgBuiltInTranslations) {
        if (lowerUnits == QString(row.rawUnits).toLower()) {
            _cookedUnits = row.cookedUnits;
            setTranslators(row.rawTranslator, row.cookedTranslator);
            return;
        }
    }

    _setAppSettingsTranslators();
}

uint FactMetaData::_unitsSettingValue(UnitTypes type)
{
    uint value = 0;
    // Read afresh on each call, so the static conversion functions follow a changed setting at
    // once. Metadata objects keep the translators chosen earlier until setBuiltInTranslator() runs
    // again.
    if (FactEnvironment::instance()->unitsSettingValue(static_cast<int>(type), value)) {
        return value;
    }
    // No units settings yet: metric display units.
    switch (type) {
    case UnitHorizontalDistance:
    case UnitVerticalDistance:
    case UnitArea:
    case UnitSpeed:
        // 1 selects the rows for m, m^2 and m/s in the settings table.
        return 1;
    default:
        // 0 selects the rows for C and g.
        return 0;
    }
}

void FactMetaData::_setAppSettingsTranslators()
{
    // Only floating-point values follow the units settings. An integer in "m" stays in metres,
    // since a converted value such as 3.28 ft could not be held in its type.
    if (!_enumStrings.isEmpty() || (_type != Float && _type != Double)) {
        return;
    }
    const QString lowerUnits = _rawUnits.toLower();
    for (const AppSettingsTranslation_s& row : _rgAppSettingsTranslations) {
        if (lowerUnits != QString(row.rawUnits).toLower()) {
            continue;
        }
        // Each row with matching raw units is tested against the setting. For "m/s" with a setting
        // of 3 the rows m/s, ft/s and mph are passed over and km/h is taken.
        const uint settingValue = _unitsSettingValue(row.unitType);
        if (row.unitType == UnitHorizontalDistance) {
            _horizontalDistanceUnits = static_cast<int>(settingValue);
        }
        if (settingValue == row.unitOption) {
            _cookedUnits = row.cookedUnits;
            setTranslators(row.rawTranslator, row.cookedTranslator);
            return;
        }
    }
}

const FactMetaData::AppSettingsTranslation_s* FactMetaData::_findAppSettingsUnitsTranslation(const QString& rawUnits, UnitTypes type)
{
    // Returns a row of the static table, so the pointer stays valid for the life of the program
    // and must not be deleted.
    const QString lowerUnits = rawUnits.toLower();
    for (const AppSettingsTranslation_s& row : _rgAppSettingsTranslations) {
        if (lowerUnits != QString(row.rawUnits).toLower()) {
            continue;
        }
        uint settingValue = 0;
        if (type >= UnitHorizontalDistance && type <= UnitCoordinate) {
            settingValue = _unitsSettingValue(type);
        } else {
            qWarning() << "Unhandled FactMetaData::UnitTypes:" << static_cast<int>(type);
        }
        // Both the unit type and the setting have to match; for "m" with a horizontal setting of 0
        // the row that leads to "ft" is returned.
        if (row.unitType == type && settingValue == row.unitOption) {
            return &row;
        }
    }
    // Null when no row fits, for example when the setting holds an option the table does not list;
    // the callers then leave the value or text unconverted.
    return nullptr;
}

// Defines one static conversion function. rawTranslator converts from the base unit to the user's
// unit, cookedTranslator converts back, and without a matching row the value is returned
// unchanged.
#define APP_SETTINGS_CONVERT(fn, units, unitType, translator)                      \
    QVariant FactMetaData::fn(const QVariant& value)                                 \
    {                                                                                \
        const AppSettingsTranslation_s* row = _findAppSettingsUnitsTranslation(QStringLiteral(units), unitType); \
        return row ? row->translator(value) : value;                                 \
    }

// Each direction needs the same units and unit type as its partner and differs only in the
// translator, so that the two stay inverses.
APP_SETTINGS_CONVERT(metersToAppSettingsHorizontalDistanceUnits, "m", UnitHorizontalDistance, rawTranslator)
APP_SETTINGS_CONVERT(appSettingsHorizontalDistanceUnitsToMeters, "m", UnitHorizontalDistance, cookedTranslator)
APP_SETTINGS_CONVERT(metersToAppSettingsVerticalDistanceUnits, "vertical m", UnitVerticalDistance, rawTranslator)
APP_SETTINGS_CONVERT(appSettingsVerticalDistanceUnitsToMeters, "vertical m", UnitVerticalDistance, cookedTranslator)
APP_SETTINGS_CONVERT(squareMetersToAppSettingsAreaUnits, "m^2", UnitArea, rawTranslator)
APP_SETTINGS_CONVERT(appSettingsAreaUnitsToSquareMeters, "m^2", UnitArea, cookedTranslator)
APP_SETTINGS_CONVERT(gramsToAppSettingsWeightUnits, "g", UnitWeight, rawTranslator)
APP_SETTINGS_CONVERT(appSettingsWeightUnitsToGrams, "g", UnitWeight, cookedTranslator)
APP_SETTINGS_CONVERT(metersPerSecondToAppSettingsSpeedUnits, "m/s", UnitSpeed, rawTranslator)

#undef APP_SETTINGS_CONVERT

static QString unitsStringFor(const char* rawUnits, FactMetaData::UnitTypes type, const char* fallback)
{
    // Uses the same row search as the conversion functions, so the unit text always belongs to the
    // converted number.
    const FactMetaData::AppSettingsTranslation_s* row = FactMetaData::_findAppSettingsUnitsTranslation(QString(rawUnits), type);
    return row ? QString(row->cookedUnits) : QString(fallback);
}

QString FactMetaData::appSettingsHorizontalDistanceUnitsString() { return unitsStringFor("m", UnitHorizontalDistance, "m"); }
QString FactMetaData::appSettingsHorizontalDistanceText(double meters)
{
    // NaN and infinity would otherwise be printed as "nan m" or "inf m".
    if (!std::isfinite(meters)) {
        return QStringLiteral("N/A");
    }
    const bool feet = appSettingsHorizontalDistanceUnitsString() == QLatin1String("ft");
    double value = metersToAppSettingsHorizontalDistanceUnits(meters).toDouble();
    QString units = appSettingsHorizontalDistanceUnitsString();
    // The larger unit from one of it on: 1000 m, 5280 ft.
    const double perLargeUnit = feet ? 5280.0 : 1000.0;
    // The absolute value is compared, so negative distances switch units at the same size. 1500 m
    // becomes 1.5 km, and 2000 m, about 6562 ft, becomes about 1.24 mi.
    if (std::fabs(value) >= perLargeUnit) {
        value /= perLargeUnit;
        units = feet ? QStringLiteral("mi") : QStringLiteral("km");
        const double size = std::fabs(value);
        // Keeps about three significant digits: 1.50 km, 45.6 km, 250 km.
        const int decimals = size < 10 ? 2 : (size < 100 ? 1 : 0);
        return QStringLiteral("%1 %2").arg(QString::number(value, 'f', decimals), units);
    }
    // Below the larger unit, small distances get one decimal, as in "5.0 m", and from 10 on none,
    // as in "42 m".
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', std::fabs(value) < 10 ? 1 : 0), units);
}

QString FactMetaData::appSettingsVerticalDistanceUnitsString()   { return unitsStringFor("vertical m", UnitVerticalDistance, "m"); }
QString FactMetaData::appSettingsAreaUnitsString()               { return unitsStringFor("m^2", UnitArea, "m^2"); }
QString FactMetaData::appSettingsWeightUnitsString()             { return unitsStringFor("g", UnitWeight, "g"); }
QString FactMetaData::appSettingsSpeedUnitsString()              { return unitsStringFor("m/s", UnitSpeed, "m/s"); }

QVariant FactMetaData::_degreesToRadians(const QVariant& degrees)       { return QVariant(degrees.toDouble() * 0.017453292519943295); }
QVariant FactMetaData::_radiansToDegrees(const QVariant& radians)       { return QVariant(radians.toDouble() * 57.29577951308232); }
QVariant FactMetaData::_centiDegreesToDegrees(const QVariant& centiDegrees) { return QVariant(centiDegrees.toDouble() / 100.0); }
QVariant FactMetaData::_degreesToCentiDegrees(const QVariant& degrees)
{
    // Rounds to a whole number because centidegrees are kept as an integer; a plain cast would cut
    // off the fraction and lose up to one unit each time a value is shown and stored again.
    return QVariant(static_cast<int>(roundHalfUp(degrees.toDouble() * 100.0)));
}
// The two gimbal conventions differ in sign only, so both directions are the same negation: -90
// becomes 90 and back.
QVariant FactMetaData::_userGimbalDegreesToMavlinkGimbalDegrees(const QVariant& v) { return QVariant(-v.toDouble()); }
QVariant FactMetaData::_mavlinkGimbalDegreesToUserGimbalDegrees(const QVariant& v) { return QVariant(-v.toDouble()); }
// Also used for speed in ft/s, since the time part of the unit stays the same. 3.048 m gives 10
// ft.
QVariant FactMetaData::_metersToFeet(const QVariant& meters)            { return QVariant(meters.toDouble() / UnitConsts_s::feetToMeters); }
QVariant FactMetaData::_feetToMeters(const QVariant& feet)              { return QVariant(feet.toDouble() * UnitConsts_s::feetToMeters); }
QVariant FactMetaData::_squareMetersToSquareKilometers(const QVariant& v) { return QVariant(v.toDouble() * 0.000001); }
QVariant FactMetaData::_squareKilometersToSquareMeters(const QVariant& v) { return QVariant(v.toDouble() * 1000000.0); }
// 25000 m^2 gives 2.5 ha.
QVariant FactMetaData::_squareMetersToHectares(const QVariant& v)       { return QVariant(v.toDouble() * 0.0001); }
QVariant FactMetaData::_hectaresToSquareMeters(const QVariant& v)       { return QVariant(v.toDouble() / 0.0001); }
QVariant FactMetaData::_squareMetersToSquareFeet(const QVariant& v)     { return QVariant(v.toDouble() * 10.7639); }
QVariant FactMetaData::_squareFeetToSquareMeters(const QVariant& v)     { return QVariant(v.toDouble() * 0.0929); }
QVariant FactMetaData::_squareMetersToAcres(const QVariant& v)          { return QVariant(v.toDouble() * 0.000247105); }
QVariant FactMetaData::_acresToSquareMeters(const QVariant& v)          { return QVariant(v.toDouble() * 4046.86); }
QVariant FactMetaData::_squareMetersToSquareMiles(const QVariant& v)    { return QVariant(v.toDouble() * 3.86102e-7); }
QVariant FactMetaData::_squareMilesToSquareMeters(const QVariant& v)    { return QVariant(v.toDouble() / 3.86102e-7); }
// First to miles, then from per second to per hour: 10 m/s is about 22.4 mph.
QVariant FactMetaData::_metersPerSecondToMilesPerHour(const QVariant& v) { return QVariant(v.toDouble() / UnitConsts_s::milesToMeters * UnitConsts_s::secondsPerHour); }
QVariant FactMetaData::_milesPerHourToMetersPerSecond(const QVariant& v) { return QVariant(v.toDouble() * UnitConsts_s::milesToMeters / UnitConsts_s::secondsPerHour); }
// 10 m/s gives 0.01 km per second and, times 3600, 36 km/h.
QVariant FactMetaData::_metersPerSecondToKilometersPerHour(const QVariant& v) { return QVariant(v.toDouble() / 1000.0 * UnitConsts_s::secondsPerHour); }
QVariant FactMetaData::_kilometersPerHourToMetersPerSecond(const QVariant& v) { return QVariant(v.toDouble() * 1000.0 / UnitConsts_s::secondsPerHour); }
// The divisor is the number of metres in a nautical mile, so 10 m/s gives about 19.4 kn.
QVariant FactMetaData::_metersPerSecondToKnots(const QVariant& v)       { return QVariant(v.toDouble() * UnitConsts_s::secondsPerHour / (1000.0 * UnitConsts_s::knotsToKPH)); }
QVariant FactMetaData::_knotsToMetersPerSecond(const QVariant& v)       { return QVariant(v.toDouble() * 0.5144444444444445); }
QVariant FactMetaData::_percentToNorm(const QVariant& v)                { return QVariant(v.toDouble() / 100.0); }
QVariant FactMetaData::_normToPercent(const QVariant& v)                { return QVariant(v.toDouble() * 100.0); }
QVariant FactMetaData::_centimetersToInches(const QVariant& v)          { return QVariant(v.toDouble() / UnitConsts_s::inchesToCentimeters); }
QVariant FactMetaData::_inchesToCentimeters(const QVariant& v)          { return QVariant(v.toDouble() * UnitConsts_s::inchesToCentimeters); }
// Scale and offset both apply, so this suits temperatures and not temperature differences: 100 C
// gives 212 F.
QVariant FactMetaData::_celsiusToFarenheit(const QVariant& v)           { return QVariant(v.toDouble() * 1.8 + 32.0); }
// The offset is removed before scaling by 5/9, the reverse order of the other direction: 212 F
// gives 180 and then 100 C.
QVariant FactMetaData::_farenheitToCelsius(const QVariant& v)           { return QVariant((v.toDouble() - 32.0) * 0.5555555555555556); }
QVariant FactMetaData::_secondsToMinutes(const QVariant& v)             { return QVariant(v.toDouble() / 60.0); }
QVariant FactMetaData::_minutesToSeconds(const QVariant& v)             { return QVariant(v.toDouble() * 60.0); }
QVariant FactMetaData::_gramsToKilograms(const QVariant& v)             { return QVariant(v.toDouble() / 1000.0); }
QVariant FactMetaData::_kilogramsToGrams(const QVariant& v)             { return QVariant(v.toDouble() * 1000.0); }
QVariant FactMetaData::_gramsToOunces(const QVariant& v)                { return QVariant(v.toDouble() / UnitConsts_s::ouncesToGrams); }
QVariant FactMetaData::_ouncesToGrams(const QVariant& v)                { return QVariant(v.toDouble() * UnitConsts_s::ouncesToGrams); }
QVariant FactMetaData::_gramsToPunds(const QVariant& v)                 { return QVariant(v.toDouble() / UnitConsts_s::poundsToGrams); }
QVariant FactMetaData::_poundsToGrams(const QVariant& v)                { return QVariant(v.toDouble() * UnitConsts_s::poundsToGrams); }

// ---------------------------------------------------------------- JSON readers

void FactMetaData::_loadJsonDefines(const QJsonObject& jsonDefinesObject, QMap<QString, QString>& defineMap)
{
    for (auto it = jsonDefinesObject.constBegin(); it != jsonDefinesObject.constEnd(); ++it) {
        // The full key, such as "Orv.MetaData.Defines.Modes" for a define named "Modes", is what a
        // fact must write in its enum texts to refer to the define.
        const QString mapKey = QString(_jsonMetaDataDefinesName) + QLatin1Char('.') + it.key();
        // A define that is not a string is kept as an empty text, so a fact that refers to it gets
        // no entries from it.
        defineMap[mapKey] = it.value().isString() ? it.value().toString() : QString();
    }
}

QMap<QString, FactMetaData*> FactMetaData::createMapFromJsonFile(const QString& jsonFilename, QObject* metaDataParent)
{
    QMap<QString, FactMetaData*> metaDataMap;

    QString errorString;
    int version = 0;
    // Accepts version 1 only, given as both the lowest and the highest version. Any failure is
    // logged and gives an empty map, so a group built from it has facts without metadata instead
    // of stopping the program.
    const QJsonObject jsonObject = JsonHelper::openInternalOrvJsonFile(jsonFilename, QString(orvFileType), 1, 1, version, errorString);
    if (!errorString.isEmpty()) {
        qWarning() << "Internal Error: " << errorString;
        return metaDataMap;
    }

    // The facts array is required and the defines are optional; without them toObject() yields an
    // empty object and the define map stays empty.
    const QList<JsonHelper::KeyValidateInfo> keyInfoList = {
        { _jsonMetaDataDefinesName, QJsonValue::Object, false },
        { _jsonMetaDataFactsName,   QJsonValue::Array,  true },
    };
    if (!JsonHelper::validateKeys(jsonObject, keyInfoList, errorString)) {
        qWarning() << "Json document incorrect format:" << errorString;
        return metaDataMap;
    }

    QMap<QString, QString> defineMap;
    // The defines must be loaded before the facts, which look them up while being read.
    _loadJsonDefines(jsonObject.value(QString(_jsonMetaDataDefinesName)).toObject(), defineMap);
    const QJsonArray factArray = jsonObject.value(QString(_jsonMetaDataFactsName)).toArray();
    return createMapFromJsonArray(factArray, defineMap, metaDataParent);
}

QMap<QString, FactMetaData*> FactMetaData::createMapFromJsonArray(const QJsonArray& jsonArray, QMap<QString, QString>& defineMap, QObject* metaDataParent)
{
    // The map holds plain pointers. The objects belong to metaDataParent, and with a null parent
    // the caller has to delete them.
    QMap<QString, FactMetaData*> metaDataMap;
    for (int i = 0; i < jsonArray.count(); i++) {
        const QJsonValue jsonValue = jsonArray.at(i);
        if (!jsonValue.isObject()) {
            qWarning() << QStringLiteral("JsonValue at index %1 not an object").arg(i);
            // A bad entry is skipped and the rest of the array is still read.
            continue;
        }
        // Never null: an object that fails validation comes back as metadata without a name, which
        // the test below recognises.
        FactMetaData* metaData = createFromJsonObject(jsonValue.toObject(), defineMap, metaDataParent);
        if (metaData->name().isEmpty()) {
            // A fact object that failed validation has no usable name; keeping it
            // under the empty name would hide the next broken object as a duplicate.
            qWarning() << "Skipping invalid fact object at index" << i;
            delete metaData;
            continue;
        }
        // The first fact under a name wins. The later one is deleted here, since otherwise it
        // would linger as a child of the parent without being in the map.
        if (metaDataMap.contains(metaData->name())) {
            qWarning() << "Duplicate fact name:" << metaData->name();
            delete metaData;
        } else {
            metaDataMap[metaData->name()] = metaData;
        }
    }
    return metaDataMap;
}

namespace {

// Reads an array of { description, <number> } objects stored under arrayKey. Each entry's number
// goes through toValue before it is appended. A missing array is not an error.
template <typename T, typename ToValue>
bool parseDescribedArray(const QJsonObject& jsonObject, const char* arrayKey, const char* descriptionKey, const char* valueKey,
                         QStringList& rgDescriptions, QList<T>& rgValues, QString& errorString, ToValue toValue)
{
    // The outputs are cleared before anything else, so the caller sees no entries or error left
    // over from an earlier source.
    rgDescriptions.clear();
    rgValues.clear();
    errorString.clear();

    if (!jsonObject.contains(QString(arrayKey))) {
        return true;
    }

    const QList<JsonHelper::KeyValidateInfo> keyInfoList = {
        { descriptionKey, QJsonValue::String, true },
        { valueKey,       QJsonValue::Double, true },
    };

    const QJsonArray rgValueDescription = jsonObject.value(QString(arrayKey)).toArray();
    for (int i = 0; i < rgValueDescription.count(); i++) {
        if (rgValueDescription[i].type() != QJsonValue::Object) {
            errorString = QStringLiteral("Value at index %1 in \"%2\" array is not an object.").arg(i).arg(QString(arrayKey));
            // Entries read before the faulty one stay in the lists; the filled errorString is what
            // keeps createFromJsonObject() from using them.
            return false;
        }
        const QJsonObject descriptionObject = rgValueDescription[i].toObject();
        if (!JsonHelper::validateKeys(descriptionObject, keyInfoList, errorString)) {
            // The validation error is wrapped with the array's name and the index, so that the log
            // points to the entry.
            errorString = QStringLiteral("Object at index %1 in \"%2\" array failed validation '%3'.").arg(i).arg(QString(arrayKey)).arg(errorString);
            return false;
        }
        // Description and value are appended together, so both lists keep the same length and can
        // be paired by index.
        rgDescriptions.append(descriptionObject.value(QString(descriptionKey)).toString());
        rgValues.append(toValue(descriptionObject.value(QString(valueKey))));
    }
    return true;
}

} // namespace

bool FactMetaData::_parseValuesArray(const QJsonObject& jsonObject, QStringList& rgDescriptions, QList<double>& rgValues, QString& errorString)
{
    // The numbers are read as double whatever the fact's type is; createFromJsonObject() converts
    // them to that type afterwards.
    return parseDescribedArray(jsonObject, _enumValuesArrayJsonKey, _enumValuesArrayDescriptionJsonKey, _enumValuesArrayValueJsonKey,
                               rgDescriptions, rgValues, errorString,
                               [](const QJsonValue& value) { return value.toDouble(); });
}

bool FactMetaData::_parseBitmaskArray(const QJsonObject& jsonObject, QStringList& rgDescriptions, QList<int>& rgValues, QString& errorString)
{
    return parseDescribedArray(jsonObject, _enumBitmaskArrayJsonKey, _enumBitmaskArrayDescriptionJsonKey, _enumBitmaskArrayIndexJsonKey,
                               rgDescriptions, rgValues, errorString,
                               [](const QJsonValue& value) {
                                   const int index = value.toInt();
                                   // The JSON gives the position of the bit, not its value: index
                                   // 3 becomes 8. The remainder keeps the shift between 0 and 31,
                                   // since shifting a 32-bit number by 32 or more is undefined.
                                   const quint32 bit = 1u << (static_cast<quint32>(index) % 32u);
                                   return static_cast<int>(bit);
                               });
}

bool FactMetaData::_parseEnum(const QJsonObject& jsonObject, QMap<QString, QString>& defineMap, QStringList& rgDescriptions, QStringList& rgValues, QString& errorString)
{
    rgDescriptions.clear();
    rgValues.clear();
    errorString.clear();

    // A fact without "enumStrings" has no choices of this kind, which is not an error.
    if (!jsonObject.contains(QString(_enumStringsJsonKey))) {
        return true;
    }

    QString jsonStrings = jsonObject.value(QString(_enumStringsJsonKey)).toString();
    // The whole text must equal a define's full key to be replaced, so several facts can share one
    // list. Any other text is taken as the list itself.
    if (defineMap.contains(jsonStrings)) {
        jsonStrings = defineMap.value(jsonStrings);
    }
    QString jsonValues = jsonObject.value(QString(_enumValuesJsonKey)).toString();
    if (defineMap.contains(jsonValues)) {
        jsonValues = defineMap.value(jsonValues);
    }

    // Empty parts are dropped, so a trailing comma does no harm. "Off,On" with "0,1" gives two
    // pairs; spaces around the commas are kept as part of the entries.
    rgDescriptions = jsonStrings.split(QLatin1Char(','), Qt::SkipEmptyParts);
    rgValues = jsonValues.split(QLatin1Char(','), Qt::SkipEmptyParts);

    // The pairs are formed by index, so three names with two values cannot be matched and the fact
    // is left without choices.
    if (rgDescriptions.count() != rgValues.count()) {
        errorString = QStringLiteral("Enum strings/values count mismatch - strings:values %1:%2").arg(rgDescriptions.count()).arg(rgValues.count());
        return false;
    }
    return true;
}

FactMetaData* FactMetaData::createFromJsonObject(const QJsonObject& json, QMap<QString, QString>& defineMap, QObject* metaDataParent)
{
    QString errorString;

    // "default" and "increment" are not listed, because the kind of JSON value for a default
    // depends on the fact's type: it may be a number, a text, or null for "not set". They are
    // checked by conversion further down.
    const QList<JsonHelper::KeyValidateInfo> keyInfoList = {
        { _nameJsonKey,               QJsonValue::String, true },
        { _typeJsonKey,               QJsonValue::String, true },
        { _shortDescriptionJsonKey,   QJsonValue::String, false },
        { _longDescriptionJsonKey,    QJsonValue::String, false },
        { _unitsJsonKey,              QJsonValue::String, false },
        { _decimalPlacesJsonKey,      QJsonValue::Double, false },
        { _minJsonKey,                QJsonValue::Double, false },
        { _maxJsonKey,                QJsonValue::Double, false },
        { _hasControlJsonKey,         QJsonValue::Bool,   false },
        { _orvRebootRequiredJsonKey,  QJsonValue::Bool,   false },
        { _rebootRequiredJsonKey,     QJsonValue::Bool,   false },
        { _volatileJsonKey,           QJsonValue::Bool,   false },
        { _saveUserOverrideJsonKey,   QJsonValue::Bool,   false },
        { _categoryJsonKey,           QJsonValue::String, false },
        { _groupJsonKey,              QJsonValue::String, false },
        { _enumValuesArrayJsonKey,    QJsonValue::Array,  false },
        { _enumBitmaskArrayJsonKey,   QJsonValue::Array,  false },
        { _enumStringsJsonKey,        QJsonValue::String, false },
        { _enumValuesJsonKey,         QJsonValue::String, false },
    };
    if (!JsonHelper::validateKeys(json, keyInfoList, errorString)) {
        qWarning() << errorString;
        // Returned instead of null so that callers need no null check; the missing name marks it
        // as unusable.
        return new FactMetaData(Uint32, metaDataParent);
    }

    bool unknownType = false;
    const QString typeText = json.value(QString(_typeJsonKey)).toString();
    const ValueType_t type = stringToType(typeText, unknownType);
    if (unknownType) {
        qWarning() << "Unknown type" << typeText;
        return new FactMetaData(Uint32, metaDataParent);
    }

    // From here on the limits are those of the type, and the checks below use them until "min" and
    // "max" have been read.
    FactMetaData* metaData = new FactMetaData(type, metaDataParent);
    metaData->_name = json.value(QString(_nameJsonKey)).toString();

    // Choice lists: the first source that yields entries wins.
    QStringList enumDescriptions;
    QVariantList enumValues;
    QStringList bitmaskDescriptions;
    QList<int> bitmaskValues;

    {
        QStringList descriptions;
        QList<double> values;
        if (!_parseValuesArray(json, descriptions, values, errorString)) {
            qWarning() << QStringLiteral("FactMetaData::createFromJsonObject _parseValueDescriptionArray for %1 failed. %2").arg(metaData->name(), errorString);
        }
        enumDescriptions = descriptions;
        for (double v : values) {
            // Still double at this point; the conversion to the fact's type follows when the
            // choices are added.
            enumValues << QVariant(v);
        }
    }
    // A source that gave no entries hands over to the next one, even when it
    // failed; only the error of the last source read stops the choices.
    if (enumDescriptions.isEmpty()) {
        // This call clears errorString first, so an error from a "values" array that gave no
        // entries does not count any more.
        if (!_parseBitmaskArray(json, bitmaskDescriptions, bitmaskValues, errorString)) {
            qWarning() << QStringLiteral("FactMetaData::createFromJsonObject _parseBitmaskArray for %1 failed. %2").arg(metaData->name(), errorString);
        }
        if (bitmaskDescriptions.isEmpty()) {
            QStringList values;
            // Tried last, when neither array gave an entry. Its values are texts, which the
            // conversion below turns into the fact's type.
            if (!_parseEnum(json, defineMap, enumDescriptions, values, errorString)) {
                qWarning() << QStringLiteral("FactMetaData::createFromJsonObject _parseEnum for %1 failed. %2").arg(metaData->name(), errorString);
            }
            enumValues.clear();
            for (const QString& v : values) {
                enumValues << QVariant(v);
            }
        }
    }

    // After an error no choices are added at all, since a partly read list would make valid values
    // look wrong.
    if (errorString.isEmpty()) {
        for (int i = 0; i < bitmaskDescriptions.count(); i++) {
            metaData->addBitmaskInfo(bitmaskDescriptions[i], QVariant(bitmaskValues[i]));
        }
        for (int i = 0; i < enumDescriptions.count(); i++) {
            QVariant enumVariant;
            QString enumErrorString;
            // Converts the choice to the fact's type, so that it compares equal to values of that
            // type later. The declared limits are not read yet, so only the type's range counts:
            // 300 is dropped for a Uint8 while the other choices stay.
            if (metaData->convertAndValidateRaw(enumValues[i], false, enumVariant, enumErrorString)) {
                metaData->addEnumInfo(enumDescriptions[i], enumVariant);
            } else {
                qWarning() << "FactMetaData::createFromJsonObject convertAndValidateRaw on enum value for" << metaData->name() << "failed."
                           << " type:" << static_cast<int>(metaData->type()) << " value:" << enumValues[i]
                           << " error:" << enumErrorString;
            }
        }
    }
    // Enumerations and bitmasks make the translators identity.
    metaData->setBuiltInTranslator();

    if (json.contains(QString(_decimalPlacesJsonKey))) {
        const double decimals = json.value(QString(_decimalPlacesJsonKey)).toDouble();
        int places = 0;
        // Whole numbers are limited to the range from -1, which means derive from the increment,
        // to kMaxDecimalPlaces. The comparison is done on the double, so a huge number never
        // reaches the cast to int. A number with a fraction reads as 0.
        if (std::trunc(decimals) == decimals) {
            places = decimals > kMaxDecimalPlaces ? kMaxDecimalPlaces : (decimals < -1 ? -1 : static_cast<int>(decimals));
        }
        metaData->setDecimalPlaces(places);
    }
    metaData->setShortDescription(json.value(QString(_shortDescriptionJsonKey)).toString());
    metaData->setLongDescription(json.value(QString(_longDescriptionJsonKey)).toString());
    if (json.contains(QString(_unitsJsonKey))) {
        // Read after the choices, because setRawUnits() chooses the translators again and must
        // find the choices to keep them as identity.
        metaData->setRawUnits(json.value(QString(_unitsJsonKey)).toString());
    }

    QString typedErrorString;
    if (json.contains(QString(_defaultValueJsonKey))) {
        const QJsonValue jsonValue = json.value(QString(_defaultValueJsonKey));
        // JSON has no NaN, so null stands for a floating-point default that is not set. Other
        // types have no such value, and null goes through the normal conversion.
        if (jsonValue.type() == QJsonValue::Null && (type == Float || type == Double)) {
            metaData->setRawDefaultValue(type == Float ? QVariant(std::numeric_limits<float>::quiet_NaN())
                                                       : QVariant(std::numeric_limits<double>::quiet_NaN()));
        } else {
            QVariant typedValue;
            // Converted without a range check; setRawDefaultValue() then applies the type's range,
            // and the check below applies the declared limits.
            if (metaData->convertAndValidateRaw(jsonValue.toVariant(), true, typedValue, typedErrorString)) {
                metaData->setRawDefaultValue(typedValue);
            } else {
                qWarning() << "Invalid default value, name:" << metaData->name() << " type:" << static_cast<int>(type)
                           << " value:" << jsonValue << " error:" << typedErrorString;
            }
        }
    }

    if (json.contains(QString(_incrementJsonKey))) {
        QVariant typedValue;
        const QJsonValue jsonValue = json.value(QString(_incrementJsonKey));
        // Converted to the fact's type first and then stored as a double, so an increment has to
        // be valid for that type. A failed conversion leaves the increment unset.
        if (metaData->convertAndValidateRaw(jsonValue.toVariant(), true, typedValue, typedErrorString)) {
            metaData->setRawIncrement(typedValue.toDouble());
        } else {
            qWarning() << "Invalid increment value, name:" << metaData->name() << " type:" << static_cast<int>(type)
                       << " value:" << jsonValue << " error:" << typedErrorString;
        }
    }

    if (json.contains(QString(_minJsonKey))) {
        QVariant typedValue;
        const QJsonValue jsonValue = json.value(QString(_minJsonKey));
        if (metaData->convertAndValidateRaw(jsonValue.toVariant(), true, typedValue, typedErrorString)) {
            // setRawMin() refuses a minimum outside the type's range and keeps the type's own, so
            // a faulty file cannot widen the range.
            metaData->setRawMin(typedValue);
        } else {
            qWarning() << "Invalid min value, name:" << metaData->name() << " type:" << static_cast<int>(type)
                       << " value:" << jsonValue << " error:" << typedErrorString;
        }
    }

    if (json.contains(QString(_maxJsonKey))) {
        QVariant typedValue;
        const QJsonValue jsonValue = json.value(QString(_maxJsonKey));
        if (metaData->convertAndValidateRaw(jsonValue.toVariant(), true, typedValue, typedErrorString)) {
            // Likewise, a maximum above what the type can hold is refused and the type's maximum
            // stays.
            metaData->setRawMax(typedValue);
        } else {
            qWarning() << "Invalid max value, name:" << metaData->name() << " type:" << static_cast<int>(type)
                       << " value:" << jsonValue << " error:" << typedErrorString;
        }
    }

    // The default is read before the limits; hold it against the declared
    // limits too, so a resource can never declare a default the fact refuses.
    if (metaData->defaultValueAvailable() && isNumericType(type)) {
        const QVariant defaultValue = metaData->_rawDefaultValue;
        // A NaN default means "not set" and is exempt from the limits.
        const bool nanDefault = (type == Float || type == Double) && std::isnan(defaultValue.toDouble());
        if (!nanDefault && (!metaData->isInRawMinLimit(defaultValue) || !metaData->isInRawMaxLimit(defaultValue))) {
            qWarning() << "Invalid default value, name:" << metaData->name() << " type:" << static_cast<int>(type)
                       << " value:" << defaultValue << " error:" << "outside min/max range";
            // For a default of 5 with a declared minimum of 10 the fact ends up with no default,
            // rather than one moved to the limit.
            metaData->clearRawDefaultValue();
        }
    }

    // Without the key a fact counts as having a control; the reboot and volatile flags below are
    // false when absent.
    metaData->setHasControl(json.value(QString(_hasControlJsonKey)).toBool(true));
    metaData->setOrvRebootRequired(json.value(QString(_orvRebootRequiredJsonKey)).toBool(false));
    metaData->setVehicleRebootRequired(json.value(QString(_rebootRequiredJsonKey)).toBool(false));
    // A true value also makes the fact read-only, through setVolatileValue().
    metaData->setVolatileValue(json.value(QString(_volatileJsonKey)).toBool(false));
    // Set only if the key is present, so the class's own initial value holds otherwise. The group
    // and category below keep kDefaultGroup and kDefaultCategory in the same way.
    if (json.contains(QString(_saveUserOverrideJsonKey))) {
        metaData->setSaveUserOverride(json.value(QString(_saveUserOverrideJsonKey)).toBool());
    }
    if (json.contains(QString(_groupJsonKey))) {
        metaData->setGroup(json.value(QString(_groupJsonKey)).toString());
    }
    if (json.contains(QString(_categoryJsonKey))) {
        metaData->setCategory(json.value(QString(_categoryJsonKey)).toString());
    }

    return metaData;
}
