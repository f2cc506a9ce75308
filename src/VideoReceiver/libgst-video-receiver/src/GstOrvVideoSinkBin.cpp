/*
 * Packs an OpenGL upload, conversion and Qt Quick sink chain into one element with a single ghost
 * sink pad, and holds the plugin that registers both video sinks. Properties set on the bin are
 * forwarded to the inner qmlglsink, and two kinds of query on the ghost pad are sent to chosen
 * children. _vsb_init builds the chain, and the stored child pointers go back to null when a later
 * step fails or at dispose, so the other functions test them first. gst_plugin_orv_register hands
 * the descriptor to GStreamer, which calls plugin_init, and that registers the elements.
 */
#include "GstOrvVideoSinkBin.h"

#include "GstOrvSoftwareVideoSinkBin.h"

// Renders decoded video into a QQuickItem: glupload ! glcolorconvert ! qmlglsink.

GST_DEBUG_CATEGORY_STATIC(gst_orv_video_sink_bin_debug);
#define GST_CAT_DEFAULT gst_orv_video_sink_bin_debug

struct GstOrvVideoSinkBin
{
    // Must stay first, since the instance pointer is also used as a GstBin pointer.
    GstBin bin;
    // This and qmlglsink are references held besides the bin's own; both are set together and
    // dropped together.
    GstElement* glupload;
    GstElement* qmlglsink;
};

struct GstOrvVideoSinkBinClass
{
    GstBinClass parent_class;
};

enum {
    PROP_0,
    PROP_ENABLE_LAST_SAMPLE,
    PROP_LAST_SAMPLE,
    PROP_WIDGET,
    PROP_FORCE_ASPECT_RATIO,
    PROP_PIXEL_ASPECT_RATIO,
    PROP_SYNC,
};

static GstBinClass* parent_class = nullptr;

static void _vsb_class_init(gpointer klass, gpointer);
static void _vsb_init(GTypeInstance* instance, gpointer);

GType gst_orv_video_sink_bin_get_type(void)
{
    static gsize type = 0;
    if (g_once_init_enter(&type)) {
        const GTypeInfo info = {
            sizeof(GstOrvVideoSinkBinClass), nullptr, nullptr, _vsb_class_init, nullptr, nullptr,
            sizeof(GstOrvVideoSinkBin),      0,       _vsb_init, nullptr,
        };
        const GType registered = g_type_register_static(GST_TYPE_BIN, "GstOrvVideoSinkBin", &info, GTypeFlags(0));
        g_once_init_leave(&type, registered);
    }
    return static_cast<GType>(type);
}

#define ORV_VIDEO_SINK_BIN(obj) (reinterpret_cast<GstOrvVideoSinkBin*>(obj))

// Drops our extra references, both from the failure paths of _vsb_init and from dispose; clearing
// the pointers makes a repeat call harmless. The elements themselves stay in the bin until it lets
// them go. From then on property reads give fallback values, property writes do nothing, and caps
// and context queries fail.
static void _vsb_release_children(GstOrvVideoSinkBin* self)
{
    if (self->qmlglsink) {
        gst_object_unref(self->qmlglsink);
        self->qmlglsink = nullptr;
    }
    if (self->glupload) {
        gst_object_unref(self->glupload);
        self->glupload = nullptr;
    }
}

// Replaces the ghost pad's own query handling for two kinds of query and leaves the others to the
// default.
static gboolean _vsb_sink_pad_query(GstPad* pad, GstObject* parent, GstQuery* query)
{
    GstOrvVideoSinkBin* self = ORV_VIDEO_SINK_BIN(parent);
    GstElement* element = nullptr;
    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_CAPS:
        // What the bin accepts is what its first element accepts.
        element = self->glupload;
        break;
    case GST_QUERY_CONTEXT:
        // Goes straight to the sink at the far end, past the two elements before it, because
        // qmlglsink is the one that works with Qt's OpenGL context.
        element = self->qmlglsink;
        break;
    default:
        return gst_pad_query_default(pad, parent, query);
    }
    if (!element) {
        GST_ERROR_OBJECT(self, "No element found");
        return FALSE;
    }
    GstPad* sinkPad = gst_element_get_static_pad(element, "sink");
    if (!sinkPad) {
        GST_ERROR_OBJECT(self, "No sink pad found");
        return FALSE;
    }
    const gboolean answer = gst_pad_query(sinkPad, query);
    gst_object_unref(sinkPad);
    return answer;
}

