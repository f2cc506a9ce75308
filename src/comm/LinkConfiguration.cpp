/*
 * Implements what all link types share: the common fields with their change signals, and two
 * factories that turn a type number or an existing configuration into an object of the right
 * derived class. Fields of one type only are left to the derived classes. The live link is kept as
 * a plain pointer that copies share and nobody here deletes.
 */
#include "LinkConfiguration.h"

#include "BluetoothLink.h"
#include "LinkInterface.h"
#include "LogReplayLink.h"
#include "SerialLink.h"
#include "TCPLink.h"
#include "UDPLink.h"

#include <QDebug>

// An empty name is only logged; the object is still created with it.
LinkConfiguration::LinkConfiguration(const QString& name)
    : _name(name)
{
    if (_name.isEmpty()) {
        qWarning() << "Internal error";
    }
}

// Takes a pointer because a QObject cannot be copied by value. The source must not be null. Both
// objects then point to the same live link.
LinkConfiguration::LinkConfiguration(LinkConfiguration* copy)
{
    _link           = copy->_link;
    _name           = copy->name();
    _dynamic        = copy->isDynamic();
    _autoConnect    = copy->isAutoConnect();
    _userDisconnect = copy->userDisconnect();
    _highLatency    = copy->isHighLatency();
    _lowBandwidth   = copy->isLowBandwidth();
    // The target endpoint belongs to this object only and is not taken over.
}

LinkConfiguration::~LinkConfiguration() = default;

// Covers the same fields as the copying constructor, so a new common field belongs in both. They
// are assigned directly, without change signals, and the target endpoint stays this object's own.
void LinkConfiguration::copyFrom(LinkConfiguration* source)
{
    _link           = source->_link;
    _name           = source->name();
    _dynamic        = source->isDynamic();
    _autoConnect    = source->isAutoConnect();
    _userDisconnect = source->userDisconnect();
    _highLatency    = source->isHighLatency();
    _lowBandwidth   = source->isLowBandwidth();
}

QString LinkConfiguration::settingsRoot()
{
    return QStringLiteral("LinkConfigurations");
}

// The caller owns the returned object, which has no parent. TypeLast and unknown numbers give
// nullptr.
LinkConfiguration* LinkConfiguration::createSettings(int type, const QString& name)
{
    switch (type) {
    case TypeSerial:
        return new SerialConfiguration(name);
    case TypeUdp:
        return new UDPConfiguration(name);
    case TypeTcp:
        return new TCPConfiguration(name);
    case TypeLogReplay:
        return new LogReplayLinkConfiguration(name);
    case TypeBluetooth:
        return new BluetoothConfiguration(name);
    default:
        return nullptr;
    }
}

LinkConfiguration* LinkConfiguration::duplicateSettings(LinkConfiguration* source)
{
    if (!source) {
        return nullptr;
    }
    // type() selects the class to cast to. A derived class must report the type listed here for
    // it, or qobject_cast yields null and the copying constructor receives that.
    switch (source->type()) {
    case TypeSerial:
        return new SerialConfiguration(qobject_cast<SerialConfiguration*>(source));
    case TypeUdp:
        return new UDPConfiguration(qobject_cast<UDPConfiguration*>(source));
    case TypeTcp:
        return new TCPConfiguration(qobject_cast<TCPConfiguration*>(source));
    case TypeLogReplay:
        return new LogReplayLinkConfiguration(qobject_cast<LogReplayLinkConfiguration*>(source));
    case TypeBluetooth:
        return new BluetoothConfiguration(qobject_cast<BluetoothConfiguration*>(source));
    default:
        return nullptr;
    }
}

void LinkConfiguration::setName(const QString name)
{
    _name = name;
    emit nameChanged(name);
}

void LinkConfiguration::setLink(LinkInterface* link)
{
    // Signals only a real change, so setting the same link again does not wake the listeners.
    if (_link != link) {
        _link = link;
        emit linkChanged(link);
    }
}

void LinkConfiguration::setDynamic(bool dynamic)
{
    // Signals on every call, even when the value stays the same, as do setName, setAutoConnect and
    // setLowBandwidth.
    _dynamic = dynamic;
    emit dynamicChanged();
}

void LinkConfiguration::setAutoConnect(bool autoc)
{
    _autoConnect = autoc;
    emit autoConnectChanged();
}

void LinkConfiguration::setHighLatency(bool hl)
{
    if (_highLatency != hl) {
        _highLatency = hl;
        emit highLatencyChanged();
    }
}

void LinkConfiguration::setLowBandwidth(bool lowBandwidth)
{
    _lowBandwidth = lowBandwidth;
    emit lowBandwidthChanged();
}

void LinkConfiguration::setTargetEndpoint(QString endpoint)
{
    if (!endpoint.contains(QLatin1Char(':'))) {
        endpoint += QStringLiteral(":80");
    }
    _targetEndpoint = endpoint;
}

#include "moc_LinkConfiguration.cpp"
