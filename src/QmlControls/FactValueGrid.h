/*
 * Presents a table of instrument values to QML as a QQuickItem: the cells hang under a rows model,
 * with the column count, font size and two settings group names beside it. Edits arrive through
 * the property setters and the invokable row, column and reset calls. The group names choose where
 * the layout is stored, and the shared key strings name what is stored there. FactValueGrid holds
 * the state and the storage methods; the horizontal and vertical subclasses add fixed group names
 * of their own.
 */
#pragma once

#include "QmlObjectListModel.h"

#include <QQuickItem>
#include <QSettings>
#include <QStringList>

#include <functional>

// Only forward declared, because InstrumentValueData.h includes this header and including it back
// would make a cycle; pointers are all that is needed here.
class InstrumentValueData;

// A user-configurable table of instrument values. The whole layout lives in
// the settings file: in the default group (written on demand by the core
// plugin) while that exists, otherwise in the user group, which every edit
// rewrites.
class FactValueGrid : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* rows READ rows WRITE setRows NOTIFY rowsChanged)
    Q_PROPERTY(int columnCount READ columnCount WRITE setColumnCount NOTIFY columnCountChanged)
    Q_PROPERTY(QString userSettingsGroup READ userSettingsGroup WRITE setUserSettingsGroup NOTIFY userSettingsGroupChanged)
    Q_PROPERTY(QString defaultSettingsGroup READ defaultSettingsGroup WRITE setDefaultSettingsGroup NOTIFY defaultSettingsGroupChanged)
    Q_PROPERTY(Orientation orientation READ orientation CONSTANT)
    Q_PROPERTY(QStringList iconNames READ iconNames CONSTANT)
    Q_PROPERTY(FontSize fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(QStringList fontSizeNames READ fontSizeNames CONSTANT)

public:
    enum Orientation {
        HorizontalOrientation = 0,
        VerticalOrientation,
    };
    Q_ENUM(Orientation)

    enum FontSize {
        // Inserting a size before the end shifts the numbers of those after it, and fontSizeNames
        // is a separate list that does not grow with the enum.
        DefaultFontSize = 0,
        SmallFontSize,
        MediumFontSize,
        LargeFontSize,
    };
    Q_ENUM(FontSize)

    explicit FactValueGrid(QQuickItem* parent = nullptr);
    explicit FactValueGrid(const QString& defaultSettingsGroup);

    Q_INVOKABLE void resetToDefaults();
    // The result has the same type as rows, so a row is itself a list model.
    Q_INVOKABLE QmlObjectListModel* appendRow();
    Q_INVOKABLE void deleteLastRow();
    Q_INVOKABLE void appendColumn();
    Q_INVOKABLE void deleteLastColumn();

    // _rows starts as nullptr, so a caller that comes before a model is assigned gets null.
    QmlObjectListModel* rows() const { return _rows; }
    int columnCount() const { return _columnCount; }
    QString userSettingsGroup() const { return _userSettingsGroup; }
    QString defaultSettingsGroup() const { return _defaultSettingsGroup; }
    Orientation orientation() const { return _orientation; }
    QStringList iconNames() const { return _iconNames; }
    FontSize fontSize() const { return _fontSize; }
    QStringList fontSizeNames() const { return _fontSizeNames; }

    void setRows(QmlObjectListModel* rows);
    void setColumnCount(int columnCount);
    void setUserSettingsGroup(const QString& userSettingsGroup);
    void setDefaultSettingsGroup(const QString& defaultSettingsGroup);
    void setFontSize(FontSize fontSize);

    // QQmlParserStatus
    void componentComplete() override;

    // Writes the default layout of a default group name (the core plugin's
    // factValueGridCreateDefaultSettings); installed by the program.
    using DefaultSettingsCreator = std::function<void(const QString& defaultSettingsGroup)>;
    // Static, so one creator serves all grids of the process. Calling an empty std::function
    // throws std::bad_function_call, so it has to be installed before a default layout is asked
    // for.
    static void setDefaultSettingsCreator(DefaultSettingsCreator creator);

    // These strings are the names under which layouts already sit in settings files; changing one
    // means values saved under the old name are no longer found.
    static const char* _versionKey;
    static const char* _fontSizeKey;
    static const char* _orientationKey;
    static const char* _columnsKey;
    static const char* _rowsKey;
    static const char* _textKey;
    static const char* _showUnitsKey;
    static const char* _iconKey;
    static const char* _rangeTypeKey;
    static const char* _rangeValuesKey;
    static const char* _rangeColorsKey;
    static const char* _rangeIconsKey;
    static const char* _rangeOpacitiesKey;
    static const char* _factGroupNameKey;
    static const char* _factNameKey;

signals:
    void userSettingsGroupChanged(QString userSettingsGroup);
    void defaultSettingsGroupChanged(QString defaultSettingsGroup);
    void fontSizeChanged(FontSize fontSize);
    void rowsChanged(QmlObjectListModel* model);
    void columnCountChanged(int columnCount);

protected:
    // The orientation property is CONSTANT and has no setter, so a subclass has to choose its
    // value during construction; QML is not told of a later change.
    Orientation _orientation = VerticalOrientation;

private:
    void _connectSignals();
    void _loadSettings();
    void _saveSettings();
    // Keys resolve against the group or array entry open in the passed QSettings. The range type
    // has to be set before the range lists, because InstrumentValueData replaces its lists
    // whenever the type changes.
    void _loadValueData(QSettings& settings, InstrumentValueData* value);
    void _saveValueData(QSettings& settings, InstrumentValueData* value);
    InstrumentValueData* _createNewInstrumentValueWorker(QObject* parent);
    // One change of range type makes a value emit rangeTypeChanged and then all four list signals,
    // so a slot linked to all of them runs five times for that single edit.
    void _connectSaveSignals(InstrumentValueData* value);
    void _createDefaultSettings();

    QString _defaultSettingsGroup;
    QString _userSettingsGroup;
    FontSize _fontSize = DefaultFontSize;
    bool _preventSaveSettings = false;
    QmlObjectListModel* _rows = nullptr;
    int _columnCount = 0;

    static const QStringList _fontSizeNames;
    // Shared by all grids and, unlike _fontSizeNames, not const, so it can be filled at run time.
    static QStringList _iconNames;
};

