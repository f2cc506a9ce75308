#pragma once

namespace guided_actions {

// Makes the guided-actions enumerations and types known to QML and to the meta-type
// system; called once at start-up before the user interface is loaded.
void registerTypes();

} // namespace guided_actions
