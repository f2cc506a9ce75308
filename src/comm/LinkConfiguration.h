/*
 * Declares the base class through which the rest of the program and QML handle a link's settings
 * without knowing its type. Common values sit here behind properties with change signals, while
 * type, persistence and settings page come from pure virtual methods. createSettings and
 * duplicateSettings choose the derived class from the LinkType, so both have to know each type.
 */
#pragma once

#include <QObject>
#include <QSettings>
#include <QString>

class LinkInterface;

// Settings of one link: the name the operator sees, the type, the behaviour flags, the live link
// that uses it (not owned) and the peer endpoint text. Each link type derives its own class with
// its own fields and persistence; the link manager owns configurations through shared pointers.
class LinkConfiguration : public QObject
{
    Q_OBJECT

public:
    // Values count up from 0, which makes TypeLast 5 now. A new type goes before TypeLast and
    // needs a case in createSettings and duplicateSettings. LinkApiHelpers::extractType also
    // returns TypeLast for a text it does not know.
    enum LinkType {
        TypeSerial = 0,
        TypeUdp,
        TypeTcp,
        TypeBluetooth,
        TypeLogReplay,
        TypeLast        // number of types; no configuration reports it
    };
    Q_ENUM(LinkType)

    LinkConfiguration(const QString& name);
    // Copies the common fields and shares the link pointer; the target endpoint is not taken over.
    // Derived classes have their own version, which duplicateSettings calls.
    LinkConfiguration(LinkConfiguration* copy);
    ~LinkConfiguration() override;

    // Properties marked CONSTANT have no change signal, so QML bindings read them once; their
    // getters must keep giving the same value for the life of the object.
    Q_PROPERTY(QString          name                READ name           WRITE setName           NOTIFY nameChanged)
    Q_PROPERTY(LinkInterface*   link                READ link           WRITE setLink           NOTIFY linkChanged)
    Q_PROPERTY(LinkType         linkType            READ type                                   CONSTANT)
    Q_PROPERTY(bool             dynamic             READ isDynamic      WRITE setDynamic        NOTIFY dynamicChanged)
    Q_PROPERTY(bool             autoConnect         READ isAutoConnect  WRITE setAutoConnect    NOTIFY autoConnectChanged)
    Q_PROPERTY(bool             autoConnectAllowed  READ isAutoConnectAllowed                   CONSTANT)
    Q_PROPERTY(QString          settingsURL         READ settingsURL                            CONSTANT)
    Q_PROPERTY(QString          settingsTitle       READ settingsTitle                          CONSTANT)
    Q_PROPERTY(bool             highLatency         READ isHighLatency  WRITE setHighLatency    NOTIFY highLatencyChanged)
    Q_PROPERTY(bool             highLatencyAllowed  READ isHighLatencyAllowed                   CONSTANT)
    Q_PROPERTY(bool             lowBandwidth        READ isLowBandwidth WRITE setLowBandwidth   NOTIFY lowBandwidthChanged)

    QString         name() const            { return _name; }
    // Null while no link uses this configuration, so callers test it first. It must not be deleted
    // through this pointer.
    LinkInterface*  link()                  { return _link; }
    bool            isDynamic() const       { return _dynamic; }
    bool            isAutoConnect() const   { return _autoConnect; }
    bool            isHighLatency() const   { return _highLatency; }
    bool            isLowBandwidth() const  { return _lowBandwidth; }
    bool            userDisconnect() const  { return _userDisconnect; }
    QString         targetEndpoint() const  { return _targetEndpoint; }

    void setName(const QString name);
    void setLink(LinkInterface* link);
    void setDynamic(bool dynamic = true);
    void setAutoConnect(bool autoc = true);
    // The default differs from its neighbours: setHighLatency() without an argument switches the
    // flag off, while setDynamic() and setAutoConnect() switch theirs on.
    void setHighLatency(bool hl = false);
    void setLowBandwidth(bool lowBandwidth);
    void setTargetEndpoint(QString endpoint);

    // Set only through LinkManager::setUserDisconnect; read by the auto-connect pass.
    void setUserDisconnect(bool disconnect) { _userDisconnect = disconnect; }

    static QString settingsRoot();
    static LinkConfiguration* createSettings(int type, const QString& name);
    static LinkConfiguration* duplicateSettings(LinkConfiguration* source);

public slots:
    // Being slots, these can also be called from QML. The two "allowed" answers are false unless a
    // derived class overrides them; the setters do not consult them.
    virtual bool        isAutoConnectAllowed() { return false; }
    virtual bool        isHighLatencyAllowed() { return false; }
    virtual LinkType    type() = 0;
    virtual void        loadSettings(QSettings& settings, const QString& root) = 0;
    virtual void        saveSettings(QSettings& settings, const QString& root) = 0;
    virtual QString     settingsURL() = 0;
    virtual QString     settingsTitle() = 0;
    virtual void        updateSettings() {}
    // An override has to call this base version as well, or the name, flags and link of the source
    // are not carried over.
    virtual void        copyFrom(LinkConfiguration* source);

signals:
    void nameChanged        (const QString& name);
    void dynamicChanged     ();
    void autoConnectChanged ();
    void linkChanged        (LinkInterface* link);
    void highLatencyChanged ();
    void lowBandwidthChanged();

protected:
    LinkInterface* _link = nullptr;    ///< not owned

private:
    QString _name;
    // Empty until setTargetEndpoint is called; after that it includes a port.
    QString _targetEndpoint;
    bool    _dynamic        = false;
    bool    _autoConnect    = false;
    bool    _userDisconnect = false;
    bool    _highLatency    = false;
    bool    _lowBandwidth   = false;
};

// Lets the pointer travel inside a QVariant, as property values and queued signal arguments do.
Q_DECLARE_METATYPE(LinkConfiguration*)
