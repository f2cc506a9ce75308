#pragma once

// The QML types of the vehicle setup: the setup pages ("Orvane.AutoPilotPlugin",
// reference only) and the page controllers ("Orvane.Controllers").
void registerSetupQmlTypes();
