// Component information: the metadata cache on real folders, the general and parameter
// metadata holders on real JSON files, and the manager in a vehicle's connect sequence
// against the fake vehicle's file server and a loopback HTTP server.

#include "VehicleTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>

#include "CompInfo.h"
#include "CompInfoParam.h"
#include "ComponentInformationCache.h"
#include "ComponentInformationManager.h"
#include "OrvFileDownload.h"
#include "CustomFirmwarePlugin.h"
#include "FakeFtpServer.h"
#include "InitialConnectStateMachine.h"
#include "Orv.h"
#include "../../Utility/GzipBody.h"
#include "../../Utility/LoopbackHttpServer.h"
#include "../../Utility/PeakResidentMemory.h"

class ComponentInformationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void cacheStartupScan_data();
    void cacheStartupScan();
    void cacheEvictsLeastRecentlyUsed();
    void cacheReinsertKeepsEntry();
    void cacheCountersContinueAfterRestart();
    void cacheSameCounterKeepsLaterName_data();
    void cacheSameCounterKeepsLaterName();
    void cacheTag();

    void generalMetadata_data();
    void generalMetadata();
    void parameterTemplates_data();
    void parameterTemplates();
    void parameterDefaults();
    void parameterJsonReplacesPlugin();
    void parametersBuiltInSlices_data();
    void parametersBuiltInSlices();
    void px4MetaDataStore_data();
    void px4MetaDataStore();

    void fetchOverFtpAndHttp();
    void crcMismatchNotCached();
    void refusedSchemes();
    void noComponentInformation();
    void hostileMetadata_data();
    void hostileMetadata();
    void largestMetadataReadOffTheGuiThread();
    void webDownloadsLeaveNoFolders();
    void unansweredRequestTriedAsOften();

private:
    static void writeFile(const QString& path, const QByteArray& bytes);
    static QByteArray xz(const QByteArray& bytes);
    static uint32_t crc(const QByteArray& bytes);
    // Valid parameter metadata of @p count parameters described as PX4 does (about 330
    // bytes each), named P<index>_<salt>, and one template RC{n}_TRIM.
    static QByteArray manyParameters(int count, const QString& salt);
    static QByteArray meta(uint32_t magic, uint32_t version, quint64 counter, int size = 16);
    struct Run {
        std::unique_ptr<VehicleFixture> fixture;
        std::unique_ptr<FakeVehicle>    fake;
        std::unique_ptr<FakeFtpServer>  server;
        Vehicle*                        vehicle = nullptr;
    };
    // A PX4 vehicle whose autopilot answers COMPONENT_INFORMATION with generalUri (none
    // when empty) and serves files; returns once its component information is done.
    // prepare sets the fake vehicle up before it connects.
    bool _connect(Run& run, const QString& generalUri, uint32_t generalCrc, const QMap<QString, QByteArray>& files,
                  const std::function<void(FakeVehicle&)>& prepare = {});
    static bool _compInfoDone(Vehicle* vehicle);

    QTemporaryDir _home;
};

void ComponentInformationTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    // The process-wide metadata cache lives under this run's own home.
    qputenv("HOME", QFile::encodeName(_home.path()));
}

void ComponentInformationTest::writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray ComponentInformationTest::xz(const QByteArray& bytes)
{
    QProcess process;
    process.start(QStringLiteral("xz"), { QStringLiteral("-c"), QStringLiteral("--check=crc32") });
    process.write(bytes);
    process.closeWriteChannel();
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
}

uint32_t ComponentInformationTest::crc(const QByteArray& bytes)
{
    return Orv::crc32(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned>(bytes.size()), 0);
}

QByteArray ComponentInformationTest::manyParameters(int count, const QString& salt)
{
    QByteArray json = R"({"version":1,"parameters":[{"name":"RC{n}_TRIM","type":"Float","shortDesc":"Trim of channel {n}"})";
    for (int i = 0; i < count; ++i) {
        json += QStringLiteral(R"(,{"name":"P%1_%2","type":"Float","shortDesc":"Parameter %1",)"
                               R"("longDesc":"A parameter of a vehicle that describes many, with a long description as PX4's )"
                               R"(own have, so that the file is as large as the station takes.","units":"m/s","min":0,)"
                               R"("max":%1,"decimalPlaces":2,"default":1.5,"category":"Standard","group":"Group %3"})")
                    .arg(i).arg(salt).arg(i / 100).toUtf8();
    }
    json += "]}";
    return json;
}

QByteArray ComponentInformationTest::meta(uint32_t magic, uint32_t version, quint64 counter, int size)
{
    QByteArray bytes(16, '\0');
    memcpy(bytes.data(), &magic, 4);
    memcpy(bytes.data() + 4, &version, 4);
    memcpy(bytes.data() + 8, &counter, 8);
    return bytes.left(size);
}

// ---- cache ----

void ComponentInformationTest::cacheStartupScan_data()
{
    QTest::addColumn<QByteArray>("metaBytes");
    QTest::addColumn<bool>("withData");
    QTest::addColumn<bool>("kept");

    QTest::newRow("valid") << meta(ComponentInformationCache::kMagic, 0, 5) << true << true;
    QTest::newRow("15 bytes") << meta(ComponentInformationCache::kMagic, 0, 5, 15) << true << false;
    QTest::newRow("wrong magic") << meta(0x12345678, 0, 5) << true << false;
    QTest::newRow("version 1") << meta(ComponentInformationCache::kMagic, 1, 5) << true << false;
    QTest::newRow("no data file") << meta(ComponentInformationCache::kMagic, 0, 5) << false << false;
}

void ComponentInformationTest::cacheStartupScan()
{
    QFETCH(QByteArray, metaBytes);
    QFETCH(bool, withData);
    QFETCH(bool, kept);

    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("entry.meta")), metaBytes);
    if (withData) {
        writeFile(dir.filePath(QStringLiteral("entry.cache")), "data");
    }
    writeFile(dir.filePath(QStringLiteral("stray.txt")), "x");
    writeFile(dir.filePath(QStringLiteral("lone.cache")), "y");

    ComponentInformationCache cache(QDir(dir.path()), 10);
    QCOMPARE(cache.numFiles(), kept ? 1 : 0);
    QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("entry.meta"))), kept);
    QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("entry.cache"))), kept);
    QCOMPARE(cache.access(QStringLiteral("entry")).isEmpty(), !kept);
    // Stray files go; a data file without its meta file stays and is not counted.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("stray.txt"))));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("lone.cache"))));
    QVERIFY(cache.access(QStringLiteral("lone")).isEmpty());
}

