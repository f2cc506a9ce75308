/*
 * Gives the settings groups their common base: a constructor that loads the group's metadata from
 * its JSON resource, and a factory that turns an entry of that map into a fact. The derived
 * accessors call the factory on first use, so a group's facts share its metadata map and its
 * settings section.
 */
#include "SettingsGroup.h"

#include "FactEnvironment.h"

#include <QtCore/QDebug>
#include <QtQml/QQmlEngine>

#include <cstdlib>

static void initSettingsResources()
{
    // The metadata resources live in a static library; referencing them here keeps
    // the linker from dropping them.
    static const bool initialised = []() {
        Q_INIT_RESOURCE(Settings);
        return true;
    }();
    Q_UNUSED(initialised)
}

// _visible is declared before _name and so is initialised first, which is why it uses the
// parameter and not the member.
SettingsGroup::SettingsGroup(const QString& name, const QString& settingsGroup, QObject* parent)
    : QObject(parent)
    , _visible(FactEnvironment::instance()->overrideSettingsGroupVisibility(name))
    , _name(name)
    , _settingsGroup(settingsGroup)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // The resource must be registered before the next line reads the JSON file from it.
    initSettingsResources();
    _nameToMetaDataMap = FactMetaData::createMapFromJsonFile(metaDataResourcePath(_name), this);
}

QString SettingsGroup::metaDataResourcePath(const QString& name)
{
    // The name "Link" gives ":/json/Link.SettingsGroup.json".
    return QStringLiteral(":/json/%1.SettingsGroup.json").arg(name);
}

void SettingsGroup::setVisible(bool visible)
{
    if (visible != _visible) {
        _visible = visible;
        emit visibleChanged();
    }
}

SettingsFact* SettingsGroup::_createSettingsFact(const QString& factName, const QVariant& refusedReplacement)
{
    FactMetaData* metaData = _nameToMetaDataMap.value(factName, nullptr);
    if (!metaData) {
        qCritical() << "Fact name " << factName << "not found in" << metaDataResourcePath(_name);
        std::exit(-1);
    }
    return new SettingsFact(_settingsGroup, metaData, this, refusedReplacement);
}
