/*
 * Declares the OpenGL sink's type and the calls that register the plugin with both sinks.
 */
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_ORV_VIDEO_SINK_BIN (gst_orv_video_sink_bin_get_type())
GType gst_orv_video_sink_bin_get_type(void);
gboolean gst_orv_video_sink_bin_plugin_init(GstPlugin* plugin);
void gst_plugin_orv_register(void);
const GstPluginDesc* gst_plugin_orv_get_desc(void);

G_END_DECLS
