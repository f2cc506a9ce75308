/*
 * Turns a certificate's JSON into fields and back, and builds the address its file is downloaded
 * from. Parsing ends in _parseType, which accepts the cloud's words as well as the numbers toJson
 * writes, so a stored record reads back with the same type. openCertificate asks downloadUrl for
 * the address and hands it to one opener that all certificates share and setUrlOpener can replace.
 * An empty QUrl is the sign that there is nothing to open.
 */
#include "OperatorCertificate.h"

#include "KelvraEndPoint.h"

#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtCore/QUrlQuery>
#include <QtGui/QDesktopServices>

namespace {

const char* const idKey = "id";
const char* const nameKey = "name";
const char* const fileIdKey = "fileId";
const char* const tokenKey = "token";
const char* const expirationKey = "expiration";
const char* const typeKey = "type";

// "/files/<file id>/download?token=<token>" below the API base URL.
const char* const kKelvraUrlFilesDownload = "/files/%1/download";
const char* const kDownloadTokenItem = "token";

// Keys are matched exactly, case included: "Insurance" is not found here and ends as Unknown in
// _parseType.
const QHash<QString, OperatorCertificate::Type> _mapStrType = {
    { QStringLiteral("insurance"), OperatorCertificate::Insurance },
    { QStringLiteral("pilot_license"), OperatorCertificate::PilotLicense },
    { QStringLiteral("other"), OperatorCertificate::Other },
};

const QHash<int, QString> _mapTypeStr = {
    { OperatorCertificate::Unknown, QStringLiteral("Unknown") },
    { OperatorCertificate::Insurance, QStringLiteral("Insurance") },
    { OperatorCertificate::PilotLicense, QStringLiteral("Pilot License") },
    { OperatorCertificate::Other, QStringLiteral("Other") },
};

OperatorCertificate::UrlOpener& urlOpener()
{
    // Created on the first call and shared from then on. It is returned by reference, so what
    // setUrlOpener assigns is what the next openCertificate uses.
    static OperatorCertificate::UrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

} // namespace

OperatorCertificate::OperatorCertificate(const QJsonObject& json, QObject* parent) : QObject(parent)
{
    _parseJson(json);
}

// Unlike the JSON constructor, this one checks no field and takes the type only as a word, so "2"
// gives Unknown here. An expiration that does not match expirationFormatIn gives an invalid date,
// which expiration() and toJson() turn into an empty string.
OperatorCertificate::OperatorCertificate(const QString& id, const QString& fileId, const QString& name,
                                         const QString& token, const QString& type, const QString& expiration,
                                         QObject* parent)
    : QObject(parent), _id(id), _fileId(fileId), _name(name), _token(token), _type(_parseType(type)),
      _expiration(QDateTime::fromString(expiration, QLatin1String(expirationFormatIn)))
{
}

QString OperatorCertificate::typeStr() const
{
    return _mapTypeStr.value(_type);
}

QString OperatorCertificate::expiration() const
{
    return _expiration.isValid() ? _expiration.toString(QLatin1String(expirationFormatOut)) : QString();
}

QJsonObject OperatorCertificate::toJson() const
{
    QJsonObject json;
    json.insert(QLatin1String(idKey), _id);
    json.insert(QLatin1String(nameKey), _name);
    json.insert(QLatin1String(fileIdKey), _fileId);
    json.insert(QLatin1String(tokenKey), _token);
    json.insert(QLatin1String(expirationKey),
                _expiration.isValid() ? _expiration.toString(QLatin1String(expirationFormatIn)) : QString());
    // Written as a number, for example 2 for PilotLicense, which _parseType turns back into the
    // same enumerator. The values of Type are therefore part of the stored form and must not be
    // renumbered.
    json.insert(QLatin1String(typeKey), static_cast<int>(_type));
    return json;
}

QUrl OperatorCertificate::downloadUrl() const
{
    // A file id of dots alone would name a parent folder once the browser reads it.
    const bool onlyDots = !_fileId.isEmpty() && _fileId.count(QLatin1Char('.')) == _fileId.size();
    if (_fileId.isEmpty() || _token.isEmpty() || onlyDots) {
        return QUrl();
    }
    // Both values come from the cloud: the file id is one path segment and the token
    // one query value, each encoded so that neither can change the address.
    const QString segment = QString::fromUtf8(QUrl::toPercentEncoding(_fileId));
    // arg() is called only once: an encoded segment can hold "%2F", which a second arg() call
    // could take for a place marker.
    QUrl url(KelvraEndPoint::getCurrentConfig().apiBaseUrl + QString::fromLatin1(kKelvraUrlFilesDownload).arg(segment),
             QUrl::StrictMode);
    QUrlQuery query;
    // A token "a+b&c" goes out as a%2Bb%26c, so the & cannot start a second item and the + is not
    // read as a space.
    query.addQueryItem(QLatin1String(kDownloadTokenItem), QString::fromUtf8(QUrl::toPercentEncoding(_token)));
    url.setQuery(query);
    return url;
}

void OperatorCertificate::openCertificate()
{
    const QUrl url = downloadUrl();
    if (url.isEmpty()) {
        qWarning() << "openCertificate" << "Failed open certificate, fileId or token are empty!";
        return;
    }
    urlOpener()(url);
}

void OperatorCertificate::setUrlOpener(UrlOpener opener)
{
    // An empty function brings the desktop opener back; stored as it is, it would throw
    // std::bad_function_call on the next open.
    urlOpener() = opener ? std::move(opener) : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool OperatorCertificate::_validateJson(const QJsonObject& json) const
{
    // Only presence is checked. A null or wrongly typed value passes and later becomes an empty
    // string through toString(). fileId and expiration may be missing.
    return json.contains(QLatin1String(idKey)) && json.contains(QLatin1String(nameKey)) &&
           json.contains(QLatin1String(tokenKey)) && json.contains(QLatin1String(typeKey));
}

OperatorCertificate::Type OperatorCertificate::_parseType(const QString& text) const
{
    return _mapStrType.value(text, Unknown);
}

// Accepts numbers, digits in a string, and words: 2, "2" and "pilot_license" all give
// PilotLicense. 2.5 is not whole and 4 lies above Other, so both fall through to the word lookup,
// which finds nothing and gives Unknown.
OperatorCertificate::Type OperatorCertificate::_parseType(const QJsonValue& value) const
{
    bool isNumber = false;
    int number = 0;
    if (value.isDouble()) {
        const double d = value.toDouble();
        number = static_cast<int>(d);
        isNumber = static_cast<double>(number) == d;
    } else if (value.isString()) {
        number = value.toString().toInt(&isNumber);
    }
    if (isNumber && number <= Other) {
        return static_cast<Type>(number);
    }
    return _parseType(value.toString());
}

void OperatorCertificate::_parseJson(const QJsonObject& json)
{
    // A rejected object leaves the fields at their defaults, with type Unknown, and sends no
    // signal.
    if (!_validateJson(json)) {
        qWarning() << "_parseJson" << "failed to parse certificate json";
        return;
    }
    _id = json.value(QLatin1String(idKey)).toString();
    _name = json.value(QLatin1String(nameKey)).toString();
    _token = json.value(QLatin1String(tokenKey)).toString();
    _type = _parseType(json.value(QLatin1String(typeKey)));
    if (json.contains(QLatin1String(expirationKey))) {
        _expiration = QDateTime::fromString(json.value(QLatin1String(expirationKey)).toString(),
                                            QLatin1String(expirationFormatIn));
    }
    if (json.contains(QLatin1String(fileIdKey))) {
        _fileId = json.value(QLatin1String(fileIdKey)).toString();
    }
    emit certificateChanged();
}
