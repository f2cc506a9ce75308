#pragma once

#include "Utility/HttpRequestHelper.h"
#include "WifiModel.h"

#include <QObject>
#include <QString>

class Vehicle;

// Client of the Wi-Fi service of a vehicle's computer ("zuvede/wifi"): the
// radio, the station (joins a network) and the access point (offers one),
// each switched on and off, with the station's visible and known networks and
// the access point's own network as list models.
class WifiController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* wifiStationModel READ wifiStationModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* wifiKnownModel   READ wifiKnownModel   CONSTANT)
    Q_PROPERTY(WifiModel*          wifiApModel      READ wifiApModel      CONSTANT)
    Q_PROPERTY(bool    enabled        READ enabled        NOTIFY enabledChanged)
    Q_PROPERTY(bool    radioLoading   READ radioLoading   NOTIFY radioLoadingChanged)
    Q_PROPERTY(bool    stationEnabled READ stationEnabled NOTIFY stationEnabledChanged)
    Q_PROPERTY(bool    stationLoading READ stationLoading NOTIFY stationLoadingChanged)
    Q_PROPERTY(bool    apEnabled      READ apEnabled      NOTIFY apEnabledChanged)
    Q_PROPERTY(bool    apLoading      READ apLoading      NOTIFY apLoadingChanged)
    Q_PROPERTY(bool    connected      READ connected      NOTIFY connectedChanged)
    Q_PROPERTY(bool    connecting     READ connecting     NOTIFY connectingChanged)
    Q_PROPERTY(bool    vehicleApiUp   READ vehicleApiUp   NOTIFY vehicleApiUpChanged)
    Q_PROPERTY(QString error          READ error          WRITE setError NOTIFY errorChanged)

    friend class WifiControllerTest;

public:
    enum WifiActionType { TypeRadio = 0, TypeStation = 1, TypeAp = 2, TypeNone = 3 };
    Q_ENUM(WifiActionType)

    explicit WifiController(QObject* parent);
    ~WifiController() override;

    // Requests go to this vehicle's computer (the vehicle that owns the
    // controller), whichever vehicle is active; call again when its link changes.
    void bindToVehicle(Vehicle* vehicle);

    QAbstractItemModel* wifiStationModel() { return _stationProxy; }
    QAbstractItemModel* wifiKnownModel()   { return _knownProxy; }
    WifiModel*          wifiApModel()      { return &_apModel; }

    bool    enabled() const        { return _enabled; }
    bool    radioLoading() const   { return _radioLoading; }
    bool    stationEnabled() const { return _stationEnabled; }
    bool    stationLoading() const { return _stationLoading; }
    bool    apEnabled() const      { return _apEnabled; }
    bool    apLoading() const      { return _apLoading; }
    bool    connected() const      { return _connected; }
    bool    connecting() const     { return _connecting; }
    bool    vehicleApiUp() const   { return _vehicleApiUp; }
    QString error() const          { return _error; }
    void    setError(const QString& error);

    Q_INVOKABLE void getStatus(WifiController::WifiActionType actionType);
    Q_INVOKABLE void enable(WifiController::WifiActionType actionType, bool enable);
    Q_INVOKABLE void getAvailable();
    Q_INVOKABLE void connect(QString ssid, QString psk);
    Q_INVOKABLE void disconnect(QString ssid);
    Q_INVOKABLE void getKnown();
    Q_INVOKABLE void checkKnown(QString ssid);
    Q_INVOKABLE void forget(QString ssid);
    Q_INVOKABLE void changeApPsk(QString ssid, QString psk);

    static const QStringList kWifiValidStates;
    static const QString     kWifiStateUnavailable;
    static const QString     kConnectionFailed;

signals:
    void enabledChanged();
    void radioLoadingChanged();
    void stationEnabledChanged();
    void stationLoadingChanged();
    void apEnabledChanged();
    void apLoadingChanged();
    void connectedChanged();
    void connectingChanged();
    void vehicleApiUpChanged();
    void errorChanged();

private:
    void _handleGetStatusReply(QNetworkReply* reply);
    void _handleGetStationStatusReply(QNetworkReply* reply);
    void _handleGetApStatusReply(QNetworkReply* reply);
    void _handleRadioEnableReply(QNetworkReply* reply);
    void _handleStationEnableReply(QNetworkReply* reply);
    void _handleApEnableReply(QNetworkReply* reply);
    void _handleGetAvailableReply(QNetworkReply* reply);
    void _handleGetKnownReply(QNetworkReply* reply);
    void _handleCheckKnownReply(QNetworkReply* reply, const QString& ssid);
    void _handleForgetReply(QNetworkReply* reply, const QString& ssid);
    void _handleConnectReply(QNetworkReply* reply, const QString& ssid, bool withPsk);
    void _handleDisconnectReply(QNetworkReply* reply, const QString& ssid);
    void _handleChangeApPskReply(QNetworkReply* reply, const QString& ssid, const QString& psk);
    void _retryGetStatus();

    // False (with the error logged and stored) for a failed reply.
    bool _replyOk(QNetworkReply* reply, const char* handler);
    static QString _failureText(QNetworkReply* reply);
    static bool    _isPost(QNetworkReply* reply);
    static QString _segment(const QString& ssid);
    void _setInUseOf(const QString& ssid, bool inUse);

    void _setEnabled(bool value)        { _set(_enabled, value, &WifiController::enabledChanged); }
    void _setRadioLoading(bool value)   { _set(_radioLoading, value, &WifiController::radioLoadingChanged); }
    void _setStationEnabled(bool value) { _set(_stationEnabled, value, &WifiController::stationEnabledChanged); }
    void _setStationLoading(bool value) { _set(_stationLoading, value, &WifiController::stationLoadingChanged); }
    void _setApEnabled(bool value)      { _set(_apEnabled, value, &WifiController::apEnabledChanged); }
    void _setApLoading(bool value)      { _set(_apLoading, value, &WifiController::apLoadingChanged); }
    void _setConnected(bool value)      { _set(_connected, value, &WifiController::connectedChanged); }
    void _setConnecting(bool value)     { _set(_connecting, value, &WifiController::connectingChanged); }
    void _setVehicleApiUp(bool value)   { _set(_vehicleApiUp, value, &WifiController::vehicleApiUpChanged); }
    void _set(bool& field, bool value, void (WifiController::*signal)())
    {
        if (field != value) {
            field = value;
            emit(this->*signal)();
        }
    }

    HttpRequestHelper         _requests;
    WifiModel                 _stationModel;
    WifiSortFilterProxyModel* _stationProxy = nullptr;
    WifiModel                 _knownModel;
    WifiSortFilterProxyModel* _knownProxy = nullptr;
    WifiModel                 _apModel;
    bool _enabled = false;
    bool _radioLoading = false;
    bool _stationEnabled = false;
    bool _stationLoading = false;
    bool _apEnabled = false;
    bool _apLoading = false;
    bool _connected = false;
    bool _connecting = false;
    bool _vehicleApiUp = false;
    QString _error;
};
