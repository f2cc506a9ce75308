/*
 * Carries a value between two scales, raw and cooked, through a pair of function pointers held per
 * instance: the raw translator takes raw to cooked, the cooked translator takes it back. Metadata
 * is filled through the setters or by the static JSON readers, which hand a map of defines down
 * from array to object. Limits, default and increment are held raw, and their cooked forms are
 * derived on request. Validation depends on the type, limits, choices and translators, so set
 * these before checking a value. The horizontal distance unit choice is static and shared by all
 * instances.
 */
#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <cmath>
#include <limits>

/// Describes the value of one Fact: type, limits, default, units with the
/// translators between raw and cooked values, enumerations, bitmasks and flags.
class FactMetaData : public QObject
{
    Q_OBJECT

public:
    // The numbers run on from Uint8 = 0, so Double is 9 and IPAddress is 14; inserting an entry in
    // the middle shifts all later ones. Q_ENUM makes the names available to Qt's meta-object
    // system, so renaming an entry also changes what reflection and QML see.
    enum ValueType_t {
        Uint8 = 0,
        Int8,
        Uint16,
        Int16,
        Uint32,
        Int32,
        Uint64,
        Int64,
        Float,
        Double,
        String,
        Bool,
        ElapsedSeconds,
        Custom,
        IPAddress,
    };
    Q_ENUM(ValueType_t)

    enum UnitTypes {
        UnitHorizontalDistance = 0,
        UnitVerticalDistance,
        UnitArea,
        UnitSpeed,
        UnitTemperature,
        UnitWeight,
        UnitCoordinate,
    };

    // A bare function pointer: a static member or a lambda without captures fits, a lambda that
    // captures does not. A translator that depends on a setting therefore has to read it from
    // static or global state.
    typedef QVariant (*Translator)(const QVariant& from);
    // Receives the cooked value, so a raw value has to pass through the raw translator before it
    // is handed to this function.
    typedef QString (*CustomCookedValidator)(const QVariant& cookedValue);

    // Each factor multiplies in the direction of its name and divides the other way: 10 ft *
    // 0.3048 = 3.048 m, and 3.048 m / 0.3048 = 10 ft. For areas the length factor applies twice,
    // so 1 square foot is 0.3048 * 0.3048, about 0.0929 square metres.
    struct UnitConsts_s {
        static constexpr double poundsToGrams       = 453.592;
        static constexpr double ouncesToGrams       = 28.3495;
        static constexpr double inchesToCentimeters = 2.54;
        static constexpr double feetToMeters        = 0.3048;
        static constexpr double milesToMeters       = 1609.344;
        static constexpr double knotsToKPH          = 1.852;
        static constexpr double secondsPerHour      = 3600.0;
    };

    // A plain aggregate, so a brace-initialised row depends on this field order. Both translators
    // have the same type and the compiler won't notice if they are swapped: raw to cooked comes
    // first, cooked to raw second.
    struct AppSettingsTranslation_s {
        const char* rawUnits;
        const char* cookedUnits;
        UnitTypes   unitType;
        uint        unitOption;
        Translator  rawTranslator;
        Translator  cookedTranslator;
    };

    explicit FactMetaData(QObject* parent = nullptr);
    FactMetaData(ValueType_t type, QObject* parent = nullptr);
    FactMetaData(ValueType_t type, const QString& name, QObject* parent = nullptr);
    // Still a copy constructor, because the second argument has a default. QObject itself cannot
    // be copied, so the copy is a separate object with its own identity, and its parent is the
    // argument given here; without one the caller owns it.
    FactMetaData(const FactMetaData& other, QObject* parent = nullptr);

    // Written by hand because QObject's deleted assignment rules out a generated one. A field
    // added to this class has to be considered here as well, or assignment may leave the old value
    // in place.
    const FactMetaData& operator=(const FactMetaData& other);

    // ---- JSON readers
    static QMap<QString, FactMetaData*> createMapFromJsonFile(const QString& jsonFilename, QObject* metaDataParent);
    // The map holds bare pointers and never deletes them. Their lifetime rests on the QObject
    // parent, or on the caller if there is none, and once the objects are destroyed the map's
    // pointers dangle. defineMap is a non-const reference, so the caller must supply a real map
    // even if it is empty.
    static QMap<QString, FactMetaData*> createMapFromJsonArray(const QJsonArray& jsonArray, QMap<QString, QString>& defineMap, QObject* metaDataParent);
    static FactMetaData* createFromJsonObject(const QJsonObject& json, QMap<QString, QString>& defineMap, QObject* metaDataParent);

