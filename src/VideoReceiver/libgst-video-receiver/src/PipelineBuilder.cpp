/*
 * Creates GStreamer elements by factory name, adds them to a bin, brings them to the bin's state
 * and links them to what lies upstream. The chain functions build on the add functions or their
 * shared helper, and undo the add when linking fails, so that a caller can go on to another
 * factory. JPEG decoders and H.264 encoders are picked by trying a list of factories in order. An
 * empty Element or a null pad reports failure. The remaining functions expose pads of inner
 * elements, find the end of a chain and connect pads by name.
 */
#include "PipelineBuilder.h"

#include <cstdio>
#include <string>

using Element = PipelineBuilder::Element;

Element PipelineBuilder::MakeElement(const char* factory, const char* name)
{
    GstElement* element = gst_element_factory_make(factory, name);
    if (!element) {
        printf("gst_element_factory_make(%s, %s) failed", factory, name ? name : "nullptr");
        fflush(stdout);
        return Element();
    }
    // A new element carries a floating reference. Sinking it here makes it a full reference for
    // the Element, and the bin later takes one of its own.
    return Element(GST_ELEMENT(gst_object_ref_sink(element)));
}

static bool _addAndSync(GstElement* bin, GstElement* element)
{
    // The result tells only whether the bin took the element. Syncing the state matters for a bin
    // that is already running, because an element added to it would otherwise stay in its initial
    // state.
    if (!gst_bin_add(GST_BIN(bin), element)) {
        return false;
    }
    gst_element_sync_state_with_parent(element);
    return true;
}

Element PipelineBuilder::MakeElementAndAdd(GstElement* bin, const char* factory, const char* name,
                                           const Configure& configure)
{
    Element element = MakeElement(factory, name);
    if (!element) {
        return element;
    }
    // Properties are set before the element joins the bin, since the sync that follows may start
    // it and some properties can't be changed after that.
    if (configure) {
        configure(element.get());
    }
    if (!_addAndSync(bin, element.get())) {
        return Element();
    }
    return element;
}

Element PipelineBuilder::MakeElementAndChain(GstElement* bin, GstElement* upstream, const char* factory,
                                             const char* name, const Configure& configure)
{
    Element element = MakeElement(factory, name);
    if (!element) {
        printf("gst_element_factory_make(%s, %s) failed", factory, name ? name : "nullptr");
        fflush(stdout);
        return element;
    }
    if (configure) {
        configure(element.get());
    }
    if (!_addAndSync(bin, element.get())) {
        return Element();
    }

    bool linked = false;
    // A tee has no fixed source pad: each branch needs a new one, requested from the "src_%u"
    // template. Other elements go through gst_element_link, which picks matching pads itself.
    if (g_strcmp0(G_OBJECT_TYPE_NAME(upstream), "GstTee") == 0) {
        GstPadTemplate* templ = gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(upstream), "src_%u");
        GstPad* teePad = templ ? gst_element_request_pad(upstream, templ, nullptr, nullptr) : nullptr;
        GstPad* sinkPad = gst_element_get_static_pad(element.get(), "sink");
        linked = teePad && sinkPad && gst_pad_link(teePad, sinkPad) == GST_PAD_LINK_OK;
        if (!linked) {
            printf("pre-conditions or gst_pad_link(%p, %s) failed", static_cast<void*>(upstream), factory);
            fflush(stdout);
            // Releasing takes the requested pad off the tee again; the unref below gives up the
            // reference that the request returned. After a successful link the pad stays on the
            // tee.
            if (teePad) {
                gst_element_release_request_pad(upstream, teePad);
            }
        }
        if (teePad) {
            gst_object_unref(teePad);
        }
        if (sinkPad) {
            gst_object_unref(sinkPad);
        }
    } else {
        linked = gst_element_link(upstream, element.get());
        if (!linked) {
            printf("gst_element_link(%p, %s) failed", static_cast<void*>(upstream), factory);
            fflush(stdout);
        }
    }
    if (!linked) {
        // The element may already be running through the state sync, and it has to be back in the
        // NULL state before its last reference goes. Removing it also frees its name in the bin
        // for the next candidate.
        gst_element_set_state(element.get(), GST_STATE_NULL);
        gst_bin_remove(GST_BIN(bin), element.get());
        return Element();
    }
    return element;
}

// Tried from left to right; jpegdec, the software decoder, comes last as the fallback.
static const char* const kJpegDecoders[] = {"omxmjpegdec", "nvjpegdec", "vaapijpegdec", "jpegdec"};

Element PipelineBuilder::MakeJPEGDecoderAndAdd(GstElement* bin, const char* name)
{
    for (const char* factory : kJpegDecoders) {
        if (Element decoder = MakeElementAndAdd(bin, factory, name)) {
            printf("Using %s for jpeg decoder", factory);
            fflush(stdout);
            return decoder;
        }
    }
    printf("No known jpeg decoder is available");
    fflush(stdout);
    return Element();
}

