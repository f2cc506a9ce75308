/*
 * Answers the link layer's questions about timeouts, auto-connect, API, UDP and forwarding from
 * the stored settings. Each getter is one use of the same macro, which reads the Fact anew on each
 * call and caches nothing, so a changed setting shows at the next call. watchApiSettings adds a
 * notification for API settings; its callback gets no value and has to ask the getters again.
 */
#include "SettingsLinkHost.h"

#include "AppSettings.h"
#include "AutoConnectSettings.h"
#include "Fact.h"
#include "LinkSettings.h"
#include "SettingsManager.h"

// A null manager is accepted: the getters then use the base defaults and watchApiSettings connects
// nothing.
SettingsLinkHost::SettingsLinkHost(SettingsManager* settingsManager)
    : _settingsManager(settingsManager)
{
}

// Each setting falls back to the base host's default while its group is absent.
#define LINKHOST_SETTING(group, name, conversion)                                   \
    if (_settingsManager && _settingsManager->group()) {                           \
        return _settingsManager->group()->name()->rawValue().conversion();         \
    }                                                                               \
    return LinkHost::name();

// Expands to _settingsManager->linkSettings()->commLostTimeout()->rawValue().toUInt(). The name
// serves for both the Fact and the LinkHost fallback, so all three must be spelled alike. A value
// QVariant cannot convert gives 0, false or an empty string, not the base default.
unsigned int SettingsLinkHost::commLostTimeout()    { LINKHOST_SETTING(linkSettings, commLostTimeout, toUInt) }
bool    SettingsLinkHost::autoConnectUDP()          { LINKHOST_SETTING(autoConnectSettings, autoConnectUDP, toBool) }
bool    SettingsLinkHost::autoConnectPixhawk()      { LINKHOST_SETTING(autoConnectSettings, autoConnectPixhawk, toBool) }
bool    SettingsLinkHost::autoConnectSiKRadio()     { LINKHOST_SETTING(autoConnectSettings, autoConnectSiKRadio, toBool) }
bool    SettingsLinkHost::autoConnectPX4Flow()      { LINKHOST_SETTING(autoConnectSettings, autoConnectPX4Flow, toBool) }
bool    SettingsLinkHost::autoConnectRTKGPS()       { LINKHOST_SETTING(autoConnectSettings, autoConnectRTKGPS, toBool) }
bool    SettingsLinkHost::autoConnectLibrePilot()   { LINKHOST_SETTING(autoConnectSettings, autoConnectLibrePilot, toBool) }
bool    SettingsLinkHost::autoConnectKestrum()      { LINKHOST_SETTING(autoConnectSettings, autoConnectKestrum, toBool) }
QString SettingsLinkHost::autoConnectNmeaPort()     { LINKHOST_SETTING(autoConnectSettings, autoConnectNmeaPort, toString) }
quint32 SettingsLinkHost::autoConnectNmeaBaud()     { LINKHOST_SETTING(autoConnectSettings, autoConnectNmeaBaud, toUInt) }
quint32 SettingsLinkHost::nmeaUdpPort()             { LINKHOST_SETTING(autoConnectSettings, nmeaUdpPort, toUInt) }
QString SettingsLinkHost::nmeaUdpSender()           { LINKHOST_SETTING(autoConnectSettings, nmeaUdpSender, toString) }
bool    SettingsLinkHost::apiEnabled()              { LINKHOST_SETTING(linkSettings, apiEnabled, toBool) }
QString SettingsLinkHost::apiIp()                   { LINKHOST_SETTING(linkSettings, apiIp, toString) }
quint32 SettingsLinkHost::apiPort()                 { LINKHOST_SETTING(linkSettings, apiPort, toUInt) }
QString SettingsLinkHost::apiStatusIp()             { LINKHOST_SETTING(linkSettings, apiStatusIp, toString) }
quint32 SettingsLinkHost::apiStatusPort()           { LINKHOST_SETTING(linkSettings, apiStatusPort, toUInt) }
bool    SettingsLinkHost::apiAllowRemote()          { LINKHOST_SETTING(linkSettings, apiAllowRemote, toBool) }
quint32 SettingsLinkHost::udpListenPort()           { LINKHOST_SETTING(autoConnectSettings, udpListenPort, toUInt) }
QString SettingsLinkHost::udpTargetHostIP()         { LINKHOST_SETTING(autoConnectSettings, udpTargetHostIP, toString) }
quint32 SettingsLinkHost::udpTargetHostPort()       { LINKHOST_SETTING(autoConnectSettings, udpTargetHostPort, toUInt) }
bool    SettingsLinkHost::forwardMavlink()          { LINKHOST_SETTING(appSettings, forwardMavlink, toBool) }
QString SettingsLinkHost::forwardMavlinkHostName()  { LINKHOST_SETTING(appSettings, forwardMavlinkHostName, toString) }

#undef LINKHOST_SETTING

// Calls changed once per changed Fact and not at the start. Each call to this method adds its own
// connections.
void SettingsLinkHost::watchApiSettings(QObject* context, std::function<void()> changed)
{
    LinkSettings* settings = _settingsManager ? _settingsManager->linkSettings() : nullptr;
    // Calling an empty std::function throws, so it is turned away here rather than at the first
    // change.
    if (!settings || !context || !changed) {
        return;
    }
    // Changes to apiStatusIp and apiStatusPort do not trigger the callback.
    for (Fact* fact : { settings->apiEnabled(), settings->apiIp(), settings->apiPort(), settings->apiAllowRemote() }) {
        // The connection ends when context is destroyed, and the lambda holds its own copy of
        // changed, which outlives this call.
        QObject::connect(fact, &Fact::rawValueChanged, context, [changed](const QVariant&) { changed(); });
    }
}
