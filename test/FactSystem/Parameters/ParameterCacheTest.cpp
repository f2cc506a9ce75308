#include "ParameterTestSupport.h"

#include <QDataStream>

// The parameter cache: tags, the set hash, hits that skip the download, stale sets,
// the bounded cache file reader and the store's own limits.
class ParameterCacheTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileCacheTag_data();
    void fileCacheTag();
    void volatileEntriesDoNotCount();
    void cacheHitLoadsWithoutDownload();
    void staleCacheIsNotUsed();
    void userFolderSetIsUsed();
    void unrequestedChangeAfterLoadStoresNewSet();
    void hashRequestRetriedOnceOnLowBandwidth_data();
    void hashRequestRetriedOnceOnLowBandwidth();
    void appsComponentLoadsAfterAutopilot();
    void cacheFileRoundTrip();
    void cacheFileReaderRefuses_data();
    void cacheFileReaderRefuses();
    void storeKeepsExistingTagAndEvictsOldest();
    void recencyIsTheAccessCounterNotTheFileTime();
    void setsOfTheEarlierStoreAreTakenIn();

private:
    void _addVehicleSet();
    // The vehicle's set (after _addVehicleSet) as the station stores it.
    ParameterManager::CacheMapName2ParamTypeVal _vehicleSet() const;

    std::unique_ptr<ParamTestEnvironment> _env = std::make_unique<ParamTestEnvironment>();
    std::unique_ptr<ParamFixture> _f;
};

void ParameterCacheTest::init()
{
    _f = std::make_unique<ParamFixture>();
    QVERIFY(_f->vehicle.link);
    _f->setFirmware(MAV_AUTOPILOT_PX4);
}

void ParameterCacheTest::cleanup()
{
    _f.reset();
}

void ParameterCacheTest::_addVehicleSet()
{
    _f->server.addGeneratedParameters(1, 300);
    _f->server.addParameter(1, QStringLiteral("ATT_VIBE_THRESH"), MAV_PARAM_TYPE_REAL32, 0.2f);
    _f->server.addParameter(1, QStringLiteral("BAT_N_CELLS"), MAV_PARAM_TYPE_INT8, -3);
}

ParameterManager::CacheMapName2ParamTypeVal ParameterCacheTest::_vehicleSet() const
{
    ParameterManager::CacheMapName2ParamTypeVal set;
    for (int i = 0; i < 302; i++) {
        const QString name = i < 300 ? QStringLiteral("PARAM_%1").arg(i, 4, 10, QLatin1Char('0')) : (i == 300 ? "ATT_VIBE_THRESH" : "BAT_N_CELLS");
        const int index = _f->server.indexOf(1, name);
        const auto& p = _f->server.component(1).params.at(index);
        set[name] = qMakePair(int(ParameterManager::mavTypeToFactType(p.type)), FakeParameterServer::decode(p.type, p.bytes));
    }
    return set;
}

void ParameterCacheTest::fileCacheTag_data()
{
    QTest::addColumn<qulonglong>("hash");
    QTest::addColumn<int>("component");
    QTest::addColumn<QString>("tag");
    QTest::newRow("0xabcd comp 1") << qulonglong(43981) << 1 << "0000abcd_01";
    QTest::newRow("0 apps") << qulonglong(0) << 40 << "00000000_40";
    QTest::newRow("max comp 154") << qulonglong(0xffffffffu) << 154 << "ffffffff_154";
}

void ParameterCacheTest::fileCacheTag()
{
    QFETCH(qulonglong, hash);
    QFETCH(int, component);
    QFETCH(QString, tag);
    QCOMPARE(ParameterManager::_getFileCacheTag(static_cast<unsigned long>(hash), component), tag);
}

void ParameterCacheTest::volatileEntriesDoNotCount()
{
    ParameterManager* m = _f->makeManager();
    ParameterManager::CacheMapName2ParamTypeVal set;
    set[QStringLiteral("VOLATILE_A")] = qMakePair(int(FactMetaData::Int32), QVariant(5));
    set[QStringLiteral("VOLATILE_B")] = qMakePair(int(FactMetaData::Float), QVariant(1.5f));
    _f->vehicle.setVolatile(QStringLiteral("VOLATILE_A"), FactMetaData::Int32);
    _f->vehicle.setVolatile(QStringLiteral("VOLATILE_B"), FactMetaData::Float);
    QCOMPARE(m->_processParamCache(set), 0u);
    set[QStringLiteral("PLAIN")] = qMakePair(int(FactMetaData::Uint8), QVariant(7));
    const uint32_t withPlain = m->_processParamCache(set);
    QVERIFY(withPlain != 0u);
    // Only the plain entry counts: the same as a set holding it alone.
    ParameterManager::CacheMapName2ParamTypeVal plainOnly;
    plainOnly[QStringLiteral("PLAIN")] = set[QStringLiteral("PLAIN")];
    QCOMPARE(m->_processParamCache(plainOnly), withPlain);
}