// Can fail at any step but cannot report it to the creator: the instance is still made, with an
// error in the log and no sink pad.
static void _vsb_init(GTypeInstance* instance, gpointer)
{
    GstOrvVideoSinkBin* self = ORV_VIDEO_SINK_BIN(instance);
    self->glupload = nullptr;
    self->qmlglsink = nullptr;

    GstElement* glupload = gst_element_factory_make("glupload", nullptr);
    if (!glupload) {
        GST_ERROR_OBJECT(self, "gst_element_factory_make('glupload') failed");
        return;
    }
    GstElement* qmlglsink = gst_element_factory_make("qmlglsink", nullptr);
    if (!qmlglsink) {
        GST_ERROR_OBJECT(self, "gst_element_factory_make('qmlglsink') failed");
        // Until gst_bin_add_many the elements are floating and belong to nobody, so each early
        // return has to free those made so far.
        gst_object_unref(gst_object_ref_sink(glupload));
        return;
    }
    GstElement* glcolorconvert = gst_element_factory_make("glcolorconvert", nullptr);
    if (!glcolorconvert) {
        GST_ERROR_OBJECT(self, "gst_element_factory_make('glcolorconvert' failed)");
        gst_object_unref(gst_object_ref_sink(glupload));
        gst_object_unref(gst_object_ref_sink(qmlglsink));
        return;
    }
    GstPad* uploadPad = gst_element_get_static_pad(glupload, "sink");
    if (!uploadPad) {
        GST_ERROR_OBJECT(self, "gst_element_get_static_pad(glupload, 'sink') failed");
        gst_object_unref(gst_object_ref_sink(glcolorconvert));
        gst_object_unref(gst_object_ref_sink(glupload));
        gst_object_unref(gst_object_ref_sink(qmlglsink));
        return;
    }
    // Plain references taken while the elements are still floating; the bin sinks the floating
    // ones in the next call. glcolorconvert gets no pointer here, as nothing addresses it later.
    self->glupload = GST_ELEMENT(gst_object_ref(glupload));
    self->qmlglsink = GST_ELEMENT(gst_object_ref(qmlglsink));
    // Comes before linking, because elements are expected to share a parent when they are linked.
    gst_bin_add_many(GST_BIN(self), glupload, glcolorconvert, qmlglsink, nullptr);

    GstPad* ghost = nullptr;
    if (!gst_element_link_many(glupload, glcolorconvert, qmlglsink, nullptr)) {
        GST_ERROR_OBJECT(self, "gst_element_link_many() failed");
        // The children are in the bin by now, so they are not freed here; just the extra
        // references go.
        _vsb_release_children(self);
    } else if (!(ghost = gst_ghost_pad_new("sink", uploadPad))) {
        GST_ERROR_OBJECT(self, "gst_ghost_pad_new('sink') failed");
        _vsb_release_children(self);
    } else {
        // Set before the pad is added, so the bin does not expose a pad that still answers in the
        // default way.
        gst_pad_set_query_function(ghost, _vsb_sink_pad_query);
        if (!gst_element_add_pad(GST_ELEMENT(self), ghost)) {
            GST_ERROR_OBJECT(self, "gst_element_add_pad() failed");
            _vsb_release_children(self);
        }
    }
    // gst_element_get_static_pad returned a reference; the ghost pad keeps its own hold on its
    // target, so ours goes on success and failure alike.
    gst_object_unref(uploadPad);
}

