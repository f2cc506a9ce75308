#include "OrvToolbox.h"

#include "CustomPlugin.h"
#include "OrvApplication.h"

#include <cmath>

OrvTool::OrvTool(OrvApplication* app, OrvToolbox* toolbox)
    : QObject(toolbox)
    , _app(app)
{
}

void OrvTool::setToolbox(OrvToolbox* toolbox)
{
    _toolbox = toolbox;
}

int OrvTool::dbmToRSSIPct(double level, double best, double worst)
{
    const double range = best - worst;
    const double delta = best - level;
    const double pct = (100.0 * range * range - delta * (15.0 * range + 62.0 * delta)) / (range * range);
    if (pct > 100.0) {
        return 100;
    }
    if (pct < 1.0) {
        return 0;
    }
    return static_cast<int>(std::round(pct));
}

OrvToolbox::OrvToolbox(OrvApplication* app)
    : QObject(nullptr)
{
    // First phase, in the program's fixed order. Managers join with their subsystems:
    // settings manager, then the core plugin, audio output, fact system, firmware
    // plugin manager, GPS manager, image provider, joystick and keyboard managers,
    // link manager and MAVLink protocol, mission command tree, multi-vehicle manager,
    // map engine manager, position manager, map icon manager, follow-me, the video
    // manager made by the core plugin, media manager, MAVLink log manager, ADS-B and
    // AIS managers, multi-GCS manager, UDP API, custom firmware plugin factory,
    // connection manager, airspace manager, quick vehicle menu and online service.
    _scanAndLoadPlugins(app);
}

void OrvToolbox::_scanAndLoadPlugins(OrvApplication* app)
{
    _corePlugin = new CustomPlugin(app, this);
}

void OrvToolbox::setChildToolboxes()
{
    // Second phase: settings manager first, then the online service, the core plugin
    // and the rest in the program's order; the flight-map settings are completed
    // right before the UDP API, which comes last.
    _corePlugin->setToolbox(this);
}

void OrvToolbox::shutdown()
{
    // Link manager, video and GPS shut down here in that order once they exist.
}
