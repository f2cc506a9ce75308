/*
 * Checks file copying, clearing, listing, JSON storage, bounded reading and log pruning against
 * real files in a temporary folder. init() replaces that folder and empties the captured log
 * before a case or data row runs, so a file case lays out its inputs with writeBytes() and path(),
 * calls the helper, then inspects the disk and the logged messages. The log capture is shared by
 * the whole run and must be installed in initTestCase() before a case reads it. Write errors come
 * from FileSizeLimit, which lowers a process-wide limit while it is in scope.
 */
#include "Utility/FileUtils.h"

#include "../Support/CapturedLog.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/resource.h>

namespace {

// What the file helpers log while the cases run.
CapturedLog gLog(false);

QStringList messages(QtMsgType type, const QString& category)
{
    return gLog.messages(type, category);
}

// Byte i is i * 131 plus i / 251, cut to 8 bits. The second term keeps chunks from looking alike:
// byte 0 is 0, byte 256 is 1 and byte 65536 is 5 (65536 / 251 = 261, and 261 & 0xFF = 5). A copy
// that swaps or repeats a chunk therefore differs from its source.
QByteArray pattern(qint64 size)
{
    QByteArray bytes;
    bytes.reserve(int(size));
    for (qint64 i = 0; i < size; i++) {
        bytes.append(char((i * 131 + i / 251) & 0xFF));
    }
    return bytes;
}

// A failed check in here returns from this helper alone: the case is marked as failed, but its
// next lines still run. The file is flushed and closed on return, so other readers then see the
// bytes.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The marker keeps a file that cannot be opened apart from an empty one; a missing file
        // does not pass as empty contents.
        return QByteArray("<unreadable>");
    }
    return file.readAll();
}

// Lowers the file-size limit of the process for one scope, so that writes beyond
// `bytes` fail as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &_saved);
        // By default SIGXFSZ ends the process when a write goes past the limit. With the signal
        // ignored, the write call returns an error instead.
        _previousHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = _saved;
        // Just the soft limit drops. The hard limit stays as saved, so the destructor may raise
        // the soft one again without extra privileges.
        limit.rlim_cur = bytes;
        _active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Also runs when a failed QVERIFY leaves the scope early, so later cases do not inherit the
    // limit. The limit is restored before the signal handler, so no write meets the low limit with
    // the old handler in force.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &_saved);
        ::signal(SIGXFSZ, _previousHandler);
    }
    // False when setrlimit was refused. Writes would then succeed and the failure path would go
    // unexercised.
    bool active() const { return _active; }

private:
    rlimit _saved{};
    void (*_previousHandler)(int) = nullptr;
    bool _active = false;
};

} // namespace

// Qt Test runs the private slots in declaration order. A slot ending in _data fills the table for
// the slot it is named after, which then runs once per row.
class FileUtilsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void toLocalFile_data();
    void toLocalFile();
    void fileName_data();
    void fileName();

    void safeCopyNewAndRepeated();
    void safeCopyMissingSource();
    void safeCopyFailureRestoresOld();

    void copyFileSizes_data();
    void copyFileSizes();
    void copyFileFailures();
    void copyFileWriteErrorKeepsOldDestination();

    void clearDir();
    void filesByPattern();

    void readRegularFile_data();
    void readRegularFile();

    void loadJsonDocument();
    void saveJsonDocument();
    void saveJsonDocumentFailureKeepsOldFile();

    void removeOldFiles_data();
    void removeOldFiles();
    void removeOldFilesKeepsForeignFiles();
    void removeOldFilesLogFolderWithLink();

private:
    // Owned here and replaced by init(). Deleting a QTemporaryDir also deletes its folder, so
    // results of path() are of no use after the current row. The pointer is null until the first
    // init().
    QTemporaryDir* _dir = nullptr;
    QString path(const QString& name) const { return _dir->filePath(name); }
};

void FileUtilsTest::initTestCase()
{
    gLog.install();
    // Cases below expect a debug line from FileUtilsLog and info lines from ApplicationLog; with
    // these levels off, the messages would not be produced.
    QLoggingCategory::setFilterRules(QStringLiteral("FileUtilsLog.debug=true\nApplicationLog.info=true"));
}

