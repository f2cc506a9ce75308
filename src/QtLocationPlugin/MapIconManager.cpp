#include "MapIconManager.h"

#include <QtQml/QQmlEngine>

MapIcon::MapIcon()
    : MapIcon(QStringLiteral("default"), QStringLiteral("default"), QStringLiteral("/images/OrvLogoFull"), QGeoCoordinate())
{
}

MapIcon::MapIcon(const QString& id, const QString& name, const QString& icon, const QGeoCoordinate& location, QObject* parent)
    : QObject(parent)
    , _id(id)
    , _name(name)
    , _icon(icon)
    , _location(location)
{
}

MapIcon::MapIcon(const MapIcon& other)
    : QObject(other.parent())
    , _id(other._id)
    , _name(other._name)
    , _icon(other._icon)
    , _location(other._location)
{
}

bool operator==(MapIcon a, MapIcon b)
{
    return a.id() == b.id() && a.name() == b.name() && a.icon() == b.icon() && a.location() == b.location();
}

bool operator!=(MapIcon a, MapIcon b)
{
    return !(a == b);
}

MapIconManager::MapIconManager(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
{
    static const bool registered = [] {
        qmlRegisterUncreatableType<MapIconManager>("Orvane.MapIconManager", 1, 0, "MapIconManager", QStringLiteral("Reference only"));
        qmlRegisterUncreatableType<MapIcon>("Orvane.MapIconManager", 1, 0, "MapIcon", QStringLiteral("Reference only"));
        return true;
    }();
    Q_UNUSED(registered)
}

QList<MapIcon*> MapIconManager::iconList() const
{
    QList<MapIcon*> list;
    for (const QPointer<MapIcon>& icon : _icons) {
        if (icon) {
            list.append(icon.data());
        }
    }
    return list;
}

void MapIconManager::_hideIcon(MapIcon* icon)
{
    for (const QPointer<MapIcon>& listed : qAsConst(_icons)) {
        if (listed && listed->id() == icon->id()) {
            MapIcon* match = listed.data();
            disconnect(match, &QObject::destroyed, this, nullptr);
            _icons.removeAll(QPointer<MapIcon>(match));
            return;
        }
    }
}

void MapIconManager::_iconDestroyed(QObject* icon)
{
    // A caller deleted an icon it had not hidden: it leaves the list, not a dangling pointer.
    for (int i = _icons.count() - 1; i >= 0; --i) {
        if (_icons[i].isNull() || static_cast<QObject*>(_icons[i].data()) == icon) {
            _icons.removeAt(i);
        }
    }
    emit appearanceChanged();
}

void MapIconManager::showIcon(MapIcon* icon)
{
    _hideIcon(icon);
    _icons.append(icon);
    connect(icon, &QObject::destroyed, this, &MapIconManager::_iconDestroyed, Qt::UniqueConnection);
    emit appearanceChanged();
}

void MapIconManager::hideIcon(MapIcon* icon)
{
    _hideIcon(icon);
    emit appearanceChanged();
}

QQmlListProperty<MapIcon> MapIconManager::icons()
{
    return QQmlListProperty<MapIcon>(this, this, &MapIconManager::_append, &MapIconManager::_count, &MapIconManager::_at,
                                     &MapIconManager::_clear, &MapIconManager::_replace, &MapIconManager::_removeLast);
}

int MapIconManager::_count(QQmlListProperty<MapIcon>* list)
{
    return static_cast<MapIconManager*>(list->data)->iconList().count();
}

MapIcon* MapIconManager::_at(QQmlListProperty<MapIcon>* list, int index)
{
    return static_cast<MapIconManager*>(list->data)->iconList().value(index, nullptr);
}

void MapIconManager::_append(QQmlListProperty<MapIcon>* list, MapIcon* icon)
{
    if (icon) {
        static_cast<MapIconManager*>(list->data)->_icons.append(icon);
    }
}

void MapIconManager::_clear(QQmlListProperty<MapIcon>* list)
{
    static_cast<MapIconManager*>(list->data)->_icons.clear();
}

void MapIconManager::_replace(QQmlListProperty<MapIcon>* list, int index, MapIcon* icon)
{
    auto* manager = static_cast<MapIconManager*>(list->data);
    manager->_icons.removeAll(QPointer<MapIcon>(nullptr));
    if (index >= 0 && index < manager->_icons.count()) {
        manager->_icons[index] = icon;
    }
}

void MapIconManager::_removeLast(QQmlListProperty<MapIcon>* list)
{
    auto* manager = static_cast<MapIconManager*>(list->data);
    manager->_icons.removeAll(QPointer<MapIcon>(nullptr));
    if (!manager->_icons.isEmpty()) {
        manager->_icons.removeLast();
    }
}
