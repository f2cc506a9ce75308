/*
 * Runs a ParameterManager against a simulated parameter server and checks the tab-separated text
 * it writes and reads. Most tests fill the server and load it through _load, hand a text to the
 * manager as a QTextStream, then compare the returned report with the PARAM_SET messages the
 * server recorded. An empty report means that nothing was refused. Because sends are asynchronous,
 * a count of them means something only after the event loop has run, either for a fixed settling
 * time or until a condition holds. The offline test skips the load and builds the manager straight
 * from a file.
 */
#include "ParameterTestSupport.h"

// Parameter text files: the written form, reading back, whole-file checks before
// anything is sent, and the offline-editing parameter set.
class ParameterFileTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writesHeaderAndSortedLines();
    void readingOwnFileChangesNothing();
    void valuesRoundTripAtFullPrecision();
    void otherSystemIdAppliesNothing_data();
    void otherSystemIdAppliesNothing();
    void missingAndMismatchedAreReported();
    void outOfRangeValuesAreRefused();
    void ignoredLines();
    void offlineEditingSet();

private:
    void _load();
    QString _text();
    int _setsAfterSettle();

    // Created with the test object and kept for the whole run, while the fixture below is replaced
    // for each test. Declared first, so it is destroyed after the fixture.
    std::unique_ptr<ParamTestEnvironment> _env = std::make_unique<ParamTestEnvironment>();
    std::unique_ptr<ParamFixture> _f;
};

void ParameterFileTest::init()
{
    _f = std::make_unique<ParamFixture>();
    // A failed check in init() makes Qt Test skip the test function, so a fixture without a link
    // shows up here and not as a row of time-outs.
    QVERIFY(_f->vehicle.link);
    _f->setFirmware(MAV_AUTOPILOT_ARDUPILOTMEGA);
}

void ParameterFileTest::cleanup()
{
    // Drops the manager and server before the next test, so no timer or late message of this one
    // reaches it.
    _f.reset();
}

// Gives every reading test the same start: four parameters on component 1 and one on component 2.
// The types differ on purpose, and one value is NaN, which has no numeric text.
void ParameterFileTest::_load()
{
    _f->server.addParameter(1, QStringLiteral("BAT_N_CELLS"), MAV_PARAM_TYPE_INT32, 3);
    _f->server.addParameter(1, QStringLiteral("ATT_VIBE_THRESH"), MAV_PARAM_TYPE_REAL32, 0.2f);
    _f->server.addParameter(1, QStringLiteral("_LOW"), MAV_PARAM_TYPE_UINT8, 250);
    _f->server.addParameter(1, QStringLiteral("NAN_VALUE"), MAV_PARAM_TYPE_REAL32, std::numeric_limits<float>::quiet_NaN());
    _f->server.addParameter(2, QStringLiteral("CAM_MODE"), MAV_PARAM_TYPE_INT16, -4);
    // The range 1 to 14 admits the 3 loaded here and the 4 and 5 that other tests offer, but not
    // the 99 of the range test.
    _f->vehicle.setRange(QStringLiteral("BAT_N_CELLS"), FactMetaData::Int32, 1, 14);
    QVERIFY(_f->load());
    // The end of the load is not taken as proof that component 2 has arrived, so its parameter is
    // awaited separately. Without it the written text could lack the last row.
    PARAM_WAIT_UNTIL(_f->manager->parameterExists(2, QStringLiteral("CAM_MODE")), 5000);
    QVERIFY(_f->manager->parameterExists(2, QStringLiteral("CAM_MODE")));
}

QString ParameterFileTest::_text()
{
    QString text;
    QTextStream stream(&text);
    _f->manager->writeParametersToStream(stream);
    return text;
}

int ParameterFileTest::_setsAfterSettle()
{
    // The wait runs the event loop, so that anything queued for sending reaches the server.
    // Counted at once, the result could be 0 even when sends were on their way.
    QTest::qWait(100);
    return _f->server.receivedSets().count();
}

void ParameterFileTest::writesHeaderAndSortedLines()
{
    _f->vehicle.major = 1;
    _f->vehicle.minor = 14;
    _f->vehicle.patch = 2;
    _load();
    const QStringList lines = _text().split('\n');
    QCOMPARE(lines.mid(0, 8), QStringList()
             << "# Onboard parameters for Vehicle 1"
             << "#"
             << "# Stack: ArduPilot"
             << "# Vehicle: Multi-Rotor"
             << "# Version: 1.14.2 "
             << "# Git Revision: abc123"
             << "#"
             << "# Vehicle-Id Component-Id Name Value Type");
    // Rows are ordered by component, then by name in character code order, which puts the
    // underscore of _LOW after the capital letters. The last column is the MAVLink type number,
    // such as 9 for REAL32 and 6 for INT32. The empty last entry comes from splitting after the
    // final newline.
    QCOMPARE(lines.mid(8), QStringList()
             << "1\t1\tATT_VIBE_THRESH\t0.200000002980232239\t9"
             << "1\t1\tBAT_N_CELLS\t3\t6"
             << "1\t1\tNAN_VALUE\t--.--\t9"
             << "1\t1\t_LOW\t250\t1"
             << "1\t2\tCAM_MODE\t-4\t4"
             << "");
}

