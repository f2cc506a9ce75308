#pragma once

#include "OrvCorePlugin.h"

#include <QColor>
#include <QPointer>
#include <QSharedPointer>
#include <QVariantList>

#include <memory>

class CustomOptions;
class CustomQuickInterface;
class QmlComponentInfo;

/// The core plugin of this build: its settings pages, palette, metadata
/// adjustments, QML engine and root window.
class GroupPicturesPerAssetManager;
class GeoJsonManager;
class ArMarkerController;

class CustomPlugin : public OrvCorePlugin
{
    Q_OBJECT
    Q_PROPERTY(QString customVersion   READ customVersion   CONSTANT)
    Q_PROPERTY(QString variantVersion  READ variantVersion  CONSTANT)
    Q_PROPERTY(bool    isHerelink      READ isHerelink      CONSTANT)
    Q_PROPERTY(bool    developmentMode READ developmentMode CONSTANT)
    Q_PROPERTY(bool    isDebugBuild    READ isDebugBuild    CONSTANT)
    Q_PROPERTY(bool    esriViewEnabled READ esriViewEnabled CONSTANT)
public:
    CustomPlugin(OrvApplication* app, OrvToolbox* toolbox);
    ~CustomPlugin() override;

    static const QColor _windowShadeEnabledLightColor;
    static const QColor _windowShadeEnabledDarkColor;

    void setToolbox(OrvToolbox* toolbox) override;
    QVariantList& settingsPages() override;
    OrvOptions* options() override;
    bool overrideSettingsGroupVisibility(QString name) override;
    bool adjustSettingMetaData(const QString& settingsGroup, FactMetaData& metaData) override;
    QString brandImageIndoor() const override { return QStringLiteral("/images/void.png"); }
    QString brandImageOutdoor() const override { return QStringLiteral("/images/void.png"); }
    void paletteOverride(QString colorName, QColor (&colorInfo)[2][2]) override;
    QQmlApplicationEngine* createQmlApplicationEngine(QObject* parent) override;
    void createRootWindow(QQmlApplicationEngine* qmlEngine) override;
    QList<int> firstRunPromptStdIds() override { return QList<int>(); }
    VideoManager* createVideoManager(OrvApplication* app, OrvToolbox* toolbox) override;
    VideoReceiver* createVideoReceiver(QObject* parent) override;
    VehicleApps* fixedWingLandingApp() override;

    QString customVersion() const { return QStringLiteral("v1.37.25-quillon-sabrel-2.1.0"); }
    QString variantVersion() const { return QStringLiteral("quillon-sabrel-2.1.0"); }
    bool isHerelink() const { return _isHerelink; }
    bool developmentMode() const { return _developmentMode; }
    // Whether the program was compiled for debugging (not a release build).
    static constexpr bool isDebugBuild()
    {
#ifdef QT_DEBUG
        return true;
#else
        return false;
#endif
    }
    bool esriViewEnabled() const { return _esriViewEnabled; }
    // Pictures grouped per asset; made with the QML engine.
    GroupPicturesPerAssetManager* groupPicturesPerAssetManager() const { return _groupPicturesPerAssetManager; }
    // The restriction zones read from GeoJSON files ("geoJsonManager" in QML); made with the QML engine.
    GeoJsonManager* geoJsonManager() const { return _geoJsonManager.data(); }
    // The AR markers ("arMarkerController" in QML); made with the QML engine.
    ArMarkerController* arMarkerController() const { return _arMarkerController.get(); }

    /// The build's QML singleton once QML first used it (the QML engine owns it; null
    /// before and once the engine is gone).
    QPointer<CustomQuickInterface> _customQuickInterface;

private slots:
    void _advancedChanged(bool advanced);

private:
    CustomOptions* _options = nullptr;
    GroupPicturesPerAssetManager* _groupPicturesPerAssetManager = nullptr;
    QSharedPointer<GeoJsonManager> _geoJsonManager;
    std::shared_ptr<ArMarkerController> _arMarkerController;
    QVariantList _customSettingsList;
    /// The descriptors of every page the build may list; made once and reused.
    QList<QmlComponentInfo*> _settingsPageInfos;
    bool _developmentMode = false;
    bool _isHerelink = false;
    bool _esriViewEnabled = false;
};
