/*
 * Declares the type and the registration call of the sink that works without OpenGL.
 */
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_ORV_SOFTWARE_VIDEO_SINK_BIN (gst_orv_software_video_sink_bin_get_type())
GType gst_orv_software_video_sink_bin_get_type(void);
gboolean gst_orv_software_video_sink_bin_plugin_init(GstPlugin* plugin);

G_END_DECLS
