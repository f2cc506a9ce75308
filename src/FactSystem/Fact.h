/*
 * Declares a value object that C++ code and QML share. QML reads through properties, writes
 * through the virtual Gui slots and refreshes on the notify signals, while program code uses the
 * plain getters and setters. Descriptions, limits, units and choices come from a metadata object
 * that may be shared between facts, whereas the raw value, ignore flags and added enum entries
 * belong to the single fact. Properties marked CONSTANT are expected not to change once QML has
 * read them, so settle the metadata before a page binds to the fact.
 */
#pragma once

#include "FactMetaData.h"

#include "OrvLoggingCategory.h"
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

// A forward declaration is enough, since only pointers to the model appear here.
class FactValueSliderListModel;

ORV_DECLARE_LOGGING_CATEGORY(SklRebootRequiredWarning)

/// A named, typed value with metadata: kept in raw units, shown in cooked units.
class Fact : public QObject
{
    Q_OBJECT

    Q_PROPERTY(int          componentId             READ componentId                CONSTANT)
    Q_PROPERTY(QStringList  bitmaskStrings          READ bitmaskStrings             NOTIFY bitmaskStringsChanged)
    Q_PROPERTY(QVariantList bitmaskValues           READ bitmaskValues              NOTIFY bitmaskValuesChanged)
    Q_PROPERTY(QStringList  selectedBitmaskStrings  READ selectedBitmaskStrings     NOTIFY valueChanged)
    Q_PROPERTY(int          decimalPlaces           READ decimalPlaces              NOTIFY metaDataChanged)
    Q_PROPERTY(QVariant     defaultValue            READ cookedDefaultValue         CONSTANT)
    Q_PROPERTY(QString      defaultValueString      READ cookedDefaultValueString   CONSTANT)
    Q_PROPERTY(bool         defaultValueAvailable   READ defaultValueAvailable      CONSTANT)
    Q_PROPERTY(int          enumIndex               READ enumIndex                  WRITE setEnumIndexGui       NOTIFY valueChanged)
    Q_PROPERTY(QStringList  enumStrings             READ enumStrings                NOTIFY enumsChanged)
    Q_PROPERTY(QStringList  enumStringsFiltered     READ enumStringsFiltered        NOTIFY enumsChanged)
    Q_PROPERTY(QString      enumStringValue         READ enumStringValue            WRITE setEnumStringValueGui NOTIFY valueChanged)
    Q_PROPERTY(QVariantList enumValues              READ enumValues                 NOTIFY enumsChanged)
    Q_PROPERTY(QVariantList enumValuesFiltered      READ enumValuesFiltered         NOTIFY enumsChanged)
    Q_PROPERTY(QString      category                READ category                   CONSTANT)
    Q_PROPERTY(QString      group                   READ group                      CONSTANT)
    Q_PROPERTY(QString      longDescription         READ longDescription            CONSTANT)
    Q_PROPERTY(QVariant     max                     READ cookedMax                  NOTIFY cookedMaxValueChanged)
    Q_PROPERTY(QVariant     rawMax                  READ rawMax                     NOTIFY rawMaxValueChanged)
    Q_PROPERTY(QString      maxString               READ cookedMaxString            CONSTANT)
    Q_PROPERTY(bool         maxIsDefaultForType     READ maxIsDefaultForType        CONSTANT)
    Q_PROPERTY(QVariant     min                     READ cookedMin                  NOTIFY cookedMinValueChanged)
    Q_PROPERTY(QVariant     rawMin                  READ rawMin                     NOTIFY rawMinValueChanged)
    Q_PROPERTY(QString      minString               READ cookedMinString            CONSTANT)
    Q_PROPERTY(bool         minIsDefaultForType     READ minIsDefaultForType        CONSTANT)
    Q_PROPERTY(QString      name                    READ name                       CONSTANT)
    Q_PROPERTY(bool         vehicleRebootRequired   READ vehicleRebootRequired      CONSTANT)
    Q_PROPERTY(bool         orvRebootRequired       READ orvRebootRequired          CONSTANT)
    Q_PROPERTY(QString      shortDescription        READ shortDescription           CONSTANT)
    Q_PROPERTY(QString      units                   READ cookedUnits                CONSTANT)
    Q_PROPERTY(QVariant     value                   READ _qmlCookedValue            WRITE setCookedValueGui     NOTIFY valueChanged)
    Q_PROPERTY(QVariant     rawValue                READ _qmlRawValue               WRITE setRawValueGui        NOTIFY rawValueChanged)
    Q_PROPERTY(bool         valueEqualsDefault      READ valueEqualsDefault         NOTIFY valueChanged)
    Q_PROPERTY(QString      valueString             READ _qmlValueString            NOTIFY valueChanged)
    Q_PROPERTY(QString      enumOrValueString       READ _qmlEnumOrValueString      NOTIFY valueChanged)
    Q_PROPERTY(double       increment               READ cookedIncrement            CONSTANT)
    Q_PROPERTY(bool         typeIsString            READ typeIsString               CONSTANT)
    Q_PROPERTY(bool         typeIsBool              READ typeIsBool                 CONSTANT)
    Q_PROPERTY(bool         hasControl              READ hasControl                 CONSTANT)
    Q_PROPERTY(bool         readOnly                READ readOnly                   CONSTANT)
    Q_PROPERTY(bool         writeOnly               READ writeOnly                  CONSTANT)
    Q_PROPERTY(bool         volatileValue           READ volatileValue              CONSTANT)
    Q_PROPERTY(bool         controlVisible          READ controlVisible             NOTIFY controlVisibleChanged)

public:
    // The component id stays -1 and the type Int32 until something else is assigned.
    explicit Fact(QObject* parent = nullptr);
    Fact(int componentId, const QString& name, FactMetaData::ValueType_t type, QObject* parent = nullptr);
    // For application settings: the name and type come from the metadata, and the component id is
    // 0. The fact keeps the pointer and does not delete it.
    Fact(const QString& settingsGroup, FactMetaData* metaData, QObject* parent = nullptr);
    // QObject state is not copied: the parent comes from the argument, and connections to the
    // other fact stay with that fact.
    Fact(const Fact& other, QObject* parent = nullptr);
    ~Fact() override;

