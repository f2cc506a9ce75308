/*
 * Wraps a converter and an appsink in one bin, and passes the pixels of arriving samples to the
 * VideoFrameExchange given through the "frames" property. _svsb_init builds the chain and installs
 * _svsb_new_sample, which runs on the streaming thread. The exchange pointer is what that thread
 * shares with the property code and dispose, so they swap it, and the streaming thread picks it
 * up, under the object lock. When _svsb_init fails the element still exists, but without a sink
 * pad to link to.
 */
#include "GstOrvSoftwareVideoSinkBin.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include "VideoFrameExchange.h"

// Hands decoded video to an item that draws it itself, for scene graphs without
// OpenGL: videoconvert ! appsink (32-bit B, G, R, x pixels). Each frame is copied
// on the streaming thread into the item's frame exchange, which keeps only the
// newest; the item takes it on its own thread.

GST_DEBUG_CATEGORY_STATIC(gst_orv_software_video_sink_bin_debug);
#define GST_CAT_DEFAULT gst_orv_software_video_sink_bin_debug

struct GstOrvSoftwareVideoSinkBin
{
    // Must stay the first member: GObject and the cast macro below use one address for the bin and
    // for this struct.
    GstBin bin;
    // A reference of our own besides the bin's; null when _svsb_init stopped early, which is why
    // the property code tests it.
    GstElement* appsink;
    VideoFrameExchange* frames;   // guarded by the object lock
    // Streaming thread only: the caps the frame layout was last read from.
    GstCaps* caps;
    // Describes the frames only while caps is not null.
    GstVideoInfo info;
};

struct GstOrvSoftwareVideoSinkBinClass
{
    GstBinClass parent_class;
};

enum {
    // GObject reserves property id 0, so the real ids start at 1.
    PROP_0,
    PROP_FRAMES,
    PROP_SYNC,
};

static GstBinClass* parent_class = nullptr;

static void _svsb_class_init(gpointer klass, gpointer);
static void _svsb_init(GTypeInstance* instance, gpointer);

GType gst_orv_software_video_sink_bin_get_type(void)
{
    static gsize type = 0;
    // One thread gets in and registers the type; others wait here until g_once_init_leave stores a
    // nonzero id.
    if (g_once_init_enter(&type)) {
        const GTypeInfo info = {
            sizeof(GstOrvSoftwareVideoSinkBinClass), nullptr, nullptr, _svsb_class_init, nullptr, nullptr,
            sizeof(GstOrvSoftwareVideoSinkBin),      0,       _svsb_init, nullptr,
        };
        const GType registered =
            g_type_register_static(GST_TYPE_BIN, "GstOrvSoftwareVideoSinkBin", &info, GTypeFlags(0));
        g_once_init_leave(&type, registered);
    }
    return static_cast<GType>(type);
}

// A plain cast with no runtime type check, unlike the usual GObject cast macros.
#define ORV_SOFTWARE_VIDEO_SINK_BIN(obj) (reinterpret_cast<GstOrvSoftwareVideoSinkBin*>(obj))

