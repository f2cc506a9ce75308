/*
 * Sets up the video source choices and decides whether a usable stream is configured. The
 * constructor puts the choices and the default into the metadata, and the source fact is created
 * from it later, on first use. The source, port and URL facts are connected to _configChanged when
 * they are created, so a change to one of them recalculates streamConfigured and emits the result.
 * The source names serve as stored values and as the keys by which streamConfigured picks its
 * test.
 */
#include "VideoSettings.h"

#include "FactEnvironment.h"
#include "OrvLoggingCategory.h"

#include <QtQml/QQmlEngine>

// The video manager's category under its own name: the video manager registers
// "VideoManagerLog", so its stored flag switches these lines on too. Registering it
// here again would list it twice in the logging settings; the video manager's
// function lives in a library above this one.
Q_LOGGING_CATEGORY(VideoSettingsVideoManagerLog, "VideoManagerLog")

DECLARE_SETTINGGROUP(VideoSettings, "Video", "Video")

const char* VideoSettings::videoSourceNoVideo = QT_TRANSLATE_NOOP("VideoSettings", "No Video Available");
// QT_TRANSLATE_NOOP only marks the text for translation and leaves the literal as it is. The
// stored value and the comparisons thus do not depend on the interface language.
const char* VideoSettings::videoDisabled      = QT_TRANSLATE_NOOP("VideoSettings", "Video Stream Disabled");
const char* VideoSettings::videoSourceRTSP    = QT_TRANSLATE_NOOP("VideoSettings", "RTSP Video Stream");
const char* VideoSettings::videoSourceUDPH264 = QT_TRANSLATE_NOOP("VideoSettings", "UDP h.264 Video Stream");
const char* VideoSettings::videoSourceUDPH265 = QT_TRANSLATE_NOOP("VideoSettings", "UDP h.265 Video Stream");
const char* VideoSettings::videoSourceTCP     = QT_TRANSLATE_NOOP("VideoSettings", "TCP-MPEG2 Video Stream");
const char* VideoSettings::videoSourceMPEGTS  = QT_TRANSLATE_NOOP("VideoSettings", "MPEG-TS (h.264) Video Stream");

VideoSettings::VideoSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    SETTINGS_GROUP_REGISTER_QML(VideoSettings);

    // videoSourceNoVideo is left out, so it cannot be picked; a stored value with that text is
    // turned into videoDisabled by videoSource().
    const QStringList videoSourceList = {
        QString(videoDisabled), QString(videoSourceRTSP), QString(videoSourceUDPH264),
        QString(videoSourceUDPH265), QString(videoSourceTCP), QString(videoSourceMPEGTS),
    };
    QVariantList videoSourceVarList;
    for (const QString& source : videoSourceList) {
        videoSourceVarList << QVariant(source);
    }
    // The choices have to be in the metadata before videoSource() is first called, because that
    // accessor checks the stored value against them.
    if (FactMetaData* metaData = _nameToMetaDataMap.value(QString(videoSourceName), nullptr)) {
        metaData->setEnumInfo(videoSourceList, videoSourceVarList);
    }
    _setDefaults();
}

void VideoSettings::_setDefaults()
{
    if (FactMetaData* metaData = _nameToMetaDataMap.value(QString(videoSourceName), nullptr)) {
        // Applies in the metadata only. With RTSP as the source, the stream still counts as not
        // configured until a URL is entered.
        metaData->setRawDefaultValue(QString(videoSourceRTSP));
    }
}

DECLARE_SETTINGSFACT(VideoSettings, aspectRatio)
DECLARE_SETTINGSFACT(VideoSettings, videoFit)
DECLARE_SETTINGSFACT(VideoSettings, gridLines)
DECLARE_SETTINGSFACT(VideoSettings, showRecControl)
DECLARE_SETTINGSFACT(VideoSettings, recordingFormat)
DECLARE_SETTINGSFACT(VideoSettings, maxVideoSize)
DECLARE_SETTINGSFACT(VideoSettings, enableStorageLimit)
DECLARE_SETTINGSFACT(VideoSettings, rtspTimeout)
DECLARE_SETTINGSFACT(VideoSettings, doRetransmission)
DECLARE_SETTINGSFACT(VideoSettings, streamEnabled)
DECLARE_SETTINGSFACT(VideoSettings, disableWhenDisarmed)
DECLARE_SETTINGSFACT(VideoSettings, lowLatencyMode)
DECLARE_SETTINGSFACT(VideoSettings, useSoftwareDecoder)
DECLARE_SETTINGSFACT(VideoSettings, enableVideoProxy)
DECLARE_SETTINGSFACT(VideoSettings, videoProxyUrl)
DECLARE_SETTINGSFACT(VideoSettings, rtspBufferSizeMs)
DECLARE_SETTINGSFACT(VideoSettings, storeOnGCS)