static void _vsb_dispose(GObject* object)
{
    _vsb_release_children(ORV_VIDEO_SINK_BIN(object));
    G_OBJECT_CLASS(parent_class)->dispose(object);
}

static void _vsb_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec)
{
    GstOrvVideoSinkBin* self = ORV_VIDEO_SINK_BIN(object);
    switch (id) {
    case PROP_ENABLE_LAST_SAMPLE:
    case PROP_FORCE_ASPECT_RATIO:
    // These three share one branch because the bin's property names equal those of qmlglsink, so
    // pspec->name can be passed on as it is. Another boolean can join them only if its name
    // matches too.
    case PROP_SYNC: {
        gboolean flag = FALSE;
        if (self->qmlglsink) {
            g_object_get(self->qmlglsink, pspec->name, &flag, nullptr);
        }
        g_value_set_boolean(value, flag);
        break;
    }
    case PROP_WIDGET: {
        gpointer widget = nullptr;
        if (self->qmlglsink) {
            g_object_get(self->qmlglsink, "widget", &widget, nullptr);
        }
        g_value_set_pointer(value, widget);
        break;
    }
    case PROP_PIXEL_ASPECT_RATIO: {
        GValue ratio = G_VALUE_INIT;
        g_value_init(&ratio, GST_TYPE_FRACTION);
        // The fallback of 0/1 when there is no sink is the lower bound of the declared range, not
        // its 1/1 default.
        gst_value_set_fraction(&ratio, 0, 1);
        if (self->qmlglsink) {
            g_object_get_property(G_OBJECT(self->qmlglsink), "pixel-aspect-ratio", &ratio);
        }
        // Copies the two parts, so a sink set to 4/3 gives 4 and 3 here, and the temporary value
        // can be unset.
        gst_value_set_fraction(value, gst_value_get_fraction_numerator(&ratio),
                               gst_value_get_fraction_denominator(&ratio));
        g_value_unset(&ratio);
        break;
    }
    case PROP_LAST_SAMPLE: {
        GstSample* sample = nullptr;
        if (self->qmlglsink) {
            // g_object_get hands over a reference of its own and the GValue takes another, so the
            // one received here must be dropped. Before any frame has arrived the sample may be
            // null, and a null is stored.
            g_object_get(self->qmlglsink, "last-sample", &sample, nullptr);
        }
        gst_value_set_sample(value, sample);
        if (sample) {
            gst_sample_unref(sample);
        }
        break;
    }
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        break;
    }
}

static void _vsb_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec)
{
    GstOrvVideoSinkBin* self = ORV_VIDEO_SINK_BIN(object);
    switch (id) {
    case PROP_ENABLE_LAST_SAMPLE:
    case PROP_FORCE_ASPECT_RATIO:
    case PROP_SYNC:
        if (self->qmlglsink) {
            g_object_set(self->qmlglsink, pspec->name, g_value_get_boolean(value), nullptr);
        }
        break;
    case PROP_WIDGET:
        if (self->qmlglsink) {
            // A bare pointer is passed through; the bin takes no ownership of the item.
            g_object_set(self->qmlglsink, "widget", g_value_get_pointer(value), nullptr);
        }
        break;
    case PROP_PIXEL_ASPECT_RATIO:
        if (self->qmlglsink) {
            // A fraction property takes two integers in the argument list, numerator then
            // denominator, before the closing null.
            g_object_set(self->qmlglsink, "pixel-aspect-ratio", gst_value_get_fraction_numerator(value),
                         gst_value_get_fraction_denominator(value), nullptr);
        }
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        break;
    }
}

