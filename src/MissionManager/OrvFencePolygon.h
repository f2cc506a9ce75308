#pragma once

#include "OrvMapPolygon.h"

// A geofence polygon: the vehicle must stay inside it (inclusion) or outside.
class OrvFencePolygon : public OrvMapPolygon
{
    Q_OBJECT
    Q_PROPERTY(bool inclusion READ inclusion WRITE setInclusion NOTIFY inclusionChanged)

public:
    explicit OrvFencePolygon(bool inclusion, QObject* parent = nullptr);
    OrvFencePolygon(const OrvFencePolygon& other, QObject* parent = nullptr);
    const OrvFencePolygon& operator=(const OrvFencePolygon& other);

    bool inclusion() const { return _inclusion; }
    void setInclusion(bool inclusion);

    void saveToJson(QJsonObject& json) const;
    bool loadFromJson(const QJsonObject& json, bool required, QString& errorString);

    static constexpr const char* _jsonInclusionKey = "inclusion";

signals:
    void inclusionChanged(bool inclusion);

private slots:
    void _setDirty() { setDirty(true); }

private:
    bool _inclusion;
};
