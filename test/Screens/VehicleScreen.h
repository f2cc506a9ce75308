#pragma once

#include "Vehicle/VehicleTestSupport.h"

#include "ScreensTestSupport.h"

#include "AppSettings.h"

#include <QQuickWindow>

#include <memory>

// One QML screen under test with a vehicle fixture behind the QML global: the
// fixture's link manager and vehicles are what the screen's bindings see.
struct VehicleScreen
{
    VehicleFixture*  fixture = nullptr;
    RecordingEngine* engine = nullptr;
    QObject*         item = nullptr;

    // Creates the fixture and the screen; returns the QML error text, empty on success.
    QString open(const QUrl& url)
    {
        openFixture();
        return create(url);
    }

    // The fixture alone, for screens that must find a vehicle when they are made.
    void openFixture()
    {
        fixture = new VehicleFixture;
        ScreensGlobal::links = &fixture->linkManager;
        ScreensGlobal::vehicles = &fixture->manager;
        ScreensGlobal::protocol = &fixture->protocol;
    }

    // The fixture with its manager made as the toolbox makes it, so that it has an
    // offline-editing vehicle following the application's offline-editing settings.
    void openOfflineEditingFixture(AppSettings* app)
    {
        openFixture();
        QHash<int, Fact*>& settings = fixture->host.settings;
        settings[VehicleHost::OfflineEditingFirmwareType] = app->offlineEditingFirmwareType();
        settings[VehicleHost::OfflineEditingVehicleType] = app->offlineEditingVehicleType();
        settings[VehicleHost::OfflineEditingCruiseSpeed] = app->offlineEditingCruiseSpeed();
        settings[VehicleHost::OfflineEditingHoverSpeed] = app->offlineEditingHoverSpeed();
        settings[VehicleHost::OfflineEditingVehicleModelList] = app->offlineEditingVehicleModelList();
        settings[VehicleHost::OfflineEditingVehicleModelIndex] = app->offlineEditingVehicleModelIndex();
        fixture->manager.setToolbox(nullptr);
    }

    // The screen on the open fixture; returns the QML error text, empty on success.
    QString create(const QUrl& url)
    {
        if (!engine) {
            engine = new RecordingEngine;
        }
        QString error;
        item = engine->create(url, &error);
        return item ? QString() : error;
    }

    // Takes the screen out of the window it was shown in and deletes the window, then
    // closes as close() does.
    QStringList closeWindow(std::unique_ptr<QQuickWindow>& window)
    {
        if (auto* quick = qobject_cast<QQuickItem*>(item)) {
            quick->setParentItem(nullptr);
        }
        window.reset();
        return close();
    }

    // Deletes the screen, its engine and the fixture; returns the QML messages
    // recorded while the screen lived.
    QStringList close()
    {
        delete item;
        item = nullptr;
        const QStringList messages = engine ? engine->messages : QStringList();
        delete engine;
        engine = nullptr;
        ScreensGlobal::links = nullptr;
        ScreensGlobal::vehicles = nullptr;
        ScreensGlobal::protocol = nullptr;
        delete fixture;
        fixture = nullptr;
        return messages;
    }
};
