/*
 * Two maps share the app identity as their key: one holds the factories that registerApp stores,
 * the other the live clients that the lookups here search. The inline lookups answer from the
 * client map as it stands and send no request, so a null or false result means only that the app
 * isn't in the map now. Callers get shared pointers, and newAppsAvailable is the signal to look
 * again.
 */
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include <QtCore/QObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QSharedPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include "Utility/Result.h"
#include "VehicleApp.h"

class Vehicle;

namespace vehicle_apps {

// The registry of the apps on one vehicle's companion computer: polls the
// app manager's list every few seconds, keeps one client per app (a subclass
// for the identities it knows, else a plain VehicleApp), follows the vehicle's
// address and hands the clients out by identity.
class VehicleApps : public QObject
{
    Q_OBJECT

public:
    using Factory = std::function<std::shared_ptr<VehicleApp>(const VehicleApp::Manifest&, const VehicleAppSettings&)>;

    static Result<std::shared_ptr<VehicleApps>> createShared(Vehicle* vehicle);

    VehicleApps(const QString& ipAddress, const QString& apiVersion,
                QSharedPointer<QNetworkAccessManager> networkAccessManager, std::chrono::milliseconds pollInterval,
                QObject* parent = nullptr);
    ~VehicleApps() override;

    std::shared_ptr<VehicleApp> get(const AppIdentity& identity) const;
    std::shared_ptr<VehicleApp> get(const QString& appAuthor, const QRegularExpression& namePattern) const;
    // Null has two causes here: no client under this identity, or a client whose real type isn't
    // T, for which the dynamic cast fails. Searching with find keeps the lookup from inserting an
    // empty entry.
    template <typename T>
    std::shared_ptr<T> get(const AppIdentity& identity) const
    {
        auto it = _apps.find(identity);
        return it == _apps.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    }
    bool exist(const AppIdentity& identity) const { return _apps.count(identity) > 0; }

    const QString& ipAddress() const { return _ipAddress; }
    const QString& apiVersion() const { return _apiVersion; }
    const QUrl& baseUrl() const { return _baseUrl; }

    // T must derive from VehicleApp and have a constructor taking the manifest and the settings.
    // Registering the same identity again replaces the earlier factory.
    template <typename T>
    void registerApp(const AppIdentity& identity)
    {
        _factories[identity] = [](const VehicleApp::Manifest& manifest, const VehicleAppSettings& settings) {
            return std::shared_ptr<VehicleApp>(std::make_shared<T>(manifest, settings));
        };
    }

signals:
    void newAppsAvailable();

protected slots:
    void _setIpAddress(const QString& ipAddress);
    void _getAppStatus();
    void _onStatusQueryFinished();
    void _onExternalStatusQueryFinished();

protected:
    void _handleStatusReply(const QJsonDocument& document);
    VehicleApp::Status _parseAppStatusString(const QString& status) const;
    void _updateBaseUrl();

private:
    void _onQueryFinished(QSharedPointer<QNetworkReply>& pending, const char* operation);
    QSharedPointer<QNetworkReply> _query(const QString& suffix, void (VehicleApps::*slot)());

    QUrl _baseUrl;
    QString _ipAddress;
    QString _apiVersion;
    QSharedPointer<QNetworkAccessManager> _networkAccessManager;
    QSharedPointer<QNetworkReply> _statusReply;
    QSharedPointer<QNetworkReply> _externalStatusReply;
    QTimer _pollTimer;
    std::chrono::milliseconds _pollInterval;
    std::map<AppIdentity, Factory> _factories;
    // Ownership is shared with callers: a client that someone still holds stays alive after its
    // entry leaves this map.
    std::map<AppIdentity, std::shared_ptr<VehicleApp>> _apps;
};

} // namespace vehicle_apps