void ParameterFileTest::readingOwnFileChangesNothing()
{
    // Values equal to those held count as no change and are not sent. The NaN row, written as
    // --.--, must also pass without a report.
    _load();
    QString text = _text();
    QTextStream in(&text);
    QCOMPARE(_f->manager->readParametersFromStream(in), QString());
    QCOMPARE(_setsAfterSettle(), 0);
}

// Values written to a file are read back as the same numbers, the smallest normal float
// and the largest magnitudes included: a vehicle whose values changed since gets the
// saved ones back, bit for bit.
void ParameterFileTest::valuesRoundTripAtFullPrecision()
{
    const QList<QPair<QString, float>> values = {
        { QStringLiteral("SMALLEST"), 1.17549435e-38f },
        { QStringLiteral("LARGE_NEG"), -3.4e38f },
        { QStringLiteral("TENTH"), 0.1f },
        { QStringLiteral("TINY"), 1e-20f },
    };
    for (const auto& v : values) {
        _f->server.addParameter(1, v.first, MAV_PARAM_TYPE_REAL32, v.second);
    }
    // Compares the four bytes, since QCOMPARE on floats is approximate and would accept a value
    // that lost its last digits.
    auto bits = [](const QVariant& value) {
        const float f = value.toFloat();
        uint32_t b;
        memcpy(&b, &f, 4);
        return b;
    };
    QVERIFY(_f->load());
    const QString text = _text();
    for (const auto& v : values) {
        QCOMPARE(bits(_f->manager->getParameter(1, v.first)->rawValue()), bits(v.second));
        // The written text is itself the value.
        const QString line = text.split('\n').filter(QStringLiteral("\t%1\t").arg(v.first)).value(0);
        // Field 3, counted from 0, is the value column. Parsing it as a float must give the
        // original bits without help from the manager.
        QCOMPARE(bits(line.section('\t', 3, 3).toFloat()), bits(v.second));
    }

    // The vehicle's values change, then the file is applied.
    for (const auto& v : values) {
        // None of the saved values is 1, so every line of the file is a change when it is applied.
        _f->manager->getParameter(1, v.first)->setRawValue(1.0f);
    }
    PARAM_WAIT_UNTIL(!_f->manager->pendingWrites(), 5000);
    QVERIFY(!_f->manager->pendingWrites());
    // Cleared only after the writes of 1.0 are confirmed, so that the count below holds nothing
    // but the sends caused by the file.
    _f->server.clearRecords();
    QString file = text;
    QTextStream in(&file);
    QCOMPARE(_f->manager->readParametersFromStream(in), QString());
    // Both conditions are needed: the server may have received all four sets while the manager
    // still waits for a confirmation.
    PARAM_WAIT_UNTIL(_f->server.receivedSets().count() == values.count() && !_f->manager->pendingWrites(), 5000);
    QCOMPARE(_f->server.receivedSets().count(), values.count());
    for (const auto& v : values) {
        QCOMPARE(bits(_f->server.value(1, v.first)), bits(v.second));
        QCOMPARE(bits(_f->manager->getParameter(1, v.first)->rawValue()), bits(v.second));
    }
}

void ParameterFileTest::otherSystemIdAppliesNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("first line") << "2\t1\tBAT_N_CELLS\t4\t6\n1\t1\tATT_VIBE_THRESH\t0.5\t9\n";
    // Two valid changes stand before the foreign line. A reader that sent line by line would
    // already have changed BAT_N_CELLS to 4.
    QTest::newRow("after a valid change") << "1\t1\tBAT_N_CELLS\t4\t6\n1\t1\tATT_VIBE_THRESH\t0.5\t9\n2\t1\t_LOW\t3\t1\n";
}

void ParameterFileTest::otherSystemIdAppliesNothing()
{
    QFETCH(QString, file);
    _load();
    QTextStream in(&file);
    QCOMPARE(_f->manager->readParametersFromStream(in),
             QStringLiteral("The parameters in the stream have been saved from System Id 2, but the current vehicle has the System Id 1."));
    QCOMPARE(_setsAfterSettle(), 0);
    // The local value must stay 3 too, not just the vehicle's.
    QCOMPARE(_f->manager->getParameter(1, QStringLiteral("BAT_N_CELLS"))->rawValue().toInt(), 3);
    QVERIFY(!_f->manager->pendingWrites());
}

