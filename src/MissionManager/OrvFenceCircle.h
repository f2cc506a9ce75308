/*
 * Declares a map circle with a flag for which side of it is allowed, saved and loaded together
 * with the shape.
 */
#pragma once

#include "OrvMapCircle.h"

// A geofence circle: the vehicle must stay inside it (inclusion) or outside.
class OrvFenceCircle : public OrvMapCircle
{
    Q_OBJECT
    Q_PROPERTY(bool inclusion READ inclusion WRITE setInclusion NOTIFY inclusionChanged)

public:
    explicit OrvFenceCircle(QObject* parent = nullptr);
    OrvFenceCircle(const QGeoCoordinate& center, double radius, bool inclusion, QObject* parent = nullptr);
    OrvFenceCircle(const OrvFenceCircle& other, QObject* parent = nullptr);
    const OrvFenceCircle& operator=(const OrvFenceCircle& other);

    bool inclusion() const { return _inclusion; }
    void setInclusion(bool inclusion);

    // Hides the function of the same name in OrvMapCircle, which is not virtual: a call through an
    // OrvMapCircle pointer writes the circle without version and flag.
    void saveToJson(QJsonObject& json) const;
    bool loadFromJson(const QJsonObject& json, QString& errorString);

    static constexpr const char* _jsonInclusionKey = "inclusion";

signals:
    void inclusionChanged(bool inclusion);

private slots:
    void _setDirty() { setDirty(true); }

private:
    bool _inclusion = true;
};
