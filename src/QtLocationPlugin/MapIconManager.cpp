/*
 * Keeps the list of icons to show on the map and mirrors it into a list model. Callers show and
 * hide icons through showIcon() and hideIcon(), while QML edits the same list through the static
 * callbacks behind icons(). The first path updates the id index, the copies and the feed step by
 * step; the second changes the raw list and then has _rebuild() derive everything else again. The
 * icons belong to their callers, so the destroyed signal of a listed icon is watched to take it
 * out of the list, the index and the model.
 */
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

// QObject cannot be copied, so the base is built anew with the other icon's parent: the copy is a
// further child of that parent and is deleted with it. Signal connections are not carried over.
MapIcon::MapIcon(const MapIcon& other)
    : QObject(other.parent())
    , _id(other._id)
    , _name(other._name)
    , _icon(other._icon)
    , _location(other._location)
{
}

// Compares contents, not identity. The icons arrive by value, so comparing two existing icons
// makes temporary copies that are children of the originals' parents until the comparison ends.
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
    , _feed(&_model)
{
    // The static initializer runs once per process, so a second manager does not register the
    // types again.
    static const bool registered = [] {
        qmlRegisterUncreatableType<MapIconManager>("Orvane.MapIconManager", 1, 0, "MapIconManager", QStringLiteral("Reference only"));
        qmlRegisterUncreatableType<MapIcon>("Orvane.MapIconManager", 1, 0, "MapIcon", QStringLiteral("Reference only"));
        return true;
    }();
    Q_UNUSED(registered)
}

MapIconManager::~MapIconManager()
{
    // The icons can outlive the manager, so their destroyed signals are cut before its members go
    // away. The null slot matches every connection of that signal to this object.
    for (const QPointer<MapIcon>& icon : qAsConst(_icons)) {
        if (icon) {
            disconnect(icon.data(), &QObject::destroyed, this, nullptr);
        }
    }
    // The copies are the manager's children and go with it.
    _model.clear();
}

QList<MapIcon*> MapIconManager::iconList() const
{
    QList<MapIcon*> list;
    list.reserve(_icons.count());
    for (const QPointer<MapIcon>& icon : _icons) {
        if (icon) {
            list.append(icon.data());
        }
    }
    return list;
}

// Puts one icon into the index and the model. If A and B share an id, the index keeps A, the flag
// notes the clash and both get rows; the same pointer listed twice still gets a single row.
void MapIconManager::_listed(MapIcon* icon)
{
    if (!_byId.contains(icon->id())) {
        _byId.insert(icon->id(), icon);
    } else if (_byId.value(icon->id()) != icon) {
        _sharedIds = true;
    }
    if (!_copies.contains(icon)) {
        auto* copy = new MapIcon(icon->id(), icon->name(), icon->icon(), icon->location(), this);
        _copies.insert(icon, copy);
        _feed.add(copy);
    }
}

void MapIconManager::_unlisted(MapIcon* icon)
{
    // The index entry may belong to another icon with the same id, so it is erased only if it
    // points to this one.
    const auto id = _byId.find(icon->id());
    if (id != _byId.end() && id.value() == icon) {
        _byId.erase(id);
    }
    if (MapIcon* copy = _copies.take(icon)) {
        _feed.remove(copy);
    }
}

void MapIconManager::_rebuild()
{
    // Cleared pointers must go first, because the loop below uses every entry without a null
    // check.
    _icons.removeAll(QPointer<MapIcon>(nullptr));
    QHash<MapIcon*, MapIcon*> copies;
    // Emptying _copies before the loop makes _listed() create a fresh row for each icon, which
    // puts the rows back into list order.
    copies.swap(_copies);
    for (MapIcon* copy : qAsConst(copies)) {
        _feed.remove(copy);
    }
    _byId.clear();
    _sharedIds = false;
    for (const QPointer<MapIcon>& icon : qAsConst(_icons)) {
        connect(icon.data(), &QObject::destroyed, this, &MapIconManager::_iconDestroyed, Qt::UniqueConnection);
        _listed(icon.data());
    }
}

