/*
 * Gives this build's answers to what the base options class asks: which QML files fill the views
 * and toolbars, and which features are on. Most answers are constants written inline. The toolbar
 * colours and the firmware upgrade switch are defined in CustomPlugin.cpp, since they read the
 * plugin.
 */
#pragma once

#include "OrvOptions.h"

class CustomPlugin;

/// The options of this build.
class CustomOptions : public OrvOptions
{
    Q_OBJECT
public:
    CustomOptions(CustomPlugin* plugin, QObject* parent = nullptr);

    double toolbarHeightMultiplier() override { return 1.25; }
    CustomInstrumentWidget* instrumentWidget() override { return nullptr; }
    QUrl flyViewOverlay() const override { return QUrl::fromUserInput(QStringLiteral("qrc:/qml/Orvane/FlyView/CustomFlyView.qml")); }
    QUrl planViewOverlay() const override { return QUrl::fromUserInput(QStringLiteral("qrc:/qml/Orvane/PlanView/CustomPlanView.qml")); }
    QUrl mgrsOverlay() const override { return QUrl::fromUserInput(QStringLiteral("qrc:/qml/MapGrid.qml")); }
    QUrl customMapOverlay() const override { return QUrl::fromUserInput(QStringLiteral("qrc:/qml/Orvane/FlightDisplay/CustomMapOverlay.qml")); }
    QUrl preFlightChecklistUrl() const override { return QUrl::fromUserInput(QStringLiteral("qrc:/checklists/PreFlightCheckList.qml")); }
    QUrl mainToolbarUrl() const override { return QUrl::fromUserInput(QStringLiteral("qrc:/maintoolbar/CustomMainToolBar.qml")); }
    // The same file as mainToolbarUrl(), so an edit to that toolbar shows in both places.
    QUrl planToolbarUrl() const override { return QUrl::fromUserInput(QStringLiteral("qrc:/maintoolbar/CustomMainToolBar.qml")); }
    QColor toolbarBackgroundLight() const override;
    QColor toolbarBackgroundDark() const override;
    bool wifiReliableForCalibration() const override { return true; }
    // Follows the advanced mode at the moment of the call, so the answer can change while the
    // program runs; CustomPlugin emits showFirmwareUpgradeChanged when it does.
    bool showFirmwareUpgrade() const override;
    bool showMavlinkLogOptions() const override { return true; }
    bool enableMultiVehicleList() const override { return false; }
    bool enableMapScale() const override { return false; }
    QUrl missionSettingsEditorUrl() const override { return QUrl::fromUserInput(QStringLiteral("qrc:/qml/Orvane/Missions/CustomMissionSettingsEditor.qml")); }
};
