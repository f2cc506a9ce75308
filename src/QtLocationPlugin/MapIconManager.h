#pragma once

#include "ListModelFeed.h"
#include "OrvToolbox.h"
#include "QmlObjectListModel.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtPositioning/QGeoCoordinate>
#include <QtQml/QQmlListProperty>

/// A named picture at a position, identified by its caller's id.
class MapIcon : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY appearanceChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY appearanceChanged)
    Q_PROPERTY(QGeoCoordinate location READ location NOTIFY appearanceChanged)

public:
    MapIcon();
    MapIcon(const QString& id, const QString& name, const QString& icon, const QGeoCoordinate& location,
            QObject* parent = nullptr);
    MapIcon(const MapIcon& other);

    QString id() const { return _id; }
    QString name() const { return _name; }
    QString icon() const { return _icon; }
    QGeoCoordinate location() const { return _location; }

signals:
    void appearanceChanged();

private:
    QString _id;
    QString _name;
    QString _icon;
    QGeoCoordinate _location;
};

bool operator==(MapIcon a, MapIcon b);
bool operator!=(MapIcon a, MapIcon b);

/// The icons other services want on the map, in the order they were last shown.
/// Icons are not owned; one deleted while listed drops out of the list by itself.
///
/// An icon is found by its id at once (an index beside the list). The map draws the
/// icons from iconModel, a list model of the manager's own copies of the listed icons
/// fed in bounded batches: a caller may show and hide thousands of icons a second, and
/// delete its icons right after hiding them, while the map builds a delegate only per
/// change that reaches it.
class MapIconManager : public OrvTool
{
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<MapIcon> icons READ icons NOTIFY appearanceChanged)
    Q_PROPERTY(QmlObjectListModel* iconModel READ iconModel CONSTANT)

public:
    MapIconManager(OrvApplication* app, OrvToolbox* toolbox);
    ~MapIconManager() override;

    /// The map's rows: copies of the listed icons, in list order once the batches are in.
    QmlObjectListModel* iconModel() { return &_model; }
    /// The listed icon of an id, or null.
    MapIcon* listedIcon(const QString& id) const { return _byId.value(id, nullptr); }

    void showIcon(MapIcon* icon);
    void hideIcon(MapIcon* icon);
    QQmlListProperty<MapIcon> icons();
    QList<MapIcon*> iconList() const;

signals:
    void appearanceChanged();

private:
    void _hideIcon(MapIcon* icon);
    void _iconDestroyed(QObject* icon);
    void _listed(MapIcon* icon);
    void _unlisted(MapIcon* icon);
    // After a change from QML: index and map rows made again from the list.
    void _rebuild();

    static int _count(QQmlListProperty<MapIcon>* list);
    static MapIcon* _at(QQmlListProperty<MapIcon>* list, int index);
    static void _append(QQmlListProperty<MapIcon>* list, MapIcon* icon);
    static void _clear(QQmlListProperty<MapIcon>* list);
    static void _replace(QQmlListProperty<MapIcon>* list, int index, MapIcon* icon);
    static void _removeLast(QQmlListProperty<MapIcon>* list);

    QList<QPointer<MapIcon>> _icons;
    QHash<QString, MapIcon*> _byId;         // the first listed icon of each id
    QHash<MapIcon*, MapIcon*> _copies;      // listed icon -> its row in the model
    bool                     _sharedIds = false;    // QML listed two icons of one id
    QmlObjectListModel       _model;
    ListModelFeed            _feed;
};
