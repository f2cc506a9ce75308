// PX4's parameter metadata read from XML files written here: what a repeated name, a
// bit index past the mask's width and a file not there yet do to the entries, beside
// the reader's structure rules.

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "PX4ParameterMetaData.h"

class PX4ParameterMetaDataTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void structure_data();
    void structure();
    void repeatedNameKeepsTheFirstEntry();
    void decimalsBounded_data();
    void decimalsBounded();
    void bitIndexIsCheckedBeforeUse();
    void fileNotThereYetCanBeLoadedLater();
    void builtInFileAndItsVersion();

private:
    // A metadata file of version 3 whose one group holds `parameters`.
    QString _write(const QString& name, const QByteArray& parameters, const QByteArray& version = "3");

    QTemporaryDir _dir;
};

void PX4ParameterMetaDataTest::initTestCase()
{
    // The built-in file is a resource of the vehicle library.
    Q_INIT_RESOURCE(PX4Resources);
}

QString PX4ParameterMetaDataTest::_write(const QString& name, const QByteArray& parameters, const QByteArray& version)
{
    QFile file(_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return QString();
    }
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parameters>\n  <version>" + version + "</version>\n"
               "  <parameter_version_major>1</parameter_version_major>\n"
               "  <parameter_version_minor>15</parameter_version_minor>\n"
               "  <group name=\"Multicopter Position Control\">\n" + parameters + "  </group>\n</parameters>\n");
    return file.fileName();
}

void PX4ParameterMetaDataTest::structure_data()
{
    QTest::addColumn<QByteArray>("document");   // the whole file
    QTest::addColumn<QStringList>("names");     // the entries made, in name order

    const QByteArray head = "<?xml version=\"1.0\"?><parameters><version>3</version><group name=\"G\">";
    const QByteArray tail = "</group></parameters>";
    const QByteArray a = "<parameter name=\"MPC_A\" type=\"FLOAT\"><short_desc>a</short_desc></parameter>";
    const QByteArray b = "<parameter name=\"MPC_B\" type=\"int32\"/>";
    QTest::newRow("two parameters") << head + a + b + tail << QStringList { "MPC_A", "MPC_B" };
    QTest::newRow("version stamp too old")
        << QByteArray("<parameters><version>2</version><group name=\"G\">") + a + tail << QStringList();
    QTest::newRow("group before the version stamp") << QByteArray("<parameters><group name=\"G\">") + a + tail << QStringList();
    QTest::newRow("parameter without type: entries before it stay")
        << head + a + "<parameter name=\"MPC_C\"/>" + b + tail << QStringList { "MPC_A" };
    QTest::newRow("unknown type stops the load")
        << head + a + "<parameter name=\"MPC_C\" type=\"INT16X\"/>" + b + tail << QStringList { "MPC_A" };
    QTest::newRow("XML error ends the reading") << head + a + "<parameter name=\"MPC_B\" type=\"INT32\"" << QStringList { "MPC_A" };
}

void PX4ParameterMetaDataTest::structure()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, names);
    const QString path = _dir.filePath(QStringLiteral("%1.xml").arg(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(document);
    file.close();

    PX4ParameterMetaData metaData;
    metaData.loadParameterFactMetaDataFile(path);
    QCOMPARE(metaData.count(), names.count());
    for (const QString& name : names) {
        QCOMPARE(metaData.getMetaDataForFact(name, MAV_TYPE_QUADROTOR, FactMetaData::Float)->name(), name);
    }
}

void PX4ParameterMetaDataTest::decimalsBounded_data()
{
    QTest::addColumn<QByteArray>("decimal");
    QTest::addColumn<int>("places");
    QTest::newRow("2") << QByteArray("2") << 2;
    QTest::newRow("the most") << QByteArray("18") << 18;
    // Metadata of the vehicle's firmware asking for more: each value shown would be a
    // string of that many digits.
    QTest::newRow("4000000000") << QByteArray("4000000000") << 18;
    QTest::newRow("not a number") << QByteArray("many") << -1;
}

void PX4ParameterMetaDataTest::decimalsBounded()
{
    QFETCH(QByteArray, decimal);
    QFETCH(int, places);
    if (places < 0) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid decimals value")));
    }
    const QString path = _write(QStringLiteral("decimals.xml"),
                                R"(<parameter name="MPC_XY_CRUISE" type="FLOAT" default="5.0"><short_desc>Cruise</short_desc>)"
                                "<decimal>" + decimal + "</decimal></parameter>\n");
    QVERIFY(!path.isEmpty());
    PX4ParameterMetaData metaData;
    metaData.loadParameterFactMetaDataFile(path);
    FactMetaData* cruise = metaData.getMetaDataForFact(QStringLiteral("MPC_XY_CRUISE"), MAV_TYPE_QUADROTOR, FactMetaData::Float);
    QCOMPARE(cruise->decimalPlaces(), places);
}

