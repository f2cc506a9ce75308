#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include <gst/rtsp-server/rtsp-server.h>

#include "Reference.h"

// An RTSP server on one TCP port with its own worker thread. It listens on the
// host its address names (loopback when the host is empty).
class RTSPServerImpl : public WorkerImpl<RTSPServerImpl, Reference>
{
    friend class WorkerImpl<RTSPServerImpl, Reference>;

public:
    using SetupCallback = void (*)(GstElement* element, void* userData);

    static AutoRef<RTSPServerImpl> CreateInstance(const std::string& url);

    bool RegisterStream(const std::string& path, const std::string& launch, SetupCallback callback, void* userData);
    void UnregisterStream(const std::string& path);

    uint32_t Release() override;

    uint16_t port() const { return _port; }
    // The port the server listens on, as the system bound it.
    int boundPort() const;

private:
    explicit RTSPServerImpl(const std::string& url);
    ~RTSPServerImpl() override;

    bool Construct();
    void OnSessionSetup(GstRTSPMediaFactory* factory, GstRTSPMedia* media);

    static void OnSessionSetupHandler(GstRTSPMediaFactory* factory, GstRTSPMedia* media, gpointer server);
    static void OnFactoryDestroyHandler(gpointer data);

    std::string _url;
    uint16_t _port = 8554;
    GstRTSPServer* _server = nullptr;
    GSource* _source = nullptr;

    static std::unordered_multimap<std::string, AutoRef<RTSPServerImpl>>& _servers();
    static std::mutex _lock;
};
