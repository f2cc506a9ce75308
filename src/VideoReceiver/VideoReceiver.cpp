#include "VideoReceiver.h"

#include <QQuickItem>
#include <QtQml>

#include "ExtVideoReceiver.h"
#include "GstVideoReceiver.h"
#include "OrvLoggingCategory.h"
#include "OrvSoftwareVideoItem.h"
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
    // The picture item of the scene graphs without OpenGL (GStreamer's QML module
    // brings the OpenGL one).
    qmlRegisterType<OrvSoftwareVideoItem>("Orvane.VideoManager", 1, 0, "OrvSoftwareVideoItem");
}

void VideoReceiver::startVideoReceiverInitialization(int argc, char** argv, int debuglevel)
{
    qRegisterMetaType<VideoReceiver::STATUS>("STATUS");
    StartGstVideoReceiverInitialization(argc, argv, debuglevel);
    qmlRegisterType<OrvSoftwareVideoItem>("Orvane.VideoManager", 1, 0, "OrvSoftwareVideoItem");
}

void VideoReceiver::waitForVideoReceiverInitialization()
{
    WaitForGstVideoReceiverInitialization();
}

bool VideoReceiver::videoReceiverInitializationDone()
{
    return GstVideoReceiverInitializationDone();
}

bool VideoReceiver::waitForVideoStreamsToEnd(int msecs)
{
    return WaitForGstVideoStreamsToEnd(msecs);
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

// The fly view makes its picture items for the scene graph in use: an item that
// draws the frames itself takes the software sink, any other OpenGL's.
void* VideoReceiver::createVideoSink(QObject* /*parent*/, QQuickItem* widget)
{
    const bool software = qobject_cast<OrvSoftwareVideoItem*>(widget) != nullptr;
    void* sink = CreateGstVideoSink(software ? "orvsoftwarevideosinkbin" : "orvvideosinkbin");
    if (sink && widget) {
        setVideoSinkWidget(sink, widget);
    }
    return sink;
}

void VideoReceiver::setVideoSinkWidget(void* sink, QQuickItem* widget)
{
    if (auto* drawn = qobject_cast<OrvSoftwareVideoItem*>(widget)) {
        SetGstVideoSinkFrames(sink, drawn->frames());
    } else if (!widget || widget->inherits("QtGLVideoItem")) {
        SetGstVideoSinkWidget(sink, widget);
    } else {
        // The OpenGL sink takes its item as its own item class and writes into it: any
        // other item would be written over.
        qCWarning(VideoReceiverLog) << "A video sink is given an item it cannot draw into:"
                                    << widget->metaObject()->className();
    }
}

void VideoReceiver::releaseVideoSink(void* sink)
{
    ReleaseGstVideoSink(sink);
}