// Called by the appsink when a sample is ready. It returns GST_FLOW_OK on every path, so a frame
// that cannot be read is skipped and the stream goes on.
static GstFlowReturn _svsb_new_sample(GstAppSink* appsink, gpointer data)
{
    GstOrvSoftwareVideoSinkBin* self = ORV_SOFTWARE_VIDEO_SINK_BIN(data);
    GstSample* sample = gst_app_sink_pull_sample(appsink);
    if (!sample) {
        return GST_FLOW_OK;
    }
    GST_OBJECT_LOCK(self);
    // Taken under the lock because the "frames" setter may swap the pointer at this moment and
    // release the old exchange right after unlocking. Put then runs without the lock.
    AutoRef<VideoFrameExchange> frames = AutoRef<VideoFrameExchange>::Share(self->frames);
    GST_OBJECT_UNLOCK(self);

    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    // Comparing pointers is enough: self->caps holds a reference, so its address cannot be reused
    // for different caps. Samples that carry the same caps object skip the parsing.
    if (caps && caps != self->caps) {
        if (!gst_video_info_from_caps(&self->info, caps)) {
            GST_ERROR_OBJECT(self, "unusable caps %" GST_PTR_FORMAT, static_cast<void*>(caps));
            // Storing null stops the mapping below, since info no longer describes the frame, and
            // makes the next sample with caps parse them again.
            caps = nullptr;
        }
        gst_caps_replace(&self->caps, caps);
    }
    GstVideoFrame frame;
    // The map comes last in the condition, so it is tried only when the rest is there, and each
    // successful map meets its unmap below.
    if (frames && self->caps && buffer && gst_video_frame_map(&frame, &self->info, buffer, GST_MAP_READ)) {
        // BGRx is packed, so plane 0 holds the whole picture. The stride goes along because rows
        // may be padded: 1280 pixels take 5120 bytes, but the next row may start later. The
        // pointer is good only until the unmap.
        frames->Put(static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_WIDTH(&frame),
                    GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
        gst_video_frame_unmap(&frame);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

static void _svsb_init(GTypeInstance* instance, gpointer)
{
    GstOrvSoftwareVideoSinkBin* self = ORV_SOFTWARE_VIDEO_SINK_BIN(instance);
    self->appsink = nullptr;
    self->frames = nullptr;
    self->caps = nullptr;
    gst_video_info_init(&self->info);

    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    if (!convert) {
        GST_ERROR_OBJECT(self, "gst_element_factory_make('videoconvert') failed");
        return;
    }
    GstElement* appsink = gst_element_factory_make("appsink", nullptr);
    if (!appsink) {
        GST_ERROR_OBJECT(self, "gst_element_factory_make('appsink') failed");
        // A new element has a floating reference; ref_sink turns it into a normal one, which the
        // unref then drops, freeing the element.
        gst_object_unref(gst_object_ref_sink(convert));
        return;
    }
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
    // The newest frame only; the exchange drops what the item has not taken.
    g_object_set(appsink, "caps", caps, "max-buffers", 1u, "drop", TRUE, "enable-last-sample", FALSE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks = {};
    callbacks.new_sample = _svsb_new_sample;
    // self is passed without a reference: the bin owns the appsink, so a reference back would be a
    // cycle that keeps both alive.
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, self, nullptr);

    // Fetched before the elements join the bin, so that on failure both are still ours to free.
    GstPad* convertPad = gst_element_get_static_pad(convert, "sink");
    if (!convertPad) {
        GST_ERROR_OBJECT(self, "gst_element_get_static_pad(videoconvert, 'sink') failed");
        gst_object_unref(gst_object_ref_sink(convert));
        gst_object_unref(gst_object_ref_sink(appsink));
        return;
    }
    // gst_object_ref leaves the reference floating: the count goes from 1 to 2, and the bin then
    // takes over the floating one. Dispose gives back ours.
    self->appsink = GST_ELEMENT(gst_object_ref(appsink));
    gst_bin_add_many(GST_BIN(self), convert, appsink, nullptr);

    GstPad* ghost = nullptr;
    if (!gst_element_link(convert, appsink)) {
        GST_ERROR_OBJECT(self, "gst_element_link() failed");
    } else if (!(ghost = gst_ghost_pad_new("sink", convertPad))) {
        GST_ERROR_OBJECT(self, "gst_ghost_pad_new('sink') failed");
    } else if (!gst_element_add_pad(GST_ELEMENT(self), ghost)) {
        GST_ERROR_OBJECT(self, "gst_element_add_pad() failed");
    }
    gst_object_unref(convertPad);
}

// GObject may run dispose more than once, so each field is cleared as it is released and a second
// pass finds nothing to do.
static void _svsb_dispose(GObject* object)
{
    GstOrvSoftwareVideoSinkBin* self = ORV_SOFTWARE_VIDEO_SINK_BIN(object);
    if (self->appsink) {
        gst_object_unref(self->appsink);
        self->appsink = nullptr;
    }
    GST_OBJECT_LOCK(self);
    VideoFrameExchange* frames = self->frames;
    self->frames = nullptr;
    GST_OBJECT_UNLOCK(self);
    // Released after unlocking, so that whatever the release sets off does not run with the object
    // lock held.
    if (frames) {
        frames->Release();
    }
    gst_caps_replace(&self->caps, nullptr);
    G_OBJECT_CLASS(parent_class)->dispose(object);
}

static void _svsb_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec)
{
    GstOrvSoftwareVideoSinkBin* self = ORV_SOFTWARE_VIDEO_SINK_BIN(object);
    switch (id) {
    case PROP_FRAMES:
        GST_OBJECT_LOCK(self);
        // The caller gets a bare pointer with no reference added for it.
        g_value_set_pointer(value, self->frames);
        GST_OBJECT_UNLOCK(self);
        break;
    case PROP_SYNC: {
        // Reads FALSE when there is no appsink, although the property's declared default is TRUE.
        gboolean sync = FALSE;
        if (self->appsink) {
            g_object_get(self->appsink, "sync", &sync, nullptr);
        }
        g_value_set_boolean(value, sync);
        break;
    }
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        break;
    }
}

static void _svsb_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec)
{
    GstOrvSoftwareVideoSinkBin* self = ORV_SOFTWARE_VIDEO_SINK_BIN(object);
    switch (id) {
    case PROP_FRAMES: {
        auto* frames = static_cast<VideoFrameExchange*>(g_value_get_pointer(value));
        if (frames) {
            // The new reference is taken before the old one is dropped, so setting the same
            // exchange again goes from, say, 1 to 2 and back to 1 without touching zero. Null
            // detaches the exchange; samples are then pulled and discarded.
            frames->AddRef();
        }
        GST_OBJECT_LOCK(self);
        VideoFrameExchange* previous = self->frames;
        self->frames = frames;
        GST_OBJECT_UNLOCK(self);
        if (previous) {
            previous->Release();
        }
        break;
    }
    case PROP_SYNC:
        if (self->appsink) {
            g_object_set(self->appsink, "sync", g_value_get_boolean(value), nullptr);
        }
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        break;
    }
}

static void _svsb_class_init(gpointer klass, gpointer)
{
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    // Kept so that dispose can chain up to GstBin, which lets go of the children.
    parent_class = static_cast<GstBinClass*>(g_type_class_peek_parent(klass));
    object_class->dispose = _svsb_dispose;
    object_class->get_property = _svsb_get_property;
    object_class->set_property = _svsb_set_property;

    const auto rw = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        object_class, PROP_FRAMES,
        g_param_spec_pointer("frames", "Frame exchange",
                             "The frame exchange of the item that draws the video (a VideoFrameExchange)", rw));
    g_object_class_install_property(object_class, PROP_SYNC,
                                    g_param_spec_boolean("sync", "Sync", "Sync on the clock", TRUE, rw));
    gst_element_class_set_static_metadata(element_class, "Orv Software Video Sink Bin", "Sink/Video/Bin",
                                          "Video rendering for Orv without OpenGL", "Skyloom");
}

gboolean gst_orv_software_video_sink_bin_plugin_init(GstPlugin* plugin)
{
    if (!gst_orv_software_video_sink_bin_debug) {
        GST_DEBUG_CATEGORY_INIT(gst_orv_software_video_sink_bin_debug, "orvsoftwarevideosinkbin", 0,
                                "Orv Software Video Sink Bin");
    }
    // Rank NONE keeps automatic element selection from picking this sink; it has to be asked for
    // by name.
    return gst_element_register(plugin, "orvsoftwarevideosinkbin", GST_RANK_NONE,
                                GST_TYPE_ORV_SOFTWARE_VIDEO_SINK_BIN);
}