Element PipelineBuilder::MakeJPEGDecoderAndChain(GstElement* bin, GstElement* upstream, const char* name)
{
    for (const char* factory : kJpegDecoders) {
        // A decoder that exists but can't be linked to upstream also counts as a miss, and the
        // next factory is tried under the same name.
        if (Element decoder = MakeElementAndChain(bin, upstream, factory, name)) {
            printf("Using %s for jpeg decoder", factory);
            fflush(stdout);
            return decoder;
        }
    }
    printf("No known jpeg decoder is available");
    fflush(stdout);
    return Element();
}

static void _ghost(GstElement* ebin, GstElement* element, const char* padName, const char* padMessage,
                   const char* ghostMessage)
{
    GstPad* pad = gst_element_get_static_pad(element, padName);
    if (!pad) {
        printf("%s", padMessage);
        fflush(stdout);
        return;
    }
    // The ghost pad takes the name of the inner pad, so the bin offers "sink" and "src" like a
    // plain element. It keeps its own hold on the target, which is why the local reference can go
    // right away.
    GstPad* ghost = gst_ghost_pad_new(padName, pad);
    gst_object_unref(pad);
    if (!ghost) {
        printf("%s", ghostMessage);
        fflush(stdout);
        return;
    }
    if (!gst_element_add_pad(ebin, ghost)) {
        printf("gst_element_add_pad(ebin, ghost_pad) failed");
        fflush(stdout);
    }
}

// A non-empty result means that the bin exists, not that it holds an encoder. When no factory
// works, or a follow-on element fails, the bin comes back without ghost pads, and a later attempt
// to link it fails.
Element PipelineBuilder::MakeVideoEncoderAndAdd(GstElement* bin, uint32_t kbps, uint32_t keyInterval,
                                                const char* name)
{
    Element ebin = MakeElementAndAdd(bin, "bin", nullptr);
    if (!ebin) {
        return ebin;
    }
    // The suffix goes to the candidates whose bitrate is set to kbps * 1000, so the element's name
    // shows which scale its property uses: "enc" becomes "enc1000". The string must live as long
    // as the table, which keeps a pointer into it.
    const std::string name1000 = name ? std::string(name) + "1000" : std::string();
    const char* nameWith1000 = name ? name1000.c_str() : nullptr;

    // One encoder to try. The message is used as a printf format and must hold exactly one
    // unsigned conversion, for kbps. The elements in followOn are chained behind the encoder in
    // order.
    struct Candidate
    {
        const char* factory;
        const char* name;
        Configure configure;
        const char* message;
        std::vector<std::pair<const char*, Configure>> followOn;
    };
    const Candidate candidates[] = {
        {"imxvpuenc_h264", name,
         [=](GstElement* e) { g_object_set(e, "bitrate", kbps, "gop-size", keyInterval, nullptr); },
         "imxvpu264enc encoder %u kbps",
         {{"capsfilter",
           [](GstElement* e) {
               GstCaps* caps = gst_caps_new_simple("video/x-h264", "profile", G_TYPE_STRING, "high", nullptr);
               // The property keeps its own reference to the caps, so the local one is dropped
               // afterwards.
               g_object_set(e, "caps", caps, nullptr);
               gst_caps_unref(caps);
           }},
          {"h264parse", Configure()}}},
        {"omxh264enc", nameWith1000,
         [=](GstElement* e) {
             // This encoder's rate is given in bits per second: 2000 kbps is passed as 2000000.
             // The product is a 32-bit unsigned value, so kbps must not exceed 4294967. The
             // arguments are variadic and unchecked, so each value must have the type of its
             // property.
             g_object_set(e, "num-B-Frames", 0, "control-rate", 2, "bitrate", kbps * 1000, "iframeinterval",
                          keyInterval, "insert-sps-pps", TRUE, nullptr);
         },
         "omxh264enc encoder %u kbps", {{"h264parse", Configure()}}},
        {"nvv4l2h264enc", nameWith1000,
         [=](GstElement* e) {
             g_object_set(e, "num-B-Frames", 0, "control-rate", 1, "bitrate", kbps * 1000, "iframeinterval",
                          keyInterval, "insert-sps-pps", TRUE, nullptr);
         },
         "nvv4l2h264enc encoder %u kbps", {{"h264parse", Configure()}}},
        {"vaapih264enc", name,
         [=](GstElement* e) {
             g_object_set(e, "rate-control", 2, "quality-level", 7, "bitrate", kbps, "keyframe-period",
                          keyInterval, nullptr);
         },
         "vaapih264enc encoder %u kbps", {}},
        {"x264enc", name,
         [=](GstElement* e) {
             gst_util_set_object_arg(G_OBJECT(e), "tune", "zerolatency");
             g_object_set(e, "bitrate", kbps, "key-int-max", keyInterval, nullptr);
         },
         "x264enc encoder %u kbps", {}},
    };

    for (const Candidate& candidate : candidates) {
        Element head = MakeElementAndAdd(ebin.get(), candidate.factory, candidate.name, candidate.configure);
        if (!head) {
            continue;
        }
        printf(candidate.message, kbps);
        fflush(stdout);
        // With an empty followOn the tail stays the head, and both ghost pads then lead to the
        // same element. Otherwise "src" comes from the last follow-on element.
        Element tail = head;
        for (const auto& follow : candidate.followOn) {
            tail = MakeElementAndChain(ebin.get(), tail.get(), follow.first, nullptr, follow.second);
            if (!tail) {
                return ebin;
            }
        }
        _ghost(ebin.get(), head.get(), "sink", "gst_element_get_static_pad(head, 'sink') failed",
               "gst_ghost_pad_new(sink_pad) failed");
        _ghost(ebin.get(), tail.get(), "src", "gst_element_get_static_pad(tail, 'src') failed",
               "gst_ghost_pad_new(src_pad) failed");
        return ebin;
    }
    printf("No known video encoder is available");
    fflush(stdout);
    return ebin;
}

