/*
 * Checks that the xz and gzip inflaters turn compressed files into exactly the right output, and
 * that a refused or broken input gives a warning, a false result and no output. Inputs are mostly
 * made at run time by the command line tools from seeded pseudo-random text, then cut, patched or
 * joined to build the bad cases. The two data functions describe rows of input, expected bytes,
 * limit, result and warning, and one shared checker runs a row against whichever inflater it is
 * given. The tools must be found before rows are built, and each row works in its own temporary
 * folder. Three further tests cover what the rows can't: an output that already exists, an output
 * path that can't be opened and an absent input.
 */
#include <zlib.h>

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include "Utility/Compression/OrvLZMA.h"
#include "Utility/Compression/OrvZlib.h"

namespace {

// Text-like content with some repetition, so that both tools compress it but
// not to nothing.
QByteArray sampleContent(int size, quint32 seed = 7)
{
    // A fixed seed gives the same bytes on every call, so the expected output can be made
    // independently of the compressed input. Another seed gives different content.
    QRandomGenerator generator(seed);
    static const char* words[] = {"vehicle ", "registry ", "metadata ", "{\"version\": ", "42, ", "\n", "param ",
                                  "component "};
    QByteArray data;
    // The loop can overshoot by at most one word and one letter (12 + 1 bytes), so 32 spare bytes
    // avoid a reallocation before the resize cuts the data to the exact size.
    data.reserve(size + 32);
    while (data.size() < size) {
        data.append(words[generator.bounded(8)]);
        if (generator.bounded(4) == 0) {
            data.append(char('a' + generator.bounded(26)));
        }
    }
    data.resize(size);
    return data;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // A short write counts as failure. The file is closed when the function returns, so the
    // inflater that opens it next sees all the bytes.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that can't be opened and an empty file both give an empty array, so tests that need
    // to tell them apart ask QFile::exists as well.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a compression tool on `input` and returns the compressed bytes.
QByteArray runTool(const QString& tool, const QStringList& args, const QByteArray& input)
{
    // An empty result stands for any failure: tool not started, time-out or non-zero exit code.
    // Real xz or gzip output is never empty, even for empty content, because the container has its
    // own header and trailer.
    QProcess process;
    process.start(tool, args);
    if (!process.waitForStarted(10000)) {
        return QByteArray();
    }
    process.write(input);
    // The tool reads standard input until it ends, so without this it would wait for more and run
    // into the 60 second time-out.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

// Rewrites the integrity-check type of an xz stream (header and footer flags,
// with their CRCs), so that the decoder meets a check type it does not know.
QByteArray withCheckType(QByteArray xz, quint8 checkId)
{
    // An xz stream starts with 6 magic bytes, 2 flag bytes and the little-endian CRC32 of those
    // flags. The check type is in the second flag byte, at offset 7, and the CRC at 8 to 11 must
    // be redone or the header itself would be rejected as corrupt.
    xz[7] = char(checkId);
    const quint32 headerCrc = crc32(0, reinterpret_cast<const Bytef*>(xz.constData() + 6), 2);
    for (int i = 0; i < 4; ++i) {
        xz[8 + i] = char((headerCrc >> (8 * i)) & 0xFF);
    }
    // The 12-byte footer holds a CRC32 (0 to 3), the index size (4 to 7), the flags (8 and 9) and
    // 2 magic bytes. Its CRC covers the 6 bytes from offset 4, so the flag is changed first.
    // Header and footer flags must agree.
    const int footer = xz.size() - 12;
    xz[footer + 9] = char(checkId);
    const quint32 footerCrc = crc32(0, reinterpret_cast<const Bytef*>(xz.constData() + footer + 4), 6);
    for (int i = 0; i < 4; ++i) {
        xz[footer + i] = char((footerCrc >> (8 * i)) & 0xFF);
    }
    return xz;
}

QByteArray zlibWrapped(const QByteArray& data)
{
    // Goes in as the room available, the worst case for this input, and comes back as the length
    // really written, to which the array is then cut.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(int(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), 6);
    out.resize(int(size));
    return out;
}

// Columns: compressed input, expected output (when it succeeds), output limit,
// success, expected warning (regular expression, empty for none).
void addInflateColumns()
{
    // Names and types must match the QFETCH lines in checkInflateRow, which is why the rows cast
    // their limits to qint64.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("warning");
}

} // namespace

class InflateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void xz_data();
    void xz();
    void gzip_data();
    void gzip();

    void failureKeepsExistingOutput();
    void unwritableOutput();
    void missingInput();

private:
    using InflateFile = bool (*)(const QString&, const QString&, qint64);
    // Writes the row's input to inName, inflates it to outName and checks the row's outcome.
    void checkInflateRow(InflateFile inflate, const QString& inName, const QString& outName);

    // Tool paths, set once in initTestCase. Qt Test calls that before the data functions, which
    // already need them.
    QString _xz;
    QString _gzip;
    // Replaced before each row, which also deletes the previous folder with its files.
    std::unique_ptr<QTemporaryDir> _dir;
};

void InflateTest::initTestCase()
{
    _xz = QStandardPaths::findExecutable(QStringLiteral("xz"));
    _gzip = QStandardPaths::findExecutable(QStringLiteral("gzip"));
    // A failure here keeps the whole test case from running, rather than letting each row fail on
    // empty input.
    QVERIFY2(!_xz.isEmpty() && !_gzip.isEmpty(), "xz and gzip tools are needed");
}

void InflateTest::init()
{
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void InflateTest::xz_data()
{
    addInflateColumns();

    const QByteArray content = sampleContent(300000);
    const QByteArray xz = runTool(_xz, {QStringLiteral("-z"), QStringLiteral("-c")}, content);
    QVERIFY(!xz.isEmpty());
    // Not unlimited: this is the inflater's own default ceiling, far enough away not to matter for
    // these rows.
    const qint64 noLimit = OrvLZMA::kDefaultMaxOutputSize;

    QTest::newRow("valid") << xz << content << noLimit << true << "";
    // A valid container with nothing in it succeeds, unlike the "empty file" row below, whose
    // input has no bytes at all.
    QTest::newRow("empty content") << runTool(_xz, {"-z", "-c"}, QByteArray()) << QByteArray() << noLimit << true
                                   << "";
    QTest::newRow("sha256 check") << runTool(_xz, {"-z", "-c", "--check=sha256"}, content) << content << noLimit
                                  << true << "";
    QTest::newRow("no check") << runTool(_xz, {"-z", "-c", "--check=none"}, content) << content << noLimit << true
                              << "";
    // Type 5 is unassigned but reserves an 8-byte check field like crc64 (type 4), so the stream's
    // layout and index still fit after the swap.
    QTest::newRow("unknown check type decodes unverified")
        << withCheckType(runTool(_xz, {"-z", "-c", "--check=crc64"}, content), 5) << content << noLimit << true
        << "OrvLZMA::inflateLZMAFile: Unsupported check; not verifying file integrity";
    QTest::newRow("truncated") << xz.left(xz.size() / 2) << QByteArray() << noLimit << false
                               << "OrvLZMA::inflateLZMAFile: File is corrupt";
    // Only part of the footer is gone, so all content can be decoded, yet the file must still be
    // refused.
    QTest::newRow("footer missing") << xz.left(xz.size() - 4) << QByteArray() << noLimit << false
                                    << "OrvLZMA::inflateLZMAFile: File is corrupt";
    QByteArray flipped = xz;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);
    QTest::newRow("corrupted byte") << flipped << QByteArray() << noLimit << false
                                    << "OrvLZMA::inflateLZMAFile: File is corrupt";
    QTest::newRow("empty file") << QByteArray() << QByteArray() << noLimit << false
                                << "OrvLZMA::inflateLZMAFile: File is corrupt";
    QTest::newRow("not xz") << content.left(5000) << QByteArray() << noLimit << false
                            << "OrvLZMA::inflateLZMAFile: Not a .xz file";
    QTest::newRow("legacy lzma format") << runTool(_xz, {"-z", "-c", "--format=lzma"}, content) << QByteArray()
                                        << noLimit << false << "OrvLZMA::inflateLZMAFile: Not a .xz file";
    // The decoder's memory need follows from the dictionary size declared in the file, not from
    // the 300000 bytes of content.
    QTest::newRow("dictionary beyond the memory limit")
        << runTool(_xz, {"-z", "-c", "--lzma2=preset=0,dict=1536MiB"}, content) << QByteArray() << noLimit << false
        << "OrvLZMA::inflateLZMAFile: Memory usage limit reached";
    QTest::newRow("output beyond the size limit")
        << xz << QByteArray() << qint64(100000) << false << "OrvLZMA::inflateLZMAFile: output size limit reached";
    // The limit is inclusive: 300000 bytes pass with a limit of 300000.
    QTest::newRow("output exactly at the size limit") << xz << content << qint64(content.size()) << true << "";
}

void InflateTest::checkInflateRow(InflateFile inflate, const QString& inName, const QString& outName)
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QFETCH(qint64, limit);
    QFETCH(bool, ok);
    QFETCH(QString, warning);