void ComponentInformationTest::cacheEvictsLeastRecentlyUsed()
{
    QTemporaryDir dir;
    QDir cacheDir(dir.filePath(QStringLiteral("cache")));     // made by the cache
    auto offer = [&dir](const QString& name) {
        const QString path = dir.filePath(name);
        writeFile(path, name.toUtf8());
        return path;
    };
    ComponentInformationCache cache(cacheDir, 3);
    QVERIFY(cacheDir.exists());
    for (const char* tag : { "A", "B", "C" }) {
        const QString cached = cache.insert(QString::fromLatin1(tag), offer(QStringLiteral("file") + QLatin1String(tag)));
        QCOMPARE(cached, cacheDir.filePath(QString::fromLatin1(tag) + QStringLiteral(".cache")));
        // What the vehicle said of itself is readable by the user alone.
        for (const QString& file : { cached, cacheDir.filePath(QString::fromLatin1(tag) + QStringLiteral(".meta")) }) {
            QVERIFY2((QFileInfo(file).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ReadUser | QFileDevice::WriteUser)) == 0,
                     qPrintable(file));
        }
    }
    // A, then B, then A again: C is the least recently used, then B.
    QVERIFY(!cache.access(QStringLiteral("A")).isEmpty());
    QVERIFY(!cache.access(QStringLiteral("B")).isEmpty());
    QVERIFY(!cache.access(QStringLiteral("A")).isEmpty());
    cache.insert(QStringLiteral("D"), offer(QStringLiteral("fileD")));
    QCOMPARE(cache.numFiles(), 3);
    QVERIFY(cache.access(QStringLiteral("C")).isEmpty());
    QVERIFY(!QFile::exists(cacheDir.filePath(QStringLiteral("C.meta"))));
    cache.insert(QStringLiteral("E"), offer(QStringLiteral("fileE")));
    QVERIFY(cache.access(QStringLiteral("B")).isEmpty());
    for (const char* tag : { "A", "D", "E" }) {
        QVERIFY2(!cache.access(QString::fromLatin1(tag)).isEmpty(), tag);
    }

    // The recency order survives a restart; a limit below the count evicts at start-up.
    ComponentInformationCache restarted(cacheDir, 2);
    QCOMPARE(restarted.numFiles(), 2);
    QVERIFY(restarted.access(QStringLiteral("A")).isEmpty());
}

void ComponentInformationTest::cacheReinsertKeepsEntry()
{
    QTemporaryDir dir;
    ComponentInformationCache cache(QDir(dir.filePath(QStringLiteral("c"))), 5);
    writeFile(dir.filePath(QStringLiteral("first")), "first");
    const QString cached = cache.insert(QStringLiteral("tag"), dir.filePath(QStringLiteral("first")));
    const quint64 counter = cache.nextAccessCounter();
    writeFile(dir.filePath(QStringLiteral("second")), "second");
    QCOMPARE(cache.insert(QStringLiteral("tag"), dir.filePath(QStringLiteral("second"))), cached);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("second"))));
    QCOMPARE(cache.nextAccessCounter(), counter);
    QFile file(cached);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("first"));

    // A file that cannot be moved in is not cached and stays where it was.
    QCOMPARE(cache.insert(QStringLiteral("missing"), dir.filePath(QStringLiteral("nothing-here"))), QString());
    QCOMPARE(cache.numFiles(), 1);
}

void ComponentInformationTest::cacheCountersContinueAfterRestart()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("a.meta")), meta(ComponentInformationCache::kMagic, 0, 3));
    writeFile(dir.filePath(QStringLiteral("a.cache")), "a");
    writeFile(dir.filePath(QStringLiteral("b.meta")), meta(ComponentInformationCache::kMagic, 0, 7));
    writeFile(dir.filePath(QStringLiteral("b.cache")), "b");
    ComponentInformationCache cache(QDir(dir.path()), 10);
    QCOMPARE(cache.nextAccessCounter(), quint64(8));
    writeFile(dir.filePath(QStringLiteral("new")), "n");
    cache.insert(QStringLiteral("c"), dir.filePath(QStringLiteral("new")));
    QFile metaFile(dir.filePath(QStringLiteral("c.meta")));
    QVERIFY(metaFile.open(QIODevice::ReadOnly));
    QCOMPARE(metaFile.readAll(), meta(ComponentInformationCache::kMagic, 0, 8));
    // On disk: 0E AD 9C 9A, version 0, then the counter.
    QCOMPARE(meta(ComponentInformationCache::kMagic, 0, 8).left(4), QByteArray::fromHex("0ead9c9a"));
}

void ComponentInformationTest::cacheSameCounterKeepsLaterName_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QStringList>("written");

    // tmpfs lists the newest entry first, a disk by hash: the result must be one.
    const QString disk = QDir::tempPath();
    const QString tmpfs = QStringLiteral("/dev/shm");
    QTest::newRow("disk, a first") << disk << QStringList { "a", "b" };
    QTest::newRow("disk, b first") << disk << QStringList { "b", "a" };
    QTest::newRow("tmpfs, a first") << tmpfs << QStringList { "a", "b" };
    QTest::newRow("tmpfs, b first") << tmpfs << QStringList { "b", "a" };
}

void ComponentInformationTest::cacheSameCounterKeepsLaterName()
{
    QFETCH(QString, parent);
    QFETCH(QStringList, written);
    if (!QFileInfo(parent).isDir()) {
        QSKIP("No such folder here");
    }
    QTemporaryDir dir(parent + QStringLiteral("/ComponentInformationTest-XXXXXX"));
    QVERIFY(dir.isValid());
    for (const QString& tag : written) {
        writeFile(dir.filePath(tag + QStringLiteral(".meta")), meta(ComponentInformationCache::kMagic, 0, 4));
        writeFile(dir.filePath(tag + QStringLiteral(".cache")), tag.toUtf8());
    }
    // Two entries with one counter are one entry: "b", the later by name. The next insertion
    // over the limit evicts it and leaves "a"'s files alone.
    ComponentInformationCache cache(QDir(dir.path()), 1);
    QCOMPARE(cache.numFiles(), 1);
    writeFile(dir.filePath(QStringLiteral("new")), "n");
    cache.insert(QStringLiteral("c"), dir.filePath(QStringLiteral("new")));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("b.meta"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("b.cache"))));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("a.meta"))));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("c.cache"))));
}

void ComponentInformationTest::cacheTag()
{
    QCOMPARE(ComponentInformationManager::_getFileCacheTag(COMP_METADATA_TYPE_PARAMETER, 255, false), QStringLiteral("000000ff_01_0"));
    QCOMPARE(ComponentInformationManager::_getFileCacheTag(COMP_METADATA_TYPE_PARAMETER, 255, true), QStringLiteral("000000ff_01_1"));
    QCOMPARE(ComponentInformationManager::_getFileCacheTag(COMP_METADATA_TYPE_GENERAL, 0, false), QStringLiteral("00000000_00_0"));
    QCOMPARE(ComponentInformationManager::_getFileCacheTag(COMP_METADATA_TYPE_EVENTS, 0xDEADBEEF, false), QStringLiteral("deadbeef_04_0"));
}

// ---- holders ----

