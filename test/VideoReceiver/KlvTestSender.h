/*
 * Authors KLV packets and streams them together with an encoded test picture over UDP. localSet(),
 * with be16() and be32() for the values, makes the bytes; KlvSender pushes its list of packets in
 * rotation from a thread of its own. Sending starts in the constructor and ends in the destructor,
 * and GStreamer must be initialised before a sender is built.
 */
#pragma once

// A sender in the test's own process: H.264 video and KLV packets in one MPEG
// transport stream to 127.0.0.1, and helpers that author the packets.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace videotest {

// Builds a KLV local set: universal key, BER length, items of one-byte tags.
inline QByteArray localSet(const QByteArray& key, const QList<QPair<int, QByteArray>>& items)
{
    QByteArray value;
    for (const auto& item : items) {
        // Tag and item length take one byte each, so both must stay below 128 to be read as
        // single-byte forms.
        value.append(char(item.first));
        value.append(char(item.second.size()));
        value.append(item.second);
    }
    QByteArray packet = key;
    if (value.size() < 128) {
        packet.append(char(value.size()));
    } else {
        // 0x81 announces one length byte: a value of 200 bytes gives 81 C8. That one byte limits
        // the whole value to 255 bytes.
        packet.append(char(0x81));
        packet.append(char(value.size()));
    }
    return packet + value;
}

inline QByteArray be16(quint16 v)
{
    QByteArray bytes;
    bytes.append(char(v >> 8));
    bytes.append(char(v & 0xFF));
    return bytes;
}

inline QByteArray be32(qint32 v)
{
    // Shifted as unsigned, so a negative value yields its two's complement bytes: -1 becomes FF FF
    // FF FF.
    const quint32 u = quint32(v);
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.append(char((u >> shift) & 0xFF));
    }
    return bytes;
}

inline const QByteArray kUasKey = QByteArray::fromHex("060E2B34020B01010E01030101000000");
inline const QByteArray kPayloadKey = QByteArray::fromHex("060E2B34020301010E01057D00000000");

// A sender in this process: H.264 video and KLV in one MPEG transport stream.
class KlvSender
{
public:
    KlvSender(quint16 port, QList<QByteArray> packets) : _packets(std::move(packets))
    {
        const QString description =
            QString("videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=30/1 ! "
                    "x264enc tune=zerolatency key-int-max=15 speed-preset=ultrafast ! h264parse ! queue ! "
                    "mpegtsmux name=mux latency=100000000 ! udpsink host=127.0.0.1 port=%1 "
                    "appsrc name=klv is-live=true do-timestamp=true format=time caps=meta/x-klv,parsed=true ! queue ! mux.")
                .arg(port);
        _pipeline = gst_parse_launch(description.toUtf8().constData(), nullptr);
        _source = gst_bin_get_by_name(GST_BIN(_pipeline), "klv");
        gst_element_set_state(_pipeline, GST_STATE_PLAYING);
        _thread = std::thread([this]() {
            int index = 0;
            while (!_stop) {
                // Starts over after the last packet; the list must not be empty, as its size is
                // the divisor.
                const QByteArray& packet = _packets[index++ % _packets.size()];
                GstBuffer* buffer = gst_buffer_new_memdup(packet.constData(), gsize(packet.size()));
                // The push takes over the buffer, so it is not released here.
                gst_app_src_push_buffer(GST_APP_SRC(_source), buffer);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~KlvSender()
    {
        // The thread uses _source and _packets, so it is stopped and joined before the pipeline is
        // shut down and the references are dropped.
        _stop = true;
        _thread.join();
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_source);
        gst_object_unref(_pipeline);
    }

private:
    QList<QByteArray> _packets;
    GstElement* _pipeline = nullptr;
    GstElement* _source = nullptr;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};


}   // namespace videotest
