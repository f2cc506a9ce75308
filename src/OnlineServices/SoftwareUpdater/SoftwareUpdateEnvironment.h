#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>

class MultiVehicleManager;
class QNetworkAccessManager;
class Vehicle;

// What the software update classes take from the program around them. The
// program fills it once its toolbox and online service exist; without that the
// defaults apply: the application's toolbox (when there is an application) for the
// vehicles and the shared network access manager, no internet, no advanced-mode
// login (updates allowed), and the application settings' update folder.
class SoftwareUpdateEnvironment : public QObject
{
    Q_OBJECT

public:
    static SoftwareUpdateEnvironment* instance();

    // The vehicle manager whose active vehicle the update classes follow; the
    // toolbox's while none is set.
    MultiVehicleManager* multiVehicleManager() const;
    void setMultiVehicleManager(MultiVehicleManager* manager);

    // The application's shared network access manager (the update checker's
    // requests); the application's while none is set.
    QSharedPointer<QNetworkAccessManager> networkAccessManager() const;
    void setNetworkAccessManager(QSharedPointer<QNetworkAccessManager> manager);

    // Whether the station reaches the internet; the online service's connectivity
    // check drives it (connect OnlineService::internetConnectionChanged here).
    bool internetAvailable() const { return _internetAvailable; }
    void setInternetAvailable(bool available);

    // The vehicle's advanced-mode login: an object with the signals
    // loginRequiredChanged(), jwtChanged(QString) and csfrChanged(QString) and a
    // loginRequired() method or property. Null: no login, updates allowed.
    QObject* advancedModeLogin() const { return _advancedModeLogin; }
    void setAdvancedModeLogin(QObject* login);

    // The folder of the update packages; the application settings' while none is set.
    QString updatesFolder() const;
    void setUpdatesFolder(const QString& folder);

    // The address at which the vehicle's computer answers when it is connected by
    // cable (the vehicle operating system is updated only over that link).
    QString wiredVehicleAddress() const { return _wiredVehicleAddress; }
    void setWiredVehicleAddress(const QString& address);

    // The address of the vehicle's computer: the host of its priority link's target.
    static QString vehicleAddress(const Vehicle* vehicle);

    static constexpr const char* kDefaultWiredVehicleAddress = "192.168.168.1";

signals:
    void internetAvailableChanged(bool available);
    void advancedModeLoginChanged();

private:
    SoftwareUpdateEnvironment() = default;

    QPointer<MultiVehicleManager> _multiVehicleManager;
    QSharedPointer<QNetworkAccessManager> _networkAccessManager;
    bool _internetAvailable = false;
    QPointer<QObject> _advancedModeLogin;
    QString _updatesFolder;
    QString _wiredVehicleAddress = QString::fromLatin1(kDefaultWiredVehicleAddress);
};
