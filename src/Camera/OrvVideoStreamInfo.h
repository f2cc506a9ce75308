#pragma once

#include <QObject>
#include <QString>

#include "MAVLinkLib.h"

class VideoSettings;

/// One video stream of a camera as VIDEO_STREAM_INFORMATION and VIDEO_STREAM_STATUS
/// report it, and the address the video manager plays for it.
class OrvVideoStreamInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString  uri         READ uri            NOTIFY infoChanged)
    Q_PROPERTY(QString  name        READ name           NOTIFY infoChanged)
    Q_PROPERTY(int      streamID    READ streamID       NOTIFY infoChanged)
    Q_PROPERTY(int      type        READ type           NOTIFY infoChanged)
    Q_PROPERTY(qreal    aspectRatio READ aspectRatio    NOTIFY infoChanged)
    Q_PROPERTY(qreal    hfov        READ hfov           NOTIFY infoChanged)
    Q_PROPERTY(bool     isThermal   READ isThermal      NOTIFY infoChanged)

public:
    OrvVideoStreamInfo(QObject* parent, const mavlink_video_stream_information_t* info, const QString& vehicleName);

    QString uri() const;
    QString name() const;
    int     streamID() const    { return _streamInfo.stream_id; }
    int     type() const        { return _streamInfo.type; }
    qreal   aspectRatio() const;
    qreal   hfov() const        { return _streamInfo.hfov; }
    bool    isThermal() const   { return _streamInfo.flags & VIDEO_STREAM_STATUS_FLAGS_THERMAL; }
    uint16_t flags() const      { return _streamInfo.flags; }
    QString networkInterface() const { return _rewriteText; }

    bool    update(const mavlink_video_stream_status_t* vs);
    bool    update(const mavlink_video_stream_information_t* vi);

    // The schemes of the addresses the video manager plays; a camera's stream address
    // with any other scheme (a file, a pipeline description) is not handed on.
    static bool uriSchemeAllowed(const QString& uri);

    // The video settings the RTSP override is read from (the settings manager's when
    // not set).
    static void setVideoSettingsForTesting(VideoSettings* settings);

signals:
    void infoChanged();

private:
    static VideoSettings* _videoSettings();

    mavlink_video_stream_information_t _streamInfo;
    mutable int     _rewriteBufferSize = -1;
    QString     _vehicleName;
    mutable QString _rewriteText;
};
