#pragma once

#include <QObject>
#include <QString>

class QQuickWindow;

// Test objects of the in-process test program; each runs with the one
// application object that main() creates.
QObject* createApplicationTest();
QObject* createCompressedSignalsTest();
QObject* createCorePluginTest();
QObject* createFileDownloadTest();
QObject* createProgramHostsTest();
QObject* createSetupViewTest();
// Run alone, with the PX4 kit beside the program (see KitFlightTest.cpp).
QObject* createKitFlightTest();
// Run alone, with the PX4 kit beside the program (see KitSetupTest.cpp).
QObject* createKitSetupTest();
// Run alone, with the PX4 kit beside the program (see KitQuickMenuTest.cpp).
QObject* createKitQuickMenuTest();
// Run alone, with the PX4 kit beside the program (see KitPlanTest.cpp).
QObject* createKitPlanTest();
// Run alone, with the PX4 kit and loopback map services beside the program (see KitMapTest.cpp).
QObject* createKitMapTest();
// Run alone, with the PX4 kit and loopback map services beside the program (see KitGuidedMapTest.cpp).
QObject* createKitGuidedMapTest();
// Run alone, with the PX4 kit beside the program (see KitTakeoffTest.cpp).
QObject* createKitTakeoffTest();
// Run alone, with fake vehicles on links of the program's (see MotorTestWindowTest.cpp).
QObject* createMotorTestWindowTest();
// Run alone, on an X server of its own (see MainWindowTest.cpp).
QObject* createMainWindowTest();
// Run alone, in a network namespace without routes and a loopback tile service beside the
// program (see OfflineMapTest.cpp).
QObject* createOfflineMapTest();

// Helpers shared by the tests.
QObject* rootWindowObject();
QObject* messageDialogObject();
/// Closes the message dialog on screen (as the OK button does).
void acceptMessageDialog();
