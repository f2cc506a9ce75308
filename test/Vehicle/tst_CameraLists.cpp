/*
 * Checks the camera records field by field against tables of expected values, then checks by
 * pointer that both plugins and a started vehicle hand out the same record objects. One flag, set
 * in main before the test object exists, decides which plugin is asked first and which table
 * applies. The tests reach the list through one helper that respects this flag, because the first
 * request in the process fixes the contents for the rest of the run. A single process can
 * therefore check only one of the two lists.
 */
#include "VehicleTestSupport.h"

#include "CameraMetaData.h"
#include "CustomFirmwarePlugin.h"
#include "FirmwarePlugin.h"

// The known camera models of the firmware plugins: one list for the whole process,
// filled by whichever plugin is asked first (the base plugin's 26 models, or this
// build's 19), the same records for every plugin afterwards, and the vehicle's
// staticCameraList. The program is run twice: once with the base plugin first, once
// (argument "custom") with the build's plugin first.

namespace {

bool customFirst = false;

struct Expected {
    const char* name;
    double sensorWidth, sensorHeight, imageWidth, imageHeight, focalLength;
    bool landscape, fixedOrientation;
    double minTriggerInterval;
};

// An index past the end gives an invalid QVariant and so a null pointer, not a crash; rows()
// checks for null before it reads the record.
CameraMetaData* recordAt(const QVariantList& list, int index)
{
    return list.value(index).value<CameraMetaData*>();
}

} // namespace

class CameraListsTest : public QObject
{
    Q_OBJECT

private slots:
    void recordReadsBack();
    void rows_data();
    void rows();
    void sharedByEveryPlugin();
    void vehicleShowsTheList();

private:
    const QVariantList& _firstList();

    VehicleTestEnvironment _environment;
    RecordingVehicleHost   _host;
    // Both plugins live as long as the test object, so the records, which are children of one of
    // them, stay valid across all the slots.
    FirmwarePlugin         _base;
    CustomFirmwarePlugin   _custom;
};

// Asks the plugin chosen by customFirst. A slot that called the other plugin before this could
// fill the shared list with the wrong models when run on its own.
const QVariantList& CameraListsTest::_firstList()
{
    return customFirst ? _custom.cameraList(nullptr) : _base.cameraList(nullptr);
}

void CameraListsTest::recordReadsBack()
{
    CameraMetaData record(QStringLiteral("Test cam"), 6.3, 4.7, 4000, 3000, 5.5, false, true, 1.5, nullptr);
    const QStringList names = { "name", "sensorWidth", "sensorHeight", "imageWidth", "imageHeight", "focalLength",
                                "landscape", "fixedOrientation", "minTriggerInterval" };
    const QVariantList values = { QStringLiteral("Test cam"), 6.3, 4.7, 4000.0, 3000.0, 5.5, false, true, 1.5 };
    const QMetaObject& mo = CameraMetaData::staticMetaObject;
    // Subtracting the offset leaves out what QObject declares, such as objectName, so a property
    // added to or dropped from the record fails here. The loop below also ties the names to their
    // declaration order.
    QCOMPARE(mo.propertyCount() - mo.propertyOffset(), names.size());
    for (int i = 0; i < names.size(); i++) {
        const QMetaProperty p = mo.property(mo.propertyOffset() + i);
        QCOMPARE(QString::fromLatin1(p.name()), names[i]);
        QVERIFY(p.isConstant());
        QCOMPARE(record.property(p.name()), values[i]);
    }
    // Equal counts mean the class adds no signals, slots or invokable methods of its own.
    QCOMPARE(mo.methodCount(), mo.methodOffset());
}

