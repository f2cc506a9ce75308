#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtPositioning/QGeoCoordinate>

#include "OrvaneQmlGlobal.h"

/// One object reported on the tactical network, made from one received
/// Cursor-on-Target event and never changed afterwards.
class CoTEntity : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString        id         READ id           NOTIFY appearanceChanged)
    Q_PROPERTY(QString        name       READ name         NOTIFY appearanceChanged)
    Q_PROPERTY(QString        icon       READ icon         NOTIFY appearanceChanged)
    Q_PROPERTY(bool           isStale    READ isStale      NOTIFY appearanceChanged)
    Q_PROPERTY(bool           shouldShow READ shouldShow   NOTIFY appearanceChanged)
    Q_PROPERTY(QGeoCoordinate location   READ location     NOTIFY appearanceChanged)

public:
    CoTEntity(const QString& id, const QString& name, const QString& type, const QDateTime& start, const QDateTime& stale,
              const QDateTime& hide, const QGeoCoordinate& location, QObject* parent = nullptr);

    // A new entity from one XML event, or null when the bytes are not an acceptable one.
    static CoTEntity* fromDatagram(const QByteArray& bytes, QObject* parent = nullptr);

    QString        id() const       { return _id; }
    QString        name() const     { return _name; }
    QString        type() const     { return _type; }
    QDateTime      startTime() const { return _start; }
    QDateTime      staleTime() const { return _stale; }
    QDateTime      hideTime() const  { return _hide; }
    QGeoCoordinate location() const { return _location; }

    OrvaneQmlGlobal::AffiliationType affiliationType() const;
    QString icon() const;
    bool    isStale() const;
    bool    shouldShow() const;

    // Seconds an entity is still shown after its stale time.
    static constexpr int kHideAfterStaleSecs = 300;
    // The longest uid, type and callsign an event may carry (characters).
    static constexpr int kMaxTextLength = 4096;

signals:
    void appearanceChanged();

private:
    QString        _id;
    QString        _name;
    QString        _type;
    QDateTime      _start;
    QDateTime      _stale;
    QDateTime      _hide;
    QGeoCoordinate _location;
};