    // ---- type helpers
    static QString     typeToString(ValueType_t type);
    // Failure cannot be read from the return value, since every enumerator is also a legitimate
    // result; test unknownType before using the type.
    static ValueType_t stringToType(const QString& typeString, bool& unknownType);
    static size_t      typeToSize(ValueType_t type);
    static bool        _isValidIP(const QString& ip);

    static QString defaultCategory() { return QString(kDefaultCategory); }
    static QString defaultGroup()    { return QString(kDefaultGroup); }

    // ---- getters
    int          decimalPlaces() const;
    QVariant     rawDefaultValue() const;
    // Goes through rawDefaultValue() and then the raw translator, so with _radiansToDegrees
    // installed a raw default of 3.14159 comes out as about 180. Check defaultValueAvailable()
    // first.
    QVariant     cookedDefaultValue() const { return _rawTranslator(rawDefaultValue()); }
    bool         defaultValueAvailable() const { return _defaultValueAvailable; }
    QStringList  bitmaskStrings() const { return _bitmaskStrings; }
    QVariantList bitmaskValues() const { return _bitmaskValues; }
    QStringList  enumStrings() const { return _enumStrings; }
    QVariantList enumValues() const { return _enumValues; }
    QStringList  enumStringsFiltered() const { return _enumStringsFiltered; }
    QVariantList enumValuesFiltered() const { return _enumValuesFiltered; }
    QString      category() const { return _category; }
    QString      group() const { return _group; }
    QString      longDescription() const { return _longDescription; }
    QVariant     rawMax() const { return _rawMax; }
    // The raw and cooked ranges need not run in the same direction. A translator that flips the
    // sign turns raw -90..30 into cooked 90..-30, where the translated raw maximum is the smaller
    // end. Keep this in mind here and in cookedMin() when changing how the limits are derived.
    QVariant     cookedMax() const;
    bool         maxIsDefaultForType() const { return _maxIsDefaultForType; }
    QVariant     rawMin() const { return _rawMin; }
    QVariant     cookedMin() const;
    bool         minIsDefaultForType() const { return _minIsDefaultForType; }
    QString      name() const { return _name; }
    QString      shortDescription() const { return _shortDescription; }
    ValueType_t  type() const { return _type; }
    QString      rawUnits() const { return _rawUnits; }
    QString      cookedUnits() const { return _cookedUnits; }
    bool         vehicleRebootRequired() const { return _vehicleRebootRequired; }
    bool         orvRebootRequired() const { return _orvRebootRequired; }
    bool         hasControl() const { return _hasControl; }
    bool         readOnly() const { return _readOnly; }
    bool         writeOnly() const { return _writeOnly; }
    bool         volatileValue() const { return _volatile; }
    bool         saveUserOverride() const { return _saveUserOverride; }
    bool         useTimeSeconds() const { return _useTimeSeconds; }
    // NaN until setRawIncrement() is called. NaN is unequal even to itself, so test for it with
    // std::isnan() and not with ==.
    double       rawIncrement() const { return _rawIncrement; }
    double       cookedIncrement() const;
    Translator   rawTranslator() const { return _rawTranslator; }
    Translator   cookedTranslator() const { return _cookedTranslator; }
    CustomCookedValidator customCookedValidator() const { return _customCookedValidator; }

    bool isInRawMinLimit(const QVariant& variantValue) const;
    bool isInRawMaxLimit(const QVariant& variantValue) const;

    // ---- setters
    void setDecimalPlaces(int decimalPlaces) { _decimalPlaces = decimalPlaces; }

