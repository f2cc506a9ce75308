#pragma once

#include "OrvNetworkAccess.h"

#include <chrono>

/// A network access manager whose every reply is held to a size and an overall
/// deadline (OrvBoundedReply::limit), for requests that code not of this program
/// issues on it (the OAuth flow's token requests).
class OrvBoundedNetworkAccess : public OrvNetworkAccess
{
    Q_OBJECT
public:
    OrvBoundedNetworkAccess(qint64 maxReplyBytes, std::chrono::milliseconds deadline, QObject* parent = nullptr);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;

private:
    const qint64 _maxReplyBytes;
    const std::chrono::milliseconds _deadline;
};
