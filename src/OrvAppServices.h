#pragma once

// The running application's toolbox and application settings; null where there is no
// application (or it has not made them yet).

#include "AppSettings.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "SettingsManager.h"

namespace OrvAppServices {

inline OrvToolbox* toolbox()
{
    return orvApp() ? orvApp()->toolbox() : nullptr;
}

inline AppSettings* appSettings()
{
    OrvToolbox* tb = toolbox();
    SettingsManager* manager = tb ? tb->settingsManager() : nullptr;
    return manager ? manager->appSettings() : nullptr;
}

} // namespace OrvAppServices