class HorizontalFactValueGrid : public FactValueGrid
{
    Q_OBJECT
    Q_PROPERTY(QString toolbarDefaultSettingsGroup READ toolbarDefaultSettingsGroupText CONSTANT)
    Q_PROPERTY(QString toolbarUserSettingsGroup READ toolbarUserSettingsGroupText CONSTANT)

public:
    explicit HorizontalFactValueGrid(QQuickItem* parent = nullptr);
    explicit HorizontalFactValueGrid(const QString& defaultSettingsGroup);

    static const char* toolbarDefaultSettingsGroup;

private:
    // The getter carries the suffix Text because a class cannot have a function and a data member
    // of the same name, and the static pointer already uses the property's name.
    QString toolbarDefaultSettingsGroupText() const { return QString::fromLatin1(toolbarDefaultSettingsGroup); }
    QString toolbarUserSettingsGroupText() const { return QString::fromLatin1(_toolbarUserSettingsGroup); }

    static const char* _toolbarUserSettingsGroup;
};

class VerticalFactValueGrid : public FactValueGrid
{
    Q_OBJECT
    Q_PROPERTY(QString valuePageDefaultSettingsGroup READ valuePageDefaultSettingsGroupText CONSTANT)
    Q_PROPERTY(QString valuePageUserSettingsGroup READ valuePageUserSettingsGroupText CONSTANT)

public:
    explicit VerticalFactValueGrid(QQuickItem* parent = nullptr);
    explicit VerticalFactValueGrid(const QString& defaultSettingsGroup);

    static const char* valuePageDefaultSettingsGroup;
    // Where the Values page keeps the operator's own layout.
    static QString valuePageUserSettingsGroupName() { return QString::fromLatin1(_valuePageUserSettingsGroup); }

private:
    // Needs a grid object, being the property's getter; C++ code without one reads the public
    // static pointer, or valuePageUserSettingsGroupName() for the user group.
    QString valuePageDefaultSettingsGroupText() const { return QString::fromLatin1(valuePageDefaultSettingsGroup); }
    QString valuePageUserSettingsGroupText() const { return QString::fromLatin1(_valuePageUserSettingsGroup); }

    static const char* _valuePageUserSettingsGroup;
};
