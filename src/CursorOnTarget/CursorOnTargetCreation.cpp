// The build's QML interface makes the one Cursor-on-Target service and the TAK bridge
// client of the program from these factories.

#include "CursorOnTarget.h"
#include "CustomQuickInterface.h"
#include "TAKBridgeRESTInterface.h"

namespace {

[[maybe_unused]] const bool kFactoriesInstalled = [] {
    CustomQuickInterface::setCursorOnTargetFactory([]() -> CursorOnTargetPort* { return new CursorOnTarget(nullptr); });
    CustomQuickInterface::setTakBridgeClientFactory([]() -> QObject* { return new TAKBridgeRESTInterface(nullptr); });
    return true;
}();

} // namespace