    const Fact& operator=(const Fact& other);

    // Takes text as typed in an editor, in cooked units, and returns the error text. convertOnly
    // is passed on to the metadata.
    Q_INVOKABLE QString validate(const QString& cookedValue, bool convertOnly);
    Q_INVOKABLE QVariant clamp(const QString& cookedValue);
    // The limit is given in raw units, although editors usually show the cooked one.
    Q_INVOKABLE void setMin(const QVariant& inVal);
    Q_INVOKABLE void setMax(const QVariant& inVal);
    Q_INVOKABLE void setDefault(const QVariant& inVal);
    Q_INVOKABLE void setUnits(const QString& inVal);
    // Affects this fact only and emits nothing; it matters the next time a change is checked for a
    // notice.
    Q_INVOKABLE void _setIgnoreOrvRebootRequired(bool ignore) { _ignoreOrvRebootRequired = ignore; }
    Q_INVOKABLE void _setIgnoreVehicleRebootRequired(bool ignore) { _ignoreVehicleRebootRequired = ignore; }
    // The fact keeps ownership of the returned model, which is gone after the fact is destroyed or
    // assigned to.
    Q_INVOKABLE FactValueSliderListModel* valueSliderModel();
    Q_INVOKABLE void setRawValue(const QVariant& value);

    // ---- values
    QVariant rawValue() const { return _rawValue; }
    QVariant cookedValue() const;
    // Signals even when the value is unchanged, for callers that need the write passed on again.
    // Conversion can still fail, and then nothing is sent.
    void forceSetRawValue(const QVariant& value);
    void setCookedValue(const QVariant& value);
    // Entry point for a value that arrives from the container's side; always ends with
    // vehicleUpdated.
    void _containerSetRawValue(const QVariant& value);