void ParameterCacheTest::cacheHitLoadsWithoutDownload()
{
    _addVehicleSet();
    const uint32_t hash = _f->server.hash(1);
    QVERIFY(_f->load());
    QCOMPARE(_f->server.requestListCount(), 1);
    const QString tagged = QDir(_f->cacheDir.path()).absoluteFilePath(ParameterManager::_getFileCacheTag(hash, 1) + ".cache");
    PARAM_WAIT_UNTIL(QFileInfo::exists(tagged), 2000);
    QVERIFY(QFileInfo::exists(tagged));
    // Every parameter of the vehicle: readable by the user alone.
    QCOMPARE(QFileInfo(tagged).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
             QFileDevice::Permissions());

    // A new connection of the same vehicle: the hash matches, nothing is downloaded.
    _f->server.clearRecords();
    ParameterManager* m = _f->makeManager();
    QList<float> progress;
    connect(m, &ParameterManager::loadProgressChanged, this, [&progress](float v) { progress.append(v); });
    QVERIFY(_f->load());
    QCOMPARE(m->parameterNames(1).count(), 302);
    QCOMPARE(m->getParameter(1, QStringLiteral("ATT_VIBE_THRESH"))->rawValue().toFloat(), 0.2f);
    QCOMPARE(m->getParameter(1, QStringLiteral("BAT_N_CELLS"))->rawValue().toInt(), -3);
    QVERIFY(!m->missingParameters());
    // The vehicle is told the cache was taken.
    PARAM_WAIT_UNTIL(_f->server.setCount(QStringLiteral("_HASH_CHECK")) == 1, 5000);
    QCOMPARE(_f->server.setCount(QStringLiteral("_HASH_CHECK")), 1);
    const auto set = _f->server.receivedSets().last();
    QCOMPARE(int(set.type), int(MAV_PARAM_TYPE_UINT32));
    uint32_t sentHash;
    memcpy(&sentHash, set.bytes, 4);
    QCOMPARE(sentHash, hash);
    QTest::qWait(m->waitingParamTimeoutMsecs() + 100);
    QCOMPARE(_f->server.requestListCount(), 0);
    QCOMPARE(_f->server.totalReadByIndexCount(), 0);
    QCOMPARE(_f->server.sentValueCount(), 0);
    // The progress animates up to 1 and returns to 0.
    PARAM_WAIT_UNTIL(!progress.isEmpty() && progress.last() == 0.0f, 3000);
    QVERIFY(progress.contains(1.0f));
    QCOMPARE(progress.last(), 0.0f);
}

void ParameterCacheTest::staleCacheIsNotUsed()
{
    _addVehicleSet();
    const uint32_t hash = _f->server.hash(1);
    // A set stored under the vehicle's tag whose contents are not the vehicle's.
    ParameterManager::CacheMapName2ParamTypeVal stale;
    stale[QStringLiteral("ATT_VIBE_THRESH")] = qMakePair(int(FactMetaData::Float), QVariant(9.5f));
    stale[QStringLiteral("STALE_ONLY")] = qMakePair(int(FactMetaData::Int32), QVariant(1));
    const QString offered = QDir(_f->cacheDir.path()).absoluteFilePath("offered.tmp");
    QVERIFY(ParameterManager::writeCacheFile(offered, stale));
    QVERIFY(!_f->cache.insert(ParameterManager::_getFileCacheTag(hash, 1), offered).isEmpty());

    QVERIFY(_f->load());
    QCOMPARE(_f->server.requestListCount(), 1);
    ParameterManager* m = _f->manager.get();
    QCOMPARE(m->getParameter(1, QStringLiteral("ATT_VIBE_THRESH"))->rawValue().toFloat(), 0.2f);
    QVERIFY(!m->parameterExists(1, QStringLiteral("STALE_ONLY")));
    QCOMPARE(_f->server.setCount(QStringLiteral("_HASH_CHECK")), 0);
}

