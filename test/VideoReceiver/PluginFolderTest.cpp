/*
 * Lays out a temporary install/bin for each data row, runs a copy of the probe program there as a
 * child process and compares the two GStreamer variables it prints with what the row expects. The
 * probe's path comes from an environment variable that must be set for the test. Both GStreamer
 * variables are removed from the child's environment, so a value that is printed was set inside
 * the child.
 */
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// The video library's plugin folder ("gstreamer-plugins" beside the program or one
// folder above it) holds code the program loads: it is used only when it is a folder
// that no one but its owner, this user or root, may write. A copy of a small program
// that starts the library, in folders of each kind, says what it was given.
class PluginFolderTest : public QObject
{
    Q_OBJECT

private slots:
    void onlyAFolderOnlyItsOwnerWritesIsUsed_data()
    {
        QTest::addColumn<QString>("where");   // "beside", "above" or "" (none)
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherOwner");
        QTest::addColumn<bool>("used");
        QTest::newRow("none") << "" << true << 0755 << false << false;
        QTest::newRow("beside, only its owner writes") << "beside" << true << 0755 << false << true;
        QTest::newRow("above, only its owner writes") << "above" << true << 0700 << false << true;
        // 0775 has the group's write bit, 0757 that of others and 0777 both; any of them must rule
        // the folder out.
        QTest::newRow("group may write") << "beside" << true << 0775 << false << false;
        QTest::newRow("others may write") << "beside" << true << 0757 << false << false;
        QTest::newRow("others may write above") << "above" << true << 0777 << false << false;
        // Only its owner may write this file, so being no folder is the one reason left to refuse
        // it.
        QTest::newRow("a file") << "beside" << false << 0644 << false << false;
        QTest::newRow("another user's") << "beside" << true << 0755 << true << false;
    }

    void onlyAFolderOnlyItsOwnerWritesIsUsed()
    {
        QFETCH(QString, where);
        QFETCH(bool, isFolder);
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        QFETCH(bool, used);
        if (otherOwner && ::geteuid() != 0) {
            QSKIP("Only root can hand a folder to another user");
        }
        // The folder is looked for relative to the executable, so each row gets a fresh tree with
        // its own copy.
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("install/bin"));
        const QString bin = root.filePath("install/bin");
        const QString program = bin + "/probe";
        QVERIFY(QFile::copy(qEnvironmentVariable("SKYLOOM_PLUGIN_FOLDER_PROBE"), program));
        QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QString folder;
        if (!where.isEmpty()) {
            // cleanPath turns "install/bin/../gstreamer-plugins" into "install/gstreamer-plugins",
            // the form the printed path is compared with.
            folder = QDir::cleanPath(where == "beside" ? bin + "/gstreamer-plugins" : bin + "/../gstreamer-plugins");
            if (isFolder) {
                QVERIFY(QDir().mkpath(folder));
            } else {
                QFile file(folder);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
            // Set explicitly because the umask cuts the mode of a newly made folder.
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
            if (otherOwner) {
                QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
            }
        }

        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("GST_PLUGIN_PATH");
        env.remove("GST_PLUGIN_SCANNER");
        // Keeps GStreamer's plugin registry out of the user's own cache.
        env.insert("XDG_CACHE_HOME", _cache.path());
        probe.setProcessEnvironment(env);
        probe.start(program, QStringList());
        QVERIFY(probe.waitForFinished(60000));
        QCOMPARE(probe.exitCode(), 0);
        const QStringList lines = QString::fromLocal8Bit(probe.readAllStandardOutput()).split('\n');
        // section('=', 1) takes all that follows the first '=', so a path may itself contain one.
        // A missing line gives an empty string.
        const QString path = lines.filter(QRegularExpression("^GST_PLUGIN_PATH=")).value(0).section('=', 1);
        const QString scanner = lines.filter(QRegularExpression("^GST_PLUGIN_SCANNER=")).value(0).section('=', 1);
        QCOMPARE(path, used ? folder : QString());
        QCOMPARE(scanner, used ? folder + "/gst-plugin-scanner" : QString());
    }

private:
    // Shared by all rows, so later runs can use the registry an earlier one left there.
    QTemporaryDir _cache;
};

QTEST_GUILESS_MAIN(PluginFolderTest)
#include "PluginFolderTest.moc"
