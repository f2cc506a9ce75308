#pragma once

#include "FactMetaData.h"
#include "SettingsFact.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>

/// Declares the static names of a settings group.
#define DEFINE_SETTING_NAME_GROUP() \
    static const char* name;        \
    static const char* settingsGroup;

/// Declares one setting of a group: its static name, its QML property and its accessor.
#define DEFINE_SETTINGFACT(NAME)                       \
private:                                               \
    SettingsFact* _##NAME##Fact = nullptr;             \
                                                       \
public:                                                \
    Q_PROPERTY(Fact* NAME READ NAME CONSTANT)          \
    Fact* NAME();                                      \
    static const char* NAME##Name;

/// Defines the static names of a settings group.
#define DECLARE_SETTINGGROUP(CLASS, NAME, GROUP) \
    const char* CLASS::name = NAME;              \
    const char* CLASS::settingsGroup = GROUP;

/// Defines a plain accessor: the setting's fact, created from the resource on first use.
#define DECLARE_SETTINGSFACT(CLASS, NAME)                \
    const char* CLASS::NAME##Name = #NAME;               \
    Fact* CLASS::NAME()                                  \
    {                                                    \
        if (!_##NAME##Fact) {                            \
            _##NAME##Fact = _createSettingsFact(NAME##Name); \
        }                                                \
        return _##NAME##Fact;                            \
    }

/// Defines an accessor whose body creates the fact itself: the body runs on the first call.
#define DECLARE_SETTINGSFACT_NO_FUNC(CLASS, NAME) \
    const char* CLASS::NAME##Name = #NAME;        \
    Fact* CLASS::NAME()

/// Registers a settings group class as an uncreatable QML type.
#define SETTINGS_GROUP_REGISTER_QML(CLASS) \
    qmlRegisterUncreatableType<CLASS>("Orvane.SettingsManager", 1, 0, #CLASS, QStringLiteral("Reference only"))

/// A group of settings declared by the JSON metadata resource ":/json/<name>.SettingsGroup.json"
/// and stored in one section of the settings file.
class SettingsGroup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)

public:
    SettingsGroup(const QString& name, const QString& settingsGroup, QObject* parent = nullptr);

    virtual bool visible() const { return _visible; }
    virtual void setVisible(bool visible);

    QString groupName() const { return _name; }
    QString settingsFileGroup() const { return _settingsGroup; }
    /// The metadata read from the group's resource, by fact name.
    const QMap<QString, FactMetaData*>& metaDataMap() const { return _nameToMetaDataMap; }

    static QString metaDataResourcePath(const QString& name);

signals:
    void visibleChanged();

protected:
    /// A new settings fact for a setting the resource declares. A name the resource
    /// does not declare ends the program: the build is broken. A stored value the
    /// metadata refuses gives way to refusedReplacement, or to the default without one.
    SettingsFact* _createSettingsFact(const QString& factName, const QVariant& refusedReplacement = QVariant());

    bool _visible = true;
    const QString _name;
    const QString _settingsGroup;
    QMap<QString, FactMetaData*> _nameToMetaDataMap;
};