void ComponentInformationTest::generalMetadata_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QList<int>>("types");

    QTest::newRow("uri and crc 0") << QByteArray(R"({"version":1,"metadataTypes":[{"type":1,"uri":"mftp:///p.json","fileCrc":0}]})") << QList<int>{ 1 };
    QTest::newRow("crc as text") << QByteArray(R"({"version":1,"metadataTypes":[{"type":4,"uri":"mftp:///e.json","fileCrc":"4294967295"}]})") << QList<int>{ 4 };
    QTest::newRow("no fileCrc, only the fallback's") << QByteArray(R"({"version":1,"metadataTypes":[{"type":1,"uri":"mftp:///p.json","fileCrcFallback":5}]})") << QList<int>{};
    QTest::newRow("no type") << QByteArray(R"({"version":1,"metadataTypes":[{"uri":"mftp:///p.json","fileCrc":1}]})") << QList<int>{};
    QTest::newRow("type 7 kept") << QByteArray(R"({"version":1,"metadataTypes":[{"type":7,"uri":"mftp:///x","fileCrc":1}]})") << QList<int>{ 7 };
    QTest::newRow("version 2") << QByteArray(R"({"version":2,"metadataTypes":[{"type":1,"uri":"mftp:///p.json","fileCrc":1}]})") << QList<int>{};
    QTest::newRow("no array") << QByteArray(R"({"version":1})") << QList<int>{};
    QTest::newRow("not JSON") << QByteArray("{version") << QList<int>{};
}

void ComponentInformationTest::generalMetadata()
{
    QFETCH(QByteArray, json);
    QFETCH(QList<int>, types);

    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("general.json")), json);
    CompInfoGeneral general(1, nullptr);
    general.setJson(dir.filePath(QStringLiteral("general.json")), QString());
    QCOMPARE(general.urisByType().keys(), types);
    if (types == QList<int>{ 4 }) {
        QCOMPARE(general.urisByType().value(4).fileCrc, 0xFFFFFFFFu);
    }

    // A type not listed loses even the address it had.
    CompInfoParam holder(1, nullptr);
    holder.setUriMetaData(QStringLiteral("mftp:///old"), 9);
    general.setUris(holder);
    QCOMPARE(holder.uris().uri.isEmpty(), !types.contains(1));
    QCOMPARE(holder.uris().fileCrcKnown, types.contains(1));
}

void ComponentInformationTest::parameterTemplates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");

    QTest::newRow("indexed") << "RC12_MIN" << "Minimum of channel 12";
    QTest::newRow("index 1") << "RC1_MIN" << "Minimum of channel 1";
    // The whole name must match: another parameter that merely contains it does not.
    QTest::newRow("longer name") << "XRC12_MIN_OLD" << "";
    QTest::newRow("no digits") << "RC_MIN" << "";
    QTest::newRow("exact beats template") << "RC3_MIN" << "Channel three";
    // The vehicle's names are text, not expressions: "." and "+" match only themselves.
    QTest::newRow("dot is literal") << "A.B7" << "Dotted 7";
    QTest::newRow("dot is not any character") << "AxB7" << "";
    QTest::newRow("two placeholders never match") << "M1_2" << "";
}

void ComponentInformationTest::parameterTemplates()
{
    QFETCH(QString, name);
    QFETCH(QString, description);

    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("p.json")), R"({"version":1,"parameters":[
        {"name":"RC{n}_MIN","type":"Float","shortDesc":"Minimum of channel {n}","longDesc":"Channel {n}, lowest","units":"us"},
        {"name":"RC3_MIN","type":"Float","shortDesc":"Channel three"},
        {"name":"A.B{n}","type":"Int32","shortDesc":"Dotted {n}"},
        {"name":"M{n}_{n}","type":"Int32","shortDesc":"Two"},
        {"name":"(a+)+{n}","type":"Int32","shortDesc":"Nested"}
    ]})");
    CompInfoParam holder(1, nullptr);
    holder.setJson(dir.filePath(QStringLiteral("p.json")), QString());
    FactMetaData* metaData = holder.factMetaDataForName(name, FactMetaData::Float);
    QVERIFY(metaData);
    QCOMPARE(metaData->shortDescription(), description);
    if (name == QLatin1String("RC12_MIN")) {
        QCOMPARE(metaData->name(), name);
        QCOMPARE(metaData->longDescription(), QStringLiteral("Channel 12, lowest"));
        QCOMPARE(metaData->rawUnits(), QStringLiteral("us"));
    }
    // The same name gives the same object again.
    QCOMPARE(holder.factMetaDataForName(name, FactMetaData::Float), metaData);
}

void ComponentInformationTest::parameterDefaults()
{
    // No metadata at all: metadata of the value type in the default group, which the
    // parameter editor breaks up by the names' prefixes.
    CompInfoParam autopilot(1, nullptr);
    FactMetaData* battery = autopilot.factMetaDataForName(QStringLiteral("BAT_CAPACITY"), FactMetaData::Float);
    QCOMPARE(battery->type(), FactMetaData::Float);
    QCOMPARE(battery->name(), QString());
    QCOMPARE(battery->group(), FactMetaData(FactMetaData::Int32).group());
    QCOMPARE(battery->category(), FactMetaData(FactMetaData::Int32).category());

    // Another component's parameters are filed under that component.
    CompInfoParam camera(100, nullptr);
    QCOMPARE(camera.factMetaDataForName(QStringLiteral("CAM_MODE"), FactMetaData::Int32)->category(), QStringLiteral("Component 100"));
}

void ComponentInformationTest::parameterJsonReplacesPlugin()
{
    // A PX4 vehicle: without a JSON file the plugin's XML answers; once a JSON file
    // came, even an empty one, the plugin is no longer asked.
    SinkVehicle sink;
    QVERIFY(sink.start(QStringLiteral("sink"), 7));
    CompInfoParam* holder = sink.vehicle->compInfoManager()->compInfoParam(1);
    FactMetaData* fromXml = holder->factMetaDataForName(QStringLiteral("MPC_XY_CRUISE"), FactMetaData::Float);
    QCOMPARE(fromXml->rawUnits(), QStringLiteral("m/s"));
    QVERIFY(!fromXml->shortDescription().isEmpty());
    QCOMPARE(fromXml->rawMax().toDouble(), 20.0);

    // Other components never get the plugin's metadata.
    QVERIFY(sink.vehicle->compInfoManager()->compInfoParam(2)->factMetaDataForName(QStringLiteral("MPC_XY_CRUISE"),
                                                                                     FactMetaData::Float)->shortDescription().isEmpty());

    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("p.json")), R"({"version":1,"parameters":[]})");
    CompInfoParam fresh(1, sink.vehicle);
    fresh.setJson(dir.filePath(QStringLiteral("p.json")), QString());
    QVERIFY(fresh.factMetaDataForName(QStringLiteral("MPC_XY_CRUISE"), FactMetaData::Float)->shortDescription().isEmpty());
    sink.stop();
}