void ParameterFileTest::missingAndMismatchedAreReported()
{
    _load();
    // One unknown name, one known name with type 9 where the vehicle has 6, and one good line.
    // Refusing single lines does not stop the rest, unlike a foreign system id.
    QString file = QStringLiteral("1\t1\tNOT_THERE\t1\t6\n1\t1\tBAT_N_CELLS\t4\t9\n1\t1\tATT_VIBE_THRESH\t0.5\t9\n");
    QTextStream in(&file);
    QCOMPARE(_f->manager->readParametersFromStream(in),
             QStringLiteral("Parameters not loaded since they are not currently on the vehicle: 1:NOT_THERE \n"
                            "Parameters not loaded due to type mismatch: 1:BAT_N_CELLS "));
    // The valid line is sent and confirmed.
    PARAM_WAIT_UNTIL(_f->server.setCount(QStringLiteral("ATT_VIBE_THRESH")) == 1 && !_f->manager->pendingWrites(), 5000);
    QCOMPARE(_f->server.receivedSets().count(), 1);
    QCOMPARE(_f->server.value(1, QStringLiteral("ATT_VIBE_THRESH")).toFloat(), 0.5f);
}

void ParameterFileTest::outOfRangeValuesAreRefused()
{
    _load();
    QString file = QStringLiteral("1\t1\tBAT_N_CELLS\t99\t6\n1\t2\tCAM_MODE\t7\t4\n");
    QTextStream in(&file);
    const ParameterManager::FileCheck check = _f->manager->checkParametersFromStream(in);
    QCOMPARE(check.accepted.count(), 1);
    // CAM_MODE has no range set and goes from -4 to 7, so it is accepted and marked as a change.
    QCOMPARE(check.accepted.first().name, QStringLiteral("CAM_MODE"));
    QVERIFY(check.accepted.first().changes);
    QVERIFY(check.invalidValue.startsWith(QStringLiteral("1:BAT_N_CELLS (")));
    QCOMPARE(_setsAfterSettle(), 0);     // checking sends nothing

    // The check has read the stream to its end; without going back, the read would find no lines.
    in.seek(0);
    const QString result = _f->manager->readParametersFromStream(in);
    QVERIFY(result.startsWith(QStringLiteral("Parameters not loaded due to invalid values: 1:BAT_N_CELLS (")));
    PARAM_WAIT_UNTIL(_f->server.setCount(QStringLiteral("CAM_MODE")) == 1, 5000);
    QCOMPARE(_f->server.setCount(QStringLiteral("BAT_N_CELLS")), 0);
    QCOMPARE(_f->manager->getParameter(1, QStringLiteral("BAT_N_CELLS"))->rawValue().toInt(), 3);
}

void ParameterFileTest::ignoredLines()
{
    _load();
    // The comment line has five fields, so only its # excludes it; the others are blank, one field
    // short and one field long. The value 5 is in range and differs from 3, so a line taken by
    // mistake would cause a send.
    QString file = QStringLiteral("# comment\t1\t1\tBAT_N_CELLS\t5\n\n1\t1\tBAT_N_CELLS\t5\n1\t1\tBAT_N_CELLS\t5\t6\t0\n");
    QTextStream in(&file);
    QCOMPARE(_f->manager->readParametersFromStream(in), QString());
    QCOMPARE(_setsAfterSettle(), 0);
}

void ParameterFileTest::offlineEditingSet()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("offline.params");
    {
        // The inner scope closes the file, which flushes it to disk before the manager opens it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# offline set\n#\n# of two components\n"
                "1\t1\tATT_VIBE_THRESH\t0.200000002980232239\t9\n"
                "1\t1\tBAT_N_CELLS\t3\t6\n"
                "1\t1\tSMALL\t255\t2\n"
                "1\t1\tSHORT\t4\n"
                "1\t7\tCAM_MODE\t-4\t4\n"
                "1\t1\tLAST\t1\t6\n");
    }
    // The offline state and path are set before the manager is made, as the parameters must be
    // ready right after construction, with no event loop run.
    _f->vehicle.offline = true;
    _f->vehicle.offlineFile = path;
    _f->vehicle.defaultComponent = 0;
    ParameterManager* m = _f->makeManager();
    QVERIFY(m->parametersReady());
    QVERIFY(!m->missingParameters());
    QCOMPARE(_f->vehicle.defaultComponent, 1);  // component of the last line
    QCOMPARE(m->parameterNames(1), QStringList() << "ATT_VIBE_THRESH" << "BAT_N_CELLS" << "LAST" << "SMALL");
    QCOMPARE(m->getParameter(1, QStringLiteral("ATT_VIBE_THRESH"))->rawValue().toFloat(), 0.2f);
    // 255 stored as type 2, a signed byte, becomes 255 - 256 = -1. SHORT has only four fields and
    // is absent from the names above.
    QCOMPARE(m->getParameter(1, QStringLiteral("SMALL"))->rawValue().toInt(), -1);
    QCOMPARE(m->getParameter(7, QStringLiteral("CAM_MODE"))->rawValue().toInt(), -4);
    // Edits stay local: nothing reaches any vehicle.
    m->getParameter(1, QStringLiteral("BAT_N_CELLS"))->setRawValue(4);
    QCOMPARE(_setsAfterSettle(), 0);
    QCOMPARE(_f->server.receivedSets().count() + _f->server.requestListCount(), 0);
}

// The guiless main supplies a QCoreApplication, whose event loop the timers and waits depend on.
QTEST_GUILESS_MAIN(ParameterFileTest)
#include "ParameterFileTest.moc"
