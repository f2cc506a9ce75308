#pragma once

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include "Utility/OrvNetworkAccess.h"
#include <QtNetwork/QNetworkRequest>

#include <memory>

#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(MissionCloudManagerLog)

class AppSettings;
class CloudSession;
class QNetworkReply;

// One entry of the cloud's mission list.
class MissionCloudItem
{
    Q_GADGET
    Q_PROPERTY(QString missionID       READ missionID       CONSTANT)
    Q_PROPERTY(QString missionName     READ missionName     CONSTANT)
    Q_PROPERTY(QString missionDateTime READ missionDateTime CONSTANT)

public:
    MissionCloudItem() = default;
    explicit MissionCloudItem(const QJsonObject& object);

    QString missionID() const { return _missionID; }
    QString missionName() const { return _missionName; }
    QString missionDateTime() const { return _missionDateTime; }

private:
    QString _missionID;
    QString _missionName;
    QString _missionDateTime;
};

// Whether the station and the vehicle reach the internet, and where the vehicle is:
// the cloud requests go through the proxy app on the vehicle while only the vehicle
// is online. The default answers the station from the application and knows no
// vehicle link.
class MissionCloudConnectivity
{
public:
    virtual ~MissionCloudConnectivity() = default;

    virtual bool stationHasInternet() const;
    virtual bool vehicleHasInternet() const { return false; }
    // The vehicle's address as the station reaches it (dotted text), empty when none.
    virtual QString vehicleAddress() const { return QString(); }
};

// Keeps the signed-in user's cloud mission plans in step with the mission folder:
// lists them, downloads each one that has no local copy into a ".plan" file, drops
// the local copies of plans that left the cloud, uploads local plans and deletes a
// cloud plan when its file is deleted. A persisted map from cloud mission id to plan
// UUID ties each cloud mission to its file.
class MissionCloudManager : public QObject
{
    Q_OBJECT

public:
    enum class RequestState { Idle = 0, InProgress = 1, Error = 2 };
    Q_ENUM(RequestState)

    enum Response { Success = 0, WrongRequest = 1, NoReply = 2, NetworkError = 3 };
    Q_ENUM(Response)

signals:
    void cloudResponseReceived(MissionCloudManager::Response response);
    void missionsListRequestStateChanged();
    void missionDownloaded(QJsonDocument jsonDocument);

private slots:
    void _postReplyReceived();
    void _missionListReceived();
    void _missionDownloaded(QNetworkReply* reply, QString missionId, bool justCache = false);

public:
    Q_INVOKABLE void getMissionByID(QString missionID);

    Q_PROPERTY(Response     cloudResponse            READ cloudResponse            NOTIFY cloudResponseReceived)
    Q_PROPERTY(RequestState missionsListRequestState READ missionsListRequestState NOTIFY missionsListRequestStateChanged)

    // The settings are the toolbox's App settings unless others are given.
    explicit MissionCloudManager(QObject* parent = nullptr, AppSettings* settings = nullptr);
    ~MissionCloudManager() override;

    // Where the signed-in user's token comes from; nobody is signed in without one.
    void setCloudSession(CloudSession* session);
    // Replaces the connectivity answers (the manager keeps it).
    void setConnectivity(std::unique_ptr<MissionCloudConnectivity> connectivity);

    void updateMissionList();
    // Uploads the plan under the file's name; false when nobody is signed in.
    bool saveToCloud(const QJsonDocument& document, const QString& fileName);
    // Forgets the cloud copy of a local plan file and deletes it on the cloud.
    void deleteMission(const QString& filePath);
    bool isFromCloud(const QString& uuid) const;
    QString getMissionUUID(const QString& missionId) const;

    Response cloudResponse() const { return _cloudResponse; }
    RequestState missionsListRequestState() const { return _missionsListRequestState; }
    QString missionFolder() const { return _missionFolder; }

    // The uncreatable QML type of module "Orvane.MissionCloudManager"; every manager
    // registers it as it is made.
    static void registerQmlType();

    static constexpr const char* kMapSettingsGroup = "MissionCloudMapIdToUUID";
    static constexpr const char* kMapMissionIdsKey = "missionIds";
    static constexpr const char* kMapMissionUUIDsKey = "missionUUIDs";
    static constexpr quint16 kProxyAppPort = 10101;

    // The file name a cloud mission's name gives inside the mission folder: separators,
    // control characters and leading dots replaced, ".plan" appended when missing.
    static QString planFileName(const QString& missionName);

private:
    bool _isCached(const QString& missionId) const;
    void _downloadMission(const QString& missionId, bool justCache);
    QNetworkReply* _kelvraAPIRequest(const QString& base, const QString& path, const QByteArray& method);
    void _setTokenRequest(QNetworkRequest& request) const;
    void _setProxy();
    QString _getToken() const;
    bool _isSignedIn() const;
    void _addMissionIdToUUID(const QString& id, const QString& uuid);
    void _removeMissionId(const QString& id);
    void _clearCache(const QJsonArray& listArray);
    void _loadMapMissionIdToUUID();
    void _saveMapMissionIdToUUID();
    void _loadFromLocalMissions();
    void _setcloudResponse(Response response);
    void _setMissionsListRequestState(RequestState state);
    // Where a downloaded plan is written: its name's file, unless another plan lives there.
    QString _downloadPath(const QString& missionName, const QString& missionId, const QString& uuid) const;
    AppSettings* _settings() const;
    bool _missionCloudEnabled() const;

    OrvNetworkAccess _networkManager;
    QString _missionFolder;
    QHash<QString, QString> _uuidToFile;
    QHash<QString, QString> _missionIdToUUID;
    Response _cloudResponse = NoReply;
    RequestState _missionsListRequestState = RequestState::Idle;
    QPointer<CloudSession> _session;
    std::unique_ptr<MissionCloudConnectivity> _connectivity;
    AppSettings* _givenSettings = nullptr;
    std::unique_ptr<AppSettings> _ownSettings;
};