// Parameter metadata read ahead (as the worker thread reads it) is built on the holder's
// thread a slice at a time, and the holder says when it is all built. A parameter's
// metadata asked for meanwhile is the file's, not a default; a holder that goes meanwhile
// says nothing.
void ComponentInformationTest::parametersBuiltInSlices_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("left to its slices") << "nothing";
    QTest::newRow("a parameter asked for") << "ask";
    QTest::newRow("the holder goes") << "delete";
}

void ComponentInformationTest::parametersBuiltInSlices()
{
    QFETCH(QString, meanwhile);

    QTemporaryDir dir;
    const int count = 12000;
    writeFile(dir.filePath(QStringLiteral("p.json")), manyParameters(count, QStringLiteral("s")));
    const CompInfo::ContentPtr content = CompInfo::readContent(COMP_METADATA_TYPE_PARAMETER, 1, dir.filePath(QStringLiteral("p.json")));
    QVERIFY(content);

    auto* holder = new CompInfoParam(1, nullptr);
    QPointer<CompInfoParam> guard(holder);
    // Gone also when a check fails half-way (a holder deleted before clears the guard).
    const auto cleanup = qScopeGuard([&guard]() { delete guard.data(); });
    int done = 0;
    holder->setContent(dir.filePath(QStringLiteral("p.json")), content, QString(), [&done]() { ++done; });
    // Thousands of parameters take longer than one slice.
    QCOMPARE(done, 0);
    const QString last = QStringLiteral("P%1_s").arg(count - 1);
    if (meanwhile == QLatin1String("ask")) {
        FactMetaData* metaData = holder->factMetaDataForName(last, FactMetaData::Float);
        QCOMPARE(metaData->shortDescription(), QStringLiteral("Parameter %1").arg(count - 1));
        QCOMPARE(metaData->rawMax().toDouble(), double(count - 1));
        // Told once, afterwards, not from inside the question.
        QCOMPARE(done, 0);
    } else if (meanwhile == QLatin1String("delete")) {
        delete holder;
        QTest::qWait(200);
        QCOMPARE(done, 0);
        return;
    }
    // Generous: under the sanitizers each parameter costs many times what it does here.
    QTRY_COMPARE_WITH_TIMEOUT(done, 1, 180000);
    QTest::qWait(50);
    QCOMPARE(done, 1);
    for (int index : { 0, count / 2, count - 1 }) {
        FactMetaData* metaData = holder->factMetaDataForName(QStringLiteral("P%1_s").arg(index), FactMetaData::Float);
        QCOMPARE(metaData->shortDescription(), QStringLiteral("Parameter %1").arg(index));
        QCOMPARE(metaData->rawUnits(), QStringLiteral("m/s"));
        QCOMPARE(metaData->rawMax().toDouble(), double(index));
    }
    QCOMPARE(holder->factMetaDataForName(QStringLiteral("RC9_TRIM"), FactMetaData::Float)->shortDescription(),
             QStringLiteral("Trim of channel 9"));
}

void ComponentInformationTest::px4MetaDataStore_data()
{
    QTest::addColumn<int>("storedMinor");       // version 1.n of a copy stored before; -1: none
    QTest::addColumn<int>("newMajor");
    QTest::addColumn<int>("newMinor");
    QTest::addColumn<bool>("pathTaken");        // a folder stands where the copy goes
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("minorAfter");        // the stored copy afterwards; -1: none
    // The built-in file is 1.15.
    QTest::newRow("newer than the built-in")        << -1 << 1 << 16 << false << true << 16;
    QTest::newRow("older than the built-in")        << -1 << 1 << 14 << false << false << -1;
    QTest::newRow("major 2 is not stored")          << -1 << 2 << 30 << false << false << -1;
    QTest::newRow("major 2 leaves the stored copy") << 20 << 2 << 30 << false << false << 20;
    QTest::newRow("older than the stored copy")     << 20 << 1 << 19 << false << false << 20;
    QTest::newRow("same as the stored copy")        << 20 << 1 << 20 << false << true << 20;
    QTest::newRow("newer than the stored copy")     << 20 << 1 << 21 << false << true << 21;
    QTest::newRow("the copy cannot be written")     << -1 << 1 << 16 << true << false << -1;
}

// What a firmware image brings as PX4 parameter metadata is stored beside the settings
// file only when it is of major version 1 and not older than the file in use; a store
// that could not be written says so, and a stored copy is replaced whole.
void ComponentInformationTest::px4MetaDataStore()
{
    QFETCH(int, storedMinor);
    QFETCH(int, newMajor);
    QFETCH(int, newMinor);
    QFETCH(bool, pathTaken);
    QFETCH(bool, stored);
    QFETCH(int, minorAfter);
    // The firmware plugins come from the vehicle manager of a running station.
    SinkVehicle sink;
    QVERIFY(sink.start(QStringLiteral("sink"), 7));
    const QString folder = QFileInfo(QSettings().fileName()).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    const QString target = QDir(folder).filePath(QStringLiteral("ParameterFactMetaData.12.1.xml"));
    auto document = [](int major, int minor, const QByteArray& tag) {
        return QStringLiteral("<?xml version=\"1.0\"?><parameters><version>3</version>"
                              "<parameter_version_major>%1</parameter_version_major>"
                              "<parameter_version_minor>%2</parameter_version_minor><!-- %3 --></parameters>")
            .arg(major).arg(minor).arg(QString::fromLatin1(tag)).toUtf8();
    };
    if (storedMinor >= 0) {
        writeFile(target, document(1, storedMinor, "stored before"));
    }
    if (pathTaken) {
        QVERIFY(QDir().mkpath(target));
    }
    QTemporaryDir image;
    const QString fromImage = image.filePath(QStringLiteral("parameters.xml"));
    writeFile(fromImage, document(newMajor, newMinor, "from the image"));

    QCOMPARE(CompInfoParam::_cachePX4MetaDataFile(fromImage), stored);
    if (newMajor != 1) {
        QCOMPARE(sink.fixture->host.appMessages, QStringList { QStringLiteral("Internal Error: Parameter MetaData major must be 1") });
    } else {
        QVERIFY(sink.fixture->host.appMessages.isEmpty());
    }
    if (minorAfter < 0) {
        QVERIFY(!QFileInfo(target).isFile());
    } else {
        QFile copy(target);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), document(1, minorAfter, stored ? "from the image" : "stored before"));
        int major = 0;
        int minor = 0;
        QCOMPARE(CompInfoParam::_parameterMetaDataFile(nullptr, MAV_AUTOPILOT_PX4, major, minor), target);
        QCOMPARE(minor, minorAfter);
    }
    QDir(target).removeRecursively();
    QFile::remove(target);
    sink.stop();
}

// ---- the manager in the connect sequence ----