    const QString in = _dir->filePath(inName);
    const QString out = _dir->filePath(outName);
    QVERIFY(writeFile(in, input));

    if (!warning.isEmpty()) {
        // Must be registered before the call. The text is escaped, so it is matched literally, and
        // the row fails if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    }
    QCOMPARE(inflate(in, out, limit), ok);
    if (ok) {
        QCOMPARE(readFile(out), expected);
    } else {
        QVERIFY2(!QFile::exists(out), "a failed inflate leaves no partial output");
    }
    // Input and output on success, the input alone on failure. This also catches a temporary file
    // left under another name.
    QCOMPARE(QDir(_dir->path()).entryList(QDir::Files).size(), ok ? 2 : 1);
}

void InflateTest::xz()
{
    checkInflateRow(&OrvLZMA::inflateLZMAFile, QStringLiteral("input.xz"), QStringLiteral("output.json"));
}

void InflateTest::gzip_data()
{
    addInflateColumns();

    const QByteArray content = sampleContent(300000);
    const QByteArray gz = runTool(_gzip, {QStringLiteral("-c")}, content);
    QVERIFY(!gz.isEmpty());
    const qint64 noLimit = OrvZlib::kDefaultMaxOutputSize;

    QTest::newRow("valid") << gz << content << noLimit << true << "";
    QTest::newRow("best compression") << runTool(_gzip, {"-c", "-9"}, content) << content << noLimit << true << "";
    QTest::newRow("empty content") << runTool(_gzip, {"-c"}, QByteArray()) << QByteArray() << noLimit << true << "";
    const QByteArray other = sampleContent(1000, 99);
    QTest::newRow("second member ignored") << gz + runTool(_gzip, {"-c"}, other) << content << noLimit << true << "";
    QTest::newRow("trailing garbage ignored") << gz + QByteArray("garbage") << content << noLimit << true << "";
    for (int k : {1, 2, 7}) {
        // Outputs that are whole multiples of the inflate buffer.
        const QByteArray exact = sampleContent(5120 * k, quint32(k));
        QTest::addRow("output of %d buffers", k) << runTool(_gzip, {"-c"}, exact) << exact << noLimit << true << "";
        // Zeros shrink to a tiny fraction, so a little input fills many output buffers (7 * 20 =
        // 140 in the last case) and the inflater must keep emptying it before reading on.
        const QByteArray zeros(5120 * k * 20, '\0');
        QTest::addRow("zeros of %d x 20 buffers", k) << runTool(_gzip, {"-c"}, zeros) << zeros << noLimit << true
                                                     << "";
    }
    QTest::newRow("truncated") << gz.left(gz.size() / 2) << QByteArray() << noLimit << false
                               << "OrvZlib::inflateGzipFile: unexpected end of input";
    // The gzip trailer is 8 bytes, CRC32 then length. With 3 cut off the compressed data is
    // complete, but the length can't be read.
    QTest::newRow("trailer cut") << gz.left(gz.size() - 3) << QByteArray() << noLimit << false
                                 << "OrvZlib::inflateGzipFile: unexpected end of input";
    QTest::newRow("empty file") << QByteArray() << QByteArray() << noLimit << false
                                << "OrvZlib::inflateGzipFile: unexpected end of input";
    QTest::newRow("zlib wrapper refused") << zlibWrapped(content) << QByteArray() << noLimit << false
                                          << "OrvZlib::inflateGzipFile: inflate failed: -3";
    QByteArray badCrc = gz;
    // Sixth byte from the end, inside the CRC32 (eighth to fifth from the end). The data inflates
    // fully and only the final comparison fails, with zlib's data error, -3.
    badCrc[badCrc.size() - 6] = char(badCrc[badCrc.size() - 6] ^ 0xFF);
    QTest::newRow("bad checksum") << badCrc << QByteArray() << noLimit << false
                                  << "OrvZlib::inflateGzipFile: inflate failed: -3";
    QTest::newRow("output beyond the size limit")
        << gz << QByteArray() << qint64(100000) << false << "OrvZlib::inflateGzipFile: output size limit reached";
}

void InflateTest::gzip()
{
    checkInflateRow(&OrvZlib::inflateGzipFile, QStringLiteral("manifest.json.gz"), QStringLiteral("manifest.json"));
}

void InflateTest::failureKeepsExistingOutput()
{
    const QByteArray content = sampleContent(50000);
    const QByteArray xz = runTool(_xz, {"-z", "-c"}, content);
    const QByteArray gz = runTool(_gzip, {"-c"}, content);
    const QString in = _dir->filePath(QStringLiteral("in"));
    const QString out = _dir->filePath(QStringLiteral("out"));

    QVERIFY(writeFile(out, "previous"));
    // Takes the 12-byte footer and the end of the index before it, so the failure comes after the
    // content has been decoded, when an inflater writing straight to the target would already have
    // overwritten it.
    QVERIFY(writeFile(in, xz.left(xz.size() - 20)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("File is corrupt")));
    QVERIFY(!OrvLZMA::inflateLZMAFile(in, out));
    QCOMPARE(readFile(out), QByteArray("previous"));

    QVERIFY(writeFile(in, gz.left(gz.size() - 20)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unexpected end of input")));
    QVERIFY(!OrvZlib::inflateGzipFile(in, out));
    QCOMPARE(readFile(out), QByteArray("previous"));

    // A good input replaces it.
    QVERIFY(writeFile(in, gz));
    QVERIFY(OrvZlib::inflateGzipFile(in, out));
    QCOMPARE(readFile(out), content);
    QCOMPARE(QDir(_dir->path()).entryList(QDir::Files).size(), 2);
}

void InflateTest::unwritableOutput()
{
    const QString in = _dir->filePath(QStringLiteral("in.xz"));
    QVERIFY(writeFile(in, runTool(_xz, {"-z", "-c"}, QByteArray("hello"))));
    const QString out = _dir->filePath(QStringLiteral("no/such/folder/out"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("open output file failed")));
    QVERIFY(!OrvLZMA::inflateLZMAFile(in, out));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("open output file failed")));
    // The input is still the xz file, yet the expected warning is about the output: the output
    // must be opened before the content is judged.
    QVERIFY(!OrvZlib::inflateGzipFile(in, out));
    QVERIFY(QFile::exists(in));
}

void InflateTest::missingInput()
{
    const QString in = _dir->filePath(QStringLiteral("absent"));
    const QString out = _dir->filePath(QStringLiteral("out"));
    // Anchored at the start, so the warning must come from the inflater under test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^OrvLZMA::inflateLZMAFile: open input file failed")));
    QVERIFY(!OrvLZMA::inflateLZMAFile(in, out));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^OrvZlib::inflateGzipFile: open input file failed")));
    QVERIFY(!OrvZlib::inflateGzipFile(in, out));
    QVERIFY(!QFile::exists(out));
}

QTEST_GUILESS_MAIN(InflateTest)
#include "InflateTest.moc"