// Finds the listed icon by id, so the argument may be a different object from the one that is
// removed. An unknown id changes nothing.
void MapIconManager::_hideIcon(MapIcon* icon)
{
    MapIcon* match = _byId.value(icon->id(), nullptr);
    if (!match) {
        return;
    }
    disconnect(match, &QObject::destroyed, this, nullptr);
    _icons.removeAll(QPointer<MapIcon>(match));
    _unlisted(match);
    // Another listed icon of the same id (only QML puts one there) is found next time.
    if (_sharedIds) {
        // This scan is linear, so it is skipped until two icons have shared an id. The flag goes
        // back to false only in _rebuild().
        for (const QPointer<MapIcon>& listed : qAsConst(_icons)) {
            if (listed && listed->id() == icon->id()) {
                _byId.insert(icon->id(), listed.data());
                break;
            }
        }
    }
}

void MapIconManager::_iconDestroyed(QObject* icon)
{
    // A caller deleted an icon it had not hidden: it leaves the list, not a dangling pointer.
    // The address alone, as the lists hold it: the icon is no MapIcon any more (its own
    // destructor has run), so it is not cast as one. MapIcon derives from QObject alone.
    auto* gone = reinterpret_cast<MapIcon*>(icon);
    // Counting down keeps removeAt() from shifting entries that are still to be visited. Qt clears
    // a QPointer before it emits destroyed, hence the null test.
    for (int i = _icons.count() - 1; i >= 0; --i) {
        if (_icons[i].isNull() || static_cast<QObject*>(_icons[i].data()) == icon) {
            _icons.removeAt(i);
        }
    }
    // Only the pointer is used: the object is being destroyed.
    for (auto it = _byId.begin(); it != _byId.end();) {
        // erase() returns the next valid iterator; advancing an erased one would be undefined.
        it = it.value() == gone ? _byId.erase(it) : std::next(it);
    }
    if (MapIcon* copy = _copies.take(gone)) {
        _feed.remove(copy);
    }
    emit appearanceChanged();
}

// Showing an id again replaces its earlier icon and moves it to the end: with a and b listed,
// showing a new icon with the id of a gives b, then the new icon. The old one must leave first, or
// _listed() would see a clash of ids.
void MapIconManager::showIcon(MapIcon* icon)
{
    _hideIcon(icon);
    _icons.append(icon);
    connect(icon, &QObject::destroyed, this, &MapIconManager::_iconDestroyed, Qt::UniqueConnection);
    _listed(icon);
    emit appearanceChanged();
}

void MapIconManager::hideIcon(MapIcon* icon)
{
    _hideIcon(icon);
    emit appearanceChanged();
}

QQmlListProperty<MapIcon> MapIconManager::icons()
{
    // The second argument becomes list->data, from which the static callbacks get the manager
    // back.
    return QQmlListProperty<MapIcon>(this, this, &MapIconManager::_append, &MapIconManager::_count, &MapIconManager::_at,
                                     &MapIconManager::_clear, &MapIconManager::_replace, &MapIconManager::_removeLast);
}

// The list holds no cleared pointers: an icon leaves it as it is destroyed.
int MapIconManager::_count(QQmlListProperty<MapIcon>* list)
{
    return static_cast<MapIconManager*>(list->data)->_icons.count();
}

MapIcon* MapIconManager::_at(QQmlListProperty<MapIcon>* list, int index)
{
    const auto& icons = static_cast<MapIconManager*>(list->data)->_icons;
    return index >= 0 && index < icons.count() ? icons.at(index).data() : nullptr;
}

void MapIconManager::_append(QQmlListProperty<MapIcon>* list, MapIcon* icon)
{
    if (icon) {
        auto* manager = static_cast<MapIconManager*>(list->data);
        manager->_icons.append(icon);
        manager->_rebuild();
    }
}

void MapIconManager::_clear(QQmlListProperty<MapIcon>* list)
{
    auto* manager = static_cast<MapIconManager*>(list->data);
    manager->_icons.clear();
    manager->_rebuild();
}

void MapIconManager::_replace(QQmlListProperty<MapIcon>* list, int index, MapIcon* icon)
{
    auto* manager = static_cast<MapIconManager*>(list->data);
    manager->_icons.removeAll(QPointer<MapIcon>(nullptr));
    if (index >= 0 && index < manager->_icons.count()) {
        // A null icon stored here is stripped again by _rebuild(), so replacing with null shortens
        // the list by one. An index out of range leaves the list as it was.
        manager->_icons[index] = icon;
    }
    manager->_rebuild();
}

void MapIconManager::_removeLast(QQmlListProperty<MapIcon>* list)
{
    auto* manager = static_cast<MapIconManager*>(list->data);
    manager->_icons.removeAll(QPointer<MapIcon>(nullptr));
    if (!manager->_icons.isEmpty()) {
        manager->_icons.removeLast();
    }
    manager->_rebuild();
}