bool ComponentInformationTest::_compInfoDone(Vehicle* vehicle)
{
    return vehicle->initialConnectStateMachine()->stateIndex() > InitialConnectStateMachine::RequestCompInfo;
}

bool ComponentInformationTest::_connect(Run& run, const QString& generalUri, uint32_t generalCrc, const QMap<QString, QByteArray>& files,
                                        const std::function<void(FakeVehicle&)>& prepare)
{
    run.fixture = std::make_unique<VehicleFixture>();
    run.fake = std::make_unique<FakeVehicle>(1, 1);
    if (prepare) {
        prepare(*run.fake);
    }
    run.server = std::make_unique<FakeFtpServer>(run.fake.get());
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        run.server->addFile(it.key(), it.value());
    }
    if (!generalUri.isEmpty()) {
        const QByteArray uri = generalUri.toUtf8();
        run.fake->setRequestableMessage(MAVLINK_MSG_ID_COMPONENT_INFORMATION, [uri, generalCrc]() {
            mavlink_component_information_t info;
            memset(&info, 0, sizeof(info));
            memcpy(info.general_metadata_uri, uri.constData(), static_cast<size_t>(qMin(uri.size(), 100)));
            info.general_metadata_file_crc = generalCrc;
            mavlink_message_t m;
            mavlink_msg_component_information_encode_chan(1, 1, MAVLINK_COMM_0, &m, &info);
            return m;
        });
    }
    if (!run.fixture->connectVehicle(*run.fake, QStringLiteral("compinfo"))) {
        return false;
    }
    run.fake->startHeartbeats(200);
    run.vehicle = run.fixture->waitForVehicle(1);
    if (!run.vehicle) {
        return false;
    }
    WAIT_UNTIL(_compInfoDone(run.vehicle), 30000);
    return _compInfoDone(run.vehicle);
}

void ComponentInformationTest::fetchOverFtpAndHttp()
{
    const QByteArray params = R"({"version":1,"parameters":[
        {"name":"MPC_XY_VEL_MAX","type":"Float","shortDesc":"Speed limit from the vehicle","units":"m/s","min":0,"max":25},
        {"name":"RC{n}_TRIM","type":"Float","shortDesc":"Trim of channel {n}"}]})";
    const QByteArray paramsXz = xz(params);
    QVERIFY(!paramsXz.isEmpty());
    const QByteArray events = R"({"version":1,"components":{}})";
    const QByteArray actuators = R"({"version":1,"outputs_v1":[]})";
    LoopbackHttpServer http([&](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        if (request.path == "/actuators.json") {
            response.body = actuators;
        } else {
            response.status = 404;
        }
        return response;
    });
    QVERIFY(http.isListening());

    QJsonArray types;
    types.append(QJsonObject{ { "type", 1 }, { "uri", "mftp://[;comp=1]/etc/extras/parameters.json.xz" }, { "fileCrc", double(crc(params)) } });
    types.append(QJsonObject{ { "type", 4 }, { "uri", "MFTP:///etc/extras/events.json" }, { "fileCrc", double(crc(events)) } });
    types.append(QJsonObject{ { "type", 5 }, { "uri", http.url(QStringLiteral("/actuators.json")) }, { "fileCrc", double(crc(actuators)) } });
    const QByteArray general = QJsonDocument(QJsonObject{ { "version", 1 }, { "metadataTypes", types } }).toJson();
    const QByteArray generalXz = xz(general);
    // The CRCs are those of the plain files, as PX4 announces them.
    const QMap<QString, QByteArray> files{ { "/etc/extras/component_general.json.xz", generalXz },
                                           { "/etc/extras/parameters.json.xz", paramsXz },
                                           { "/etc/extras/events.json", events } };

    ComponentInformationCache& cache = ComponentInformationCache::defaultInstance();
    const int cachedBefore = cache.numFiles();
    {
        Run run;
        QVERIFY(_connect(run, QStringLiteral("mftp://[;comp=1]/etc/extras/component_general.json.xz"), crc(general), files));
        ComponentInformationManager* manager = run.vehicle->compInfoManager();
        QCOMPARE(manager->progress(), 1.0f);
        QCOMPARE(manager->compInfoGeneral(1)->urisByType().keys(), (QList<int>{ 1, 4, 5 }));

        CompInfoParam* params1 = manager->compInfoParam(1);
        FactMetaData* speed = params1->factMetaDataForName(QStringLiteral("MPC_XY_VEL_MAX"), FactMetaData::Float);
        QCOMPARE(speed->shortDescription(), QStringLiteral("Speed limit from the vehicle"));
        QCOMPARE(speed->rawMax().toDouble(), 25.0);
        QCOMPARE(params1->factMetaDataForName(QStringLiteral("RC7_TRIM"), FactMetaData::Float)->shortDescription(),
                 QStringLiteral("Trim of channel 7"));
        QVERIFY(run.vehicle->receivedEventsMetaData());
        auto* actuatorHolder = qobject_cast<CompInfoActuators*>(manager->compInfo(1, COMP_METADATA_TYPE_ACTUATORS));
        QFile actuatorFile(actuatorHolder->metadataFileName());
        QVERIFY(actuatorFile.open(QIODevice::ReadOnly));
        QCOMPARE(actuatorFile.readAll(), actuators);

        QCOMPARE(run.server->requestCount(MavlinkFTP::kCmdOpenFileRO), 3);
        QCOMPARE(http.requests.count(), 1);
        // The web download's object is let go once it has answered, not kept with the vehicle.
        QTRY_VERIFY(manager->findChildren<OrvFileDownload*>().isEmpty());
        // Four files, all with known CRCs, now in the cache (inflated where they came compressed).
        QCOMPARE(cache.numFiles(), cachedBefore + 4);
        QFile cachedParams(cache.access(ComponentInformationManager::_getFileCacheTag(1, crc(params), false)));
        QVERIFY(cachedParams.open(QIODevice::ReadOnly));
        QCOMPARE(cachedParams.readAll(), params);
    }
    {
        // A second connection: everything from the cache, nothing downloaded.
        Run run;
        QVERIFY(_connect(run, QStringLiteral("mftp://[;comp=1]/etc/extras/component_general.json.xz"), crc(general), files));
        QCOMPARE(run.server->requestCount(MavlinkFTP::kCmdOpenFileRO), 0);
        QCOMPARE(http.requests.count(), 1);
        QCOMPARE(run.vehicle->compInfoManager()->compInfoParam(1)
                     ->factMetaDataForName(QStringLiteral("MPC_XY_VEL_MAX"), FactMetaData::Float)->shortDescription(),
                 QStringLiteral("Speed limit from the vehicle"));
        QCOMPARE(cache.numFiles(), cachedBefore + 4);
    }
}