    // The most decimal places the readers of the vehicle's metadata take: a value is
    // formatted with as many digits as asked for, and a file that asks for millions
    // would build a string that long for every value shown.
    static constexpr int kMaxDecimalPlaces = 18;
    void setRawDefaultValue(const QVariant& rawDefaultValue);
    // Strings and values are two lists matched by position, so both need the same length and
    // order. The enum lists follow the same rule.
    void setBitmaskInfo(const QStringList& strings, const QVariantList& values);
    void addBitmaskInfo(const QString& name, const QVariant& value);
    void setEnumInfo(const QStringList& strings, const QVariantList& values);
    void addEnumInfo(const QString& name, const QVariant& value);
    // Takes a position in the lists, not an enum value. A plain number selects this overload: with
    // values 10, 20, 30, removeEnumInfo(2) addresses the entry holding 30. To name an entry by its
    // value, pass removeEnumInfo(QVariant(20)).
    void removeEnumInfo(int index);
    void removeEnumInfo(const QVariant& value);
    void filterOutEnumInfo(const QVariant& value);
    void setCategory(const QString& category) { _category = category; }
    void setGroup(const QString& group) { _group = group; }
    void setLongDescription(const QString& longDescription) { _longDescription = longDescription; }
    void setRawMax(const QVariant& rawMax);
    void setRawMin(const QVariant& rawMin);
    void setName(const QString& name) { _name = name; }
    void setShortDescription(const QString& shortDescription) { _shortDescription = shortDescription; }
    void setRawUnits(const QString& rawUnits);
    void setVehicleRebootRequired(bool rebootRequired) { _vehicleRebootRequired = rebootRequired; }
    void setOrvRebootRequired(bool rebootRequired) { _orvRebootRequired = rebootRequired; }
    void setRawIncrement(double increment) { _rawIncrement = increment; }
    void setHasControl(bool bValue) { _hasControl = bValue; }
    void setReadOnly(bool bValue) { _readOnly = bValue; }
    void setWriteOnly(bool bValue) { _writeOnly = bValue; }
    void setVolatileValue(bool bValue);
    void setSaveUserOverride(bool bValue) { _saveUserOverride = bValue; }
    void setUseTimeSeconds(bool bValue);
    // Takes both directions together because they have to be inverses: a value is shown through
    // one and an edit comes back through the other, so a mismatched pair would shift the value on
    // each round trip. Neither may be null, since cookedDefaultValue() calls the raw translator
    // without a check.
    void setTranslators(Translator rawTranslator, Translator cookedTranslator);
    void setBuiltInTranslator();
    void setCustomCookedValidator(CustomCookedValidator customValidator) { _customCookedValidator = customValidator; }

    /// Drops the default value (no default available afterwards).
    void clearRawDefaultValue();

    // ---- conversion and validation
    bool convertAndValidateRaw(const QVariant& rawValue, bool convertOnly, QVariant& typedValue, QString& errorString) const;
    // Raw and cooked values are both plain QVariants, so the compiler cannot catch a value passed
    // to the wrong one of these two methods. With radians shown as degrees, a raw 1.57 given here
    // would be read as 1.57 degrees instead of about 90.
    bool convertAndValidateCooked(const QVariant& cookedValue, bool convertOnly, QVariant& typedValue, QString& errorString) const;
    bool clampValue(const QVariant& cookedValue, QVariant& typedValue) const;
    /// Why a value read back from where it was kept (a settings file) is not one this
    /// metadata allows: not of its type, outside its limits, not one of its choices or
    /// refused by its custom validator. Empty when it is allowed; typedValue is then
    /// the value in the metadata's type.
    QString storedValueRefusal(const QVariant& rawValue, QVariant& typedValue) const;

    // ---- app-settings unit conversions
    static QVariant metersToAppSettingsHorizontalDistanceUnits(const QVariant& meters);
    static QVariant appSettingsHorizontalDistanceUnitsToMeters(const QVariant& distance);
    static QString  appSettingsHorizontalDistanceUnitsString();
    // A horizontal distance as the operator reads it: in the chosen units, switching to
    // km (or miles) from 1 km (1 mile) on, with fewer decimals the larger it is.
    static QString  appSettingsHorizontalDistanceText(double meters);
    static QVariant metersToAppSettingsVerticalDistanceUnits(const QVariant& meters);
    static QVariant appSettingsVerticalDistanceUnitsToMeters(const QVariant& distance);
    static QString  appSettingsVerticalDistanceUnitsString();
    static QVariant squareMetersToAppSettingsAreaUnits(const QVariant& squareMeters);
    static QVariant appSettingsAreaUnitsToSquareMeters(const QVariant& area);
    static QString  appSettingsAreaUnitsString();
    static QVariant gramsToAppSettingsWeightUnits(const QVariant& grams);
    static QVariant appSettingsWeightUnitsToGrams(const QVariant& weight);
    static QString  appSettingsWeightUnitsString();
    // Speed has a conversion in this direction only; unlike distance, area and weight, it has no
    // app-settings counterpart leading back to the base unit.
    static QVariant metersPerSecondToAppSettingsSpeedUnits(const QVariant& metersPerSecond);
    static QString  appSettingsSpeedUnitsString();
    static int      getAppSettingsHorizonDistanceUnits() { return _horizontalDistanceUnits; }

