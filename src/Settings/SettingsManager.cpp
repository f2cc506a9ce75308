/*
 * Builds and owns the settings groups in two phases. The constructor records the application and
 * picks a parent; setToolbox later registers the QML type and creates the groups as children of
 * the manager. A static guarded pointer remembers the manager last set up, for callers that have
 * no application object.
 */
#include "SettingsManager.h"

#include "ADSBVehicleManagerSettings.h"
#include "AppSettings.h"
#include "AutoConnectSettings.h"
#include "BrandImageSettings.h"
#include "CursorOnTargetSettings.h"
#include "FirmwareUpgradeSettings.h"
#include "FlightMapSettings.h"
#include "FlyViewSettings.h"
#include "GimbalSettings.h"
#include "LinkSettings.h"
#include "OfflineMapsSettings.h"
#include "PlanViewSettings.h"
#include "RTKSettings.h"
#include "TAKBridgeServiceSettings.h"
#include "TarvexonAirspaceSettings.h"
#include "TerrainSettings.h"
#include "UnitsSettings.h"
#include "VideoSettings.h"

#include "OrvToolbox.h"

#include <QtCore/QPointer>
#include <QtQml/QQmlEngine>

static QPointer<SettingsManager> s_lastSetUp;

// Without an explicit parent the toolbox becomes the owner. The toolbox pointer itself is not
// stored until setToolbox, so toolbox() returns null up to then.
SettingsManager::SettingsManager(OrvApplication* app, OrvToolbox* toolbox, QObject* parent)
    : QObject(parent ? parent : static_cast<QObject*>(toolbox))
    , _app(app)
{
}

SettingsManager::~SettingsManager()
{
    // Clearing the pointer here makes _lastSetUp() return null before the child groups are
    // destroyed. If another manager was set up later, its entry stays.
    if (s_lastSetUp == this) {
        s_lastSetUp = nullptr;
    }
}

SettingsManager* SettingsManager::_lastSetUp()
{
    return s_lastSetUp.data();
}

// Call this once for each manager, because every call creates a full new set of groups.
void SettingsManager::setToolbox(OrvToolbox* toolbox)
{
    _toolbox = toolbox;
    // This is set before any group exists so that code running in a group's constructor can
    // already find the manager. It sees the groups created so far; the accessors of later ones
    // still return null.
    s_lastSetUp = this;

    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    qmlRegisterUncreatableType<SettingsManager>("Orvane.SettingsManager", 1, 0, "SettingsManager", QStringLiteral("Reference only"));

    // Units first: facts with units read them when they get their translators.
    _unitsSettings              = new UnitsSettings(this);
    _appSettings                = new AppSettings(this);
    _autoConnectSettings        = new AutoConnectSettings(this);
    _videoSettings              = new VideoSettings(this);
    _flightMapSettings          = new FlightMapSettings(this);
    _rtkSettings                = new RTKSettings(this);
    _flyViewSettings            = new FlyViewSettings(this);
    // This group creates facts in its own constructor, so it depends on the units group above
    // being complete.
    _planViewSettings           = new PlanViewSettings(this);
    _brandImageSettings         = new BrandImageSettings(this);
    _offlineMapsSettings        = new OfflineMapsSettings(this);
    _firmwareUpgradeSettings    = new FirmwareUpgradeSettings(this);
    _adsbVehicleManagerSettings = new ADSBVehicleManagerSettings(this);
    _cursorOnTargetSettings     = new CursorOnTargetSettings(this);
    _terrainSettings            = new TerrainSettings(this);
    _gimbalSettings             = new GimbalSettings(this);
    _takBridgeSettings          = new TAKBridgeServiceSettings(this);
    _linkSettings               = new LinkSettings(this);
    _tarvexonAirspaceSettings   = new TarvexonAirspaceSettings(this);
}
