#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

/// One remote (vehicle) the radio connection manager knows: offered for pairing,
/// paired or connected, with the driver instances that carry it and the
/// operator's video choices.
class Device : public QObject
{
    Q_OBJECT
public:
    enum class ConnectionState { Unpaired = 0, Paired = 1, Connected = 2 };
    Q_ENUM(ConnectionState)

    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(ConnectionState connectionState READ connectionState WRITE setConnectionState NOTIFY connectionStateChanged)
    Q_PROPERTY(QList<uint> connectedDriverList READ connectedDriverIDList WRITE setConnectedDriverIDList NOTIFY connectedDriverIDListChanged)
    Q_PROPERTY(uint videoStreamingDriverID READ videoStreamingDriverIDValue WRITE setVideoStreamingDriverID NOTIFY videoStreamingDriverIDChanged)
    Q_PROPERTY(bool videoEnabled READ videoEnabled WRITE setVideoEnabled NOTIFY videoEnabledChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY connectionStateChanged)
    Q_PROPERTY(bool canConnect READ canConnect NOTIFY canConnectChanged)

    Device(QObject* parent, const QString& name, ConnectionState state);

    QString name() const { return _name; }
    ConnectionState connectionState() const { return _state; }
    bool isConnected() const { return _state == ConnectionState::Connected; }
    QList<uint> connectedDriverIDList() const { return _connectedDriverIds; }
    std::optional<uint> videoStreamingDriverID() const { return _videoStreamingDriverId; }
    /// 0 while no streaming instance is chosen.
    uint videoStreamingDriverIDValue() const { return _videoStreamingDriverId.value_or(0); }
    bool videoEnabled() const { return _videoEnabled; }
    bool canConnect() const { return _canConnect; }

    /// Emits connectionStateChanged also when the state stays the same.
    void setConnectionState(ConnectionState state);
    void setVideoStreamingDriverID(uint id);
    void setVideoEnabled(bool enabled);
    void setCanConnect(bool canConnect);
    /// Picks the first id for streaming when the chosen one is gone (silently).
    void setConnectedDriverIDList(const QList<uint>& ids);

signals:
    void connectionStateChanged();
    void connectedDriverIDListChanged();
    void videoStreamingDriverIDChanged(QString device_name);
    void videoEnabledChanged(QString device_name);
    void canConnectChanged();

private:
    const QString _name;
    ConnectionState _state;
    QList<uint> _connectedDriverIds;
    std::optional<uint> _videoStreamingDriverId;
    bool _videoEnabled = true;
    bool _canConnect = true;
};