    static const AppSettingsTranslation_s* _findAppSettingsUnitsTranslation(const QString& rawUnits, UnitTypes type);

    // ---- translators
    static QVariant _defaultTranslator(const QVariant& from) { return from; }
    // The converters from here on share the Translator signature, so they can be stored directly
    // as an instance's translators. They come in inverse pairs, and a pair should be changed
    // together.
    static QVariant _degreesToRadians(const QVariant& degrees);
    static QVariant _radiansToDegrees(const QVariant& radians);
    static QVariant _centiDegreesToDegrees(const QVariant& centiDegrees);
    static QVariant _degreesToCentiDegrees(const QVariant& degrees);
    static QVariant _userGimbalDegreesToMavlinkGimbalDegrees(const QVariant& userGimbalDegrees);
    static QVariant _mavlinkGimbalDegreesToUserGimbalDegrees(const QVariant& mavlinkGimbalDegrees);
    static QVariant _metersToFeet(const QVariant& meters);
    static QVariant _feetToMeters(const QVariant& feet);
    static QVariant _squareMetersToSquareKilometers(const QVariant& squareMeters);
    static QVariant _squareKilometersToSquareMeters(const QVariant& squareKilometers);
    static QVariant _squareMetersToHectares(const QVariant& squareMeters);
    static QVariant _hectaresToSquareMeters(const QVariant& hectares);
    static QVariant _squareMetersToSquareFeet(const QVariant& squareMeters);
    static QVariant _squareFeetToSquareMeters(const QVariant& squareFeet);
    static QVariant _squareMetersToAcres(const QVariant& squareMeters);
    static QVariant _acresToSquareMeters(const QVariant& acres);
    static QVariant _squareMetersToSquareMiles(const QVariant& squareMeters);
    static QVariant _squareMilesToSquareMeters(const QVariant& squareMiles);
    static QVariant _metersPerSecondToMilesPerHour(const QVariant& metersPerSecond);
    static QVariant _milesPerHourToMetersPerSecond(const QVariant& milesPerHour);
    static QVariant _metersPerSecondToKilometersPerHour(const QVariant& metersPerSecond);
    static QVariant _kilometersPerHourToMetersPerSecond(const QVariant& kilometersPerHour);
    // Worked example: 10 m/s is 36 km/h, and 36 / 1.852 gives about 19.44 knots.
    static QVariant _metersPerSecondToKnots(const QVariant& metersPerSecond);
    static QVariant _knotsToMetersPerSecond(const QVariant& knots);
    static QVariant _percentToNorm(const QVariant& percent);
    static QVariant _normToPercent(const QVariant& normalized);
    static QVariant _centimetersToInches(const QVariant& centimeters);
    static QVariant _inchesToCentimeters(const QVariant& inches);
    // Involves an offset as well as a factor: 100 degrees Celsius is 212 Fahrenheit. It suits
    // temperatures but not differences, as a step of 1 degree Celsius is 1.8 Fahrenheit.
    static QVariant _celsiusToFarenheit(const QVariant& celsius);
    static QVariant _farenheitToCelsius(const QVariant& farenheit);
    static QVariant _secondsToMinutes(const QVariant& seconds);
    static QVariant _minutesToSeconds(const QVariant& minutes);
    static QVariant _gramsToKilograms(const QVariant& grams);
    static QVariant _kilogramsToGrams(const QVariant& kg);
    static QVariant _gramsToOunces(const QVariant& grams);
    static QVariant _ouncesToGrams(const QVariant& oz);
    static QVariant _gramsToPunds(const QVariant& grams);
    static QVariant _poundsToGrams(const QVariant& lbs);

    static QVariant _minForType(ValueType_t type);
    static QVariant _maxForType(ValueType_t type);

    static const char* orvFileType;
    static const char* kDefaultCategory;
    static const char* kDefaultGroup;

