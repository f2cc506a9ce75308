#include "GPSManager.h"

#include "NtripManager.h"

GPSManager::GPSManager(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
{
}

GPSManager::~GPSManager()
{
    shutdown();
}

void GPSManager::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);
    _ntripManager = new NtripManager(this);
}

void GPSManager::shutdown()
{
    if (_ntripManager) {
        _ntripManager->shutdown();
    }
}
