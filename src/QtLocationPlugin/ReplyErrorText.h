#pragma once

#include <QNetworkReply>
#include <QString>
#include <QUrl>

// A reply's error text for the log and the map, with the address it names cut to its
// host and path: tile and terrain addresses carry the map services' access tokens.
inline QString replyErrorText(const QNetworkReply* reply)
{
    QString text = reply->errorString();
    for (const QUrl& url : { reply->url(), reply->request().url() }) {
        for (const QUrl::ComponentFormattingOptions encoding : { QUrl::PrettyDecoded, QUrl::FullyEncoded }) {
            const QString full = url.toString(encoding);
            if (!full.isEmpty() && (url.hasQuery() || !url.userInfo().isEmpty())) {
                text.replace(full, url.toString(encoding | QUrl::RemoveQuery | QUrl::RemoveUserInfo));
            }
        }
    }
    return text;
}
