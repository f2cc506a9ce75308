#pragma once

#include "Utility/OrvNetworkAccess.h"
#include <QNetworkReply>
#include <QObject>
#include <QSet>
#include <QSharedPointer>

#include <mavlink.h>

// The payload's video stream formats are the MAVLink stream types, 0 to 4.
Q_DECLARE_METATYPE(VIDEO_STREAM_TYPE)

/// The vehicle's payload manager service: start and stop the camera payload, its
/// running state, the stream formats it offers and the one it uses.
class IPayloadManagerAPI : public QObject
{
    Q_OBJECT

public:
    enum class PAYLOAD_STATUS { STATUS_RUNNING = 0, STATUS_STOPPED = 1, STATUS_ERROR = 2 };
    Q_ENUM(PAYLOAD_STATUS)

    explicit IPayloadManagerAPI(QObject* parent = nullptr) : QObject(parent) {}

signals:
    void statusUpdate(IPayloadManagerAPI::PAYLOAD_STATUS status);
    void getProtocolsResponse(const QSet<VIDEO_STREAM_TYPE>& protocols, bool success);
    void setProtocolResponse(bool success);

public slots:
    virtual void requestStop() = 0;
    virtual void requestStart() = 0;
    virtual void setVehicleIp(const QString& ip) = 0;
    virtual void requestProtocols() = 0;
    virtual void setStreamProtocol(VIDEO_STREAM_TYPE protocol) = 0;
    virtual void requestStatus() = 0;
};

/// The payload manager's REST service over HTTP at the vehicle's address; one
/// request in flight, each new one cancels the one before.
class PayloadManagerAPI : public IPayloadManagerAPI
{
    Q_OBJECT

public:
    explicit PayloadManagerAPI(QObject* parent = nullptr);
    ~PayloadManagerAPI() override;

    static bool checkEnumRange(int value);
    static bool checkEnumRange(VIDEO_STREAM_TYPE value) { return checkEnumRange(static_cast<int>(value)); }

    /// How long a request may take before it counts as failed.
    static constexpr int kRequestTimeoutMs = 5000;
    /// The port of the service; the HTTP default.
    void setPort(int port) { _port = port; }

public slots:
    void requestStop() override;
    void requestStart() override;
    void setVehicleIp(const QString& ip) override;
    void requestProtocols() override;
    void setStreamProtocol(VIDEO_STREAM_TYPE protocol) override;
    void requestStatus() override;

private slots:
    void onGetProtocolsResponse();
    void onSetProtocolResponse();
    void onStatusResponse();

private:
    bool checkReply() const;
    void cleanReply();
    QUrl constructUrl(const QString& endpoint) const;
    bool _addressUsable() const;
    QNetworkRequest _request(const QString& endpoint) const;
    void _track(QNetworkReply* reply, void (PayloadManagerAPI::*handler)());

    QString _vehicleIp;
    int _port = -1;
    OrvNetworkAccess _networkManager;
    QSharedPointer<QNetworkReply> _reply;
};