void ComponentInformationTest::crcMismatchNotCached()
{
    // The primary parameter file is not the one announced; the fallback is.
    const QByteArray good = R"({"version":1,"parameters":[{"name":"SPEED_MAX","type":"Float","shortDesc":"From the fallback"}]})";
    const QByteArray damaged = R"({"version":1,"parameters":[{"name":"SPEED_MAX","type":"Float","shortDesc":"Damaged"}]})";
    QJsonArray types;
    types.append(QJsonObject{ { "type", 1 }, { "uri", "mftp:///p.json" }, { "fileCrc", double(crc(good)) },
                              { "uriFallback", "mftp:///fallback.json" }, { "fileCrcFallback", double(crc(good)) } });
    const QByteArray general = QJsonDocument(QJsonObject{ { "version", 1 }, { "metadataTypes", types }, { "salt", "crc" } }).toJson();

    ComponentInformationCache& cache = ComponentInformationCache::defaultInstance();
    const int cachedBefore = cache.numFiles();
    Run run;
    QVERIFY(_connect(run, QStringLiteral("mftp:///general.json"), crc(general),
                     { { "/general.json", general }, { "/p.json", damaged }, { "/fallback.json", good } }));
    QCOMPARE(run.vehicle->compInfoManager()->compInfoParam(1)
                 ->factMetaDataForName(QStringLiteral("SPEED_MAX"), FactMetaData::Float)->shortDescription(),
             QStringLiteral("From the fallback"));
    // The general file and the fallback are cached; the damaged file is not.
    QCOMPARE(cache.numFiles(), cachedBefore + 2);
    QFile cached(cache.access(ComponentInformationManager::_getFileCacheTag(1, crc(good), false)));
    QVERIFY(cached.open(QIODevice::ReadOnly));
    QCOMPARE(cached.readAll(), good);
}

void ComponentInformationTest::refusedSchemes()
{
    // Only mftp, http and https addresses of the vehicle are fetched: a local file is not read.
    QTemporaryDir dir;
    const QByteArray secret = R"({"version":1,"parameters":[{"name":"SECRET","type":"Float","shortDesc":"read from the station's disk"}]})";
    writeFile(dir.filePath(QStringLiteral("local.json")), secret);
    QJsonArray types;
    types.append(QJsonObject{ { "type", 1 }, { "uri", QStringLiteral("file://") + dir.filePath(QStringLiteral("local.json")) },
                              { "fileCrc", double(crc(secret)) }, { "uriFallback", dir.filePath(QStringLiteral("local.json")) },
                              { "fileCrcFallback", double(crc(secret)) } });
    const QByteArray general = QJsonDocument(QJsonObject{ { "version", 1 }, { "metadataTypes", types }, { "salt", "scheme" } }).toJson();

    Run run;
    QVERIFY(_connect(run, QStringLiteral("mftp:///general.json"), crc(general), { { "/general.json", general } }));
    QVERIFY(run.vehicle->compInfoManager()->compInfoGeneral(1)->isMetaDataTypeSupported(COMP_METADATA_TYPE_PARAMETER));
    QVERIFY(run.vehicle->compInfoManager()->compInfoParam(1)
                ->factMetaDataForName(QStringLiteral("SECRET"), FactMetaData::Float)->shortDescription().isEmpty());
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("local.json"))));
}

void ComponentInformationTest::noComponentInformation()
{
    // The autopilot does not send COMPONENT_INFORMATION: nothing is fetched, the
    // sequence goes on, and the parameters keep the firmware plugin's metadata.
    Run run;
    QVERIFY(_connect(run, QString(), 0, {}));
    ComponentInformationManager* manager = run.vehicle->compInfoManager();
    QCOMPARE(manager->progress(), 1.0f);
    QVERIFY(manager->compInfoGeneral(1)->urisByType().isEmpty());
    QCOMPARE(run.server->requestCount(MavlinkFTP::kCmdOpenFileRO), 0);
    QCOMPARE(manager->compInfoParam(1)->factMetaDataForName(QStringLiteral("MPC_XY_CRUISE"), FactMetaData::Float)->rawUnits(),
             QStringLiteral("m/s"));
}

namespace {

// The vehicle pings the station every 200 ms and notes how long each answer took.
// The fake vehicle runs on the station's own thread, so a stalled thread shows
// both as a late answer and as a late tick of the probe's timer: the probe counts
// the longer of the two.
class PingProbe : public QObject
{
public:
    explicit PingProbe(FakeVehicle* fake) : _fake(fake)
    {
        connect(fake, &FakeVehicle::messageReceived, this, [this](int, mavlink_message_t message) {
            if (message.msgid != MAVLINK_MSG_ID_PING) {
                return;
            }
            mavlink_ping_t ping;
            mavlink_msg_ping_decode(&message, &ping);
            if (ping.seq == _seq && !_answered) {
                _answered = true;
                ++answered;
            }
        });
        connect(&_timer, &QTimer::timeout, this, &PingProbe::_tick);
        _timer.start(200);
        _tick();
    }
    // Pings sent, and those answered before the next one went out.
    int sent = 0;
    int answered = 0;
    // The station kept answering: a ping still unanswered when the next goes out means the
    // event loop was held. How fast it answers is measured by the metadata benchmark.
    bool keptAnswering() const { return sent >= 2 && answered * 2 >= sent; }
    QString summary() const { return QStringLiteral("%1 of %2 pings answered in time").arg(answered).arg(sent); }

private:
    void _tick()
    {
        _answered = false;
        ++_seq;
        ++sent;
        mavlink_message_t ping;
        mavlink_msg_ping_pack_chan(1, 1, MAVLINK_COMM_0, &ping, 1000ull * _seq, _seq, 0, 0);
        _fake->finalize(ping);
        _fake->sendMessage(ping);
    }
    FakeVehicle* _fake;
    QTimer _timer;
    uint32_t _seq = 0;
    bool _answered = true;
};

} // namespace

void ComponentInformationTest::hostileMetadata_data()
{
    // Valid JSON far larger than any metadata: a vehicle's 30 KB xz file inflates to it.
    QByteArray huge = R"({"version":1,"parameters":[{"name":"BOMB_PARAM","type":"Float","shortDesc":"from the bomb"}])";
    huge += QByteArray(64 * 1024 * 1024, ' ');
    huge += '}';
    const QByteArray hugeXz = xz(huge);
    QVERIFY(!hugeXz.isEmpty() && hugeXz.size() < 1024 * 1024);
    const QByteArray zeros = gzipped(QByteArray(64 * 1024 * 1024, ' '));

    QTest::addColumn<QString>("path");     // the HTTP address of the general metadata, or
    QTest::addColumn<QByteArray>("xzFile"); // an xz parameter file the general metadata names
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<qint64>("maxBytes");
    const QByteArray plain = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
    QTest::newRow("http body that never ends") << "/endless.json" << QByteArray() << plain << QByteArray(64 * 1024, ' ') << 1
                                               << qint64(512) * 1024 * 1024;
    QTest::newRow("http gzip bomb") << "/bomb.json" << QByteArray()
                                    << QByteArray("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: ")
                                           + QByteArray::number(zeros.size()) + "\r\n\r\n" + zeros
                                    << QByteArray(" ") << 100000 << qint64(1);
    QTest::newRow("http trickle of one byte per 1.5 s") << "/trickle.json" << QByteArray() << plain << QByteArray(" ") << 1500 << qint64(60);
    QTest::newRow("xz file inflating to 64 MB over MAVLink FTP") << "" << hugeXz << QByteArray() << QByteArray() << 0 << qint64(0);
}