    // The metadata must stay valid for as long as this fact refers to it. With the second argument
    // true, an available default overwrites the current value.
    void setMetaData(FactMetaData* metaData, bool setDefaultFromMetaData = false);
    // Not const, because a fact still reading the shared type defaults gets its own copy here.
    FactMetaData* metaData();

    // To group changes, switch sending off, write the values, switch it on again and then call
    // sendDeferredValueChangedSignal().
    void setSendValueChangedSignals(bool sendValueChangedSignals);
    bool sendValueChangedSignals() const { return _sendValueChangedSignals; }
    bool deferredValueChangeSignal() const { return _deferredValueChangeSignal; }
    void sendDeferredValueChangedSignal();

    int componentId() const { return _componentId; }
    QString name() const { return _name; }
    // Editors relabel a fact they show for another purpose (a command's parameter).
    void setName(const QString& name) { _name = name; }
    FactMetaData::ValueType_t type() const { return _type; }
    bool typeIsString() const { return _type == FactMetaData::String; }
    bool typeIsBool() const { return _type == FactMetaData::Bool; }

    // ---- metadata forwards
    QString shortDescription() const;
    QString longDescription() const;
    QString rawUnits() const;
    QString cookedUnits() const;
    QString category() const;
    QString group() const;
    QVariant rawMin() const;
    QVariant rawMax() const;
    QVariant cookedMin() const;
    QVariant cookedMax() const;
    bool minIsDefaultForType() const;
    bool maxIsDefaultForType() const;
    QVariant rawDefaultValue() const;
    QVariant cookedDefaultValue() const;
    bool defaultValueAvailable() const;
    double rawIncrement() const;
    double cookedIncrement() const;
    int decimalPlaces() const;
    bool hasControl() const;
    bool readOnly() const;
    bool writeOnly() const;
    bool volatileValue() const;
    bool vehicleRebootRequired() const;
    bool orvRebootRequired() const;
    QStringList enumStrings() const;
    QVariantList enumValues() const;
    QStringList enumStringsFiltered() const;
    QVariantList enumValuesFiltered() const;
    QStringList bitmaskStrings() const;
    QVariantList bitmaskValues() const;

    // ---- texts
    QString rawValueString() const;
    QString cookedValueString() const;
    QString cookedDefaultValueString() const;
    QString cookedMinString() const;
    QString cookedMaxString() const;
    QString rawValueStringFullPrecision() const;
    // Not const: looking up an unlisted value adds an entry for it and emits enumsChanged.
    QString enumStringValue();
    QString enumOrValueString();
    // Returns an empty list only without metadata or when the values and texts differ in number.
    QStringList selectedBitmaskStrings() const;
    bool valueEqualsDefault() const;

    // ---- enums
    int enumIndex();
    void setEnumIndex(int index);
    void setEnumStringValue(const QString& value);
    // Position of an exactly matching text, or -1. Unlike enumIndex(), this never adds an entry.
    int valueIndex(const QString& value);
    void setEnumInfo(const QStringList& strings, const QVariantList& values);
    bool hasUnknowns() const;
    // Drops leftovers of earlier unlisted values but keeps the entry the current value still
    // needs.
    void removeUnknowns();
    void filterOutValue(const QVariant& value);

    bool controlVisible() const { return _controlVisible; }
    void setControlVisible(bool visible);

