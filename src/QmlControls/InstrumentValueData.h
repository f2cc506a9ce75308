/*
 * Describes one grid cell as a QObject whose properties QML reads and edits. Its state has three
 * parts: the binding to a fact, the label, and the range rule with its boundaries and per-range
 * entries. The current colour, opacity and icon are derived from the fact's value and that rule by
 * the private slots, which react to the cell's own change signals. The order of edits matters,
 * because changing the range type replaces the boundaries and entries set before it.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include "Fact.h"
#include "FactGroup.h"
#include "FactValueGrid.h"

// One cell of a value grid: a fact of the active vehicle, named by fact group
// and fact name, with its label and an optional range rule that turns the
// fact's value into a colour, an opacity or an icon.
class InstrumentValueData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(FactValueGrid* factValueGrid READ factValueGrid CONSTANT)
    Q_PROPERTY(QStringList factGroupNames MEMBER _factGroupNames NOTIFY factGroupNamesChanged)
    Q_PROPERTY(QStringList factValueNames MEMBER _factValueNames NOTIFY factValueNamesChanged)
    Q_PROPERTY(QString factGroupName READ factGroupName NOTIFY factGroupNameChanged)
    Q_PROPERTY(QString factName READ factName NOTIFY factNameChanged)
    Q_PROPERTY(Fact* fact READ fact NOTIFY factChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)
    Q_PROPERTY(bool showUnits READ showUnits WRITE setShowUnits NOTIFY showUnitsChanged)
    Q_PROPERTY(QStringList rangeTypeNames READ rangeTypeNames CONSTANT)
    Q_PROPERTY(RangeType rangeType READ rangeType WRITE setRangeType NOTIFY rangeTypeChanged)
    Q_PROPERTY(QVariantList rangeValues READ rangeValues WRITE setRangeValues NOTIFY rangeValuesChanged)
    Q_PROPERTY(QVariantList rangeColors READ rangeColors WRITE setRangeColors NOTIFY rangeColorsChanged)
    Q_PROPERTY(QVariantList rangeIcons READ rangeIcons WRITE setRangeIcons NOTIFY rangeIconsChanged)
    Q_PROPERTY(QVariantList rangeOpacities READ rangeOpacities WRITE setRangeOpacities NOTIFY rangeOpacitiesChanged)
    Q_PROPERTY(QColor currentColor READ currentColor WRITE setCurrentColor NOTIFY currentColorChanged)
    Q_PROPERTY(double currentOpacity READ currentOpacity WRITE setCurrentOpacity NOTIFY currentOpacityChanged)
    Q_PROPERTY(QString currentIcon READ currentIcon WRITE setCurrentIcon NOTIFY currentIconChanged)

public:
    // Selects which one of the three entry lists is in use; the other two are empty after a type
    // change.
    enum RangeType {
        NoRangeInfo = 0,
        ColorRange,
        OpacityRange,
        IconSelectRange,
    };
    Q_ENUM(RangeType)

    InstrumentValueData(FactValueGrid* factValueGrid, QObject* parent);

    // The group has to be named as in factGroupNames, with "Vehicle" for the vehicle's own facts;
    // an empty factName picks the group's first fact.
    Q_INVOKABLE void setFact(const QString& factGroupName, const QString& factName);
    Q_INVOKABLE void clearFact();
    Q_INVOKABLE bool isValidColor(const QColor& color) { return color.isValid(); }
    // An invalid colour is also what currentColor holds when no range colour applies, so
    // isValidColor() tells the two cases apart.
    Q_INVOKABLE QColor invalidColor() { return QColor(); }
    Q_INVOKABLE void addRangeValue();
    // Ignores an index outside the list and refuses to remove the last remaining boundary.
    Q_INVOKABLE void removeRangeValue(int index);

    FactValueGrid* factValueGrid() const { return _factValueGrid; }
    QStringList factGroupNames() const { return _factGroupNames; }
    QStringList factValueNames() const { return _factValueNames; }
    QString factGroupName() const { return _factGroupName; }
    QString factName() const { return _factName; }
    // Null while nothing is bound, and also once the fact has been destroyed, since _fact is a
    // QPointer.
    Fact* fact() const { return _fact; }
    QString text() const { return _text; }
    QString icon() const { return _icon; }
    bool showUnits() const { return _showUnits; }
    RangeType rangeType() const { return _rangeType; }
    // This and the entry getters return copies; changing the result leaves the cell untouched
    // until the list is handed back through its setter.
    QVariantList rangeValues() const { return _rangeValues; }
    QVariantList rangeColors() const { return _rangeColors; }
    QVariantList rangeIcons() const { return _rangeIcons; }
    QVariantList rangeOpacities() const { return _rangeOpacities; }
    QColor currentColor() const { return _currentColor; }
    double currentOpacity() const { return _currentOpacity; }
    QString currentIcon() const { return _currentIcon; }
    QStringList rangeTypeNames() const { return _rangeTypeNames; }

    void setText(const QString& text);
    void setIcon(const QString& icon);
    void setShowUnits(bool showUnits);
    // Set this before the lists: a change of type replaces the boundaries with 0 and 100 and fills
    // the matching entry list with defaults.
    void setRangeType(RangeType rangeType);
    // The list is taken as it comes, without sorting; the range lookup expects ascending numbers.
    void setRangeValues(const QVariantList& rangeValues);
    void setRangeColors(const QVariantList& rangeColors);
    void setRangeIcons(const QVariantList& rangeIcons);
    void setRangeOpacities(const QVariantList& rangeOpacities);
    // Meant for a temporary value: the next recalculation replaces it when the rule yields another
    // colour.
    void setCurrentColor(const QColor& color);
    void setCurrentOpacity(double opacity);
    void setCurrentIcon(const QString& icon);

    static const char* vehicleFactGroupName;

signals:
    void factChanged(Fact* fact);
    void factNameChanged(QString factName);
    void factGroupNameChanged(QString factGroup);
    void textChanged(QString text);
    void showUnitsChanged(bool showUnits);
    void iconChanged(QString icon);
    void factGroupNamesChanged(QStringList factGroupNames);
    void factValueNamesChanged(QStringList factValueNames);
    void rangeTypeChanged(RangeType rangeType);
    void rangeValuesChanged(QVariantList rangeValues);
    void rangeColorsChanged(QVariantList rangeColors);
    void rangeIconsChanged(QVariantList rangeIcons);
    void rangeOpacitiesChanged(QVariantList rangeOpacities);
    void currentColorChanged(QColor currentColor);
    void currentOpacityChanged(double currentOpacity);
    void currentIconChanged(QString currentIcon);

private slots:
    // Runs ahead of _updateRanges() on a type change, an order fixed by the connections in the
    // constructor.
    void _resetRangeInfo();
    void _updateRanges();
    // Accepts null and then turns to the offline editing vehicle.
    void _activeVehicleChanged(FactGroup* activeVehicle);

private:
    // Null when there is no vehicle or the name is empty, so callers check the result before using
    // it.
    FactGroup* _groupFor(const QString& factGroupName) const;
    int _currentRangeIndex(const QVariant& value) const;
    QVariant _defaultEntry() const;
    void _emitRangeLists();
    QVariantList* _entryList();
    void _unlinkFact();
    void _linkFact();
    static QString _upperFirst(const QString& name);

    // A plain pointer, used for the default icon; unlike the two pointers below it does not become
    // null when its object is destroyed.
    FactValueGrid* _factValueGrid = nullptr;
    // Both the vehicle and its facts live outside this object and may go first; QPointer turns
    // null then, which the checks in the methods rely on.
    QPointer<FactGroup> _activeVehicle;
    QPointer<Fact> _fact;
    QString _factName;
    // Kept beside the pointer so that the same fact can be found again in another vehicle.
    QString _factGroupName;
    QString _text;
    bool _showUnits = true;
    QString _icon;
    QStringList _factGroupNames;
    QStringList _factValueNames;
    QColor _currentColor;
    // Fully opaque is the neutral value, the one used whenever no opacity range applies.
    double _currentOpacity = 1.0;
    QString _currentIcon;
    RangeType _rangeType = NoRangeInfo;
    // Ascending upper limits, each included in its range; n of them separate n + 1 ranges, so the
    // entry list in use holds n + 1 items after a reset.
    QVariantList _rangeValues;
    QVariantList _rangeColors;
    QVariantList _rangeIcons;
    QVariantList _rangeOpacities;

    static const QStringList _rangeTypeNames;
};