void CameraListsTest::rows_data()
{
    // The index is the position in the whole list, so the "last" rows use 25 of 26 and 18 of 19. A
    // model inserted earlier in a list shifts the rows after it.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantList>("values");   // sensor w, h, image w, h, focal, landscape, fixed, interval
    if (!customFirst) {
        QTest::newRow("first") << 0 << "Canon S100 PowerShot" << QVariantList { 7.6, 5.7, 4000.0, 3000.0, 5.2, true, false, 0.0 };
        QTest::newRow("sequoia mono") << 6 << "Parrot Sequioa Monochrome" << QVariantList { 4.8, 3.6, 1280.0, 960.0, 4.0, true, false, 0.8 };
        QTest::newRow("a7R II zeiss") << 14 << "Sony a7R II Zeiss 21mm f/2.8" << QVariantList { 35.814, 23.876, 7952.0, 5304.0, 21.0, true, true, 2.0 };
        QTest::newRow("E90") << 24 << "Yuneec E90" << QVariantList { 13.3056, 8.656, 5472.0, 3648.0, 8.29, true, true, 1.3 };
        QTest::newRow("last") << 25 << "Flir Duo R" << QVariantList { 160.0, 120.0, 1920.0, 1080.0, 1.9, true, true, 0.0 };
    } else {
        // The literal is split because a hex escape takes in every hex digit that follows; joined
        // up, the 7 would become part of the second escape.
        QTest::newRow("first") << 0 << QString::fromUtf8("Sony \xce\xb1" "7R IV - 24mm") << QVariantList { 35.7, 23.8, 9504.0, 6336.0, 24.0, true, true, 2.0 };
        QTest::newRow("boson") << 6 << "Flir Boson+ 640" << QVariantList { 7.68, 6.144, 640.0, 512.0, 13.6, true, true, 0.5 };
        // Here -1.0 stands in every numeric column, so the row checks that negative values come
        // through unchanged.
        QTest::newRow("payload family") << 9 << "Quillon Vireo T2" << QVariantList { -1.0, -1.0, -1.0, -1.0, -1.0, true, true, -1.0 };
        QTest::newRow("square sensor") << 16 << "Micasense RedEdge-P" << QVariantList { 6.3, 6.3, 1456.0, 1088.0, 5.5, true, false, 1.0 };
        QTest::newRow("last") << 18 << "Phase One P5 - 35mm" << QVariantList { 46.46, 33.0, 13468.0, 9564.0, 35.0, true, true, 0.25 };
    }
}

void CameraListsTest::rows()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QVariantList, values);
    const QVariantList& list = _firstList();
    QCOMPARE(list.size(), customFirst ? 19 : 26);
    CameraMetaData* record = recordAt(list, index);
    QVERIFY(record);
    QCOMPARE(record->name(), name);
    // QCOMPARE allows doubles a small relative tolerance, so an expected 0.0, as in the first base
    // row's interval, matches only zero itself.
    QCOMPARE(record->sensorWidth(), values[0].toDouble());
    QCOMPARE(record->sensorHeight(), values[1].toDouble());
    QCOMPARE(record->imageWidth(), values[2].toDouble());
    QCOMPARE(record->imageHeight(), values[3].toDouble());
    QCOMPARE(record->focalLength(), values[4].toDouble());
    QCOMPARE(record->landscape(), values[5].toBool());
    QCOMPARE(record->fixedOrientation(), values[6].toBool());
    QCOMPARE(record->minTriggerInterval(), values[7].toDouble());
    // The records belong to the plugin that filled the list. The casts give both sides the same
    // pointer type, which QCOMPARE needs.
    QCOMPARE(record->parent(), customFirst ? static_cast<QObject*>(&_custom) : static_cast<QObject*>(&_base));
}

void CameraListsTest::sharedByEveryPlugin()
{
    // This must come before the request to the other plugin, which would otherwise be the one to
    // fill the list.
    const QVariantList& first = _firstList();
    const QVariantList again = customFirst ? _custom.cameraList(nullptr) : _base.cameraList(nullptr);
    const QVariantList other = customFirst ? _base.cameraList(nullptr) : _custom.cameraList(nullptr);
    QCOMPARE(again.size(), first.size());
    QCOMPARE(other.size(), first.size());
    for (int i = 0; i < first.size(); i++) {
        // Compares addresses, not fields: a second record with identical values would still fail.
        QCOMPARE(recordAt(again, i), recordAt(first, i));
        QCOMPARE(recordAt(other, i), recordAt(first, i));
    }
}

void CameraListsTest::vehicleShowsTheList()
{
    SinkVehicle station;
    QVERIFY(station.start(QStringLiteral("camera-list"), 5));
    // The property is read by name; if it were missing, the result would be an empty list and the
    // size check would fail.
    const QVariantList list = station.vehicle->property("staticCameraList").toList();
    QCOMPARE(list.size(), _firstList().size());
    QCOMPARE(recordAt(list, 0), recordAt(_firstList(), 0));
    station.stop();
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    // Removes the word as well as detecting it, since qExec would take it for the name of a test
    // function. With "custom rows", the flag becomes true and only "rows" is passed on.
    customFirst = args.removeAll(QStringLiteral("custom")) > 0;
    CameraListsTest test;
    return QTest::qExec(&test, args);
}

#include "tst_CameraLists.moc"