void ParameterCacheTest::userFolderSetIsUsed()
{
    _addVehicleSet();
    _f->vehicle.userCache = _env->userCachePath();
    QDir(_env->userCachePath()).removeRecursively();
    QDir().mkpath(_env->userCachePath());
    // An unreadable file first, then the vehicle's set under a name of the user's choosing.
    QFile junk(QDir(_env->userCachePath()).absoluteFilePath("aaa_junk"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a parameter set");
    junk.close();
    QVERIFY(ParameterManager::writeCacheFile(QDir(_env->userCachePath()).absoluteFilePath("my vehicle.params"), _vehicleSet()));

    QVERIFY(_f->load());
    QTest::qWait(_f->manager->waitingParamTimeoutMsecs());
    QCOMPARE(_f->server.requestListCount(), 0);
    QCOMPARE(_f->manager->parameterNames(1).count(), 302);
    QCOMPARE(_f->manager->getParameter(1, QStringLiteral("BAT_N_CELLS"))->rawValue().toInt(), -3);
    QDir(_env->userCachePath()).removeRecursively();
}

void ParameterCacheTest::unrequestedChangeAfterLoadStoresNewSet()
{
    _addVehicleSet();
    QVERIFY(_f->load());
    const QDir store(_f->cacheDir.path());
    const QStringList setsAfterLoad = store.entryList({ QStringLiteral("*.cache") }, QDir::Files);
    // The vehicle changes a value on its own (for example from its own console or
    // another station), many times in a row.
    const int index = _f->server.indexOf(1, QStringLiteral("BAT_N_CELLS"));
    QList<uint32_t> hashes;
    for (int value = -4; value >= -23; value--) {
        FakeParameterServer::encode(MAV_PARAM_TYPE_INT8, value, _f->server.component(1).params[index].bytes);
        hashes << _f->server.hash(1);
        mavlink_message_t msg;
        char id[16] = "BAT_N_CELLS";
        uint8_t bytes[4];
        FakeParameterServer::encode(MAV_PARAM_TYPE_INT8, value, bytes);
        float f;
        memcpy(&f, bytes, 4);
        mavlink_msg_param_value_pack_chan(1, 1, MAVLINK_COMM_0, &msg, id, f, MAV_PARAM_TYPE_INT8, 302, static_cast<uint16_t>(index));
        _f->manager->processParamValueMsg(&msg);
        QCOMPARE(_f->manager->getParameter(1, QStringLiteral("BAT_N_CELLS"))->rawValue().toInt(), value);
    }
    // Stored under the hash of the last set, which is the vehicle's own new hash.
    const QString lastTag = ParameterManager::_getFileCacheTag(hashes.last(), 1);
    QTRY_VERIFY(!_f->cache.access(lastTag).isEmpty());
    const QString stored = _f->cache.access(lastTag);
    ParameterManager::CacheMapName2ParamTypeVal set;
    QCOMPARE(_f->manager->_processParamCache(stored, set), hashes.last());
    QCOMPARE(set[QStringLiteral("BAT_N_CELLS")].second.toInt(), -23);
    // The run of changes went into the cache once: the sets in between were never
    // stored, so they do not push other vehicles' sets out of the cache.
    QTest::qWait(1200);
    for (int i = 0; i + 1 < hashes.count(); i++) {
        QVERIFY(_f->cache.access(ParameterManager::_getFileCacheTag(hashes[i], 1)).isEmpty());
    }
    QCOMPARE(store.entryList({ QStringLiteral("*.cache") }, QDir::Files).count(), setsAfterLoad.count() + 1);
}

void ParameterCacheTest::hashRequestRetriedOnceOnLowBandwidth_data()
{
    QTest::addColumn<bool>("lowBandwidth");
    QTest::addColumn<int>("hashRequests");
    QTest::newRow("normal link") << false << 1;
    QTest::newRow("low bandwidth") << true << 2;
}

void ParameterCacheTest::hashRequestRetriedOnceOnLowBandwidth()
{
    QFETCH(bool, lowBandwidth);
    QFETCH(int, hashRequests);
    _f->vehicle.lowBw = lowBandwidth;
    _f->server.addGeneratedParameters(1, 5);
    _f->server.component(1).silent = true;
    ParameterManager* m = _f->makeManager();
    m->checkParamCache(0);
    // Three retry periods (6000 ms each on a real link).
    QTest::qWait(3 * 6000 / kTimeDivisor);
    QCOMPARE(_f->server.readByNameCount(QStringLiteral("_HASH_CHECK")), hashRequests);
}

void ParameterCacheTest::appsComponentLoadsAfterAutopilot()
{
    _f->server.addGeneratedParameters(1, 30);
    _f->server.addGeneratedParameters(ParameterManager::appsCompId, 12);
    // The apps component makes itself known by its heartbeat.
    mavlink_message_t hb;
    mavlink_msg_heartbeat_pack_chan(1, ParameterManager::appsCompId, MAVLINK_COMM_0, &hb, MAV_TYPE_ONBOARD_CONTROLLER, MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
    _f->fake.finalize(hb);
    ParameterManager* m = _f->makeManager();
    QSignalSpy appsReady(m, &ParameterManager::appsParametersReadyChanged);
    // The fake vehicle learns the station's port from the station's first message.
    m->checkParamCache(0);
    PARAM_WAIT_UNTIL(_f->server.readByNameCount(QStringLiteral("_HASH_CHECK")) >= 1, 5000);
    _f->fake.sendMessage(hb);
    PARAM_WAIT_UNTIL(_f->protocol.appsComponentSeen(), 5000);
    QVERIFY(_f->protocol.appsComponentSeen());
    PARAM_WAIT_UNTIL(m->parametersReady(), 10000);
    QVERIFY(m->parametersReady());
    PARAM_WAIT_UNTIL(appsReady.count() == 1, 10000);
    QCOMPARE(appsReady.count(), 1);
    QVERIFY(m->appsParametersReady());
    QCOMPARE(m->parameterNames(ParameterManager::appsCompId).count(), 12);
    QCOMPARE(m->parameterNames(1).count(), 30);
    QVERIFY(!m->missingParameters());
}

void ParameterCacheTest::cacheFileRoundTrip()
{
    QTemporaryDir dir;
    ParameterManager::CacheMapName2ParamTypeVal set;
    set[QStringLiteral("U8")] = qMakePair(int(FactMetaData::Uint8), QVariant(200));
    set[QStringLiteral("I8")] = qMakePair(int(FactMetaData::Int8), QVariant(-7));
    set[QStringLiteral("U32")] = qMakePair(int(FactMetaData::Uint32), QVariant(4000000000u));
    set[QStringLiteral("F")] = qMakePair(int(FactMetaData::Float), QVariant(0.2f));
    const QString file = dir.filePath("set");
    QVERIFY(ParameterManager::writeCacheFile(file, set));

    // The file is a plain Qt data stream of the map: Qt's own reader agrees.
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QDataStream ds(&f);
    QMap<QString, QPair<int, QVariant>> qtRead;
    ds >> qtRead;
    QCOMPARE(qtRead.count(), 4);
    QCOMPARE(qtRead[QStringLiteral("F")].second.userType(), int(QMetaType::Float));
    QCOMPARE(qtRead[QStringLiteral("U32")].second.userType(), int(QMetaType::UInt));

    ParameterManager::CacheMapName2ParamTypeVal back;
    QVERIFY(ParameterManager::readCacheFile(file, back));
    QCOMPARE(back.keys(), set.keys());
    QCOMPARE(back[QStringLiteral("F")].second.toFloat(), 0.2f);
    QCOMPARE(back[QStringLiteral("I8")].second.toInt(), -7);
    QCOMPARE(back[QStringLiteral("U32")].second.toUInt(), 4000000000u);
    QCOMPARE(back[QStringLiteral("U8")].first, int(FactMetaData::Uint8));
}

void ParameterCacheTest::cacheFileReaderRefuses_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("string value") << 0;
    QTest::newRow("variant map value") << 1;
    QTest::newRow("huge entry count") << 2;
    QTest::newRow("overlong name") << 3;
    QTest::newRow("truncated") << 4;
    QTest::newRow("value type outside parameters") << 5;
    QTest::newRow("negative count") << 6;
}

void ParameterCacheTest::cacheFileReaderRefuses()
{
    QFETCH(int, kind);
    QTemporaryDir dir;
    const QString file = dir.filePath("bad");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QDataStream ds(&f);
        ds.setVersion(QDataStream::Qt_5_15);
        QMap<QString, QPair<int, QVariant>> map;
        switch (kind) {
        case 0:
            map[QStringLiteral("A")] = qMakePair(int(FactMetaData::Int32), QVariant(QStringLiteral("text")));
            ds << map;
            break;
        case 1: {
            QVariantMap nested;
            nested[QStringLiteral("x")] = 1;
            map[QStringLiteral("A")] = qMakePair(int(FactMetaData::Int32), QVariant(nested));
            ds << map;
            break;
        }
        case 2:
            ds << qint32(5000000);
            ds << QStringLiteral("A") << qint32(5) << QVariant(1);
            break;
        case 3:
            map[QString(5000, QLatin1Char('N'))] = qMakePair(int(FactMetaData::Int32), QVariant(1));
            ds << map;
            break;
        case 4: {
            map[QStringLiteral("A")] = qMakePair(int(FactMetaData::Int32), QVariant(1));
            map[QStringLiteral("B")] = qMakePair(int(FactMetaData::Int32), QVariant(2));
            QByteArray bytes;
            QDataStream bs(&bytes, QIODevice::WriteOnly);
            bs.setVersion(QDataStream::Qt_5_15);
            bs << map;
            f.write(bytes.left(bytes.size() - 3));
            break;
        }
        case 5:
            map[QStringLiteral("A")] = qMakePair(int(FactMetaData::String), QVariant(1));
            ds << map;
            break;
        case 6:
            ds << qint32(-1);
            break;
        }
    }
    ParameterManager::CacheMapName2ParamTypeVal read;
    QVERIFY(!ParameterManager::readCacheFile(file, read));
    QVERIFY(read.isEmpty());
    // A manager hashing such a file sees nothing (hash 0, never a match).
    ParameterManager* m = _f->makeManager();
    QCOMPARE(m->_processParamCache(file, read), 0u);
}

void ParameterCacheTest::storeKeepsExistingTagAndEvictsOldest()
{
    QTemporaryDir dir;
    ParameterCache cache(QDir(dir.filePath("store")), 3);
    auto offer = [&dir](const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    };
    const QString first = cache.insert("00000001_01", offer("a", "first"));
    QVERIFY(!first.isEmpty());
    // The same tag again keeps the stored file and deletes the offered one.
    const QString offered = offer("b", "second");
    QCOMPARE(cache.insert("00000001_01", offered), first);
    QVERIFY(!QFile::exists(offered));
    QFile stored(first);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), QByteArray("first"));
    stored.close();

    for (int i = 2; i <= 4; i++) {
        QTest::qWait(20);
        QVERIFY(!cache.insert(QStringLiteral("0000000%1_01").arg(i), offer(QString::number(i), "x")).isEmpty());
    }
    QVERIFY(cache.access("00000001_01").isEmpty());
    QVERIFY(!cache.access("00000004_01").isEmpty());
    QVERIFY(cache.access("missing_01").isEmpty());
    // Tags name files inside the store only.
    QVERIFY(cache.access("../store/00000004_01").isEmpty());
    QVERIFY(cache.insert("../escape", offer("e", "x")).isEmpty());
    QVERIFY(!QFile::exists(dir.filePath("escape.cache")));
}

