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

    // The keys both fence shapes write before their shape: version 1 and the flag.
    static void saveFenceHeader(QJsonObject& json, bool inclusion);
    static bool validateFenceHeader(const QJsonObject& json, const QString& versionText, QString& errorString);

signals:
    void inclusionChanged(bool inclusion);

private slots:
    void _setDirty() { setDirty(true); }

private:
    bool _inclusion;
};
