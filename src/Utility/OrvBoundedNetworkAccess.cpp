/*
 * Holds each reply to the cap and deadline given at construction, applied in createRequest before
 * the caller receives the reply, so issuing code need not set them.
 */
#include "OrvBoundedNetworkAccess.h"

#include "OrvBoundedReply.h"

OrvBoundedNetworkAccess::OrvBoundedNetworkAccess(qint64 maxReplyBytes, std::chrono::milliseconds deadline, QObject* parent)
    : OrvNetworkAccess(parent)
    , _maxReplyBytes(maxReplyBytes)
    , _deadline(deadline)
{
}

QNetworkReply* OrvBoundedNetworkAccess::createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData)
{
    QNetworkReply* reply = OrvNetworkAccess::createRequest(op, request, outgoingData);
    OrvBoundedReply::limit(reply, _maxReplyBytes, _deadline);
    return reply;
}