void ComponentInformationTest::hostileMetadata()
{
    // A vehicle announcing metadata that is endless, a bomb or trickles: the connect
    // goes on within the download deadline, the station keeps answering its pings,
    // nothing of the bomb is used or cached, and memory stays far below the bomb's size.
    QFETCH(QString, path);
    QFETCH(QByteArray, xzFile);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, chunk);
    QFETCH(int, intervalMs);
    QFETCH(qint64, maxBytes);

    LoopbackHttpServer http([&](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.raw = head;
        response.streamChunk = chunk;
        response.streamIntervalMs = intervalMs;
        response.streamMaxBytes = maxBytes;
        return response;
    });
    QVERIFY(http.isListening());

    QString generalUri;
    QMap<QString, QByteArray> files;
    if (path.isEmpty()) {
        QJsonArray types;
        types.append(QJsonObject{ { "type", 1 }, { "uri", "mftp:///parameters.json.xz" }, { "fileCrc", double(crc(xzFile)) } });
        files.insert(QStringLiteral("/general.json"), QJsonDocument(QJsonObject{ { "version", 1 }, { "metadataTypes", types } }).toJson());
        files.insert(QStringLiteral("/parameters.json.xz"), xzFile);
        generalUri = QStringLiteral("mftp:///general.json");
    } else {
        generalUri = http.url(path);
    }

    ComponentInformationCache& cache = ComponentInformationCache::defaultInstance();
    const int cachedBefore = cache.numFiles();
    const qint64 peakBefore = peakResidentBytes();
    Run run;
    std::unique_ptr<PingProbe> probe;
    run.fixture = std::make_unique<VehicleFixture>();
    run.fake = std::make_unique<FakeVehicle>(1, 1);
    run.server = std::make_unique<FakeFtpServer>(run.fake.get());
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        run.server->addFile(it.key(), it.value());
    }
    const QByteArray uri = generalUri.toUtf8();
    // Over MAVLink FTP the general file is announced with its CRC, so it is taken.
    const uint32_t generalCrc = path.isEmpty() ? crc(files.value(QStringLiteral("/general.json"))) : 0;
    run.fake->setRequestableMessage(MAVLINK_MSG_ID_COMPONENT_INFORMATION, [uri, generalCrc]() {
        mavlink_component_information_t info;
        memset(&info, 0, sizeof(info));
        memcpy(info.general_metadata_uri, uri.constData(), static_cast<size_t>(qMin(uri.size(), 100)));
        info.general_metadata_file_crc = generalCrc;
        mavlink_message_t m;
        mavlink_msg_component_information_encode_chan(1, 1, MAVLINK_COMM_0, &m, &info);
        return m;
    });
    QVERIFY(run.fixture->connectVehicle(*run.fake, QStringLiteral("compinfo")));
    run.fake->startHeartbeats(200);
    run.vehicle = run.fixture->waitForVehicle(1);
    QVERIFY(run.vehicle);
    probe = std::make_unique<PingProbe>(run.fake.get());

    // The connect sequence goes on to the parameters.
    QTRY_VERIFY_WITH_TIMEOUT(_compInfoDone(run.vehicle), 40000);
    QTRY_VERIFY_WITH_TIMEOUT(run.fake->messageCount(MAVLINK_MSG_ID_PARAM_REQUEST_LIST) > 0, 20000);
    QVERIFY2(probe->keptAnswering(), qPrintable(probe->summary()));

    if (path.isEmpty()) {
        // The general file was taken and the bomb fetched.
        QVERIFY(run.vehicle->compInfoManager()->compInfoGeneral(1)->isMetaDataTypeSupported(COMP_METADATA_TYPE_PARAMETER));
        QCOMPARE(run.server->requestCount(MavlinkFTP::kCmdOpenFileRO), 2);
    }
    // Nothing of the bomb is used or cached (the general file is, where it came with its CRC).
    CompInfoParam* params = run.vehicle->compInfoManager()->compInfoParam(1);
    QVERIFY(params->factMetaDataForName(QStringLiteral("BOMB_PARAM"), FactMetaData::Float)->shortDescription().isEmpty());
    QCOMPARE(params->factMetaDataForName(QStringLiteral("MPC_XY_CRUISE"), FactMetaData::Float)->rawUnits(), QStringLiteral("m/s"));
    QCOMPARE(cache.numFiles(), cachedBefore + (path.isEmpty() ? 1 : 0));
    QVERIFY2(peakResidentBytes() - peakBefore < 128ll * 1024 * 1024,
             qPrintable(QStringLiteral("peak grew by %1 MB").arg((peakResidentBytes() - peakBefore) / (1024 * 1024))));
}