// Each stored set is a data file with a 16-byte record of its last use beside it; which
// set goes first when the store is full follows those records across a restart, also
// when the files' times say otherwise (a folder copied back from a backup).
void ParameterCacheTest::recencyIsTheAccessCounterNotTheFileTime()
{
    QTemporaryDir dir;
    const QDir folder(dir.filePath("store"));
    auto offer = [&dir](const QString& name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(name.toUtf8());
        return path;
    };
    const QStringList tags { "0000000a_01", "0000000b_01", "0000000c_01" };
    {
        ParameterCache cache(folder, 3);
        for (const QString& tag : tags) {
            QVERIFY(!cache.insert(tag, offer(tag)).isEmpty());
        }
        // A is used again: B is now the least recently used.
        QCOMPARE(cache.access(tags[0]), folder.filePath(tags[0] + ".cache"));
    }
    QCOMPARE(folder.entryList(QDir::Files, QDir::Name),
             QStringList({ "0000000a_01.cache", "0000000a_01.meta", "0000000b_01.cache", "0000000b_01.meta", "0000000c_01.cache",
                           "0000000c_01.meta" }));
    // The record read as bytes: magic 0x9A9CAD0E, version 0, counter (A's use came after
    // the three insertions 0, 1 and 2).
    QFile meta(folder.filePath(tags[0] + ".meta"));
    QVERIFY(meta.open(QIODevice::ReadOnly));
    QCOMPARE(meta.readAll(), QByteArray::fromHex("0ead9c9a" "00000000" "0300000000000000"));
    meta.close();
    // B's files look newest, A's oldest.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < tags.count(); i++) {
        const QDateTime time = i == 1 ? now.addDays(1) : now.addDays(-10 + i);
        for (const QString& suffix : { QStringLiteral(".cache"), QStringLiteral(".meta") }) {
            QFile file(folder.filePath(tags[i] + suffix));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
        }
    }

    // After a restart a fourth set pushes out B, the least recently used.
    ParameterCache restarted(folder, 3);
    QVERIFY(!restarted.insert("0000000d_01", offer("0000000d_01")).isEmpty());
    QVERIFY(restarted.access(tags[1]).isEmpty());
    QVERIFY(!QFile::exists(folder.filePath(tags[1] + ".meta")));
    QVERIFY(!restarted.access(tags[0]).isEmpty());
    QVERIFY(!restarted.access(tags[2]).isEmpty());
}

