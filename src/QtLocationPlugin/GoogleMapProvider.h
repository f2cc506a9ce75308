/*
 * Declares the shared base of the Google tile providers and one small class per view. The base
 * holds the URL building, the version strings and the probe; a view hands its image format,
 * average size and map style to the constructor and overrides _getURL, which ends in _buildUrl.
 * The state belongs to the object, so each provider has its own versions and sends its own probe.
 */
#pragma once

#include "MapProvider.h"

#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkReply>

/// The Google views. The layer versions go into every URL; a one-time probe of the
/// maps script page corrects them.
class GoogleMapProvider : public MapProvider
{
    Q_OBJECT

public:
    GoogleMapProvider(const QString& imageFormat, quint32 averageSize, QGeoMapType::MapStyle mapType, QObject* parent = nullptr);
    ~GoogleMapProvider() override;

    /// Reads the probe's answer (the text of the maps script page).
    void applyVersionText(const QString& html);
    // These getters return copies taken under _versionMutex, so they can be called while a probe's
    // answer is being read.
    QString streetVersion() const;
    QString satelliteVersion() const;
    QString terrainVersion() const;

protected:
    void _getSecGoogleWords(int x, int y, QString& sec1, QString& sec2) const;
    // Called for every URL; only the first call has an effect.
    void _tryCorrectGoogleVersions(QNetworkAccessManager* networkManager);
    // pathTemplate must hold %1 to %8 in the order request, version, language, x, sec1, y, zoom,
    // sec2.
    QString _buildUrl(const QString& server, const QString& request, const QString& pathTemplate, const QString& version,
                      int x, int y, int zoom, QNetworkAccessManager* networkManager);
    QString _version(QString GoogleMapProvider::*member) const;

    // Version strings go into the URL as they are, with any layer prefix such as m@ already in
    // them. Guarded by _versionMutex, so read them through _version.
    QString _streetVersion;
    QString _satelliteVersion;
    QString _labelsVersion;
    QString _terrainVersion;
    QString _hybridVersion;
    // Not changed after construction, which is why _getSecGoogleWords reads it without the lock.
    QString _securityWord;

private slots:
    void _networkReplyError(QNetworkReply::NetworkError error);
    void _googleVersionCompleted();
    void _replyDestroyed();

private:
    // Guarded by _versionMutex; once true it stays true for the life of the object.
    bool _versionProbeDone = false;
    // Falls back to null by itself if the network manager deletes the reply first.
    QPointer<QNetworkReply> _versionReply;
    // Mutable because the const getters lock it.
    mutable QMutex _versionMutex;
};

class GoogleStreetMapProvider : public GoogleMapProvider
{
    Q_OBJECT
public:
    explicit GoogleStreetMapProvider(QObject* parent = nullptr)
        : GoogleMapProvider(QStringLiteral("png"), 4913, QGeoMapType::StreetMap, parent) {}
protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

class GoogleSatelliteMapProvider : public GoogleMapProvider
{
    Q_OBJECT
public:
    explicit GoogleSatelliteMapProvider(QObject* parent = nullptr)
        : GoogleMapProvider(QStringLiteral("jpg"), 11000, QGeoMapType::SatelliteMapDay, parent) {}
protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

class GoogleLabelsMapProvider : public GoogleMapProvider
{
    Q_OBJECT
public:
    explicit GoogleLabelsMapProvider(QObject* parent = nullptr)
        : GoogleMapProvider(QStringLiteral("png"), 19391, QGeoMapType::TerrainMap, parent) {}
protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

class GoogleTerrainMapProvider : public GoogleMapProvider
{
    Q_OBJECT
public:
    explicit GoogleTerrainMapProvider(QObject* parent = nullptr)
        : GoogleMapProvider(QStringLiteral("png"), 19391, QGeoMapType::TerrainMap, parent) {}
protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

class GoogleHybridMapProvider : public GoogleMapProvider
{
    Q_OBJECT
public:
    explicit GoogleHybridMapProvider(QObject* parent = nullptr)
        : GoogleMapProvider(QStringLiteral("png"), 56887, QGeoMapType::HybridMap, parent) {}
protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};