void FileUtilsTest::cleanupTestCase()
{
    gLog.uninstall();
    delete _dir;
}

void FileUtilsTest::init()
{
    // On the first call the pointer is still null, which delete accepts.
    delete _dir;
    _dir = new QTemporaryDir();
    QVERIFY(_dir->isValid());
    gLog.clear();
}

void FileUtilsTest::toLocalFile_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("local");

    QTest::newRow("file url") << QUrl("file:///tmp/plan one.plan") << "/tmp/plan one.plan";
    QTest::newRow("encoded") << QUrl("file:///tmp/a%20b.kml") << "/tmp/a b.kml";
    // A URL that is not a local file gives an empty string, not its path part: /x.plan must not
    // come back here.
    QTest::newRow("http") << QUrl("http://127.0.0.1/x.plan") << "";
    QTest::newRow("empty") << QUrl() << "";
}

void FileUtilsTest::toLocalFile()
{
    QFETCH(QUrl, url);
    QFETCH(QString, local);
    QCOMPARE(FileUtils::toLocalFile(url), local);
}

void FileUtilsTest::fileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");

    QTest::newRow("absolute") << "/a/b/c.json" << "c.json";
    QTest::newRow("bare") << "c.json" << "c.json";
    // The name is what follows the last separator, so this path has an empty name, not b.
    QTest::newRow("trailing separator") << "/a/b/" << "";
    QTest::newRow("two dots") << "/a/list.json.tmp" << "list.json.tmp";
}

void FileUtilsTest::fileName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(FileUtils::fileName(path), name);
}

void FileUtilsTest::safeCopyNewAndRepeated()
{
    const QString destination = path("list.json");
    // Round 0 finds no destination; rounds 1 and 2 find the copy from the round before. The
    // contents change per round, so a copy that kept the old file would be noticed.
    for (int round = 0; round < 3; round++) {
        const QByteArray contents = "round " + QByteArray::number(round);
        writeBytes(path("source.json"), contents);
        QVERIFY(FileUtils::safeCopy(path("source.json"), destination));
        QCOMPARE(readBytes(destination), contents);
        QVERIFY(!QFile::exists(destination + ".tmp"));
    }
    QCOMPARE(QDir(_dir->path()).entryList(QDir::Files), QStringList({"list.json", "source.json"}));
}

void FileUtilsTest::safeCopyMissingSource()
{
    writeBytes(path("list.json"), "old");
    QVERIFY(!FileUtils::safeCopy(path("missing.json"), path("list.json")));
    QCOMPARE(readBytes(path("list.json")), QByteArray("old"));
    QVERIFY(!QFile::exists(path("list.json.tmp")));
    QCOMPARE(messages(QtWarningMsg, "FileUtilsLog").count(), 1);
    QVERIFY(messages(QtWarningMsg, "FileUtilsLog").first().startsWith("safeCopy Src path does not exist"));
}

void FileUtilsTest::safeCopyFailureRestoresOld()
{
    // A folder exists but cannot be copied as a file.
    QVERIFY(QDir(_dir->path()).mkdir("folder"));
    writeBytes(path("list.json"), "old");
    QVERIFY(!FileUtils::safeCopy(path("folder"), path("list.json")));
    QCOMPARE(readBytes(path("list.json")), QByteArray("old"));
    QVERIFY(!QFile::exists(path("list.json.tmp")));
    // The text tells this case from a missing source: the folder passed the existence check, and
    // the copy itself failed.
    QVERIFY(messages(QtWarningMsg, "FileUtilsLog")
                .first()
                .startsWith("safeCopy Failed to copy to the dest path, restoring the old file"));
}

// The rows sit around chunk edges. 65537 needs a full chunk and one byte, 150000 is two chunks of
// 65536 plus 18928, and 10007 is thirty chunks of 333 plus 17. Size 0 must still produce a
// destination file.
void FileUtilsTest::copyFileSizes_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("chunk");

    QTest::newRow("empty") << qint64(0) << qint64(65536);
    QTest::newRow("one byte") << qint64(1) << qint64(65536);
    QTest::newRow("chunk - 1") << qint64(65535) << qint64(65536);
    QTest::newRow("one chunk") << qint64(65536) << qint64(65536);
    QTest::newRow("chunk + 1") << qint64(65537) << qint64(65536);
    QTest::newRow("150000 in 64 KiB") << qint64(150000) << qint64(65536);
    QTest::newRow("150000 in 1 MiB") << qint64(150000) << qint64(1048576);
    QTest::newRow("odd chunk") << qint64(10007) << qint64(333);
}

