#include "VideoReceiver.h"

#include <QQuickItem>

#include "ExtVideoReceiver.h"
#include "GstVideoReceiver.h"
#include "OrvLoggingCategory.h"
#include "StreamUrl.h"

namespace {
// The library's categories are listed in the logging filter settings.
struct RegisterVideoLibraryCategories
{
    RegisterVideoLibraryCategories()
    {
        OrvLoggingCategoryRegister::instance()->registerCategory("VideoReceiverLog");
        OrvLoggingCategoryRegister::instance()->registerCategory("GStreamerLog");
    }
} registerVideoLibraryCategories;
}

void VideoReceiver::initializeVideoReceiver(int argc, char** argv, int debuglevel)
{
    qRegisterMetaType<VideoReceiver::STATUS>("STATUS");
    InitializeGstVideoReceiver(argc, argv, debuglevel);
}

void VideoReceiver::setDebugLevel(int level)
{
    SetDebugLevel(level);
}

QString VideoReceiver::redactedUri(const QString& uri)
{
    return QString::fromStdString(RedactUrl(uri.toStdString()));
}

VideoReceiver* VideoReceiver::createVideoReceiver(QObject* /*parent*/)
{
    return new ExtVideoReceiver(nullptr);
}

void* VideoReceiver::createVideoSink(QObject* /*parent*/, QQuickItem* widget)
{
    void* sink = CreateGstVideoSink("orvvideosinkbin");
    if (sink && widget) {
        setVideoSinkWidget(sink, widget);
    }
    return sink;
}

void VideoReceiver::setVideoSinkWidget(void* sink, QQuickItem* widget)
{
    SetGstVideoSinkWidget(sink, widget);
}

void VideoReceiver::releaseVideoSink(void* sink)
{
    ReleaseGstVideoSink(sink);
}
