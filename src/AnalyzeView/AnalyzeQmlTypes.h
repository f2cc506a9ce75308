#pragma once

// Registers the analysis tools' QML types (module Orvane.Controllers). The program does
// it when its application object is made; tests that load the analysis pages call it.
void registerAnalyzeQmlTypes();
