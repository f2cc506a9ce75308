/*
 * Settles the Accept-Encoding header in the one virtual function through which the manager issues
 * its requests, so callers need not think of it.
 */
#include "OrvNetworkAccess.h"

#include <QtNetwork/QNetworkRequest>

QNetworkRequest OrvNetworkAccess::uncompressed(const QNetworkRequest& request)
{
    if (request.hasRawHeader("Accept-Encoding")) {
        return request;
    }
    QNetworkRequest prepared(request);
    prepared.setRawHeader("Accept-Encoding", "identity");
    return prepared;
}

QNetworkReply* OrvNetworkAccess::createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData)
{
    return QNetworkAccessManager::createRequest(op, uncompressed(request), outgoingData);
}
