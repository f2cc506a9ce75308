/*
 * Declares the interfaces through which QML and C++ read flight rules and record the pilot's
 * choices. A provider lists rule sets, a rule set lists its rules, and a rule lists the features
 * it asks about, each level handed out as a QmlObjectListModel. Data flows back through setValue()
 * on a feature and setSelected() on a rule set. Concrete subclasses supply the storage and emit
 * the change signals, without which QML bindings keep showing old values.
 */
#pragma once

#include <QObject>
#include <QVariant>

#include "OrvGeoBoundingCube.h"
#include "QmlObjectListModel.h"

// One question a rule asks the pilot.
class AirspaceRuleFeature : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quint32     id          READ id          CONSTANT)
    Q_PROPERTY(Type        type        READ type        CONSTANT)
    Q_PROPERTY(Unit        unit        READ unit        CONSTANT)
    Q_PROPERTY(Measurement measurement READ measurement CONSTANT)
    Q_PROPERTY(QString     name        READ name        CONSTANT)
    Q_PROPERTY(QString     description READ description CONSTANT)
    Q_PROPERTY(QVariant    value       READ value       WRITE setValue NOTIFY valueChanged)

public:
    using QObject::QObject;

    // The enumerators of all three enums share the class scope, hence the longer
    // UnknownMeasurement and UnknownUnit beside Unknown.
    enum Type { Unknown, Boolean, Float, String };
    // Registers the enum with Qt's meta-object system, so that QML can use its values by name.
    Q_ENUM(Type)
    enum Measurement { UnknownMeasurement, Speed, Weight, Distance };
    Q_ENUM(Measurement)
    enum Unit { UnknownUnit, Kilogram, Meters, MetersPerSecond };
    Q_ENUM(Unit)

    virtual quint32 id() = 0;
    virtual Type type() = 0;
    virtual Unit unit() = 0;
    virtual Measurement measurement() = 0;
    virtual QString name() = 0;
    virtual QString description() = 0;
    virtual QVariant value() = 0;
    // The const concerns just the parameter's own copy and is not part of the signature, so an
    // override may leave it out.
    virtual void setValue(const QVariant val) = 0;

signals:
    void valueChanged();
};

// One rule of a rule set.
class AirspaceRule : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Status              status      READ status      CONSTANT)
    Q_PROPERTY(QString             shortText   READ shortText   CONSTANT)
    Q_PROPERTY(QString             description READ description CONSTANT)
    Q_PROPERTY(QmlObjectListModel* features    READ features    CONSTANT)

public:
    using QObject::QObject;

    // Unknown comes last here, with value 4, while in AirspaceRuleFeature it is 0. A
    // zero-initialised Status therefore reads as Conflicting.
    enum Status { Conflicting, MissingInfo, NotConflicting, Informational, Unknown };
    Q_ENUM(Status)

    virtual Status status() = 0;
    virtual QString shortText() = 0;
    virtual QString description() = 0;
    // The property is CONSTANT, so the same list object must be returned throughout the rule's
    // life.
    virtual QmlObjectListModel* features() = 0;
};

// A set of rules the pilot may choose.
class AirspaceRuleSet : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString             id            READ id            CONSTANT)
    Q_PROPERTY(QString             name          READ name          CONSTANT)
    Q_PROPERTY(QString             shortName     READ shortName     CONSTANT)
    Q_PROPERTY(QString             description   READ description   CONSTANT)
    Q_PROPERTY(bool                isDefault     READ isDefault     CONSTANT)
    Q_PROPERTY(SelectionType       selectionType READ selectionType CONSTANT)
    Q_PROPERTY(bool                selected      READ selected      WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(QmlObjectListModel* rules         READ rules         CONSTANT)

public:
    using QObject::QObject;

    // There is no unknown value: a zero-initialised SelectionType reads as Pickone.
    enum SelectionType { Pickone, Required, Optional };
    Q_ENUM(SelectionType)

    virtual QString id() = 0;
    virtual QString description() = 0;
    virtual bool isDefault() = 0;
    virtual QString name() = 0;
    virtual QString shortName() = 0;
    virtual SelectionType selectionType() = 0;
    virtual bool selected() = 0;
    virtual void setSelected(bool sel) = 0;
    virtual QmlObjectListModel* rules() = 0;

signals:
    // Carries no value; a listener reads selected() again, so the new state must be stored before
    // the signal is emitted.
    void selectedChanged();
};

// The rule sets that apply at the region of interest.
class AirspaceRulesetsProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool                valid            READ valid            NOTIFY ruleSetsChanged)
    Q_PROPERTY(QString             selectedRuleSets READ selectedRuleSets NOTIFY selectedRuleSetsChanged)
    Q_PROPERTY(QmlObjectListModel* ruleSets         READ ruleSets         NOTIFY ruleSetsChanged)

public:
    using QObject::QObject;

    // Does nothing unless overridden, so a provider with no features to clear need not implement
    // it.
    Q_INVOKABLE virtual void clearAllFeatures() {}
    virtual bool valid() = 0;
    virtual QmlObjectListModel* ruleSets() = 0;
    virtual QString selectedRuleSets() = 0;
    virtual void setROI(const OrvGeoBoundingCube& roi, bool reset) = 0;

signals:
    // Serves both valid and ruleSets, so both must be up to date before it is emitted.
    void ruleSetsChanged();
    void selectedRuleSetsChanged();
};
