/*
 * Keeps one status record per radio, keyed by radio name, and gives QML an overall status, an
 * editable key and a list of the records. Replies come back through callbacks that carry the
 * radio's name, so a result can be filed in the right record. Separate timers and attempt counters
 * serve the radio box, the vehicle radios and the vehicle information, so each can be retried on
 * its own. The record class follows the manager and is its friend's data: the manager writes the
 * request states, addresses and keys in it directly.
 */
#pragma once

#include "Utility/HttpRequestHelper.h"
#include "QmlObjectListModel.h"

#include <QHash>
#include <QJsonDocument>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <optional>

// A forward declaration is enough here because the manager stores pointers only. The full class
// has to come after the manager, since it takes its Status and Request types from the manager's
// nested enums.
class RadioPairingInfo;
class Vehicle;

// Finds the Kestrum radios that the radio box and the vehicle computer both
// have, compares the key signature each side uses, and on request writes the
// encryption key into the radio box's radios and verifies the result. Plain
// HTTP with JSON bodies to the two fixed "sysinfo" addresses.
class PairingManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString             encryptionKey     READ encryptionKey     WRITE setEncryptionKey NOTIFY encryptionKeyChanged FINAL)
    Q_PROPERTY(PairingStatus       pairingStatus     READ pairingStatus     NOTIFY pairingStatusChanged FINAL)
    Q_PROPERTY(QmlObjectListModel* radiosPairingInfo READ radiosPairingInfo CONSTANT FINAL)

    friend class PairingManagerTest;

public:
    enum class RequestResult { UNKNOWN = 0, IN_PROGRESS = 1, SUCCESS = 2, FAILED = 3 };
    Q_ENUM(RequestResult)
    enum class PairingStatus { UNKNOWN = 0, UNPAIRED = 1, PAIRING = 2, PAIRED = 3, ERROR = 4, NO_VEHICLE_INFO = 5, MANUALLY_PAIRED = 6 };
    Q_ENUM(PairingStatus)

    explicit PairingManager(QObject* parent);
    ~PairingManager() override;

    QString             encryptionKey() const { return _encryptionKey; }
    PairingStatus       pairingStatus() const { return _pairingStatus; }
    // The model is a member, so its address stays the same for the manager's lifetime and the
    // property can be CONSTANT; only the contents change. Callers must not delete it.
    QmlObjectListModel* radiosPairingInfo()   { return &_radiosPairingInfo; }
    void                setEncryptionKey(const QString& key);

    Q_INVOKABLE void pair();

    // An empty optional is not the same as an optional holding an empty string, so test the
    // optional before using the text.
    static std::optional<QString> extractEncryptionKey(const QJsonDocument& document);

signals:
    void encryptionKeyChanged();
    void pairingStatusChanged(PairingStatus status);

private slots:
    void onActiveVehicleChanged(Vehicle* activeVehicle);

private:
    void reset();
    void requestRadioBoxRadios();
    void requestVehicleRadios();
    void requestVehicleInfo();
    void verifyPairingStatus();
    void requestConfigurations();
    bool addRadio(const QString& name);
    void removeRadio(const QString& name);
    void handleRadioBoxRadios(QNetworkReply* reply);
    void handleVehicleRadios(QNetworkReply* reply);
    void onVehicleInfoReceived(QNetworkReply* reply);
    void handleVehicleGetReply(QNetworkReply* reply, const QString& name);
    void handleRadioGetReply(QNetworkReply* reply, const QString& name);
    void handlePostReply(QNetworkReply* reply, const QString& name);
    void checkRadioPairing(const QString& name, bool updateGeneral);
    void updatePairingStatus();
    void setPairingStatus(PairingStatus status);

    static bool _pairingEnabled();
    void    _pairingSettingChanged();
    void    _get(const QString& url, HttpRequestHelper::Callback callback);
    QString _url(const QString& host, const QString& path) const;
    void    _handleConfigurationReply(QNetworkReply* reply, const QString& name, bool vehicleSide);

    // Declared first, hence built before and destroyed after the other members; moving it changes
    // which of them still exist while it shuts down.
    HttpRequestHelper        _requests;
    QTimer                   _radioBoxRetryTimer;
    QTimer                   _vehicleInfoRetryTimer;
    QTimer                   _vehicleRadiosRetryTimer;
    QTimer                   _delayedCheckTimer;
    // The hash does not own its values: removing a key leaves the object alive, and deleting an
    // object leaves a dangling pointer unless its key is removed too.
    QHash<QString, RadioPairingInfo*> _radios;
    QmlObjectListModel       _radiosPairingInfo;
    QSet<QString>            _radioBoxRadios;
    QSet<QString>            _vehicleRadios;
    QSet<QString>            _pending;
    unsigned                 _radioBoxAttempts = 0;
    unsigned                 _vehicleRadiosAttempts = 0;
    unsigned                 _vehicleInfoAttempts = 0;
    unsigned                 _delayedChecks = 0;
    QString                  _encryptionKey;
    QString                  _lastPairedKey;
    PairingStatus            _pairingStatus = PairingStatus::UNKNOWN;
    // A plain pointer, not a QPointer: Qt does not null it when the vehicle is destroyed.
    Vehicle*                 _activeVehicle = nullptr;
};

// The pairing state of one Kestrum radio: the key signatures its two sides
// (radio box and vehicle computer) report, and the status shown for it.
class RadioPairingInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name          READ name          CONSTANT)
    Q_PROPERTY(QString pairingStatus READ pairingStatus NOTIFY pairingStatusChanged)

    friend class PairingManager;

public:
    using Status = PairingManager::PairingStatus;
    using Request = PairingManager::RequestResult;

    RadioPairingInfo(const QString& name, QObject* parent);

    QString name() const          { return _name; }
    // Display text, whereas the manager's property of the same name is an enum value. C++ code
    // should compare statusEnum().
    QString pairingStatus() const { return _statusText; }
    Status  statusEnum() const    { return _status; }

    QString statusEnumToString(Status status) const;
    // Status and text are separate fields, so assigning _status alone would leave the displayed
    // text behind.
    void    setPairingStatusEnum(Status status);

signals:
    void pairingStatusChanged();

private:
    QString _name;
    QString _statusText;
    Status  _status = Status::UNKNOWN;
    Request _vehicleRequest = Request::UNKNOWN;
    Request _radioRequest = Request::UNKNOWN;
    Request _pairingRequest = Request::UNKNOWN;
    QString _vehicleConfigUrl;
    QString _radioConfigUrl;
    QString _pairingUrl;
    // Both keys start empty, and two empty strings compare equal, so a match means something only
    // after both sides have reported.
    QString _vehicleKey;
    QString _radioKey;
};
