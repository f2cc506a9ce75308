/*
 * Makes C++ types known to QML under fixed module names and versions. setToolbox stores the
 * toolbox and at once runs registerQmlTypes, while registerApplicationQmlTypes is static and has
 * to be called separately. A function passed to setPanelControllerRegistration takes effect only
 * if it is stored before registerQmlTypes runs.
 */
#include "FactSystem.h"

#include "Fact.h"
#include "FactGroup.h"
#include "FactMetaData.h"
#include "FactValueSliderListModel.h"
#include "FlightMapSettings.h"
#include "TerrainSettings.h"
#include "OrvToolbox.h"

#include <QtQml/QQmlEngine>

const char* FactSystem::_factSystemQmlUri = "Orvane.FactSystem";

namespace {
// A constant initialiser is applied before any dynamic one, so a registration stored while other
// units are still initialising is not overwritten here.
FactSystem::TypeRegistration s_panelControllerRegistration = nullptr;
}

void FactSystem::setPanelControllerRegistration(TypeRegistration registration)
{
    s_panelControllerRegistration = registration;
}

// Without an explicit parent the toolbox becomes the parent and so deletes this object.
FactSystem::FactSystem(OrvApplication* app, OrvToolbox* toolbox, QObject* parent)
    : QObject(parent ? parent : static_cast<QObject*>(toolbox))
    , _app(app)
{
}

void FactSystem::setToolbox(OrvToolbox* toolbox)
{
    _toolbox = toolbox;
    registerQmlTypes();
}

void FactSystem::registerQmlTypes()
{
    qmlRegisterType<Fact>(_factSystemQmlUri, 1, 0, "Fact");
    qmlRegisterType<FactMetaData>(_factSystemQmlUri, 1, 0, "FactMetaData");
    if (s_panelControllerRegistration) {
        s_panelControllerRegistration(_factSystemQmlUri);
    }
    qmlRegisterUncreatableType<FactGroup>(_factSystemQmlUri, 1, 0, "FactGroup", QStringLiteral("ReferenceOnly"));
}

void FactSystem::registerApplicationQmlTypes()
{
    qmlRegisterUncreatableType<FlightMapSettings>("Orvane.SettingsManager", 1, 0, "FlightMapSettings", QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<TerrainSettings>("Orvane.SettingsManager", 1, 0, "TerrainSettings", QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<FactValueSliderListModel>("Orvane.FactControls", 1, 0, "FactValueSliderListModel", QStringLiteral("Reference only"));
}
