/*
 * The file manager builds package names out of model, version and checksum, and finds packages
 * again by taking such names apart; these tests check both directions. updateFileCached() looks
 * for one exact package, while checkIfFileTypeExist() picks the newest one above a given version.
 * Both set state that fullPathDownloaded(), usingCachedFile() and versionFromCached() then report,
 * so the order of calls matters. A download lives under its unconfirmed name until
 * fileExtensionUpdated() moves it to the final one.
 */
#include "SoftwareUpdaterFileManager.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Package names, the cache lookups and the checksums of the update folder, on real
// files in a temporary folder; the checksum against the md5sum tool.
namespace {

// Writes a package and returns its full path.
QString writePackage(const QString& folder, const QString& name, const QByteArray& content)
{
    // Returns an empty string when the file cannot be opened. The content is flushed and the file
    // closed when the local QFile goes out of scope, so the caller finds it complete.
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    file.write(content);
    return file.fileName();
}

QString md5Of(const QByteArray& content)
{
    // Gives 32 lower-case hex digits; the letter case matters, as the upper-case row of
    // exactPackageLookup() shows.
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
}

} // namespace

class SoftwareUpdaterFileManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void fileNames_data();
    void fileNames();
    void unsafeFieldsStayInTheFolder();
    void fieldsFromName_data();
    void fieldsFromName();
    void checksumAgainstMd5sum();
    void exactPackageLookup_data();
    void exactPackageLookup();
    void offlineUsesTheNewestNewerPackage();
    void offlineNeverDowngrades();
    void staleFinalPackageDoesNotBlockAVerifiedDownload();
    void finalisingWithoutDownloadFails();

private:
    std::unique_ptr<QTemporaryDir> _dir;
};

void SoftwareUpdaterFileManagerTest::init()
{
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void SoftwareUpdaterFileManagerTest::fileNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("unconfirmed");
    QTest::addColumn<QString>("name");
    // A name reads model_kind_version_checksum_update plus an extension. The unconfirmed flag
    // changes nothing but the extension, so both names of one package differ only at the end.
    QTest::newRow("os") << 0 << false << "M_firmware_4.2.1_C_update.tarvexonos";
    QTest::newRow("os downloading") << 0 << true << "M_firmware_4.2.1_C_update.unconfirmed";
    QTest::newRow("station") << 1 << false << "M_skyloom_4.2.1_C_update.AppImage";
    // A type without a known kind still gets a name, with "Other" as the kind and nothing after
    // the dot.
    QTest::newRow("other") << 2 << false << "M_Other_4.2.1_C_update.";
}

void SoftwareUpdaterFileManagerTest::fileNames()
{
    QFETCH(int, type);
    QFETCH(bool, unconfirmed);
    QFETCH(QString, name);
    SoftwareUpdaterFileManager files(SoftwareType::Type(type), _dir->path());
    files.setModel(QStringLiteral("M"));
    files.setVersion(QStringLiteral("4.2.1"));
    files.setCheckSumMd5(QStringLiteral("C"));
    QCOMPARE(files.fileNameUpdate(unconfirmed), name);
    QCOMPARE(files.fullPathFileUpdate(unconfirmed), _dir->path() + QDir::separator() + name);
}

// A model or version from a reply with a separator, a parent reference or an
// underscore stays one field of one file in the update folder.
void SoftwareUpdaterFileManagerTest::unsafeFieldsStayInTheFolder()
{
    SoftwareUpdaterFileManager files(SoftwareType::Type::TarvexonOs, _dir->path());
    files.setModel(QStringLiteral("../../etc/x_y"));
    files.setVersion(QStringLiteral("1.0/../../z"));
    // The checksum fits the one-byte content written further down, so the match below tests that
    // it can be read back from the cleaned name.
    files.setCheckSumMd5(md5Of("a"));
    const QString path = files.fullPathFileUpdate(false);
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(_dir->path()).absolutePath());
    // Five fields need exactly four underscores. Had the one in x_y survived, there would be five
    // and each later field would be read one place off.
    QCOMPARE(files.fileNameUpdate(false).count(QLatin1Char('_')), 4);
    QVERIFY(!files.fileNameUpdate(false).contains(QLatin1Char('/')));

    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("a");
    file.close();
    QVERIFY(files.matchCheckSumMd5(path));
    // The raw model and version are passed again: cleaning them must give the same name each time,
    // or the package just written would not be found.
    QVERIFY(files.updateFileCached(QStringLiteral("1.0/../../z"), QStringLiteral("../../etc/x_y"), md5Of("a")));
    QCOMPARE(QDir(_dir->path()).entryList(QDir::Files).size(), 1);
}