void FileUtilsTest::copyFileSizes()
{
    QFETCH(qint64, size);
    QFETCH(qint64, chunk);

    const QByteArray contents = pattern(size);
    writeBytes(path("source.bin"), contents);
    // An older, longer destination is replaced entirely.
    writeBytes(path("dest.bin"), pattern(size + 5000).toHex());

    QVERIFY(FileUtils::copyFile(path("source.bin"), path("dest.bin"), chunk));
    // toHex() doubles the length, so the old destination had 2 * (size + 5000) bytes, 10000 for
    // the empty row. A tail left from it would show here.
    QCOMPARE(QFileInfo(path("dest.bin")).size(), size);
    QVERIFY(readBytes(path("dest.bin")) == contents);
    QCOMPARE(QDir(_dir->path()).entryList(QDir::Files), QStringList({"dest.bin", "source.bin"}));
}

// Covers a missing source, a missing destination folder and a source that is a folder. Warnings
// pile up between the calls, so the checks look at last().
void FileUtilsTest::copyFileFailures()
{
    writeBytes(path("dest.bin"), "old");
    QVERIFY(!FileUtils::copyFile(path("missing.bin"), path("dest.bin"), 65536));
    QCOMPARE(readBytes(path("dest.bin")), QByteArray("old"));
    QVERIFY(messages(QtWarningMsg, "FileUtilsLog").last().startsWith("copyFile Source file does not exist:"));

    writeBytes(path("source.bin"), "new");
    QVERIFY(!FileUtils::copyFile(path("source.bin"), path("no-such-folder/dest.bin"), 65536));
    QVERIFY(messages(QtWarningMsg, "FileUtilsLog").last().startsWith("copyFile Failed to open destination file"));
    QVERIFY(!QFileInfo::exists(path("no-such-folder")));

    QVERIFY(QDir(_dir->path()).mkdir("folder"));
    QVERIFY(!FileUtils::copyFile(path("folder"), path("dest.bin"), 65536));
    QVERIFY(messages(QtWarningMsg, "FileUtilsLog").last().startsWith("copyFile Failed to open source file"));
    QCOMPARE(readBytes(path("dest.bin")), QByteArray("old"));
}

