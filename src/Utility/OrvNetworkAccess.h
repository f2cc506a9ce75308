#pragma once

#include <QtNetwork/QNetworkAccessManager>

/// The network access manager of every request the station makes. Qt inflates a
/// gzip or deflate answer on its own, and without any bound, whenever it chose the
/// request's Accept-Encoding itself: a few kilobytes of a hostile answer would grow
/// to gigabytes before any size cap saw them. A request that names no encoding is
/// therefore sent asking for the answer as it stands ("identity"); one that names
/// its own (OrvBoundedReply::prepareRequest, whose reply inflates with a bound) is
/// sent as it is.
class OrvNetworkAccess : public QNetworkAccessManager
{
    Q_OBJECT
public:
    using QNetworkAccessManager::QNetworkAccessManager;

    /// @p request as this manager sends it.
    static QNetworkRequest uncompressed(const QNetworkRequest& request);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;
};
