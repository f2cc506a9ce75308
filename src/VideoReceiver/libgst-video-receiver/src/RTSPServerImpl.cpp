/*
 * Runs a GStreamer RTSP server on the context of its worker and publishes launch descriptions
 * under mount paths. CreateInstance builds the server and enters it in a table by address, which
 * holds a reference beside the caller's. Release notices when the table's reference is the last
 * one and removes the entry, which ends the server. RegisterStream ties a callback to a media
 * factory, and that callback receives the pipeline element when the factory configures a media.
 */
#include "RTSPServerImpl.h"

#include <new>

#include "StreamUrl.h"

// Guards the table of servers, not the servers themselves.
std::mutex RTSPServerImpl::_lock;

std::unordered_multimap<std::string, AutoRef<RTSPServerImpl>>& RTSPServerImpl::_servers()
{
    // Left to the process's end: servers still registered then are not torn down
    // from a static destructor.
    static auto* servers = new std::unordered_multimap<std::string, AutoRef<RTSPServerImpl>>();
    return *servers;
}

namespace {
// Belongs to the media factory it is attached to and is deleted by OnFactoryDestroyHandler.
struct StreamData
{
    RTSPServerImpl::SetupCallback callback = nullptr;
    void* userData = nullptr;
};
}

RTSPServerImpl::RTSPServerImpl(const std::string& url) : _url(url) {}

RTSPServerImpl::~RTSPServerImpl()
{
    // The source goes first, so that no new connection is dispatched while the server is given up.
    // Both pointers may still be null after a failed Construct.
    if (_source) {
        g_source_destroy(_source);
        g_source_unref(_source);
    }
    if (_server) {
        g_object_unref(_server);
    }
}

AutoRef<RTSPServerImpl> RTSPServerImpl::CreateInstance(const std::string& url)
{
    auto* server = new (std::nothrow) RTSPServerImpl(url);
    if (!server) {
        return AutoRef<RTSPServerImpl>();
    }
    if (!server->Construct()) {
        // The server isn't in the table yet, so the plain release of the base class is enough.
        server->ReferenceImpl<Reference>::Release();
        return AutoRef<RTSPServerImpl>();
    }
    {
        std::lock_guard<std::mutex> guard(_lock);
        _servers().emplace(url, AutoRef<RTSPServerImpl>::Share(server));
    }
    return AutoRef<RTSPServerImpl>(server);
}

bool RTSPServerImpl::Construct()
{
    // The worker comes first because the source is attached to its context() at the end.
    if (!WorkerImpl::Construct()) {
        return false;
    }
    _server = gst_rtsp_server_new();
    if (!_server) {
        return false;
    }
    const StreamUrl parts = StreamUrl::Parse(_url);
    if (!parts.complete()) {
        return false;
    }
    // Port 0 stands for no port in the address and keeps the default of 8554.
    if (parts.port != 0) {
        _port = parts.port;
    }
    // Serve only on the interface the address names, never on every interface by default.
    gst_rtsp_server_set_address(_server, parts.host.c_str());
    const std::string service = std::to_string(_port);
    gst_rtsp_server_set_service(_server, service.c_str());
    // This opens the listening socket, so address and service have to be set before it.
    _source = gst_rtsp_server_create_source(_server, nullptr, nullptr);
    if (!_source) {
        return false;
    }
    g_source_attach(_source, context());
    return true;
}

int RTSPServerImpl::boundPort() const
{
    return _server ? gst_rtsp_server_get_bound_port(_server) : -1;
}

uint32_t RTSPServerImpl::Release()
{
    // After CreateInstance the count is 2, one for the caller and one for the table. The caller's
    // release brings it to 1, and the code below then drops the table's share.
    const uint32_t count = ReferenceImpl<Reference>::Release();
    if (count != 1) {
        return count;
    }
    // Only the table still refers to this server: drop that entry too.
    AutoRef<RTSPServerImpl> entry;
    {
        std::lock_guard<std::mutex> guard(_lock);
        auto range = _servers().equal_range(_url);
        for (auto it = range.first; it != range.second; ++it) {
            // Several servers may be registered under the same address, so the entry is matched by
            // object.
            if (it->second.get() == this) {
                entry = std::move(it->second);
                _servers().erase(it);
                break;
            }
        }
    }
    // The last reference goes outside the table's lock.
    if (entry) {
        // Detaching keeps the entry's destructor from releasing a second time. The object may be
        // gone after the next line, so no member is touched from there on.
        RTSPServerImpl* self = entry.Detach();
        self->ReferenceImpl<Reference>::Release();
    }
    return 0;
}

bool RTSPServerImpl::RegisterStream(const std::string& path, const std::string& launch, SetupCallback callback,
                                    void* userData)
{
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    if (!factory) {
        return false;
    }
    auto* data = new StreamData{callback, userData};
    g_object_set_data_full(G_OBJECT(factory), "stream-data", data, &RTSPServerImpl::OnFactoryDestroyHandler);
    gst_rtsp_media_factory_set_launch(factory, launch.c_str());
    // The signal holds a bare pointer to this server, which must therefore be alive whenever the
    // factory configures a media.
    g_signal_connect(factory, "media-configure", G_CALLBACK(&RTSPServerImpl::OnSessionSetupHandler), this);
    // Clients of one path share a single media, so the callback runs per media and not per client.
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    // No end-of-stream on shutdown: a client that pauses before it leaves
    // leaves a paused media whose end-of-stream never drains, and the shared
    // media then answers the next client "503 Service Unavailable".
    gst_rtsp_media_factory_set_eos_shutdown(factory, FALSE);
    gst_rtsp_media_factory_set_stop_on_disconnect(factory, TRUE);
    gst_rtsp_media_factory_set_suspend_mode(factory, GST_RTSP_SUSPEND_MODE_RESET);
    gst_rtsp_media_factory_set_latency(factory, 0);
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(_server);
    if (!mounts) {
        g_object_unref(factory);
        return false;
    }
    // The mount points take over the factory's reference, so it isn't dropped here, unlike on the
    // failure path above. A factory already at this path is replaced.
    gst_rtsp_mount_points_add_factory(mounts, path.c_str(), factory);
    g_object_unref(mounts);
    return true;
}

void RTSPServerImpl::UnregisterStream(const std::string& path)
{
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(_server);
    if (mounts) {
        gst_rtsp_mount_points_remove_factory(mounts, path.c_str());
        g_object_unref(mounts);
    }
}

void RTSPServerImpl::OnSessionSetupHandler(GstRTSPMediaFactory* factory, GstRTSPMedia* media, gpointer server)
{
    static_cast<RTSPServerImpl*>(server)->OnSessionSetup(factory, media);
}

void RTSPServerImpl::OnSessionSetup(GstRTSPMediaFactory* factory, GstRTSPMedia* media)
{
    GstElement* element = gst_rtsp_media_get_element(media);
    if (!element) {
        return;
    }
    auto* data = static_cast<StreamData*>(g_object_get_data(G_OBJECT(factory), "stream-data"));
    if (data && data->callback) {
        // The element is borrowed for the duration of the call; a callback that keeps it needs its
        // own reference.
        data->callback(element, data->userData);
    }
    gst_object_unref(element);
}

void RTSPServerImpl::OnFactoryDestroyHandler(gpointer data)
{
    delete static_cast<StreamData*>(data);
}