void SoftwareUpdaterFileManagerTest::fieldsFromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version"); // of the name as the cached package
    QTest::addColumn<QString>("md5");     // "-": none
    QTest::newRow("full") << "M_firmware_4.2.1_abc_update.tarvexonos" << "4.2.1" << "abc";
    // Two adjacent underscores leave the checksum field present but empty, which counts as no
    // checksum.
    QTest::newRow("empty checksum") << "M_firmware_4.2.1__update.tarvexonos" << "4.2.1" << "-";
    // The version is the last part here, so the extension has to be cut from it: 4.2.tarvexonos
    // gives 4.2.
    QTest::newRow("three parts") << "M_firmware_4.2.tarvexonos" << "4.2" << "-";
    QTest::newRow("two parts") << "M_firmware.tarvexonos" << "" << "-";
}

void SoftwareUpdaterFileManagerTest::fieldsFromName()
{
    QFETCH(QString, name);
    QFETCH(QString, version);
    QFETCH(QString, md5);
    SoftwareUpdaterFileManager files(SoftwareType::Type::TarvexonOs, _dir->path());
    const std::optional<QString> found = files.getMd5FromFileName(name);
    // The dash stands for an empty optional, which keeps "no checksum" apart from an empty text.
    QCOMPARE(found.value_or(QStringLiteral("-")), md5);
    // A name without a checksum passes the check without being read.
    QVERIFY(files.matchCheckSumMd5(QDir(_dir->path()).filePath(name)) == (md5 == QLatin1String("-")));
    // Written only after the checksum test above, where the file did not exist yet: the name with
    // checksum abc had to fail there, and the names without one had to pass.
    writePackage(_dir->path(), name, "x");
    files.setUsingCachedFile(false);
    files.setModel(QStringLiteral("M"));
    // With an empty current version, a package counts as soon as its name yields a version. The
    // name in two parts yields none, so nothing is found and the null version prints as an empty
    // text.
    QVERIFY(files.checkIfFileTypeExist(QString(), QStringLiteral("M")) == !version.isEmpty());
    QCOMPARE(files.versionFromCached().toString(), version);
}

void SoftwareUpdaterFileManagerTest::checksumAgainstMd5sum()
{
    QByteArray content;
    // Three full blocks and 17 bytes more, so the hash has to be carried over several reads and
    // must include a short last one.
    for (int i = 0; i < 3 * SoftwareUpdaterFileManager::kHashBlockSize + 17; ++i) {
        content.append(char(i * 7));
    }
    const QString path = writePackage(_dir->path(), QStringLiteral("image.bin"), content);
    SoftwareUpdaterFileManager files(SoftwareType::Type::TarvexonOs, _dir->path());
    const std::optional<QString> computed = files.calculateMd5(path);
    QVERIFY(computed);
    QProcess md5sum;
    md5sum.start(QStringLiteral("md5sum"), { path });
    // waitForFinished() also returns false when the tool could not be started, so a machine
    // without it skips the comparison.
    if (!md5sum.waitForFinished(10000) || md5sum.exitCode() != 0) {
        QSKIP("The md5sum tool is not available");
    }
    // The tool prints the 32 digits first and the file name after them.
    QCOMPARE(*computed, QString::fromLatin1(md5sum.readAllStandardOutput().left(32)));
    QVERIFY(!files.calculateMd5(QDir(_dir->path()).filePath(QStringLiteral("missing"))));
}

void SoftwareUpdaterFileManagerTest::exactPackageLookup_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("upperCaseChecksum");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("cached");
    QTest::newRow("intact") << QByteArray("image") << false << true << true;
    // The name carries the checksum of "image" while the content differs in its last letter.
    QTest::newRow("corrupt") << QByteArray("imagf") << false << true << false;
    // The content is intact, yet the package is not accepted: the computed digits are lower-case
    // and the comparison respects case.
    QTest::newRow("upper-case checksum") << QByteArray("image") << true << true << false;
    QTest::newRow("absent") << QByteArray("image") << false << false << false;
}

void SoftwareUpdaterFileManagerTest::exactPackageLookup()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, upperCaseChecksum);
    QFETCH(bool, written);
    QFETCH(bool, cached);
    QString md5 = md5Of("image");
    if (upperCaseChecksum) {
        md5 = md5.toUpper();
    }
    if (written) {
        writePackage(_dir->path(), QStringLiteral("M_firmware_2.0_%1_update.tarvexonos").arg(md5), content);
    }
    SoftwareUpdaterFileManager files(SoftwareType::Type::TarvexonOs, _dir->path());
    // Set beforehand so that the check below proves the exact lookup clears it, whether or not it
    // finds the package.
    files.setUsingCachedFile(true);
    QCOMPARE(files.updateFileCached(QStringLiteral("2.0"), QStringLiteral("M"), md5), cached);
    QVERIFY(!files.usingCachedFile());
    QCOMPARE(files.fullPathDownloaded(), files.fullPathFileUpdate(false));
}

