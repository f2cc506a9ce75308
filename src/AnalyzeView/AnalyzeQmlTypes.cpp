// The analysis tools' QML types, registered when the application object is made.

#include "AnalyzeQmlTypes.h"
#include "GeoTagController.h"
#include "LogDownloadController.h"
#include "MAVLinkInspectorController.h"
#include "MavlinkConsoleController.h"

#include <QCoreApplication>
#include <QQmlEngine>

// Registers two kinds of type. The four controllers can be created by a page; the other types can
// be named there, but their objects have to come from C++.
void registerAnalyzeQmlTypes()
{
    // The text QML reports when a page tries to create one of the uncreatable types.
    const QString refOnly = QStringLiteral("Reference only");
    qmlRegisterType<LogDownloadController>      ("Orvane.Controllers", 1, 0, "LogDownloadController");
    qmlRegisterType<GeoTagController>           ("Orvane.Controllers", 1, 0, "GeoTagController");
    qmlRegisterType<MavlinkConsoleController>   ("Orvane.Controllers", 1, 0, "MavlinkConsoleController");
    qmlRegisterType<MAVLinkInspectorController> ("Orvane.Controllers", 1, 0, "MAVLinkInspectorController");
    qmlRegisterUncreatableType<MAVLinkChartController>("Orvane.Controllers", 1, 0, "MAVLinkChartController", refOnly);
    qmlRegisterUncreatableType<OrvLogEntry>           ("Orvane.Controllers", 1, 0, "OrvLogEntry", refOnly);
    qmlRegisterUncreatableType<OrvLogModel>           ("Orvane.Controllers", 1, 0, "OrvLogModel", refOnly);
    qmlRegisterUncreatableType<OrvMAVLinkVehicle>     ("Orvane.Controllers", 1, 0, "OrvMAVLinkVehicle", refOnly);
    qmlRegisterUncreatableType<OrvMAVLinkMessage>     ("Orvane.Controllers", 1, 0, "OrvMAVLinkMessage", refOnly);
    qmlRegisterUncreatableType<OrvMAVLinkMessageField>("Orvane.Controllers", 1, 0, "OrvMAVLinkMessageField", refOnly);
}

// Qt calls the function from the QCoreApplication constructor, so the types are known before the
// program can load a page. The macro needs a function without arguments or result.
Q_COREAPP_STARTUP_FUNCTION(registerAnalyzeQmlTypes)