Element PipelineBuilder::MakeVideoEncoderAndChain(GstElement* bin, GstElement* upstream, uint32_t kbps,
                                                  uint32_t keyInterval, const char* name)
{
    Element ebin = MakeVideoEncoderAndAdd(bin, kbps, keyInterval, name);
    if (!ebin) {
        return ebin;
    }
    // This link needs the ghost pads of the encoder bin, so a bin without an encoder is caught
    // here, stopped and removed.
    if (!gst_element_link(upstream, ebin.get())) {
        printf("gst_element_link(%p, %p) failed", static_cast<void*>(upstream), static_cast<void*>(ebin.get()));
        fflush(stdout);
        gst_element_set_state(ebin.get(), GST_STATE_NULL);
        gst_bin_remove(GST_BIN(bin), ebin.get());
        return Element();
    }
    return ebin;
}

Element PipelineBuilder::MakeBin(const char* name)
{
    GstElement* bin = gst_bin_new(name);
    if (!bin) {
        return Element();
    }
    return Element(GST_ELEMENT(gst_object_ref_sink(bin)));
}

GstPad* PipelineBuilder::MakeGhostPad(GstElement* bin, GstElement* element, const char* padName)
{
    GstPad* target = gst_element_get_static_pad(element, padName);
    if (!target) {
        return nullptr;
    }
    // With no name given, GStreamer makes one up, so several ghost pads can sit on one bin. The
    // bin owns the returned pad; the caller gets no reference of its own.
    GstPad* ghost = gst_ghost_pad_new(nullptr, target);
    gst_object_unref(target);
    if (!ghost) {
        return nullptr;
    }
    if (!gst_element_add_pad(bin, ghost)) {
        return nullptr;
    }
    return ghost;
}

// Follows the first source pad of each element downstream and returns the element where that pad
// is missing or unlinked. Further branches, as behind a tee, are not visited. The result is empty
// when the peer pad belongs to no element, as happens when the chain leaves a bin through a ghost
// pad.
Element PipelineBuilder::FindChainTail(GstElement* element)
{
    Element current = Element::Share(element);
    for (;;) {
        GstPad* srcPad = nullptr;
        GstIterator* it = gst_element_iterate_src_pads(current.get());
        GValue item = G_VALUE_INIT;
        bool done = false;
        while (!done) {
            switch (gst_iterator_next(it, &item)) {
            case GST_ITERATOR_OK:
                // The duplicate holds its own reference, so the pad outlives the reset of the
                // iterator's value.
                srcPad = GST_PAD(g_value_dup_object(&item));
                g_value_reset(&item);
                done = true;
                break;
            case GST_ITERATOR_RESYNC:
                // The pads changed during the iteration, so it starts over.
                gst_iterator_resync(it);
                break;
            default:
                done = true;
                break;
            }
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        if (!srcPad) {
            return current;
        }
        GstPad* peer = gst_pad_get_peer(srcPad);
        gst_object_unref(srcPad);
        if (!peer) {
            return current;
        }
        GstElement* parent = gst_pad_get_parent_element(peer);
        gst_object_unref(peer);
        if (!parent) {
            return Element();
        }
        // The reference returned by gst_pad_get_parent_element passes to current, which keeps the
        // element alive for the next round.
        current = Element(parent);
    }
}

// The parameters match GStreamer's "pad-added" signal with the downstream element as user data.
// That element must have a pad named "sink". The pad's name is a copy and has to be freed.
gboolean PipelineBuilder::LinkPads(GstElement* element, GstPad* pad, gpointer peer)
{
    gchar* name = gst_pad_get_name(pad);
    if (!name) {
        printf("gst_pad_get_name() failed");
        fflush(stdout);
        return FALSE;
    }
    const gboolean linked = gst_element_link_pads(element, name, GST_ELEMENT(peer), "sink");
    if (!linked) {
        printf("gst_element_link_pads() failed");
        fflush(stdout);
    }
    g_free(name);
    return linked;
}

// Counterpart of LinkPads, with the parameters of the "pad-removed" signal.
void PipelineBuilder::UnlinkPads(GstElement* element, GstPad* pad, gpointer peer)
{
    gchar* name = gst_pad_get_name(pad);
    if (!name) {
        printf("gst_pad_get_name() failed");
        fflush(stdout);
        return;
    }
    gst_element_unlink_pads(element, name, GST_ELEMENT(peer), "sink");
    g_free(name);
}
