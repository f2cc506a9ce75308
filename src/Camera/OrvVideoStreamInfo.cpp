/*
 * Holds the description of one video stream and works out the address to play. The two update()
 * overloads merge later MAVLink reports into the stored record and announce a difference with a
 * single infoChanged(). uri() computes its result anew on each call from the record, the RTSP
 * setting and the address rewriting for the vehicle, and returns an empty string for a scheme that
 * is not allowed.
 */
#include "OrvVideoStreamInfo.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>


#include "Fact.h"
#include "FactEnvironment.h"
#include "OrvLoggingCategory.h"
#include "SettingsManager.h"
#include "VideoSettings.h"
#include "VehicleAddress.h"

ORV_DECLARE_LOGGING_CATEGORY(CameraControlLog)

namespace {

// Turns null by itself when the test deletes its settings, and _videoSettings() then falls back to
// the settings manager.
QPointer<VideoSettings> g_testVideoSettings;

// MAVLink text fields have no closing zero byte when the text fills them, so reading must stop at
// the field size.
QString fieldText(const char* field, size_t size)
{
    return QString::fromUtf8(field, static_cast<int>(qstrnlen(field, size)));
}

// Copies a field of a packed MAVLink record when it differs (floats: also when NaN).
#define COPY_IF_CHANGED(field, source)                                                  \
    do {                                                                                \
        const auto _value = (source)->field;                                            \
        const auto _stored = _streamInfo.field;                                         \
        if (_stored != _value || _stored != _stored || _value != _value) {              \
            _streamInfo.field = _value;                                                 \
            changed = true;                                                             \
        }                                                                               \
    } while (0)

} // namespace

OrvVideoStreamInfo::OrvVideoStreamInfo(QObject* parent, const mavlink_video_stream_information_t* info, const QString& vehicleName)
    : QObject(parent)
    , _streamInfo(*info)
    , _vehicleName(vehicleName)
{
    // uri() depends on this setting as well as on the camera, so a change of the setting has to
    // refresh the bindings too. The connection is made only if the settings exist at construction.
    if (VideoSettings* settings = _videoSettings()) {
        connect(settings->rtspUrl(), &Fact::rawValueChanged, this, &OrvVideoStreamInfo::infoChanged);
    }
}

void OrvVideoStreamInfo::setVideoSettingsForTesting(VideoSettings* settings)
{
    g_testVideoSettings = settings;
}

VideoSettings* OrvVideoStreamInfo::_videoSettings()
{
    if (g_testVideoSettings) {
        return g_testVideoSettings;
    }
    SettingsManager* manager = FactEnvironment::instance()->settingsManager();
    // Null as long as there is no settings manager, so callers must test the result.
    return manager ? manager->videoSettings() : nullptr;
}

QString OrvVideoStreamInfo::name() const
{
    return fieldText(_streamInfo.name, sizeof(_streamInfo.name));
}

qreal OrvVideoStreamInfo::aspectRatio() const
{
    // A resolution of 0 in either direction would make the ratio zero or a division by zero; 1.0
    // stands in for it. 1920 by 1080 gives about 1.78.
    if (_streamInfo.resolution_h && _streamInfo.resolution_v) {
        return static_cast<double>(_streamInfo.resolution_h) / static_cast<double>(_streamInfo.resolution_v);
    }
    return 1.0;
}

bool OrvVideoStreamInfo::uriSchemeAllowed(const QString& uri)
{
    // A bare port or host and port: the video manager gives it the scheme of the
    // stream's type.
    static const QRegularExpression schemeless(
        QStringLiteral("^(?:(?:[A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\]):)?[0-9]{1,5}$"));
    // Tested before QUrl sees the text, because a text such as 5600 or camera:5600 has no scheme
    // that the list below could match.
    if (schemeless.match(uri).hasMatch()) {
        return true;
    }
    static const char* const kSchemes[] = { "rtsp", "rtspt", "udp", "udp265", "mpegts", "tcp" };
    // A text without a scheme, such as a plain file path, gives an empty string here, matches
    // nothing in the list and is refused.
    const QString scheme = QUrl(uri).scheme().toLower();
    for (const char* allowed : kSchemes) {
        if (scheme == QLatin1String(allowed)) {
            return true;
        }
    }
    return false;
}

QString OrvVideoStreamInfo::uri() const
{
    QString result = fieldText(_streamInfo.uri, sizeof(_streamInfo.uri));
    if (VideoSettings* settings = _videoSettings()) {
        const QString override = settings->rtspUrl()->rawValue().toString();
        // The override replaces the camera's address only while RTSP is the chosen video source;
        // an empty override leaves the camera's address in place.
        if (settings->videoSource()->rawValue().toString() == QLatin1String(VideoSettings::videoSourceRTSP) && !override.isEmpty()) {
            result = override;
        }
    }
    // A vehicle behind a managed radio link is reached at the address its radios find best.
    if (!result.isEmpty()) {
        // The rewriting works on local copies that are then stored in mutable members, since this
        // method is const. networkInterface() therefore reflects the last call of uri() that had
        // an address to rewrite.
        int bufferSize = _rewriteBufferSize;
        QString interfaceText = _rewriteText;
        rewriteVehicleUri(_vehicleName, result, VehicleUriKind::Streaming, &bufferSize, &interfaceText);
        _rewriteBufferSize = bufferSize;
        _rewriteText = interfaceText;
    }
    // Comes last so that it also covers an address from the settings or the rewriting. Only the
    // scheme is logged, which keeps any login data in the address out of the log.
    if (!result.isEmpty() && !uriSchemeAllowed(result)) {
        qCWarning(CameraControlLog) << "Stream address refused, not a video stream scheme:" << QUrl(result).scheme();
        return QString();
    }
    return result;
}

bool OrvVideoStreamInfo::update(const mavlink_video_stream_status_t* vs)
{
    // COPY_IF_CHANGED sets a local variable of exactly this name, so it has to be declared before
    // the first use.
    bool changed = false;
    COPY_IF_CHANGED(hfov, vs);
    COPY_IF_CHANGED(flags, vs);
    COPY_IF_CHANGED(bitrate, vs);
    COPY_IF_CHANGED(rotation, vs);
    COPY_IF_CHANGED(framerate, vs);
    COPY_IF_CHANGED(resolution_h, vs);
    COPY_IF_CHANGED(resolution_v, vs);
    // One signal after all fields are copied: slots see a consistent record, however many values
    // changed.
    if (changed) {
        emit infoChanged();
    }
    return changed;
}

bool OrvVideoStreamInfo::update(const mavlink_video_stream_information_t* vi)
{
    bool changed = false;
    COPY_IF_CHANGED(hfov, vi);
    COPY_IF_CHANGED(flags, vi);
    COPY_IF_CHANGED(bitrate, vi);
    COPY_IF_CHANGED(rotation, vi);
    COPY_IF_CHANGED(framerate, vi);
    COPY_IF_CHANGED(resolution_h, vi);
    COPY_IF_CHANGED(resolution_v, vi);
    // Compares the full buffer, so a difference behind the closing zero byte also counts as a
    // change.
    if (memcmp(_streamInfo.uri, vi->uri, sizeof(_streamInfo.uri)) != 0) {
        memcpy(_streamInfo.uri, vi->uri, sizeof(_streamInfo.uri));
        changed = true;
    }
    COPY_IF_CHANGED(type, vi);
    if (changed) {
        emit infoChanged();
    }
    return changed;
}