DECLARE_SETTINGSFACT_NO_FUNC(VideoSettings, videoSource)
{
    if (!_videoSourceFact) {
        // A stored source that is no longer offered becomes "disabled", not the default.
        _videoSourceFact = _createSettingsFact(videoSourceName, QString(videoDisabled));
        if (!_videoSourceFact->enumStrings().contains(_videoSourceFact->rawValue().toString())) {
            _videoSourceFact->setRawValue(QString(videoDisabled));
        }
        // Connected after the correction above, so replacing an outdated source does not emit
        // streamConfiguredChanged while the fact is still being set up.
        connect(_videoSourceFact, &Fact::valueChanged, this, &VideoSettings::_configChanged);
    }
    return _videoSourceFact;
}

DECLARE_SETTINGSFACT_NO_FUNC(VideoSettings, udpPort)
{
    if (!_udpPortFact) {
        _udpPortFact = _createSettingsFact(udpPortName);
        // The connection exists only once this accessor has run. A reader of streamConfigured
        // takes care of that for the selected source, since the test calls the accessor it depends
        // on.
        connect(_udpPortFact, &Fact::valueChanged, this, &VideoSettings::_configChanged);
    }
    return _udpPortFact;
}

DECLARE_SETTINGSFACT_NO_FUNC(VideoSettings, rtspUrl)
{
    if (!_rtspUrlFact) {
        _rtspUrlFact = _createSettingsFact(rtspUrlName);
        connect(_rtspUrlFact, &Fact::valueChanged, this, &VideoSettings::_configChanged);
    }
    return _rtspUrlFact;
}

DECLARE_SETTINGSFACT_NO_FUNC(VideoSettings, tcpUrl)
{
    if (!_tcpUrlFact) {
        _tcpUrlFact = _createSettingsFact(tcpUrlName);
        connect(_tcpUrlFact, &Fact::valueChanged, this, &VideoSettings::_configChanged);
    }
    return _tcpUrlFact;
}

bool VideoSettings::streamConfigured()
{
    // An automatically configured stream takes precedence, so the manual settings are not looked
    // at, even if the source is set to disabled.
    if (FactEnvironment::instance()->videoAutoStreamConfigured()) {
        qCDebug(VideoSettingsVideoManagerLog) << "Stream auto configured";
        return true;
    }
    const QString vSource = videoSource()->rawValue().toString();
    if (vSource == QLatin1String(videoSourceNoVideo) || vSource == QLatin1String(videoDisabled)) {
        return false;
    }
    if (vSource == QLatin1String(videoSourceUDPH264) || vSource == QLatin1String(videoSourceUDPH265)) {
        qCDebug(VideoSettingsVideoManagerLog) << "Testing configuration for UDP Stream:" << udpPort()->rawValue().toInt();
        // Port 0 means not configured: with "UDP h.264 Video Stream" a port of 5600 gives true and
        // 0 gives false. Text that is not a number also converts to 0.
        return udpPort()->rawValue().toInt() != 0;
    }
    if (vSource == QLatin1String(videoSourceRTSP)) {
        qCDebug(VideoSettingsVideoManagerLog) << "Testing configuration for RTSP Stream:" << rtspUrl()->rawValue().toString();
        // Only checks that there is some text; neither the form of the URL nor whether the server
        // answers is tested.
        return !rtspUrl()->rawValue().toString().isEmpty();
    }
    if (vSource == QLatin1String(videoSourceTCP)) {
        qCDebug(VideoSettingsVideoManagerLog) << "Testing configuration for TCP Stream:" << tcpUrl()->rawValue().toString();
        return !tcpUrl()->rawValue().toString().isEmpty();
    }
    // MPEG-TS shares udpPort with the two UDP sources, so changing the port for one changes it for
    // all three.
    if (vSource == QLatin1String(videoSourceMPEGTS)) {
        qCDebug(VideoSettingsVideoManagerLog) << "Testing configuration for MPEG-TS Stream:" << udpPort()->rawValue().toInt();
        return udpPort()->rawValue().toInt() != 0;
    }
    // A source without a test above counts as not configured, so a new source needs its own branch
    // here as well as an entry in the constructor's list.
    return false;
}

void VideoSettings::_configChanged(QVariant value)
{
    // The new value is not needed because the whole configuration is evaluated again. The signal
    // is sent even if the answer stays the same, as when the port goes from 5600 to 5601.
    Q_UNUSED(value)
    emit streamConfiguredChanged(streamConfigured());
}
