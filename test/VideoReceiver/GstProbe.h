#pragma once

// A GStreamer pipeline of a test's own that reads what a stream or file holds
// (samples pulled from its appsink, key frames among them).

#include <QDebug>
#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <vector>

namespace videotest {

// A GStreamer pipeline of the test's own, ending in an appsink named "out".
class Probe
{
public:
    explicit Probe(const QString& description)
    {
        GError* error = nullptr;
        _pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
        if (error) {
            qWarning() << error->message;
            g_error_free(error);
        }
    }
    ~Probe()
    {
        if (_pipeline) {
            gst_element_set_state(_pipeline, GST_STATE_NULL);
            gst_object_unref(_pipeline);
        }
    }
    bool play() { return _pipeline && gst_element_set_state(_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE; }
    void stop()
    {
        if (_pipeline) {
            gst_element_set_state(_pipeline, GST_STATE_NULL);
        }
    }
    GstElement* element(const char* name) { return gst_bin_get_by_name(GST_BIN(_pipeline), name); }

    // Samples pulled from "out" within the time. With refused given, an error
    // of the pipeline before the first sample (a server that turned the client
    // away) ends the wait and sets it.
    int pull(int wanted, int timeoutMs, std::vector<bool>* keyFrames = nullptr, bool* refused = nullptr)
    {
        GstElement* out = element("out");
        if (!out) {
            return 0;
        }
        GstBus* bus = gst_element_get_bus(_pipeline);
        int count = 0;
        QElapsedTimer timer;
        timer.start();
        while (count < wanted && timer.elapsed() < timeoutMs) {
            if (refused && count == 0) {
                if (GstMessage* error = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
                    gst_message_unref(error);
                    *refused = true;
                    break;
                }
            }
            GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out), 50 * GST_MSECOND);
            if (!sample) {
                if (gst_app_sink_is_eos(GST_APP_SINK(out))) {
                    break;
                }
                continue;
            }
            if (keyFrames) {
                GstBuffer* buffer = gst_sample_get_buffer(sample);
                keyFrames->push_back(buffer && !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT));
            }
            gst_sample_unref(sample);
            ++count;
        }
        gst_object_unref(bus);
        gst_object_unref(out);
        return count;
    }

private:
    GstElement* _pipeline = nullptr;
};

}   // namespace videotest
