/*
 * Checks the name, path, URL and file helpers of the file dialog controller by comparing results
 * with expected values. Tests that touch the disk work inside a QTemporaryDir, which removes its
 * contents when it goes out of scope. The remaining ones pass strings and URLs only and create no
 * files. Each test function builds its own controller, so no case depends on an earlier one.
 */
#include "OrvFileDialogController.h"

#include <QTemporaryDir>
#include <QtTest>

class OrvFileDialogControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void getFiles_data();
    void getFiles();
    void getFilesOfMissingFolder();
    void filenameWithExtension_data();
    void filenameWithExtension();
    void fullyQualifiedFilename_data();
    void fullyQualifiedFilename();
    void existsAndDelete();
    void urlToLocalFile_data();
    void urlToLocalFile();
    void mobilePathWarnsEveryCall();
    void addExtension_data();
    void addExtension();
};

// Extensions match regardless of case here, so "plan" also finds X.PLAN. The expected order is
// case-sensitive, with upper-case names ahead of lower-case ones: X.PLAN precedes b.plan. An empty
// extension list means no filter.
void OrvFileDialogControllerTest::getFiles_data()
{
    QTest::addColumn<QStringList>("extensions");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("plan and waypoints") << QStringList({"plan", "waypoints"})
                                        << QStringList({"A.plan", "X.PLAN", "b.plan", "c.waypoints"});
    QTest::newRow("every file") << QStringList()
                                << QStringList({"A.plan", "X.PLAN", "b.plan", "c.waypoints", "d.txt"});
    QTest::newRow("txt only") << QStringList({"txt"}) << QStringList({"d.txt"});
}

void OrvFileDialogControllerTest::getFiles()
{
    QFETCH(QStringList, extensions);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    // Created in a different order than expected back, so the test does not pass by mere creation
    // order.
    for (const char* name : {"b.plan", "A.plan", "c.waypoints", "d.txt", "X.PLAN"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A folder whose name matches the filter must not be listed, nor may it appear when there is
    // no filter.
    QVERIFY(QDir(dir.path()).mkdir("sub.plan"));
    OrvFileDialogController controller;
    QCOMPARE(controller.getFiles(dir.path(), extensions), expected);
}

void OrvFileDialogControllerTest::getFilesOfMissingFolder()
{
    QTemporaryDir dir;
    OrvFileDialogController controller;
    // A missing folder yields an empty list, the same result as a folder without matches.
    QVERIFY(controller.getFiles(dir.filePath("missing"), {"plan"}).isEmpty());
}

// A name is left alone if it already ends in a dot plus any of the listed extensions; otherwise
// the first one is appended. Unlike in getFiles(), case matters: X.PLAN becomes X.PLAN.plan.
// "missionplan" ends in the right letters but lacks the dot, so it is completed too.
void OrvFileDialogControllerTest::filenameWithExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("extensions");
    QTest::addColumn<QString>("expected");
    QTest::newRow("completed with first") << "mission" << QStringList({"plan", "waypoints"}) << "mission.plan";
    QTest::newRow("second already there") << "mission.waypoints" << QStringList({"plan", "waypoints"})
                                          << "mission.waypoints";
    QTest::newRow("case-sensitive suffix") << "X.PLAN" << QStringList({"plan"}) << "X.PLAN.plan";
    QTest::newRow("no dot before extension") << "missionplan" << QStringList({"plan"}) << "missionplan.plan";
    QTest::newRow("no extensions") << "mission" << QStringList() << "mission";
}

void OrvFileDialogControllerTest::filenameWithExtension()
{
    QFETCH(QString, name);
    QFETCH(QStringList, extensions);
    QFETCH(QString, expected);
    OrvFileDialogController controller;
    QCOMPARE(controller.filenameWithExtension(name, extensions), expected);
}

// Folder and name are joined with a "/" whatever the folder ends in, so "/data/" gives a double
// slash. The name "a" is completed to a.kml on the way.
void OrvFileDialogControllerTest::fullyQualifiedFilename_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "/data" << "/data/a.kml";
    QTest::newRow("trailing separator kept") << "/data/" << "/data//a.kml";
}

void OrvFileDialogControllerTest::fullyQualifiedFilename()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    OrvFileDialogController controller;
    QCOMPARE(controller.fullyQualifiedFilename(folder, "a", {"kml"}), expected);
}

void OrvFileDialogControllerTest::existsAndDelete()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.plan");
    OrvFileDialogController controller;
    QVERIFY(!controller.fileExists(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Closed before deletion, because some platforms refuse to delete a file that is still open.
    file.close();
    QVERIFY(controller.fileExists(path));
    // Folders count as existing too, so a true result does not prove that the path is a file.
    QVERIFY(controller.fileExists(dir.path()));
    controller.deleteFile(path);
    QVERIFY(!controller.fileExists(path));
}

// Only the file scheme has a local path. Other schemes, including content URLs, give an empty
// string, which callers have to handle.
void OrvFileDialogControllerTest::urlToLocalFile_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file url") << QUrl("file:///tmp/a b.plan") << "/tmp/a b.plan";
    QTest::newRow("http url") << QUrl("http://127.0.0.1/a.plan") << "";
    QTest::newRow("content url") << QUrl("content://provider/doc/1") << "";
}

void OrvFileDialogControllerTest::urlToLocalFile()
{
    QFETCH(QUrl, url);
    QFETCH(QString, expected);
    OrvFileDialogController controller;
    QCOMPARE(controller.urlToLocalFile(url), expected);
}

void OrvFileDialogControllerTest::mobilePathWarnsEveryCall()
{
    OrvFileDialogController controller;
    const char* warning = "OrvFileDialogController::fullFolderPathToShortMobilePath should only be used in mobile builds";
    // Each registration covers one message, and Qt Test fails the function if an expected message
    // never arrives. Two registrations for two calls thus prove that the warning is repeated, not
    // limited to the first use. The path itself comes back unchanged.
    QTest::ignoreMessage(QtWarningMsg, warning);
    QTest::ignoreMessage(QtWarningMsg, warning);
    QCOMPARE(controller.fullFolderPathToShortMobilePath("/a/b"), QStringLiteral("/a/b"));
    QCOMPARE(controller.fullFolderPathToShortMobilePath("/c"), QStringLiteral("/c"));
}

// The dot in front of the extension is optional and never doubled. The check for an existing
// suffix is case-sensitive, so x.LOG becomes x.LOG.log. An empty extension leaves the URL as it
// is, without a trailing dot.
void OrvFileDialogControllerTest::addExtension_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QUrl>("expected");
    QTest::newRow("without dot") << QUrl("file:///tmp/x") << "log" << QUrl("file:///tmp/x.log");
    QTest::newRow("with dot") << QUrl("file:///tmp/x") << ".log" << QUrl("file:///tmp/x.log");
    QTest::newRow("already there") << QUrl("file:///tmp/x.log") << "log" << QUrl("file:///tmp/x.log");
    QTest::newRow("case-sensitive") << QUrl("file:///tmp/x.LOG") << "log" << QUrl("file:///tmp/x.LOG.log");
    QTest::newRow("empty extension") << QUrl("file:///tmp/x") << "" << QUrl("file:///tmp/x");
}

void OrvFileDialogControllerTest::addExtension()
{
    QFETCH(QUrl, url);
    QFETCH(QString, extension);
    QFETCH(QUrl, expected);
    OrvFileDialogController controller;
    QCOMPARE(controller.addExtension(url, extension), expected);
}

QTEST_GUILESS_MAIN(OrvFileDialogControllerTest)
#include "OrvFileDialogControllerTest.moc"
