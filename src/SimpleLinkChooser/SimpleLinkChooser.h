/*
 * Declares the Link objects shown to QML and the chooser that fills them. Data enters through
 * _replyReceived, is stored in _links and reaches QML as availableLinks. A user's choice leaves
 * through requestActive or requestAutoSwitch and becomes visible once the service reports it back.
 * Polling starts in the constructor and runs on _timer.
 */
#pragma once

#include <QtCore/QList>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace simple_link_chooser {

Q_DECLARE_LOGGING_CATEGORY(SimpleLinkChooserLog)

extern const char* const _active_links_endpoint;
extern const char* const _request_active_link_endpoint;

/// One data link of the station's local link service.
class Link : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool available READ available WRITE setAvailable NOTIFY availableChanged)
    Q_PROPERTY(int bitrate READ bitrate WRITE setBitrate NOTIFY bitrateChanged)
    Q_PROPERTY(int bandwidth READ bandwidth WRITE setBandwidth NOTIFY bandwidthChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(int id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(int signal_strength_normed READ signalStrengthNormed WRITE setSignalStrengthNormed NOTIFY signal_strength_normedChanged)

public:
    using QObject::QObject;

    int id() const { return _id; }
    QString name() const { return _name; }
    bool available() const { return _available; }
    int bitrate() const { return _bitrate; }
    int bandwidth() const { return _bandwidth; }
    bool active() const { return _active; }
    int signalStrengthNormed() const { return _signalStrengthNormed; }

    void setId(int id);
    void setName(const QString& name);
    void setAvailable(bool available);
    void setBitrate(int bitrate);
    void setBandwidth(int bandwidth);
    void setActive(bool active);
    void setSignalStrengthNormed(int signal);

signals:
    void nameChanged();
    void availableChanged();
    void bitrateChanged();
    void bandwidthChanged();
    void activeChanged();
    void idChanged();
    void signal_strength_normedChanged();

private:
    // -1 until the first answer sets it; a service entry without a usable id gives 0 instead.
    int _id = -1;
    QString _name;
    bool _available = false;
    int _bitrate = 0;
    int _bandwidth = 0;
    bool _active = false;
    int _signalStrengthNormed = 0;
};

/// Mirrors the links of the station's own link service (HTTP on loopback, port 8085)
/// and sends the operator's choice back. Gives up, deleting itself, when the service
/// has not answered the first four polls.
class SimpleLinkChooser : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> availableLinks READ availableLinkObjects NOTIFY availableLinksChanged)
    Q_PROPERTY(bool autoSwitchEnabled READ autoSwitchEnabled WRITE setAutoSwitchEnabled NOTIFY autoSwitchEnabledChanged)

public:
    static constexpr quint16 defaultServicePort = 8085;
    static constexpr int defaultPollIntervalMs = 1000;

    explicit SimpleLinkChooser(QObject* parent = nullptr);
    ~SimpleLinkChooser() override;

    static void registerQmlTypes();

    // Sorted by name, the order of QMap. The chooser keeps ownership and deletes a Link when a
    // non-empty answer no longer lists it, so fetch the list again after availableLinksChanged.
    QList<Link*> availableLinks() const { return _links.values(); }
    QList<QObject*> availableLinkObjects() const;
    bool autoSwitchEnabled() const { return _autoSwitchEnabled; }
    // Changes only the local flag and sends nothing; requestAutoSwitch is what tells the service,
    // and the next answer holding a JSON object overwrites the flag.
    void setAutoSwitchEnabled(bool enabled);

    /// The service's port on this machine (the service is only ever asked on loopback).
    void setServicePort(quint16 port) { _port = port; }
    // Also takes effect on the running timer, which starts its new interval from this call.
    void setPollInterval(int ms) { _timer.setInterval(ms); }

    // Sends link_id as given, without checking it against _links.
    Q_INVOKABLE void requestActive(int link_id);
    Q_INVOKABLE void requestAutoSwitch(bool auto_switch);

signals:
    void availableLinksChanged();
    void autoSwitchEnabledChanged();

private slots:
    void _update();
    void _replyReceived(QNetworkReply* reply);

private:
    QUrl _url(const char* path) const;
    void _post(const QByteArray& body);
    void _track(QNetworkReply* reply);

    QTimer _timer;
    QNetworkAccessManager* _networkManager = nullptr;
    // Guarded pointer, because the reply is deleted by way of _replyReceived and not through this
    // field.
    QPointer<QNetworkReply> _pollReply;
    // Keyed by link name: two entries of one name in an answer share one Link, and the values of
    // the later one win.
    QMap<QString, Link*> _links;
    bool _autoSwitchEnabled = false;
    // Once true it stays true, so a service that falls silent later is still polled.
    bool _serviceAnswered = false;
    int _unansweredPolls = 0;
    quint16 _port = defaultServicePort;
};

} // namespace simple_link_chooser
