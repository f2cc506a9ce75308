/*
 * Reads the Qt meta-object of six classes and compares what it declares with text rows written out
 * by hand, so a renamed, retyped or reordered member that QML relies on fails here at build time
 * of the tests' results and not in a running screen. interface_data() holds one row per class, and
 * its tag is the class name. interface() uses that tag as the key into metaObjects(), so tag, key
 * and real class name must agree. No object of these classes is created; the static meta-objects
 * are enough.
 */
#include "VehicleTestSupport.h"

#include "MetaObjectTable.h"

#include "PairingManager.h"
#include "TaskMonitorClient.h"
#include "WifiController.h"
#include "WifiModel.h"

// What QML binds to on the objects that talk to the vehicle computer's and the
// radio box's HTTP services: base class, properties in declaration order with
// type, access and notify signal, methods in meta-object order with parameter
// names, enumerations.
class VehicleServiceInterfacesTest : public QObject
{
    Q_OBJECT

private slots:
    void interface_data();
    void interface();
};

namespace {

// Maps a class name to its static meta-object. A class is covered only when it has an entry here
// and a row of the same name in interface_data(). A row without an entry gets a null pointer from
// value() and stops at QVERIFY(mo).
const QHash<QString, const QMetaObject*>& metaObjects()
{
    // A function-local static is built once, on the first call, and is then shared by the later
    // rows.
    static const QHash<QString, const QMetaObject*> objects = {
        { QStringLiteral("WifiController"), &WifiController::staticMetaObject },
        { QStringLiteral("WifiModel"), &WifiModel::staticMetaObject },
        { QStringLiteral("WifiSortFilterProxyModel"), &WifiSortFilterProxyModel::staticMetaObject },
        { QStringLiteral("PairingManager"), &PairingManager::staticMetaObject },
        { QStringLiteral("RadioPairingInfo"), &RadioPairingInfo::staticMetaObject },
        { QStringLiteral("TaskMonitorClient"), &TaskMonitorClient::staticMetaObject },
    };
    return objects;
}

} // namespace

