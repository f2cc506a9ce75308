#pragma once

#include <QtCore/QObject>

class OrvApplication;
class OrvToolbox;

/// Registers the fact system's QML types when the toolbox hands itself over.
class FactSystem : public QObject
{
    Q_OBJECT

public:
    FactSystem(OrvApplication* app, OrvToolbox* toolbox, QObject* parent = nullptr);

    virtual void setToolbox(OrvToolbox* toolbox);

    /// Registers Fact, FactMetaData and FactPanelController (creatable) and FactGroup
    /// (uncreatable) in the module "Orvane.FactSystem" 1.0, in that order.
    static void registerQmlTypes();

    /// The panel controller's library depends on the vehicle, which depends on this
    /// one: it hands over its registration at static initialisation. Called with the
    /// module's URI between FactMetaData and FactGroup.
    using TypeRegistration = void (*)(const char* uri);
    static void setPanelControllerRegistration(TypeRegistration registration);

    /// The registrations the application makes at start-up for this area:
    /// FlightMapSettings and TerrainSettings in "Orvane.SettingsManager" 1.0 and
    /// FactValueSliderListModel in "Orvane.FactControls" 1.0, all uncreatable.
    static void registerApplicationQmlTypes();

    static const char* _factSystemQmlUri;

private:
    OrvApplication* _app = nullptr;
    OrvToolbox* _toolbox = nullptr;
};
