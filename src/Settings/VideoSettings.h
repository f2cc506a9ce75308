/*
 * Declares the video settings and a summary of them for the interface, streamConfigured, which
 * tells whether the chosen source has the port or URL it needs. The source names are exposed as
 * constant properties, so QML can compare videoSource with them without repeating the texts. Only
 * changes to the source, the UDP port and the two stream URLs trigger a new evaluation.
 */
#pragma once

#include "SettingsGroup.h"

/// The video stream: its source, address, display, recording and pipeline options.
class VideoSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit VideoSettings(QObject* parent = nullptr);

    DEFINE_SETTING_NAME_GROUP()

    DEFINE_SETTINGFACT(videoSource)
    DEFINE_SETTINGFACT(udpPort)
    DEFINE_SETTINGFACT(tcpUrl)
    DEFINE_SETTINGFACT(rtspUrl)
    DEFINE_SETTINGFACT(aspectRatio)
    DEFINE_SETTINGFACT(videoFit)
    DEFINE_SETTINGFACT(gridLines)
    DEFINE_SETTINGFACT(showRecControl)
    DEFINE_SETTINGFACT(recordingFormat)
    DEFINE_SETTINGFACT(maxVideoSize)
    DEFINE_SETTINGFACT(enableStorageLimit)
    DEFINE_SETTINGFACT(rtspTimeout)
    DEFINE_SETTINGFACT(doRetransmission)
    DEFINE_SETTINGFACT(streamEnabled)
    DEFINE_SETTINGFACT(disableWhenDisarmed)
    DEFINE_SETTINGFACT(lowLatencyMode)
    DEFINE_SETTINGFACT(useSoftwareDecoder)
    DEFINE_SETTINGFACT(enableVideoProxy)
    DEFINE_SETTINGFACT(videoProxyUrl)
    DEFINE_SETTINGFACT(rtspBufferSizeMs)
    DEFINE_SETTINGFACT(storeOnGCS)

    Q_PROPERTY(bool streamConfigured READ streamConfigured NOTIFY streamConfiguredChanged)
    Q_PROPERTY(QString disabledVideoSource READ disabledVideoSource CONSTANT)
    Q_PROPERTY(QString rtspVideoSource READ rtspVideoSource CONSTANT)
    Q_PROPERTY(QString udp264VideoSource READ udp264VideoSource CONSTANT)
    Q_PROPERTY(QString udp265VideoSource READ udp265VideoSource CONSTANT)
    Q_PROPERTY(QString tcpVideoSource READ tcpVideoSource CONSTANT)
    Q_PROPERTY(QString mpegtsVideoSource READ mpegtsVideoSource CONSTANT)

    bool streamConfigured();
    // These getters return the untranslated text, exactly as videoSource stores it, so that an
    // equality test works in any language.
    QString disabledVideoSource() const { return QString(videoDisabled); }
    QString rtspVideoSource() const { return QString(videoSourceRTSP); }
    QString udp264VideoSource() const { return QString(videoSourceUDPH264); }
    QString udp265VideoSource() const { return QString(videoSourceUDPH265); }
    QString tcpVideoSource() const { return QString(videoSourceTCP); }
    QString mpegtsVideoSource() const { return QString(videoSourceMPEGTS); }

    // Recognized by streamConfigured as no stream, but not among the choices offered to the user.
    static const char* videoSourceNoVideo;
    static const char* videoDisabled;
    static const char* videoSourceUDPH264;
    static const char* videoSourceUDPH265;
    static const char* videoSourceRTSP;
    static const char* videoSourceTCP;
    static const char* videoSourceMPEGTS;

signals:
    // Carries the freshly evaluated state, so a receiver need not call streamConfigured() again.
    void streamConfiguredChanged(bool configured);

private slots:
    // The parameter is there to match Fact::valueChanged; one slot serves four facts.
    void _configChanged(QVariant value);

private:
    // Changes the metadata default of the source and leaves the current value of the fact alone.
    void _setDefaults();
};