void FileUtilsTest::copyFileWriteErrorKeepsOldDestination()
{
    const QByteArray contents = pattern(150000);
    writeBytes(path("source.bin"), contents);
    writeBytes(path("dest.bin"), "previous export");

    bool result = true;
    {
        // Writes beyond 100000 bytes fail: the copy breaks off halfway.
        FileSizeLimit limit(100000);
        QVERIFY(limit.active());
        // The first chunk ends at 65536 and fits. The second would end at 131072, past 100000, so
        // the error comes after part of the data is written.
        result = FileUtils::copyFile(path("source.bin"), path("dest.bin"), 65536);
    }
    QVERIFY(!result);
    QCOMPARE(readBytes(path("dest.bin")), QByteArray("previous export"));
    // Hidden entries are listed too, so a temporary file with a leading dot would be noticed.
    QCOMPARE(QDir(_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList({"dest.bin", "source.bin"}));

    // Without an older destination, a failed copy leaves no file behind.
    QVERIFY(QFile::remove(path("dest.bin")));
    {
        FileSizeLimit limit(100000);
        result = FileUtils::copyFile(path("source.bin"), path("dest.bin"), 65536);
    }
    QVERIFY(!result);
    QVERIFY(!QFile::exists(path("dest.bin")));
    QCOMPARE(QDir(_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList({"source.bin"}));
}

void FileUtilsTest::clearDir()
{
    QDir dir(_dir->path());
    // Files at three depths make the clearing go down into sub and deeper; keep.txt lies beside
    // the folder and has to survive.
    QVERIFY(dir.mkpath("tiles/sub/deeper"));
    writeBytes(path("tiles/a.png"), "a");
    writeBytes(path("tiles/b.png"), "b");
    writeBytes(path("tiles/sub/c.png"), "c");
    writeBytes(path("tiles/sub/deeper/d.png"), "d");
    writeBytes(path("keep.txt"), "outside");

    QVERIFY(FileUtils::clearDir(path("tiles")));
    QVERIFY(QFileInfo(path("tiles")).isDir());
    QCOMPARE(QDir(path("tiles")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(readBytes(path("keep.txt")), QByteArray("outside"));
}

void FileUtilsTest::filesByPattern()
{
    QDir dir(_dir->path());
    QVERIFY(dir.mkpath("missions/a/b"));
    // This folder's name fits the pattern. It must not be listed itself, but the file inside it
    // must be.
    QVERIFY(dir.mkpath("missions/folder.json"));
    writeBytes(path("missions/one.json"), "{}");
    writeBytes(path("missions/a/two.json"), "{}");
    writeBytes(path("missions/a/b/three.json"), "{}");
    writeBytes(path("missions/a/b/notes.txt"), "-");
    writeBytes(path("missions/folder.json/inside.json"), "{}");

    const QString root = path("missions");
    QStringList listed = FileUtils::getListFilesPattern(root, "*.json");
    // Directory iteration has no fixed order, so both results are sorted before being compared
    // with a list written in sorted order.
    listed.sort();
    const QStringList expected = {root + "/a/b/three.json", root + "/a/two.json", root + "/folder.json/inside.json",
                                  root + "/one.json"};
    QCOMPARE(listed, expected);
    QVERIFY(messages(QtDebugMsg, "FileUtilsLog").contains("getListFilesPattern Found 4 files"));

    QStringList iterated;
    QDirIterator it = FileUtils::getIteratorFilesPattern(root, "*.json");
    while (it.hasNext()) {
        iterated.append(it.next());
    }
    iterated.sort();
    QCOMPARE(iterated, expected);

    QCOMPARE(FileUtils::getListFilesPattern(root, "*.plan"), QStringList());
}

void FileUtilsTest::loadJsonDocument()
{
    writeBytes(path("good.json"), R"({"items": [1, 2]})");
    const QJsonDocument good = FileUtils::loadJsonDocument(path("good.json"));
    QCOMPARE(good.object().value("items").toArray().count(), 2);

    writeBytes(path("bad.json"), "{");
    gLog.clear();
    // Text that does not parse gives a null document without a warning, while a file that cannot
    // be opened gives a null document and one warning. Callers checking isNull() cannot tell the
    // two apart.
    QVERIFY(FileUtils::loadJsonDocument(path("bad.json")).isNull());
    QCOMPARE(messages(QtWarningMsg, "FileUtilsLog"), QStringList());

    QVERIFY(FileUtils::loadJsonDocument(path("missing.json")).isNull());
    const QStringList warnings = messages(QtWarningMsg, "FileUtilsLog");
    QCOMPARE(warnings.count(), 1);
    QVERIFY(warnings.first().startsWith("loadJsonDocument Error opening file"));
}

void FileUtilsTest::saveJsonDocument()
{
    const QJsonDocument doc(QJsonObject{{"name", "mission"}, {"points", QJsonArray{1, 2, 3}}});
    // These 5000 bytes are longer than the new document, so leftovers would break the exact
    // comparison below.
    writeBytes(path("mission.json"), QByteArray(5000, 'x'));

    QVERIFY(FileUtils::saveJsonDocument(doc, path("mission.json")));
    QCOMPARE(readBytes(path("mission.json")), doc.toJson(QJsonDocument::Indented));
    QCOMPARE(FileUtils::loadJsonDocument(path("mission.json")), doc);

    QVERIFY(!FileUtils::saveJsonDocument(doc, path("no-such-folder/mission.json")));
    QVERIFY(messages(QtWarningMsg, "FileUtilsLog").last().startsWith("saveJsonDocument Error opening file"));
}

void FileUtilsTest::saveJsonDocumentFailureKeepsOldFile()
{
    const QJsonDocument old(QJsonObject{{"version", 1}});
    QVERIFY(FileUtils::saveJsonDocument(old, path("mission.json")));

    QJsonArray big;
    // An entry takes at least nine bytes with its quotes, so the document exceeds 180000 bytes,
    // well past the 50000 limit below.
    for (int i = 0; i < 20000; i++) {
        big.append(QStringLiteral("point %1").arg(i));
    }
    bool result = true;
    {
        FileSizeLimit limit(50000);
        QVERIFY(limit.active());
        result = FileUtils::saveJsonDocument(QJsonDocument(QJsonObject{{"points", big}}), path("mission.json"));
    }
    QVERIFY(!result);
    QCOMPARE(FileUtils::loadJsonDocument(path("mission.json")), old);
    QCOMPARE(QDir(_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList({"mission.json"}));
}

// The third column is count - keep, or 0 when there are no more files than places: 12 - 9 = 3,
// while 3 files with 9 places lose none.
void FileUtilsTest::removeOldFiles_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("keep");
    QTest::addColumn<int>("removed");

    QTest::newRow("12 keep 9") << 12 << 9 << 3;
    QTest::newRow("9 keep 9") << 9 << 9 << 0;
    QTest::newRow("3 keep 9") << 3 << 9 << 0;
    QTest::newRow("10 keep 9") << 10 << 9 << 1;
    QTest::newRow("5 keep 0") << 5 << 0 << 5;
}

void FileUtilsTest::removeOldFiles()
{
    QFETCH(int, count);
    QFETCH(int, keep);
    QFETCH(int, removed);

    // Telemetry logs named by their UTC time, written out of order.
    const QDateTime base(QDate(2024, 5, 1), QTime(12, 0, 0), Qt::UTC);
    QStringList names;
    for (int i = 0; i < count; i++) {
        // Seven shares no factor with the counts in the table, so (i * 7) % count hits each index
        // once: 0, 7, 2, 9 and so on for 12. Names have a fixed width, so sorting them by text
        // also sorts them by time.
        names.append(base.addSecs(3600 * 25 * ((i * 7) % count)).toString("yyyy-MM-dd_hh-mm-ss") + ".tlog");
    }
    for (const QString& name : names) {
        writeBytes(path(name), "log");
    }
    writeBytes(path("2024-01-01_00-00-00.params"), "other extension");
    names.sort();

    gLog.clear();
    util::removeOldFiles(QDir(_dir->path()), "tlog", uint8_t(keep));

    QStringList remaining = QDir(_dir->path()).entryList({"*.tlog"}, QDir::Files, QDir::Name);
    // names is sorted oldest first, so mid(removed) is what should survive: indexes 3 to 11 for 12
    // files with 9 places.
    QCOMPARE(remaining, names.mid(removed));
    QVERIFY(QFile::exists(path("2024-01-01_00-00-00.params")));

    const QStringList info = messages(QtInfoMsg, "ApplicationLog");
    if (removed == 0) {
        QCOMPARE(info, QStringList());
    } else {
        QCOMPARE(info.first(), QStringLiteral("Removing %1 old files").arg(removed));
        // One summary line plus one per deleted file, so 4 lines when 3 go. The oldest file is
        // named last: deletion runs from newer to older.
        QCOMPARE(info.count(), removed + 1);
        QCOMPARE(info.last(), QStringLiteral("Removing ") + QDir(_dir->path()).absoluteFilePath(names.first()));
    }
}

void FileUtilsTest::removeOldFilesKeepsForeignFiles()
{
    // Files the user put there: sorted among the logs, but never deleted.
    const QStringList dated = {"2024-05-01_10-00-00.tlog", "2024-05-02_10-00-00.tlog", "2024-05-03_10-00-00.tlog",
                               "2024-05-04_10-00-00.tlog", "2024-05-04_10-00-00_1.tlog"};
    const QStringList foreign = {"0-first-flight.tlog", "2024-05-01 flight.tlog", "Field test.TLOG",
                                 "2024-05-01_10-00-00.tlog.bak"};
    for (const QString& name : dated + foreign) {
        writeBytes(path(name), "log");
    }
    // Eight names carry the extension when case is ignored; the .bak file does not. In descending
    // order F comes before the digits, and the underscore sorts above the dot, so the _1 file
    // ranks ahead of 2024-05-04_10-00-00.tlog. Foreign files beyond the second place stay, while
    // the other four dated files go.
    util::removeOldFiles(QDir(_dir->path()), "tlog", 2);

    QStringList remaining = QDir(_dir->path()).entryList(QDir::Files);
    remaining.sort();
    // Descending: "Field test.TLOG" and the newest dated file take the two places.
    QStringList expected = foreign;
    expected << "2024-05-04_10-00-00_1.tlog";
    expected.sort();
    QCOMPARE(remaining, expected);

    // An upper-case extension of a program-named file counts as well.
    writeBytes(path("2023-01-01_00-00-00.TLOG"), "log");
    // The same two files hold the places again, which makes the 2023 file surplus.
    util::removeOldFiles(QDir(_dir->path()), "tlog", 2);
    QVERIFY(!QFile::exists(path("2023-01-01_00-00-00.TLOG")));
    QVERIFY(QFile::exists(path("0-first-flight.tlog")));
}

void FileUtilsTest::removeOldFilesLogFolderWithLink()
{
    // The application log folder: "latestLink.log" takes one of the places.
    QStringList dated;
    for (int day = 1; day <= 12; day++) {
        // Padding keeps name order equal to date order: day 1 becomes 01, which sorts before 10.
        dated.append(QStringLiteral("2024-05-%1_08-30-00.log").arg(day, 2, 10, QLatin1Char('0')));
        writeBytes(path(dated.last()), "log");
    }
    QVERIFY(QFile::link(path(dated.last()), path("latestLink.log")));

    // Thirteen names compete for nine places. The link sorts above the digits and takes the first,
    // leaving eight for days 05 to 12, so days 01 to 04 are deleted.
    util::removeOldFiles(QDir(_dir->path()), "log", 9);

    // QDir::System also lists a link whose target is gone; without it, a dangling link would look
    // deleted.
    QStringList remaining = QDir(_dir->path()).entryList(QDir::Files | QDir::System);
    remaining.sort();
    QStringList expected = dated.mid(4);
    expected << "latestLink.log";
    QCOMPARE(remaining, expected);
    QVERIFY(QFileInfo(path("latestLink.log")).isSymLink());
}

void FileUtilsTest::readRegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("refusal"); // empty: read whole

    QTest::newRow("file") << "file" << qint64(1000) << QString();
    QTest::newRow("empty file") << "file" << qint64(0) << QString();
    // The bound is inclusive: 4096 bytes are read whole, 4097 are refused.
    QTest::newRow("at the bound") << "file" << qint64(4096) << QString();
    QTest::newRow("a byte over") << "file" << qint64(4097) << QStringLiteral("is larger than 4096 bytes");
    // Opened the usual way, a pipe without a writer holds the reader for good.
    QTest::newRow("named pipe") << "fifo" << qint64(0) << QStringLiteral("Not a regular file");
    QTest::newRow("link to a named pipe") << "link" << qint64(0) << QStringLiteral("Not a regular file");
    QTest::newRow("folder") << "folder" << qint64(0) << QStringLiteral("Not a regular file");
    QTest::newRow("missing") << "missing" << qint64(0) << QStringLiteral("No such file or directory");
}

void FileUtilsTest::readRegularFile()
{
    QFETCH(QString, kind);
    QFETCH(qint64, size);
    QFETCH(QString, refusal);
    const QString target = path(QStringLiteral("tile.png"));
    const QByteArray bytes = pattern(size);
    if (kind == QLatin1String("file")) {
        writeBytes(target, bytes);
    } else if (kind == QLatin1String("fifo") || kind == QLatin1String("link")) {
        // In the link row the pipe gets its own name and target becomes a link to it. The missing
        // row matches no branch and creates nothing.
        const QString fifo = kind == QLatin1String("fifo") ? target : path(QStringLiteral("pipe"));
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(fifo, target));
        }
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(target));
    }
    const Result<QByteArray> read = FileUtils::readRegularFile(target, 4096);
    if (refusal.isEmpty()) {
        // The conditional asks for error() just when the read failed.
        QVERIFY2(read, read ? "" : qPrintable(read.error().toString()));
        QCOMPARE(*read, bytes);
    } else {
        QVERIFY(!read);
        QVERIFY2(read.error().toString().contains(refusal), qPrintable(read.error().toString()));
    }
}

QTEST_GUILESS_MAIN(FileUtilsTest)
#include "FileUtilsTest.moc"