// A name described twice: the first description is the one kept, whole; the second adds
// nothing, not even its type.
void PX4ParameterMetaDataTest::repeatedNameKeepsTheFirstEntry()
{
    const QString path = _write(QStringLiteral("repeated.xml"),
                                "<parameter name=\"MPC_XY_CRUISE\" type=\"FLOAT\" default=\"5.0\">\n"
                                "  <short_desc>Cruise speed</short_desc><min>3.0</min><max>20.0</max><unit>m/s</unit>\n"
                                "  <reboot_required>True</reboot_required>\n"
                                "</parameter>\n"
                                "<parameter name=\"MPC_XY_CRUISE\" type=\"INT32\" default=\"9\">\n"
                                "  <short_desc>Second description</short_desc><unit>s</unit>\n"
                                "</parameter>\n"
                                "<parameter name=\"MPC_LAND_SPEED\" type=\"FLOAT\" default=\"0.7\">\n"
                                "  <short_desc>Landing speed</short_desc><reboot_required>false</reboot_required>\n"
                                "</parameter>\n");
    QVERIFY(!path.isEmpty());
    PX4ParameterMetaData metaData;
    metaData.loadParameterFactMetaDataFile(path);
    QCOMPARE(metaData.count(), 2);

    FactMetaData* cruise = metaData.getMetaDataForFact(QStringLiteral("MPC_XY_CRUISE"), MAV_TYPE_QUADROTOR, FactMetaData::Int32);
    QCOMPARE(cruise->type(), FactMetaData::Float);
    QCOMPARE(cruise->name(), QStringLiteral("MPC_XY_CRUISE"));
    QCOMPARE(cruise->group(), QStringLiteral("Multicopter Position Control"));
    QCOMPARE(cruise->shortDescription(), QStringLiteral("Cruise speed"));
    QCOMPARE(cruise->rawDefaultValue().toDouble(), 5.0);
    QCOMPARE(cruise->rawMin().toDouble(), 3.0);
    QCOMPARE(cruise->rawMax().toDouble(), 20.0);
    QCOMPARE(cruise->rawUnits(), QStringLiteral("m/s"));
    QVERIFY(cruise->vehicleRebootRequired());

    // The parameter after the repeat is read as usual.
    FactMetaData* land = metaData.getMetaDataForFact(QStringLiteral("MPC_LAND_SPEED"), MAV_TYPE_QUADROTOR, FactMetaData::Float);
    QCOMPARE(land->shortDescription(), QStringLiteral("Landing speed"));
    QVERIFY(!land->vehicleRebootRequired());
}

// Bit indices are checked as the file gives them: 0 to 30 make entries; 31 and indices
// that do not fit in a byte (256 would wrap to bit 0) make none.
void PX4ParameterMetaDataTest::bitIndexIsCheckedBeforeUse()
{
    const QString path = _write(QStringLiteral("bits.xml"),
                                "<parameter name=\"MPC_BITS\" type=\"INT32\" default=\"0\">\n"
                                "  <bitmask>\n"
                                "    <bit index=\"0\">first</bit>\n"
                                "    <bit index=\"30\">last</bit>\n"
                                "    <bit index=\"31\">past the end</bit>\n"
                                "    <bit index=\"256\">wraps to the first</bit>\n"
                                "    <bit index=\"x\">not a number</bit>\n"
                                "  </bitmask>\n"
                                "</parameter>\n");
    QVERIFY(!path.isEmpty());
    PX4ParameterMetaData metaData;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid value for bitmask, bit: 31$")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid value for bitmask, bit: 256$")));
    metaData.loadParameterFactMetaDataFile(path);
    FactMetaData* bits = metaData.getMetaDataForFact(QStringLiteral("MPC_BITS"), MAV_TYPE_QUADROTOR, FactMetaData::Int32);
    QCOMPARE(bits->bitmaskStrings(), (QStringList { "first", "last" }));
    QCOMPARE(bits->bitmaskValues(), (QVariantList { 1, 1 << 30 }));
}

// A file that is not there yet leaves the object unloaded, so the file can be read once it
// is; a second load of a read file only warns.
void PX4ParameterMetaDataTest::fileNotThereYetCanBeLoadedLater()
{
    const QString path = _dir.filePath(QStringLiteral("later.xml"));
    PX4ParameterMetaData metaData;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("metaDataFile missing")));
    metaData.loadParameterFactMetaDataFile(path);
    QCOMPARE(metaData.count(), 0);

    QCOMPARE(_write(QStringLiteral("later.xml"), "<parameter name=\"MPC_LATE\" type=\"FLOAT\"/>\n"), path);
    metaData.loadParameterFactMetaDataFile(path);
    QCOMPARE(metaData.count(), 1);

    QTest::ignoreMessage(QtWarningMsg, "Internal error: parameter meta data loaded more than once");
    metaData.loadParameterFactMetaDataFile(path);
    QCOMPARE(metaData.count(), 1);
}

void PX4ParameterMetaDataTest::builtInFileAndItsVersion()
{
    int major = 0;
    int minor = 0;
    PX4ParameterMetaData::getParameterMetaDataVersionInfo(QStringLiteral(":/FirmwarePlugin/PX4/PX4ParameterFactMetaData.xml"), major, minor);
    QCOMPARE(major, 1);
    QCOMPARE(minor, 15);
    PX4ParameterMetaData metaData;
    metaData.loadParameterFactMetaDataFile(QStringLiteral(":/FirmwarePlugin/PX4/PX4ParameterFactMetaData.xml"));
    QVERIFY(metaData.count() > 0);
    QCOMPARE(metaData.getMetaDataForFact(QStringLiteral("MPC_XY_CRUISE"), MAV_TYPE_QUADROTOR, FactMetaData::Float)->rawUnits(),
             QStringLiteral("m/s"));
}

QTEST_GUILESS_MAIN(PX4ParameterMetaDataTest)
#include "tst_PX4ParameterMetaData.moc"