    static const char* _nameJsonKey;
    static const char* _typeJsonKey;
    static const char* _shortDescriptionJsonKey;
    static const char* _longDescriptionJsonKey;
    static const char* _unitsJsonKey;
    static const char* _decimalPlacesJsonKey;
    static const char* _defaultValueJsonKey;
    static const char* _incrementJsonKey;
    static const char* _minJsonKey;
    static const char* _maxJsonKey;
    static const char* _hasControlJsonKey;
    static const char* _orvRebootRequiredJsonKey;
    static const char* _rebootRequiredJsonKey;
    static const char* _volatileJsonKey;
    static const char* _saveUserOverrideJsonKey;
    static const char* _categoryJsonKey;
    static const char* _groupJsonKey;
    static const char* _enumValuesArrayJsonKey;
    static const char* _enumValuesArrayDescriptionJsonKey;
    static const char* _enumValuesArrayValueJsonKey;
    static const char* _enumBitmaskArrayJsonKey;
    static const char* _enumBitmaskArrayDescriptionJsonKey;
    static const char* _enumBitmaskArrayIndexJsonKey;
    static const char* _enumStringsJsonKey;
    static const char* _enumValuesJsonKey;
    static const char* _jsonMetaDataFactsName;
    static const char* _jsonMetaDataDefinesName;

private:
    void _setAppSettingsTranslators();
    QString _limitText(const QVariant& limit, bool cookedLimit) const;
    // The limits are arguments and not read from the fields, so the same check can serve either
    // scale. The value and both limits must be in the same scale.
    bool _inRange(const QVariant& typedValue, const QVariant& min, const QVariant& max) const;

    // Values come out as strings and still need converting to the fact's type, whereas
    // _parseValuesArray() delivers doubles and _parseBitmaskArray() ints. In all three,
    // descriptions and values pair up by position, and the bool result tells whether the lists can
    // be used.
    static bool _parseEnum(const QJsonObject& jsonObject, QMap<QString, QString>& defineMap, QStringList& rgDescriptions, QStringList& rgValues, QString& errorString);
    // Values travel as double, which is exact for whole numbers up to 2^53 (9007199254740992);
    // beyond that neighbouring integers can collapse into one.
    static bool _parseValuesArray(const QJsonObject& jsonObject, QStringList& rgDescriptions, QList<double>& rgValues, QString& errorString);
    static bool _parseBitmaskArray(const QJsonObject& jsonObject, QStringList& rgDescriptions, QList<int>& rgValues, QString& errorString);
    static void _loadJsonDefines(const QJsonObject& jsonDefinesObject, QMap<QString, QString>& defineMap);
    static uint _unitsSettingValue(UnitTypes type);

    // Declared without a bound, so the number of rows is known only after the definition; code
    // that sees just this header cannot take its size.
    static const AppSettingsTranslation_s _rgAppSettingsTranslations[];
    static int _horizontalDistanceUnits;

    // Has no initialiser here, unlike the fields with a fixed starting value, so every constructor
    // must set it.
    ValueType_t  _type;
    // Starts at -1, which is no usable digit count. setDecimalPlaces() stores its argument
    // unchanged, so a reader of outside metadata has to apply kMaxDecimalPlaces before calling it.
    int          _decimalPlaces = -1;
    // The initial 0 looks just like a real default of zero; _defaultValueAvailable is what tells
    // the two apart.
    QVariant     _rawDefaultValue = QVariant(0);
    bool         _defaultValueAvailable = false;
    QStringList  _bitmaskStrings;
    QVariantList _bitmaskValues;
    QStringList  _enumStrings;
    QVariantList _enumValues;
    // Kept apart from _enumStrings and _enumValues, so a choice can be left out of the filtered
    // lists while the full lists still know it.
    QStringList  _enumStringsFiltered;
    QVariantList _enumValuesFiltered;
    QString      _category;
    QString      _group;
    QString      _longDescription;
    QVariant     _rawMax;
    bool         _maxIsDefaultForType = true;
    QVariant     _rawMin;
    bool         _minIsDefaultForType = true;
    QString      _name;
    QString      _shortDescription;
    QString      _rawUnits;
    // Has no setter of its own: it has to agree with the installed translators, so code that
    // changes one must keep the other in step.
    QString      _cookedUnits;
    // Both translators start as the identity, so cooked equals raw until others are installed and
    // the pointers can be called without a null check.
    Translator   _rawTranslator = _defaultTranslator;
    Translator   _cookedTranslator = _defaultTranslator;
    bool         _vehicleRebootRequired = false;
    bool         _orvRebootRequired = false;
    double       _rawIncrement = std::numeric_limits<double>::quiet_NaN();
    bool         _hasControl = true;
    bool         _readOnly = false;
    bool         _writeOnly = false;
    bool         _volatile = false;
    bool         _saveUserOverride = false;
    bool         _useTimeSeconds = true;
    // Null means no extra check is installed, so test the pointer before calling it.
    CustomCookedValidator _customCookedValidator = nullptr;
};
