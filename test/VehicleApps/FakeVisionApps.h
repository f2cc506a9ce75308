#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>

#include "Utility/LoopbackHttpServer.h"

// The vehicle computer's app manager with the vision apps: the maker's
// video-to-ROS bridge ("duv.tarvexon"/"video2ros") and visual-navigation
// monitor ("veridon-monitor"), and the vendor's navigation app
// ("vox.veridon"/"veridon-vav"), and, when asked, the maker's NTRIP client
// ("duv.tarvexon"/"rtkfeed"). A settings update is stored and listed by the
// next poll; reload, restart and the monitor's status answer as set. Which
// apps are listed can change between polls. Other GET paths answer as set.
class FakeVisionApps
{
public:
    explicit FakeVisionApps(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0)
        : server([this](const LoopbackHttpServer::Request& r) { return _answer(r); }, address, port)
    {
        video2rosSettings = QJsonArray{ setting("DEVICE", "/dev/v4l/by-name/videoCV"), setting("FRAMERATE", "30") };
    }

    static QJsonObject setting(const QString& name, const QString& value)
    {
        return QJsonObject{ { "name", name }, { "value", value }, { "value_default", value } };
    }

    QJsonObject entry(const QString& author, const QString& name, const QJsonArray& settings) const
    {
        return QJsonObject{ { "app-author", author }, { "app-name", name }, { "status", "running" },
                            { "settings", settings } };
    }

    QList<LoopbackHttpServer::Request> requestsTo(const QByteArray& method, const QByteArray& path) const
    {
        QList<LoopbackHttpServer::Request> found;
        for (const auto& r : server.requests) {
            if (r.method == method && r.path == path) {
                found << r;
            }
        }
        return found;
    }

    static constexpr const char* kVideo2RosApi = "/api/apps/v1.0/apps/duv.tarvexon.video2ros";
    static constexpr const char* kVeridonRestart = "/api/apps/v1.0/apps/vox.veridon.veridon-vav/restart";
    static constexpr const char* kMonitorStatus = "/apps/duv.tarvexon.veridon-monitor/api/system_status";

    LoopbackHttpServer server;
    bool listVideo2Ros = true;
    bool listVeridon = true;
    bool listMonitor = true;
    bool listDistanceSensor = false;    // the maker's "camera-distance-sensor"
    bool listRtkfeed = false;           // the maker's NTRIP client
    QJsonArray video2rosSettings;
    int settingsStatus = 200;
    int reloadStatus = 200;
    int restartStatus = 200;
    int monitorStatus = 200;
    QByteArray monitorBody = R"({"system_status":{"ready":true}})";
    // Bodies of other GET paths the same computer serves (its device record, say).
    QMap<QByteArray, QByteArray> otherGets;

private:
    LoopbackHttpServer::Response _answer(const LoopbackHttpServer::Request& r)
    {
        LoopbackHttpServer::Response response;
        const QByteArray video2Ros(kVideo2RosApi);
        if (r.method == "GET" && r.path.startsWith("/api/apps/v1.0/apps?check_status=true")) {
            QJsonArray apps;
            if (listVideo2Ros) {
                apps.append(entry("duv.tarvexon", "video2ros", video2rosSettings));
            }
            if (listVeridon) {
                apps.append(entry("vox.veridon", "veridon-vav", QJsonArray()));
            }
            if (listMonitor) {
                apps.append(entry("duv.tarvexon", "veridon-monitor", QJsonArray()));
            }
            if (listDistanceSensor) {
                apps.append(entry("duv.tarvexon", "camera-distance-sensor", QJsonArray()));
            }
            if (listRtkfeed) {
                apps.append(entry("duv.tarvexon", "rtkfeed", QJsonArray()));
            }
            response.body = QJsonDocument(apps).toJson();
        } else if (r.method == "GET" && r.path.startsWith("/api/apps/v1.0/apps?location=external")) {
            response.body = "[]";
        } else if (r.method == "POST" && r.path == video2Ros) {
            response.status = settingsStatus;
            if (settingsStatus == 200) {
                video2rosSettings = QJsonDocument::fromJson(r.body).object().value("settings").toArray();
            }
        } else if (r.method == "POST" && r.path == video2Ros + "/reload") {
            response.status = reloadStatus;
        } else if (r.method == "POST" && r.path == kVeridonRestart) {
            response.status = restartStatus;
        } else if (r.method == "GET" && r.path == kMonitorStatus) {
            response.status = monitorStatus;
            response.body = monitorBody;
        } else if (r.method == "GET" && otherGets.contains(r.path)) {
            response.body = otherGets.value(r.path);
        } else {
            response.status = 404;
        }
        return response;
    }
};