    /// The text shown for an unlisted enum value ("Unknown: 7").
    static const char* UNKNOWN_FACT_PREFIX;

public slots:
    // The property writes from QML arrive in these four slots. They are virtual so that a subclass
    // can treat user edits differently while setters called by the program stay as they are.
    virtual void setRawValueGui(const QVariant& value) { setRawValue(value); }
    virtual void setCookedValueGui(const QVariant& value) { setCookedValue(value); }
    virtual void setEnumIndexGui(int index) { setEnumIndex(index); }
    virtual void setEnumStringValueGui(const QString& value) { setEnumStringValue(value); }

signals:
    void metaDataChanged();
    void bitmaskStringsChanged();
    void bitmaskValuesChanged();
    void enumsChanged();
    void sendValueChangedSignalsChanged(bool sendValueChangedSignals);
    // Carries the cooked value as QML may see it, and can be held back by
    // setSendValueChangedSignals().
    void valueChanged(QVariant value);
    // Sent at once on every raw change, even while valueChanged is held back.
    void rawValueChanged(QVariant value);
    void rawMaxValueChanged(QVariant value);
    void rawMinValueChanged(QVariant value);
    void cookedMaxValueChanged(QVariant value);
    void cookedMinValueChanged(QVariant value);
    // Reports each value taken in by _containerSetRawValue(), changed or not, so a listener can
    // tell that an answer came.
    void vehicleUpdated(QVariant value);
    // Emitted by _setRawValueChecked() alone. A listener that passes local edits on is therefore
    // not triggered by values coming in through _containerSetRawValue().
    void _containerRawValueChanged(QVariant value);
    void controlVisibleChanged();

private slots:
    void _checkForRebootMessaging();

protected:
    /// What QML reads for value, rawValue, valueString and enumOrValueString, and
    /// what the value signals carry; a fact holding a secret answers with a mask
    /// instead of the value. Program code reads the value with rawValue().
    virtual QVariant _qmlCookedValue() const { return cookedValue(); }
    virtual QVariant _qmlRawValue() const { return _rawValue; }
    virtual QString _qmlValueString() const { return cookedValueString(); }
    // Not const, because the enum lookup behind it may add an entry.
    virtual QString _qmlEnumOrValueString() { return enumOrValueString(); }

    QString _variantToString(const QVariant& variant, int decimalPlaces) const;
    void _sendValueChangedSignal(const QVariant& value);
    // Returns true only when a value was stored; false means missing metadata, a failed conversion
    // or an unchanged value without force.
    bool _setRawValueChecked(const QVariant& value, bool force);
    /// Stores a raw value without any signal (settings facts reading their stored value).
    void _setRawValueSilently(const QVariant& value) { _rawValue = value; }
    /// Common end of construction; markProgramOwned is false only for the
    /// constructor QML uses, whose objects belong to the QML page.
    void _init(bool markProgramOwned = true);
    bool _warnIfNoMetaData(const char* call) const;
    // Returns null for a type outside the known range. The result is shared by all facts of the
    // type and must only be read.
    static FactMetaData* _defaultMetaData(FactMetaData::ValueType_t type);
    bool _hasDefaultMetaData() const;
    /// The metadata to change: the shared untouched metadata of the type is first
    /// replaced by a copy of this fact's own.
    FactMetaData* _ownMetaData();

    QString _name;
    // Stays -1 for facts made by the default constructor; settings facts use 0.
    int _componentId = -1;
    // An integer 0 whatever the type, until a default or a value is stored.
    QVariant _rawValue = QVariant(0);
    FactMetaData::ValueType_t _type = FactMetaData::Int32;
    // May point to the shared type defaults, to this fact's own copy or to an object passed in, so
    // the destructor does not delete it. Null is allowed, and readers must check for it.
    FactMetaData* _metaData = nullptr;
    bool _sendValueChangedSignals = true;
    // Set when a change happened while sending was off; cleared by the next valueChanged sent
    // through the deferral methods.
    bool _deferredValueChangeSignal = false;
    // Owned by this fact and null until first requested.
    FactValueSliderListModel* _valueSliderModel = nullptr;
    bool _ignoreOrvRebootRequired = false;
    bool _ignoreVehicleRebootRequired = false;
    bool _controlVisible = true;

    // Entries for values that the metadata does not list. They belong to this
    // fact only, so metadata shared by several facts never grows.
    QStringList _unknownEnumStrings;
    // Runs parallel to _unknownEnumStrings: the same position describes the same entry, so add to
    // and remove from both together.
    QVariantList _unknownEnumValues;
};
