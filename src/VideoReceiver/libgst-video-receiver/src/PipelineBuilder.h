/*
 * Declares static functions that return new elements as owning references and signal failure by an
 * empty one. Names may be null, in which case GStreamer chooses them.
 */
#pragma once

#include <cstdint>
#include <functional>

#include <gst/gst.h>

#include "Reference.h"

// Stateless helpers that assemble the library's GStreamer pipelines. Diagnostics
// go to standard output.
class PipelineBuilder
{
public:
    using Element = AutoRef<GstElement>;
    using Configure = std::function<void(GstElement*)>;

    // Creates the element without adding it to a bin. The caller holds the sole reference.
    static Element MakeElement(const char* factory, const char* name);
    static Element MakeElementAndAdd(GstElement* bin, const char* factory, const char* name,
                                     const Configure& configure = Configure());
    // upstream should already be in the same bin, because plain linking needs a common parent.
    static Element MakeElementAndChain(GstElement* bin, GstElement* upstream, const char* factory, const char* name,
                                       const Configure& configure = Configure());
    static Element MakeJPEGDecoderAndAdd(GstElement* bin, const char* name);
    static Element MakeJPEGDecoderAndChain(GstElement* bin, GstElement* upstream, const char* name);
    static Element MakeVideoEncoderAndAdd(GstElement* bin, uint32_t kbps, uint32_t keyInterval, const char* name);
    static Element MakeVideoEncoderAndChain(GstElement* bin, GstElement* upstream, uint32_t kbps,
                                            uint32_t keyInterval, const char* name);
    static Element MakeBin(const char* name);
    // Returns a pad owned by bin, or null; don't unref it.
    static GstPad* MakeGhostPad(GstElement* bin, GstElement* element, const char* padName);
    static Element FindChainTail(GstElement* element);
    // peer is the GstElement whose "sink" pad is used, passed untyped so that it can serve as
    // signal user data.
    static gboolean LinkPads(GstElement* element, GstPad* pad, gpointer peer);
    static void UnlinkPads(GstElement* element, GstPad* pad, gpointer peer);
};
