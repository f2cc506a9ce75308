/*
 * Runs PhotoFileStore on temporary directories and checks the files it writes, the ids it lists
 * and the signals it emits. Photos enter through add(), which files them in a folder made from the
 * vehicle name and the photo's XMP, or by lying on disk before the store scans its location. An id
 * is the path of the full-size photo relative to the location, so a thumbnail and its full-size
 * photo share one id. Each test builds its own store, and a spy has to be connected before the
 * step it watches.
 */
#include <QtTest>

#include "PhotoFileStore.h"
#include "PhotoTestJpeg.h"
#include "Utility/PeakResidentMemory.h"

using namespace phototest;

namespace {
QByteArray photo(const QString& xmpDescriptions = QString())
{
    return xmpDescriptions.isEmpty() ? jpeg({}) : jpeg({xmpSegment(xmpPacket(xmpDescriptions))});
}

QSet<QString> ids(const QSignalSpy& spy, int index)
{
    return spy.at(index).at(0).value<QSet<QString>>();
}

// A file of that size that takes no disk: a hole, read back as zeros.
bool sparseFile(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}
}

class PhotoFileStoreTest : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy keeps arguments as QVariant, which needs the id set known to the meta-type system
    // before the first spy is made.
    void initTestCase() { qRegisterMetaType<QSet<QString>>(); }

    void thumbnailThenFullSize()
    {
        QTemporaryDir dir;
        PhotoFileStore store(dir.path());
        QSignalSpy added(&store, &PhotoFileStoreInterface::added);
        // The width query marks the download as a thumbnail: the store puts "thumb" before the
        // file name. The space in the vehicle name becomes an underscore.
        const QUrl thumbUrl("http://127.0.0.1/photos/DSC01.jpg?width=2048");
        const QString thumb = store.add(thumbUrl, "Alpha 2", photo());
        QCOMPARE(thumb, QString("Alpha_2/thumbDSC01.jpg"));
        QCOMPARE(added.count(), 1);
        // The signal names the id, Alpha_2/DSC01.jpg, not the thumbDSC01.jpg just written, so a
        // listener need not know which of the two files exists.
        QCOMPARE(ids(added, 0), QSet<QString>({"Alpha_2/DSC01.jpg"}));
        QVERIFY(store.isDownloadable("Alpha_2/DSC01.jpg"));
        QCOMPARE(store.filePath("Alpha_2/DSC01.jpg"), QDir(dir.path()).filePath("Alpha_2/thumbDSC01.jpg"));

        // The same file again is refused and keeps its contents.
        QCOMPARE(store.add(thumbUrl, "Alpha 2", photo("<rdf:Description a=\"1\"/>")), QString());
        // A refused add is silent: the empty path is what tells the caller, and the count stays at
        // 1.
        QCOMPARE(added.count(), 1);

        // The full-size photo follows: same id, the first source kept.
        QCOMPARE(store.add(QUrl("http://127.0.0.1/other/DSC01.jpg"), "Alpha 2", photo()), QString("Alpha_2/DSC01.jpg"));
        QCOMPARE(added.count(), 2);
        QCOMPARE(ids(added, 1), QSet<QString>({"Alpha_2/DSC01.jpg"}));
        // With both files on disk the full-size one wins over the thumbnail, and ids() still holds
        // one entry for the pair.
        QCOMPARE(store.filePath("Alpha_2/DSC01.jpg"), QDir(dir.path()).filePath("Alpha_2/DSC01.jpg"));
        QCOMPARE(store.ids(), QSet<QString>({"Alpha_2/DSC01.jpg"}));
    }

    void foldersFromTheMetadata()
    {
        QTemporaryDir dir;
        PhotoFileStore store(dir.path());
        // The uuid comes as an attribute and the flight as an element; both spellings are read.
        // Vehicle and uuid are joined with an underscore and the flight is a folder below: "Alpha
        // 2", u1 and f9 give Alpha_2_u1/f9.
        const QString path = store.add(QUrl("http://127.0.0.1/p/IMG_1.jpg"), "Alpha 2",
                                       photo("<rdf:Description PX4:vehicle_uuid=\"u1\"><PX4:flight_uid>f9</PX4:flight_uid>"
                                             "</rdf:Description>"));
        QCOMPARE(path, QString("Alpha_2_u1/f9/IMG_1.jpg"));
        QVERIFY(QFile::exists(QDir(dir.path()).filePath(path)));
    }

    void everyFileStaysInside_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("vehicle");
        QTest::addColumn<QString>("xmp");
        QTest::addColumn<bool>("refused");
        // Percent codes are decoded before the name is taken: %2E%2E%2F%2E%2E%2Fevil.jpg becomes
        // ../../evil.jpg, whose last part evil.jpg is an acceptable name, so this row is not
        // refused.
        QTest::newRow("dot-dot in the file name") << "http://127.0.0.1/p/%2E%2E%2F%2E%2E%2Fevil.jpg" << "A" << "" << false;
        QTest::newRow("slash in the file name") << "http://127.0.0.1/p/a%2Fb.jpg" << "A" << "" << false;
        QTest::newRow("dot-dot name") << "http://127.0.0.1/p/%2E%2E" << "A" << "" << true;
        QTest::newRow("nul in the file name") << "http://127.0.0.1/p/a%00b.jpg" << "A" << "" << true;
        QTest::newRow("vehicle name leaves") << "http://127.0.0.1/p/x.jpg" << "../../outside" << "" << true;
        QTest::newRow("absolute vehicle name") << "http://127.0.0.1/p/x.jpg" << "/tmp" << "" << true;
        QTest::newRow("no vehicle name") << "http://127.0.0.1/p/x.jpg" << "" << "" << true;
        QTest::newRow("flight leaves") << "http://127.0.0.1/p/x.jpg" << "A"
                                        << "<rdf:Description PX4:flight_uid=\"../../../outside\"/>" << true;
        // Joined to the vehicle, the folder reads A_/../../../outside: A_ is one level down, so
        // three steps up end two levels above the location.
        QTest::newRow("uuid leaves") << "http://127.0.0.1/p/x.jpg" << "A"
                                      << "<rdf:Description PX4:vehicle_uuid=\"/../../../outside\"/>" << true;
    }

    void everyFileStaysInside()
    {
        QFETCH(QString, url);
        QFETCH(QString, vehicle);
        QFETCH(QString, xmp);
        QFETCH(bool, refused);
        // The location is a subfolder of the directory searched below, so a file that climbs out
        // by one level is still found.
        QTemporaryDir parent;
        const QString location = QDir(parent.path()).filePath("photos");
        QDir().mkpath(location);
        PhotoFileStore store(location);
        const QString path = store.add(QUrl(url), vehicle, photo(xmp));
        // Whatever was written lies inside the location (a decoded name keeps only
        // its last part); names that would leave it are refused.
        QDirIterator it(parent.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // The slash after the location matters: without it a file in a sibling folder such as
            // photos2 would count as inside.
            QVERIFY2(file.startsWith(location + "/"), qPrintable(file));
        }
        QVERIFY(path.isEmpty() || QFileInfo(QDir(location).filePath(path)).canonicalFilePath().startsWith(QFileInfo(location).canonicalFilePath() + "/"));
        QCOMPARE(path.isEmpty(), refused);
    }

    void onlyPicturesAreKept()
    {
        QTemporaryDir dir;
        PhotoFileStore store(dir.path());
        // The address ends in .jpg, so the refusal has to come from the bytes.
        QCOMPARE(store.add(QUrl("http://127.0.0.1/p/page.jpg"), "A", QByteArray("<html>not a photo</html>")), QString());
        QVERIFY(store.ids().isEmpty());
    }

    void existsMatchesWithinTheVehicle()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("Alpha_1/f1");
        QDir(dir.path()).mkpath("Bravo_1_u7/f2");
        for (const char* file : {"Alpha_1/f1/IMG.jpg", "Bravo_1_u7/f2/IMG.jpg"}) {
            QFile f(QDir(dir.path()).filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // As the store files them: a photo in a uuid folder carries that uuid.
            f.write(QByteArray(file).startsWith("Bravo") ? photo("<rdf:Description PX4:vehicle_uuid=\"u7\"/>") : photo());
        }
        PhotoFileStore store(dir.path());
        // A photo found by the scan has no known source address, so there is nothing to download
        // it from yet.
        QVERIFY(!store.isDownloadable("Alpha_1/f1/IMG.jpg"));
        // exists() is more than a question: on a match it records the address as the photo's
        // source, which the isDownloadable() checks that follow observe.
        QVERIFY(store.exists(QUrl("http://127.0.0.1/x/IMG.jpg?x=1"), "Bravo 1"));
        // Bravo's photo (in its uuid folder) takes the source, Alpha's keeps none.
        QVERIFY(store.isDownloadable("Bravo_1_u7/f2/IMG.jpg"));
        QVERIFY(!store.isDownloadable("Alpha_1/f1/IMG.jpg"));
        QVERIFY(!store.exists(QUrl("http://127.0.0.1/x/OTHER.jpg"), "Bravo 1"));
        // A photo of the same name from a vehicle the store holds nothing of is new.
        QVERIFY(!store.exists(QUrl("http://127.0.0.1/x/IMG.jpg"), "Charlie 3"));
        // "Alpha 1" is not "Alpha 10".
        QVERIFY(!store.exists(QUrl("http://127.0.0.1/x/IMG.jpg"), "Alpha 10"));
        QVERIFY(store.exists(QUrl("http://127.0.0.1/x/IMG.jpg"), "Alpha 1"));
    }

    void existsMatchesTheVehicleFolderWhole_data()
    {
        QTest::addColumn<QString>("writer");  // empty: the file was there before the store started
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("asker");
        QTest::addColumn<bool>("found");
        QTest::newRow("on disk, Alpha 2's photo, asked by Alpha") << "" << "" << "Alpha" << false;
        QTest::newRow("on disk, Alpha 2's photo, asked by Alpha 2") << "" << "" << "Alpha 2" << true;
        // The folder name alone cannot settle this row: the file's own XMP says uuid 2, so Alpha_2
        // here reads as Alpha plus 2.
        QTest::newRow("on disk, Alpha's photo of uuid 2, asked by Alpha") << "" << "2" << "Alpha" << true;
        QTest::newRow("stored, Alpha 2's photo, asked by Alpha") << "Alpha 2" << "" << "Alpha" << false;
        QTest::newRow("stored, Alpha's photo of uuid 2, asked by Alpha 2") << "Alpha" << "2" << "Alpha 2" << false;
        QTest::newRow("stored, Alpha's photo of uuid 2, asked by Alpha") << "Alpha" << "2" << "Alpha" << true;
    }

    // "Alpha_2" is the folder of vehicle "Alpha 2", and of vehicle "Alpha" only for
    // photos of uuid 2: a photo of the one is not taken for the other's.
    void existsMatchesTheVehicleFolderWhole()
    {
        QFETCH(QString, writer);
        QFETCH(QString, uuid);
        QFETCH(QString, asker);
        QFETCH(bool, found);
        QTemporaryDir dir;
        const QByteArray data = uuid.isEmpty() ? photo() : photo(QStringLiteral("<rdf:Description PX4:vehicle_uuid=\"%1\"/>").arg(uuid));
        if (writer.isEmpty()) {
            QVERIFY(QDir(dir.path()).mkpath("Alpha_2"));
            QFile f(QDir(dir.path()).filePath("Alpha_2/IMG.jpg"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(data);
        }
        PhotoFileStore store(dir.path());
        if (!writer.isEmpty()) {
            // Both writers end in the same folder: "Alpha 2" by its underscore, "Alpha" by the
            // joined uuid 2. The ids are therefore equal in every row, and exists() has to tell
            // the vehicles apart by something else.
            QCOMPARE(store.add(QUrl("http://127.0.0.1/p/IMG.jpg"), writer, data), QString("Alpha_2/IMG.jpg"));
        }
        QCOMPARE(store.ids(), QSet<QString>({"Alpha_2/IMG.jpg"}));
        QCOMPARE(store.exists(QUrl("http://127.0.0.1/x/IMG.jpg"), asker), found);
    }

    void readAsksForTheFullSizePhoto()
    {
        QTemporaryDir dir;
        PhotoFileStore store(dir.path());
        store.add(QUrl("http://127.0.0.1/p/DSC02.jpg?width=2048"), "A", photo());
        QSignalSpy needed(&store, &PhotoFileStoreInterface::fullSizePhotoNeeded);
        // The flag works both ways: going in, true says that a thumbnail will do; coming out, it
        // says whether the bytes are a thumbnail's.
        bool thumbnail = true;
        QVERIFY(store.read("A/DSC02.jpg", thumbnail).toByteArray().startsWith("\xff\xd8"));
        QVERIFY(thumbnail);
        QCOMPARE(needed.count(), 0);
        // Now the full size is asked for. The store still answers with the thumbnail it has, sets
        // the flag to true and emits fullSizePhotoNeeded.
        thumbnail = false;
        QVERIFY(store.read("A/DSC02.jpg", thumbnail).isValid());
        QVERIFY(thumbnail);
        QCOMPARE(needed.count(), 1);
        // The width query is gone, so the address is that of the full-size photo; the vehicle name
        // goes along as the second argument.
        QCOMPARE(needed.at(0).at(0).toString(), QString("http://127.0.0.1/p/DSC02.jpg"));
        QCOMPARE(needed.at(0).at(1).toString(), QString("A"));
    }

    void largeFilesAreNotRead_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("onlyThumbnail");
        QTest::addColumn<bool>("readable");
        const qint64 bound = PhotoFileStore::maxReadBytes;
        QTest::newRow("as large as a photo can be") << bound << false << true;
        QTest::newRow("one byte larger") << bound + 1 << false << false;
        // 1.5 GiB is 1610612736 and still fits a 32-bit int, 3 GiB is 3221225472 and does not. The
        // qint64 factor comes first so that the product is not computed in int.
        QTest::newRow("1.5 GiB") << qint64(1536) * 1024 * 1024 << false << false;
        QTest::newRow("3 GiB thumbnail") << qint64(3) * 1024 * 1024 * 1024 << true << false;
        // An empty file is readable: it gives a valid QVariant without bytes, distinct from the
        // invalid one for a refused file.
        QTest::newRow("empty") << qint64(0) << false << true;
    }

    // A file in the photo folder larger than any photo is not read: the store gives no
    // bytes for it (the gallery lists it as a photo it cannot show) and its memory never
    // holds more than a photo's worth.
    void largeFilesAreNotRead()
    {
        QFETCH(qint64, size);
        QFETCH(bool, onlyThumbnail);
        QFETCH(bool, readable);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("V");
        QVERIFY(sparseFile(QDir(dir.path()).filePath(onlyThumbnail ? "V/thumbBIG.jpg" : "V/BIG.jpg"), size));
        PhotoFileStore store(dir.path());
        QCOMPARE(store.ids(), QSet<QString>({"V/BIG.jpg"}));

        // Restarted after the store has scanned, so the peak covers the read and not the set-up.
        QVERIFY(restartPeakResident());
        const qint64 before = processStatusKb("VmRSS:") * 1024;
        bool thumbnail = false;
        const QVariant bytes = store.read("V/BIG.jpg", thumbnail);
        const qint64 growth = peakResidentBytes() - before;
        // What it returns, and little more.
        const qint64 slack = 16 * 1024 * 1024;
        // A refused 3 GiB file may thus cost less than 16 MiB, and a readable one its own size
        // plus that.
        QVERIFY2(growth < (readable ? size : 0) + slack, qPrintable(QStringLiteral("peak grew by %1 bytes").arg(growth)));
        QCOMPARE(bytes.isValid(), readable);
        if (readable) {
            QCOMPARE(bytes.toByteArray().size(), int(size));
            QCOMPARE(bytes.toByteArray().count('\0'), int(size));
        } else {
            QVERIFY(thumbnail);
        }
    }

    void removeTidiesFolders()
    {
        QTemporaryDir dir;
        PhotoFileStore store(dir.path());
        const QString xmp = "<rdf:Description PX4:flight_uid=\"f1\"/>";
        store.add(QUrl("http://127.0.0.1/p/1.jpg"), "V", photo(xmp));
        store.add(QUrl("http://127.0.0.1/p/2.jpg"), "V", photo(xmp));
        QSignalSpy removed(&store, &PhotoFileStoreInterface::removed);
        store.remove({"V/f1/1.jpg", "no/such.jpg"});
        // The signal reports the ids as they were asked for, the unknown one included.
        QCOMPARE(ids(removed, 0), QSet<QString>({"V/f1/1.jpg", "no/such.jpg"}));
        QVERIFY(QDir(dir.path()).exists("V/f1"));
        store.remove({"V/f1/2.jpg"});
        // Removing the last photo clears V/f1 and then V, but stops at the location itself.
        QVERIFY(!QDir(dir.path()).exists("V"));
        QVERIFY(QDir(dir.path()).exists());
    }

    void rescanMakesOneEntryPerPhoto()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("V");
        // The files stay empty: the scan goes by name and does not look for picture data. X.jpg
        // and thumbX.jpg fold into one id, and top.jpg, outside a vehicle folder, keeps its bare
        // name.
        for (const char* file : {"V/X.jpg", "V/thumbX.jpg", "top.jpg"}) {
            QFile f(QDir(dir.path()).filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        PhotoFileStore store;
        QSignalSpy removed(&store, &PhotoFileStoreInterface::removed);
        QSignalSpy added(&store, &PhotoFileStoreInterface::added);
        store.setLocation(dir.path());
        QCOMPARE(store.ids(), QSet<QString>({"V/X.jpg", "top.jpg"}));
        QCOMPARE(added.count(), 1);
        // Setting the video location makes the store scan again: the known ids are reported
        // removed, and added fires once more.
        store.setVideoLocation(QDir(dir.path()).filePath("video"));
        QCOMPARE(removed.count(), 2);
        QCOMPARE(ids(removed, 1), QSet<QString>({"V/X.jpg", "top.jpg"}));
        QCOMPARE(added.count(), 2);
    }

    void emptyLocationDoesNothing()
    {
        PhotoFileStore store;
        QSignalSpy removed(&store, &PhotoFileStoreInterface::removed);
        QCOMPARE(store.add(QUrl("http://127.0.0.1/p/x.jpg"), "A", photo()), QString());
        store.remove({"x"});
        QCOMPARE(removed.count(), 0);
        bool thumbnail = false;
        QVERIFY(!store.read("x", thumbnail).isValid());
        QVERIFY(store.filePath("x").isEmpty());
        QVERIFY(!store.isDownloadable("x"));
    }
};

QTEST_GUILESS_MAIN(PhotoFileStoreTest)
#include "PhotoFileStoreTest.moc"
