/*
 * Abstract QObject through which QML reads weather values that an implementing class supplies. Ten
 * read-only properties map to pure virtual getters, and setROI() tells the implementation which
 * region the values are wanted for. The properties share one change signal, so an emission makes
 * bindings read the getters again.
 */
#pragma once

#include <QObject>

#include "OrvGeoBoundingCube.h"

// Weather at the region of interest, from an airspace service.
class AirspaceWeatherInfoProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool    valid         READ valid         NOTIFY weatherChanged)
    Q_PROPERTY(QString condition     READ condition     NOTIFY weatherChanged)
    Q_PROPERTY(QString icon          READ icon          NOTIFY weatherChanged)
    Q_PROPERTY(quint32 windHeading   READ windHeading   NOTIFY weatherChanged)
    Q_PROPERTY(float   windSpeed     READ windSpeed     NOTIFY weatherChanged)
    Q_PROPERTY(quint32 windGusting   READ windGusting   NOTIFY weatherChanged)
    Q_PROPERTY(float   temperature   READ temperature   NOTIFY weatherChanged)
    Q_PROPERTY(float   humidity      READ humidity      NOTIFY weatherChanged)
    Q_PROPERTY(float   visibility    READ visibility    NOTIFY weatherChanged)
    Q_PROPERTY(float   precipitation READ precipitation NOTIFY weatherChanged)

public:
    using QObject::QObject;

    virtual bool valid() = 0;
    virtual QString condition() = 0;
    virtual QString icon() = 0;
    virtual quint32 windHeading() = 0;
    virtual float windSpeed() = 0;
    virtual quint32 windGusting() = 0;
    virtual float temperature() = 0;
    virtual float humidity() = 0;
    virtual float visibility() = 0;
    virtual float precipitation() = 0;
    virtual void setROI(const OrvGeoBoundingCube& roi, bool reset) = 0;

signals:
    // Emit this once a whole new set of values is in place: bindings re-read whatever they use at
    // that moment, so an earlier emission would show old and new values mixed.
    void weatherChanged();
};
