#include "GstVideoReceiver.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include "GstOrvVideoSinkBin.h"
#include "Logger.h"
#include "PipelineBuilder.h"
#include "StreamUrl.h"
#include "VideoStreamImpl.h"

const QLoggingCategory& VideoReceiverLog()
{
    static const QLoggingCategory category("VideoReceiverLog");
    return category;
}

const QLoggingCategory& GStreamerLog()
{
    static const QLoggingCategory category("GStreamerLog");
    return category;
}

static void _log(const QLoggingCategory& category, const char* file, int line, const char* function, char level,
                 const char* text)
{
    const QMessageLogger logger(file, line, function, category.categoryName());
    const QString message = QString::fromUtf8(text ? text : "");
    switch (level) {
    case 'I':
        logger.info().noquote() << message;
        break;
    case 'W':
        logger.warning().noquote() << message;
        break;
    case 'D':
        logger.debug().noquote() << message;
        break;
    default:
        logger.critical().noquote() << message;
        break;
    }
}

extern "C" void _skl_log(const char* file, int line, const char* function, char level, const char* text)
{
    _log(VideoReceiverLog(), file, line, function, level, text);
}

extern "C" void _gst_log(const char* file, int line, const char* function, char level, const char* text)
{
    _log(GStreamerLog(), file, line, function, level, text);
}

extern "C" int logger_printf(const char* file, int line, const char* function, char level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) {
        va_end(args);
        _skl_log(file, line, function, level, nullptr);
        return length;
    }
    char* text = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (text) {
        vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
    }
    va_end(args);
    _skl_log(file, line, function, level, text);
    free(text);
    return length;
}

static void ex_gst_log(GstDebugCategory* category, GstDebugLevel level, const gchar* file, const gchar* function,
                       gint line, GObject* object, GstDebugMessage* message, gpointer)
{
    if (level > gst_debug_category_get_threshold(category)) {
        return;
    }
    gchar* text = gst_info_strdup_printf("%" GST_PTR_FORMAT " %s", static_cast<void*>(object),
                                         gst_debug_message_get(message));
    if (!text) {
        return;
    }
    char letter = 'E';
    switch (level) {
    case GST_LEVEL_WARNING:
        letter = 'W';
        break;
    case GST_LEVEL_FIXME:
    case GST_LEVEL_INFO:
        letter = 'I';
        break;
    case GST_LEVEL_DEBUG:
    case GST_LEVEL_LOG:
    case GST_LEVEL_TRACE:
    case GST_LEVEL_MEMDUMP:
        letter = 'D';
        break;
    default:
        letter = 'E';
        break;
    }
    // An element may name the secrets of its address (an RTMP stream key, a password).
    std::string cleaned = text;
    g_free(text);
    RedactSecrets(cleaned);
    _gst_log(file, line, function, letter, cleaned.c_str());
}

// A folder of plugins is loaded into the program: it is used only when it
// exists and no one but its owner (this user or root) may write into it.
static bool _trustedFolder(const QString& path)
{
    struct stat info;
    if (stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        return false;
    }
    return info.st_uid == 0 || info.st_uid == getuid();
}

static QString _pluginFolder()
{
    const QString beside = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/gstreamer-plugins");
    if (_trustedFolder(beside)) {
        return beside;
    }
    const QString above = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../gstreamer-plugins");
    if (_trustedFolder(above)) {
        return above;
    }
    return QString();
}

void InitializeGstVideoReceiver(int argc, char* argv[], int debuglevel)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString registry = QDir::cleanPath(cache + "/skl-gstreamer-registry.bin");
    qputenv("GST_REGISTRY", QFile::encodeName(registry));

    const QString plugins = _pluginFolder();
    if (!plugins.isEmpty()) {
        if (qEnvironmentVariableIsEmpty("GST_PLUGIN_SCANNER")) {
            qputenv("GST_PLUGIN_SCANNER", QFile::encodeName(QDir::cleanPath(plugins + "/gst-plugin-scanner")));
        }
        if (qEnvironmentVariableIsEmpty("GST_PLUGIN_PATH")) {
            qputenv("GST_PLUGIN_PATH", QFile::encodeName(plugins));
        }
    }

    if (qEnvironmentVariableIsEmpty("GST_DEBUG")) {
        gst_debug_set_default_threshold(static_cast<GstDebugLevel>(debuglevel));
        gst_debug_remove_log_function(gst_debug_log_default);
        gst_debug_add_log_function(ex_gst_log, nullptr, nullptr);
    }

    int count = argc;
    char** vector = argv;
    GError* error = nullptr;
    if (!gst_init_check(&count, &vector, &error)) {
        SKL_ERROR("gst_init_check() failed: %s", error ? error->message : "");
        if (error) {
            g_error_free(error);
        }
    }

    GstRegistry* reg = gst_registry_get();
    for (const char* name : {"vaapidecodebin", "bcmdec"}) {
        if (GstPluginFeature* feature = gst_registry_lookup_feature(reg, name)) {
            SKL_INFO("disable %s", name);
            gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
            gst_object_unref(feature);
        }
    }

    if (GstElement* probe = gst_element_factory_make("qmlglsink", nullptr)) {
        gst_object_unref(gst_object_ref_sink(probe));
    } else {
        SKL_ERROR("unable to find qmlglsink - you need to build it yourself and add to GST_PLUGIN_PATH");
    }

    gst_plugin_orv_register();
}

void SetDebugLevel(int debuglevel)
{
    if (qEnvironmentVariableIsEmpty("GST_DEBUG")) {
        gst_debug_set_default_threshold(static_cast<GstDebugLevel>(debuglevel));
    }
}

void* CreateGstVideoSink(const char* factory)
{
    return PipelineBuilder::MakeElement(factory, nullptr).Detach();
}

// The OpenGL sink draws into a QQuickItem ("widget"); the software one hands its
// frames to an item's frame exchange ("frames"). A sink given the other kind's
// target keeps the one it has.
static bool _sinkTakes(void* sink, const char* property)
{
    if (!sink) {
        return false;
    }
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(sink), property)) {
        SKL_ERROR("%s has no property '%s'", GST_OBJECT_NAME(sink), property);
        return false;
    }
    return true;
}

void SetGstVideoSinkWidget(void* sink, void* widget)
{
    if (_sinkTakes(sink, "widget")) {
        g_object_set(sink, "widget", widget, nullptr);
    }
}

void SetGstVideoSinkFrames(void* sink, VideoFrameExchange* frames)
{
    if (_sinkTakes(sink, "frames")) {
        g_object_set(sink, "frames", static_cast<gpointer>(frames), nullptr);
    }
}

void ReleaseGstVideoSink(void* sink)
{
    if (sink) {
        gst_object_unref(sink);
    }
}

VideoStream* CreateGstVideoStream(VideoStream::Listener* listener)
{
    auto* stream = new (std::nothrow) VideoStreamImpl(listener);
    if (!stream) {
        return nullptr;
    }
    if (!stream->Construct()) {
        stream->Release();
        return nullptr;
    }
    return stream;
}
