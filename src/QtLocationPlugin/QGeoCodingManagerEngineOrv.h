/*
 * Declares a geocoding engine, the reply it works with and a lookup table from type names to
 * codes. The engine keeps one network manager and user agent for its requests, and _send turns a
 * finished URL query into a reply. A QGeoCodeReplyOrv wraps a single network reply and has its own
 * slots for that reply's end and errors.
 */
#pragma once

#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtLocation/QGeoCodeReply>
#include <QtLocation/QGeoCodingManagerEngine>
#include <QtLocation/QGeoServiceProvider>
#include <QtNetwork/QNetworkReply>

class QNetworkAccessManager;

/// The address-component type names of the geocoding service as small codes.
class JasonMonger
{
public:
    JasonMonger();
    // A name missing from the table gives 0 and, unlike operator[], adds no entry.
    int _getCode(const QString& key) const { return _m.value(key, 0); }
    QSet<int> json2OrvGeoCodeType(const QJsonArray& types) const;

private:
    QMap<QString, int> _m;
};

/// Addresses to locations and back through the geocoding web service.
class QGeoCodingManagerEngineOrv : public QGeoCodingManagerEngine
{
    Q_OBJECT
public:
    QGeoCodingManagerEngineOrv(const QVariantMap& parameters, QGeoServiceProvider::Error* error, QString* errorString);

    QGeoCodeReply* geocode(const QGeoAddress& address, const QGeoShape& bounds) override;
    QGeoCodeReply* geocode(const QString& address, int limit, int offset, const QGeoShape& bounds) override;
    QGeoCodeReply* reverseGeocode(const QGeoCoordinate& coordinate, const QGeoShape& bounds) override;

    static QString addressToQuery(const QGeoAddress& address);

private slots:
    void replyFinished();
    void replyError(QGeoCodeReply::Error errorCode, const QString& errorString);

private:
    QGeoCodeReply* _send(const QUrlQuery& query);

    QNetworkAccessManager* _networkManager;
    QByteArray _userAgent;
};

class QGeoCodeReplyOrv : public QGeoCodeReply
{
    Q_OBJECT
public:
    QGeoCodeReplyOrv(QNetworkReply* reply, QObject* parent = nullptr);
    ~QGeoCodeReplyOrv() override;

    void abort() override;

private slots:
    void networkReplyFinished();
    void networkReplyError(QNetworkReply::NetworkError error);

private:
    void _release();

    // Guarded because the network reply can be destroyed before this object; it then reads as
    // null, so test it before use.
    QPointer<QNetworkReply> _reply;
};