void SoftwareUpdaterFileManagerTest::offlineUsesTheNewestNewerPackage()
{
    // Versions compare number by number, so 2.10 beats 2.9 and 2.1; compared as text, 2.9 would
    // win. The 9.0 package belongs to model N and must not be chosen for M.
    writePackage(_dir->path(), QStringLiteral("M_firmware_2.1_%1_update.tarvexonos").arg(md5Of("a")), "a");
    writePackage(_dir->path(), QStringLiteral("M_firmware_2.10_%1_update.tarvexonos").arg(md5Of("b")), "b");
    writePackage(_dir->path(), QStringLiteral("M_firmware_2.9_%1_update.tarvexonos").arg(md5Of("c")), "c");
    writePackage(_dir->path(), QStringLiteral("N_firmware_9.0_%1_update.tarvexonos").arg(md5Of("d")), "d");
    SoftwareUpdaterFileManager files(SoftwareType::Type::TarvexonOs, _dir->path());
    QVERIFY(files.checkIfFileTypeExist(QStringLiteral("2.0"), QStringLiteral("M")));
    QCOMPARE(files.versionFromCached(), QVersionNumber(2, 10));
    QVERIFY(QFileInfo(files.fullPathDownloaded()).fileName().startsWith(QLatin1String("M_firmware_2.10_")));
    // Back to the exact lookup, the path is the exact package again.
    files.updateFileCached(QStringLiteral("3.0"), QStringLiteral("M"), md5Of("e"));
    QVERIFY(QFileInfo(files.fullPathDownloaded()).fileName().startsWith(QLatin1String("M_firmware_3.0_")));
}

void SoftwareUpdaterFileManagerTest::offlineNeverDowngrades()
{
    writePackage(_dir->path(), QStringLiteral("M_firmware_1.9_%1_update.tarvexonos").arg(md5Of("a")), "a");
    // 2.0.0 has to count as the same version as 2.0, not as a newer one, even though it has one
    // number more.
    writePackage(_dir->path(), QStringLiteral("M_firmware_2.0.0_%1_update.tarvexonos").arg(md5Of("b")), "b");
    SoftwareUpdaterFileManager files(SoftwareType::Type::TarvexonOs, _dir->path());
    QVERIFY(!files.checkIfFileTypeExist(QStringLiteral("2.0"), QStringLiteral("M")));
    QVERIFY(files.fullPathDownloaded().isEmpty());
    QVERIFY(files.versionFromCached().isNull());
}

void SoftwareUpdaterFileManagerTest::staleFinalPackageDoesNotBlockAVerifiedDownload()
{
    SoftwareUpdaterFileManager files(SoftwareType::Type::TarvexonOs, _dir->path());
    // Besides finding nothing, this call stores version, model and checksum, from which both file
    // names below are built.
    QVERIFY(!files.updateFileCached(QStringLiteral("2.0"), QStringLiteral("M"), md5Of("good")));
    writePackage(_dir->path(), files.fileNameUpdate(false), "bad");
    writePackage(_dir->path(), files.fileNameUpdate(true), "good");
    // The final name is already taken by the bad file, and QFile::rename() does not overwrite an
    // existing file, so the old one has to make way first.
    QVERIFY(files.fileExtensionUpdated());
    QVERIFY(!QFile::exists(files.fullPathFileUpdate(true)));
    QVERIFY(files.updateFileCached(QStringLiteral("2.0"), QStringLiteral("M"), md5Of("good")));
}

void SoftwareUpdaterFileManagerTest::finalisingWithoutDownloadFails()
{
    SoftwareUpdaterFileManager files(SoftwareType::Type::TarvexonOs, _dir->path());
    files.updateFileCached(QStringLiteral("2.0"), QStringLiteral("M"), md5Of("x"));
    // Only the final package exists. Without an unconfirmed file the call must fail, and it must
    // not have removed the existing package on the way.
    writePackage(_dir->path(), files.fileNameUpdate(false), "x");
    QVERIFY(!files.fileExtensionUpdated());
    QVERIFY(QFile::exists(files.fullPathFileUpdate(false)));
}

// Runs without a display; the moc output included below belongs to the Q_OBJECT class defined in
// this source file.
QTEST_GUILESS_MAIN(SoftwareUpdaterFileManagerTest)
#include "tst_SoftwareUpdaterFileManager.moc"