// The lists leave out what comes from the base class, such as QObject's objectName. Order counts
// within each list, since the rows stand in declaration order.
void VehicleServiceInterfacesTest::interface_data()
{
    QTest::addColumn<QString>("superClass");
    QTest::addColumn<QStringList>("properties");
    QTest::addColumn<QStringList>("methods");
    QTest::addColumn<QStringList>("enums");

    // The nine flags follow one pattern, so their rows are generated. One loop fills both lists,
    // which ties the order of the signals to the order of the properties.
    QStringList wifiSignals;
    QStringList wifiFlags;
    for (const char* name : { "enabled", "radioLoading", "stationEnabled", "stationLoading", "apEnabled", "apLoading",
                              "connected", "connecting", "vehicleApiUp" }) {
        wifiSignals << QStringLiteral("signal void %1Changed()").arg(QString::fromLatin1(name));
        // A single arg() call replaces both %1 marks: "connected" gives "bool connected read-only
        // connectedChanged".
        wifiFlags << QStringLiteral("bool %1 read-only %1Changed").arg(QString::fromLatin1(name));
    }
    // The signal of the error property comes after the nine flag signals, which makes ten signals
    // ahead of the methods.
    wifiSignals << QStringLiteral("signal void errorChanged()");
    QTest::newRow("WifiController")
        << "QObject"
        << (QStringList{ "QAbstractItemModel* wifiStationModel constant -", "QAbstractItemModel* wifiKnownModel constant -",
                         "WifiModel* wifiApModel constant -" }
            + wifiFlags + QStringList{ "QString error read/write errorChanged" })
        << (wifiSignals + QStringList{
                "method void getStatus(WifiController::WifiActionType actionType)",
                "method void enable(WifiController::WifiActionType actionType, bool enable)",
                "method void getAvailable()",
                "method void connect(QString ssid, QString psk)",
                "method void disconnect(QString ssid)",
                "method void getKnown()",
                "method void checkKnown(QString ssid)",
                "method void forget(QString ssid)",
                "method void changeApPsk(QString ssid, QString psk)",
            })
        << QStringList{ "enum WifiActionType TypeRadio=0 TypeStation=1 TypeAp=2 TypeNone=3" };
    // Empty lists are a real expectation: the class adds no property, method or enumeration of its
    // own to its base class.
    QTest::newRow("WifiModel") << "QAbstractListModel" << QStringList() << QStringList() << QStringList();
    QTest::newRow("WifiSortFilterProxyModel") << "QSortFilterProxyModel" << QStringList() << QStringList() << QStringList();
    // The two neighbouring literals of PairingStatus are joined by the language into one row, so
    // there is no comma between them. Enumerators are listed with their numbers, so inserting one
    // in the middle changes the rows.
    QTest::newRow("PairingManager")
        << "QObject"
        << QStringList{ "QString encryptionKey read/write encryptionKeyChanged FINAL",
                        "PairingStatus pairingStatus read-only pairingStatusChanged FINAL",
                        "QmlObjectListModel* radiosPairingInfo constant - FINAL" }
        << QStringList{ "signal void encryptionKeyChanged()", "signal void pairingStatusChanged(PairingStatus status)",
                        "private slot void onActiveVehicleChanged(Vehicle* activeVehicle)", "method void pair()" }
        << QStringList{ "enum class RequestResult UNKNOWN=0 IN_PROGRESS=1 SUCCESS=2 FAILED=3",
                        "enum class PairingStatus UNKNOWN=0 UNPAIRED=1 PAIRING=2 PAIRED=3 ERROR=4 NO_VEHICLE_INFO=5 "
                        "MANUALLY_PAIRED=6" };
    QTest::newRow("RadioPairingInfo")
        << "QObject" << QStringList{ "QString name constant -", "QString pairingStatus read-only pairingStatusChanged" }
        << QStringList{ "signal void pairingStatusChanged()" } << QStringList();
    // Parameter names such as failed or compatible are part of the rows because QML signal
    // handlers can use them by name.
    QTest::newRow("TaskMonitorClient")
        << "QObject"
        << QStringList{ "bool processingFailed read-only processingFailedChanged",
                        "bool requestTimedOut read-only requestTimedOutChanged",
                        "QString requestProblem read-only requestProblemChanged",
                        "bool quelvoSklVersionCompatible read-only quelvoSklVersionCompatibleChanged",
                        "QString quelvoSklVersionErrorMessage read/write quelvoSklVersionErrorMessageChanged" }
        << QStringList{ "signal void processingFailedChanged(bool failed)",
                        "signal void requestTimedOutChanged(bool timedOut)",
                        "signal void requestProblemChanged()",
                        "signal void quelvoSklVersionCompatibleChanged(bool compatible)",
                        "signal void quelvoSklVersionErrorMessageChanged()",
                        "public slot void onJwtChanged(QString jwt)",
                        "private slot void onRequestDeviceInfoFinished()",
                        "method void setExtendedPolling(bool extendedPolling)" }
        << QStringList();
}

// Runs once per class. The checks go from the lookup to the class name, the base class and then
// the three lists, and the first failure ends the row.
void VehicleServiceInterfacesTest::interface()
{
    QFETCH(QString, superClass);
    QFETCH(QStringList, properties);
    QFETCH(QStringList, methods);
    QFETCH(QStringList, enums);
    const QString className = QString::fromLatin1(QTest::currentDataTag());
    const QMetaObject* mo = metaObjects().value(className);
    // This has to come before the checks below, which dereference the pointer.
    QVERIFY(mo);
    QCOMPARE(QString::fromLatin1(mo->className()), className);
    QCOMPARE(QString::fromLatin1(mo->superClass()->className()), superClass);
    QVERIFY(metatable::sameRows(metatable::propertyRows(*mo), properties, mo->className()));
    // Only the expected method rows pass through canonicalMethodRows() with the class name;
    // properties and enumerations are compared as they are written above.
    QVERIFY(metatable::sameRows(metatable::methodRows(*mo), metatable::canonicalMethodRows(methods, className), mo->className()));
    QVERIFY(metatable::sameRows(metatable::enumRows(*mo), enums, mo->className()));
}

QTEST_GUILESS_MAIN(VehicleServiceInterfacesTest)
#include "tst_VehicleServiceInterfaces.moc"