// Sets that an earlier version stored as "<tag>.params" are not lost: they become
// entries of the store, the most recent ones kept, and a vehicle with such a set's hash
// loads from it without a download.
void ParameterCacheTest::setsOfTheEarlierStoreAreTakenIn()
{
    _addVehicleSet();
    const uint32_t hash = _f->server.hash(1);
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const ParameterManager::CacheMapName2ParamTypeVal vehicleSet = _vehicleSet();
    ParameterManager::CacheMapName2ParamTypeVal other;
    other[QStringLiteral("OTHER")] = qMakePair(int(FactMetaData::Int32), QVariant(1));
    // Oldest first: another vehicle's set, then this vehicle's, then a third one.
    const QStringList earlier { ParameterManager::_getFileCacheTag(1, 1), ParameterManager::_getFileCacheTag(hash, 1),
                                ParameterManager::_getFileCacheTag(2, 40) };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < earlier.count(); i++) {
        const QString path = folder.filePath(earlier[i] + ".params");
        QVERIFY(ParameterManager::writeCacheFile(path, i == 1 ? vehicleSet : other));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(now.addSecs(-100 + 10 * i), QFileDevice::FileModificationTime));
    }
    // Neither a name the station made nor a set.
    QVERIFY(ParameterManager::writeCacheFile(folder.filePath("my copy.params"), other));
    QFile stray(folder.filePath("notes.txt"));
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.close();

    ParameterCache cache(folder, 2);
    QStringList kept { earlier[1] + ".cache", earlier[1] + ".meta", earlier[2] + ".cache", earlier[2] + ".meta" };
    kept.sort();
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), kept);
    // The newer of the two is the more recent entry: a third insertion pushes out the other.
    QVERIFY(!cache.insert("0000000f_01", [&dir]() {
        const QString path = dir.filePath("offered");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }()).isEmpty());
    QVERIFY(cache.access(earlier[1]).isEmpty());
    QVERIFY(!cache.access(earlier[2]).isEmpty());

    // Once more from the earlier store, this time with room for it.
    QTemporaryDir second;
    QVERIFY(ParameterManager::writeCacheFile(QDir(second.path()).filePath(earlier[1] + ".params"), vehicleSet));
    ParameterCache taken(QDir(second.path()), 200);
    ParameterManager* m = _f->makeManager();
    m->setParameterCache(&taken);
    QVERIFY(_f->load());
    QCOMPARE(m->parameterNames(1).count(), 302);
    QCOMPARE(m->getParameter(1, QStringLiteral("BAT_N_CELLS"))->rawValue().toInt(), -3);
    PARAM_WAIT_UNTIL(_f->server.setCount(QStringLiteral("_HASH_CHECK")) == 1, 5000);
    QCOMPARE(_f->server.setCount(QStringLiteral("_HASH_CHECK")), 1);
    QCOMPARE(_f->server.requestListCount(), 0);
}

QTEST_GUILESS_MAIN(ParameterCacheTest)
#include "ParameterCacheTest.moc"
