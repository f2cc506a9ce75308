#include "GstVideoReceiver.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <new>
#include <string>
#include <vector>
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

// Where GStreamer finds its registry and plugins, and where its messages go; set on the
// calling thread before GStreamer starts.
static void _prepareGst(int debuglevel)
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
}

// GStreamer itself: its registry (a scan of every plugin when the registry file is new)
// and the program's own elements.
static void _startGst(int argc, char* argv[])
{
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

    gst_plugin_orv_register();

    // The Qt Quick sink's plugin registers its QML video item when it loads: loaded here,
    // the item is known before the user interface asks for it.
    if (GstPlugin* plugin = gst_plugin_load_by_name("qmlgl")) {
        gst_object_unref(plugin);
    }
}

// The Qt Quick sink is made once on a thread that may use Qt's window system: its
// element asks the application for its display.
static void _probeQmlSink()
{
    if (GstElement* probe = gst_element_factory_make("qmlglsink", nullptr)) {
        gst_object_unref(gst_object_ref_sink(probe));
    } else {
        SKL_ERROR("unable to find qmlglsink - you need to build it yourself and add to GST_PLUGIN_PATH");
    }
}

namespace {

// The start begun by StartGstVideoReceiverInitialization, while it runs or once it has
// ended; its own copy of the command line.
struct BackgroundStart {
    std::vector<std::string> arguments;
    std::vector<char*>       argv;
    std::shared_future<void> done;
    std::once_flag           probed;
};

BackgroundStart& backgroundStart()
{
    static BackgroundStart start;
    return start;
}

} // namespace

void WaitForGstVideoReceiverInitialization()
{
    BackgroundStart& start = backgroundStart();
    if (start.done.valid()) {
        start.done.wait();
    }
}

bool GstVideoReceiverInitializationDone()
{
    BackgroundStart& start = backgroundStart();
    return !start.done.valid() || start.done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The entry points that make or hand over sinks (on the GUI or the render thread) wait
// for a start still running, and the first of them looks for the Qt Quick sink.
static void _waitForGst()
{
    WaitForGstVideoReceiverInitialization();
    BackgroundStart& start = backgroundStart();
    if (start.done.valid()) {
        std::call_once(start.probed, _probeQmlSink);
    }
}

void InitializeGstVideoReceiver(int argc, char* argv[], int debuglevel)
{
    _prepareGst(debuglevel);
    _startGst(argc, argv);
    _probeQmlSink();
}

void StartGstVideoReceiverInitialization(int argc, char* argv[], int debuglevel)
{
    _prepareGst(debuglevel);
    BackgroundStart& start = backgroundStart();
    for (int i = 0; i < argc && argv && argv[i]; ++i) {
        start.arguments.emplace_back(argv[i]);
    }
    for (std::string& argument : start.arguments) {
        start.argv.push_back(argument.data());
    }
    start.argv.push_back(nullptr);
    const int count = static_cast<int>(start.arguments.size());
    start.done = std::async(std::launch::async, [count, &start]() { _startGst(count, start.argv.data()); }).share();
}

void SetDebugLevel(int debuglevel)
{
    if (qEnvironmentVariableIsEmpty("GST_DEBUG")) {
        gst_debug_set_default_threshold(static_cast<GstDebugLevel>(debuglevel));
    }
}

void* CreateGstVideoSink(const char* factory)
{
    _waitForGst();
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
    _waitForGst();
    if (_sinkTakes(sink, "widget")) {
        g_object_set(sink, "widget", widget, nullptr);
    }
}

void SetGstVideoSinkFrames(void* sink, VideoFrameExchange* frames)
{
    _waitForGst();
    if (_sinkTakes(sink, "frames")) {
        g_object_set(sink, "frames", static_cast<gpointer>(frames), nullptr);
    }
}

void ReleaseGstVideoSink(void* sink)
{
    _waitForGst();
    if (sink) {
        gst_object_unref(sink);
    }
}

VideoStream* CreateGstVideoStream(VideoStream::Listener* listener)
{
    // The stream's own thread waits for GStreamer before its first call.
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

bool WaitForGstVideoStreamsToEnd(int timeoutMs)
{
    return WorkerThreads::WaitForAll(timeoutMs);
}