// A vehicle whose parameter and events metadata are valid files just below the 4 MiB cap,
// four times PX4's largest: read off the GUI thread, so the station keeps answering its
// pings, and taken whole, the first time from the vehicle and the second from the cache.
void ComponentInformationTest::largestMetadataReadOffTheGuiThread()
{
    const int count = 11500;
    const QByteArray params = manyParameters(count, QStringLiteral("big"));
    QVERIFY(params.size() > 3 * 1024 * 1024 && params.size() < RequestMetaDataTypeStateMachine::kMaxMetadataBytes);
    QByteArray events = R"({"components":{"1":{"namespace":"px4","supported_protocols":["health_and_arming_check"],)"
                        R"("event_groups":{"default":{"events":{)";
    for (int i = 1; i <= 8000; ++i) {
        events += QStringLiteral(R"(%1"%2":{"name":"big_event_%2","message":"Event %2 of a vehicle with a long list of them",)"
                                 R"("description":"An event described at length, as the large files of an autopilot are."})")
                      .arg(i > 1 ? QStringLiteral(",") : QString()).arg(i).toUtf8();
    }
    events += "}}}}}}";
    QJsonArray types;
    types.append(QJsonObject{ { "type", 1 }, { "uri", "mftp:///big-parameters.json.xz" }, { "fileCrc", double(crc(params)) } });
    types.append(QJsonObject{ { "type", 4 }, { "uri", "mftp:///big-events.json.xz" }, { "fileCrc", double(crc(events)) } });
    const QByteArray general = QJsonDocument(QJsonObject{ { "version", 1 }, { "metadataTypes", types }, { "salt", "big" } }).toJson();
    const QMap<QString, QByteArray> files{ { "/general.json", general },
                                           { "/big-parameters.json.xz", xz(params) },
                                           { "/big-events.json.xz", xz(events) } };

    ComponentInformationCache& cache = ComponentInformationCache::defaultInstance();
    const int cachedBefore = cache.numFiles();
    for (const bool fromCache : { false, true }) {
        Run run;
        run.fixture = std::make_unique<VehicleFixture>();
        run.fake = std::make_unique<FakeVehicle>(1, 1);
        run.server = std::make_unique<FakeFtpServer>(run.fake.get());
        for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
            run.server->addFile(it.key(), it.value());
        }
        // Megabytes over MAVLink FTP take the sanitized build longer than the time the
        // connect gives a step and the steps before the parameters: this case is about the
        // files, not about a poor link.
        QObject::connect(&run.fixture->manager, &MultiVehicleManager::vehicleAdded, &run.fixture->manager, [](Vehicle* vehicle) {
            vehicle->initialConnectStateMachine()->setStateTimeoutMsecs(600000);
            vehicle->initialConnectStateMachine()->setStepsBeforeParametersMsecs(600000);
        });
        const uint32_t generalCrc = crc(general);
        run.fake->setRequestableMessage(MAVLINK_MSG_ID_COMPONENT_INFORMATION, [generalCrc]() {
            mavlink_component_information_t info;
            memset(&info, 0, sizeof(info));
            strcpy(info.general_metadata_uri, "mftp:///general.json");
            info.general_metadata_file_crc = generalCrc;
            mavlink_message_t m;
            mavlink_msg_component_information_encode_chan(1, 1, MAVLINK_COMM_0, &m, &info);
            return m;
        });
        QVERIFY(run.fixture->connectVehicle(*run.fake, QStringLiteral("compinfo")));
        run.fake->startHeartbeats(200);
        run.vehicle = run.fixture->waitForVehicle(1);
        QVERIFY(run.vehicle);
        PingProbe probe(run.fake.get());
        QTRY_VERIFY_WITH_TIMEOUT(_compInfoDone(run.vehicle), 300000);
        QCOMPARE(run.server->requestCount(MavlinkFTP::kCmdOpenFileRO), fromCache ? 0 : 3);
        // A read done within one ping's time is judged when the next ping goes out.
        QTRY_VERIFY_WITH_TIMEOUT(probe.sent >= 2, 10000);
        QVERIFY2(probe.keptAnswering(), qPrintable(probe.summary()));
        CompInfoParam* holder = run.vehicle->compInfoManager()->compInfoParam(1);
        for (int index : { 0, count - 1 }) {
            QCOMPARE(holder->factMetaDataForName(QStringLiteral("P%1_big").arg(index), FactMetaData::Float)->shortDescription(),
                     QStringLiteral("Parameter %1").arg(index));
        }
        QVERIFY(run.vehicle->receivedEventsMetaData());
        QVERIFY(run.vehicle->checkHealthAndArmingChecksSupported(1));
        QCOMPARE(cache.numFiles(), cachedBefore + 3);
        run.fake->stopHeartbeats();
    }
}

// A connection whose metadata comes over the web, found, not found and from a server that
// does not answer, leaves no download folder in the temporary folder, empty or not, once
// its files are read.
void ComponentInformationTest::webDownloadsLeaveNoFolders()
{
    // Files of their own, not in the cache from the cases before.
    const QByteArray actuators = R"({"version":1,"outputs_v1":[],"from":"web"})";
    const QByteArray events = R"({"version":1,"components":{},"from":"web"})";
    LoopbackHttpServer http([&](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        if (request.path == "/actuators.json") {
            response.body = actuators;
        } else if (request.path == "/events.json") {
            response.body = events;
        } else if (request.path == "/translation.json") {
            response.body = "{}";
        } else {
            response.status = 404;
        }
        return response;
    });
    QVERIFY(http.isListening());
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const QString unanswered = QStringLiteral("http://127.0.0.1:%1/parameters.json").arg(closed.serverPort());
    closed.close();

    QJsonArray types;
    // Not found, then a fallback from a server that is gone.
    types.append(QJsonObject{ { "type", 1 }, { "uri", http.url(QStringLiteral("/parameters.json")) }, { "fileCrc", 1.0 },
                              { "uriFallback", unanswered }, { "fileCrcFallback", 2.0 } });
    // Found, with its CRC: kept in the cache.
    types.append(QJsonObject{ { "type", 4 }, { "uri", http.url(QStringLiteral("/events.json")) }, { "fileCrc", double(crc(events)) } });
    // Found, with a translation of no known CRC: that one is read and let go.
    types.append(QJsonObject{ { "type", 5 }, { "uri", http.url(QStringLiteral("/actuators.json")) }, { "fileCrc", double(crc(actuators)) },
                              { "translationUri", http.url(QStringLiteral("/translation.json")) } });
    const QByteArray general = QJsonDocument(QJsonObject{ { "version", 1 }, { "metadataTypes", types }, { "salt", "web" } }).toJson();
    {
        Run run;
        QVERIFY(_connect(run, QStringLiteral("mftp:///general.json"), crc(general), { { "/general.json", general } }));
        QVERIFY(run.vehicle->receivedEventsMetaData());
        QTRY_VERIFY(run.vehicle->compInfoManager()->findChildren<OrvFileDownload*>().isEmpty());
        QVERIFY2(http.requests.count() >= 4, qPrintable(QString::number(http.requests.count())));
        // The run's temporary folder (the fixture's own).
        const QDir temp(QDir::tempPath());
        QTRY_COMPARE(temp.entryList({ QStringLiteral("skyloom-download-*") }, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList());
        run.fake->stopHeartbeats();
    }
}
// The autopilot leaves the request for COMPONENT_INFORMATION unanswered: the request goes
// out as often as the protocol sends any message request, then the sequence goes on.
void ComponentInformationTest::unansweredRequestTriedAsOften()
{
    Run run;
    QVERIFY(_connect(run, QString(), 0, {}, [](FakeVehicle& fake) {
        FakeVehicle::MessageRequestRule silent;
        silent.silent = true;
        fake.setMessageRequestRule(MAVLINK_MSG_ID_COMPONENT_INFORMATION, silent);
    }));
    int requests = 0;
    for (const FakeVehicle::ReceivedCommand& command : run.fake->receivedCommands()) {
        if (command.command == MAV_CMD_REQUEST_MESSAGE && int(command.param1) == MAVLINK_MSG_ID_COMPONENT_INFORMATION) {
            ++requests;
        }
    }
    QCOMPARE(requests, MAVLinkProtocol::commandRetryCount(MAV_CMD_REQUEST_MESSAGE));
    QCOMPARE(requests, 3);
    ComponentInformationManager* manager = run.vehicle->compInfoManager();
    QCOMPARE(manager->progress(), 1.0f);
    QVERIFY(manager->compInfoGeneral(1)->urisByType().isEmpty());
}

QTEST_GUILESS_MAIN(ComponentInformationTest)
#include "tst_ComponentInformation.moc"