static void _vsb_class_init(gpointer klass, gpointer)
{
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    parent_class = static_cast<GstBinClass*>(g_type_class_peek_parent(klass));
    object_class->dispose = _vsb_dispose;
    object_class->get_property = _vsb_get_property;
    object_class->set_property = _vsb_set_property;

    const auto rw = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(object_class, PROP_ENABLE_LAST_SAMPLE,
                                    g_param_spec_boolean("enable-last-sample", "Enable Last Buffer",
                                                         "Enable the last-sample property", TRUE, rw));
    // Read-only, so GObject refuses writes itself and the setter has no case for it.
    g_object_class_install_property(
        object_class, PROP_LAST_SAMPLE,
        g_param_spec_boxed("last-sample", "Last Sample", "The last sample received in the sink", GST_TYPE_SAMPLE,
                           static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(object_class, PROP_WIDGET,
                                    g_param_spec_pointer("widget", "QQuickItem",
                                                         "The QQuickItem to place in the object hierarchy", rw));
    g_object_class_install_property(
        object_class, PROP_FORCE_ASPECT_RATIO,
        g_param_spec_boolean("force-aspect-ratio", "Force aspect ratio",
                             "When enabled, scaling will respect original aspect ratio", TRUE, rw));
    // The numbers are, in pairs, the minimum 0/1, the maximum G_MAXINT/1 and the default 1/1.
    g_object_class_install_property(object_class, PROP_PIXEL_ASPECT_RATIO,
                                    gst_param_spec_fraction("pixel-aspect-ratio", "Pixel Aspect Ratio",
                                                            "The pixel aspect ratio of the device", 0, 1, G_MAXINT,
                                                            1, 1, 1, rw));
    // The defaults declared here are not construct properties, so they are not pushed to the sink:
    // until someone sets a value, the sink keeps its own.
    g_object_class_install_property(object_class, PROP_SYNC,
                                    g_param_spec_boolean("sync", "Sync", "Sync on the clock", TRUE, rw));
    gst_element_class_set_static_metadata(element_class, "Orv Video Sink Bin", "Sink/Video/Bin",
                                          "Video rendering for Orv", "Skyloom");
}

gboolean gst_orv_video_sink_bin_plugin_init(GstPlugin* plugin)
{
    if (!gst_orv_video_sink_bin_debug) {
        GST_DEBUG_CATEGORY_INIT(gst_orv_video_sink_bin_debug, "orvvideosinkbin", 0, "Orv Video Sink Bin");
    }
    return gst_element_register(plugin, "orvvideosinkbin", GST_RANK_NONE, GST_TYPE_ORV_VIDEO_SINK_BIN);
}

// The OpenGL sink and the one for items that draw the frames themselves.
static gboolean plugin_init(GstPlugin* plugin)
{
    // Both results are stored before they are combined; with the calls joined directly by &&, a
    // failure of the first would skip registering the second. Either failure makes the plugin's
    // start fail.
    const bool gl = gst_orv_video_sink_bin_plugin_init(plugin);
    const bool software = gst_orv_software_video_sink_bin_plugin_init(plugin);
    return gl && software ? TRUE : FALSE;
}

// Filled by position, so the order must follow GstPluginDesc. The version numbers come from the
// GStreamer headers this is built with.
static const GstPluginDesc kPluginDesc = {
    GST_VERSION_MAJOR, GST_VERSION_MINOR, "orv", "Orv video elements", plugin_init, "1.0", "LGPL", "skyloom",
    "skyloom", "https://skyloom.invalid", nullptr, {nullptr, nullptr, nullptr, nullptr},
};

const GstPluginDesc* gst_plugin_orv_get_desc(void)
{
    // Points to static data: valid for the whole run, and not to be freed.
    return &kPluginDesc;
}

// Needs an initialized GStreamer, because plugin_init runs from within this call; _startGst calls
// it after gst_init_check.
void gst_plugin_orv_register(void)
{
    gst_plugin_register_static(kPluginDesc.major_version, kPluginDesc.minor_version, kPluginDesc.name,
                               kPluginDesc.description, kPluginDesc.plugin_init, kPluginDesc.version,
                               kPluginDesc.license, kPluginDesc.source, kPluginDesc.package, kPluginDesc.origin);
}
