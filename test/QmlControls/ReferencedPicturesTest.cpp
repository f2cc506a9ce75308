// Every picture the QML and C++ sources name by resource path is listed in one of the .qrc
// files the program compiles in, and the file listed there decodes to a picture of some size. The list of names is read from the source tree, so
// a new reference to a picture nobody drew fails here.
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <QtTest>

// Two scans supply the first case: namedPictures() reads paths out of source text and
// heldResources() reads them out of the .qrc files. Both bring a path to the same form, one
// leading slash and no "qrc:" or colon, so the lookup is a plain string match. The second case
// runs the Python script on a small tree it writes itself.
class ReferencedPicturesTest : public QObject {
    Q_OBJECT

    // Resource paths of pictures named as string literals in qml/ and src/.
    static QMap<QString, QString> namedPictures()
    {
        // Group 1 is the bare path: "qrc:/images/a.svg" and ":/images/a.svg" both give
        // /images/a.svg. At least one folder is required, and % is outside the character class, so
        // a name built at run time such as "/images/%1.svg" does not match.
        static const QRegularExpression literal(
            QStringLiteral(R"re("(?:qrc:)?:?(/(?:[A-Za-z0-9_.\-]+/)+[A-Za-z0-9_.\-]+\.(?:svg|png|jpg|ico))")re"));
        // First folders that mark an unprefixed literal as a resource path. Without this list an
        // ordinary disk path such as "/tmp/shot.png" would be looked up in the .qrc files and
        // fail. A new top folder used without a prefix has to be added here to be covered.
        static const QStringList tops = {
            QStringLiteral("images"), QStringLiteral("qmlimages"), QStringLiteral("res"),
            QStringLiteral("InstrumentValueIcons"), QStringLiteral("toolbar"),
            QStringLiteral("toolstrip"), QStringLiteral("maintoolbar"), QStringLiteral("milspec"),
            QStringLiteral("logo"), QStringLiteral("qml"), QStringLiteral("QuickVehicleMenu")};
        // Being a sorted map, it gives the test rows in path order, whatever order the folders are
        // walked in.
        QMap<QString, QString> found;
        for (const QString& dir : {QStringLiteral("/qml"), QStringLiteral("/src")}) {
            QDirIterator it(QStringLiteral(SKYLOOM_SOURCE_DIR) + dir,
                            {QStringLiteral("*.qml"), QStringLiteral("*.js"), QStringLiteral("*.cc"),
                             QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (!f.open(QIODevice::ReadOnly))
                    continue;
                const QString text = QString::fromUtf8(f.readAll());
                auto m = literal.globalMatch(text);
                while (m.hasNext()) {
                    const auto hit = m.next();
                    const QString path = hit.captured(1);
                    // Capture 0 starts with the opening quote, so the quote is part of both
                    // prefixes tested. A literal with either prefix is plainly a resource path and
                    // counts whatever its first folder is.
                    const bool prefixed = hit.captured(0).startsWith(QLatin1String("\":"))
                                          || hit.captured(0).startsWith(QLatin1String("\"qrc:"));
                    // Section 0 is the empty text before the leading slash, so section 1 is the
                    // first folder: "images" for /images/a.svg.
                    if (!prefixed && !tops.contains(path.section(QLatin1Char('/'), 1, 1)))
                        continue;
                    // The first file that names a picture is kept, as a path relative to the
                    // source tree, for the failure message.
                    if (!found.contains(path))
                        found.insert(path, QDir(QStringLiteral(SKYLOOM_SOURCE_DIR)).relativeFilePath(f.fileName()));
                }
            }
        }
        return found;
    }

    // Resource path -> file on disk, for every file the tree's .qrc files hold.
    static QHash<QString, QString> heldResources()
    {
        QHash<QString, QString> held;
        QDirIterator it(QStringLiteral(SKYLOOM_SOURCE_DIR), {QStringLiteral("*.qrc")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString qrcPath = it.next();
            // The test is on the start of the relative path, so lists under build/ and under a
            // sibling such as build-debug/ are both left out.
            if (QDir(QStringLiteral(SKYLOOM_SOURCE_DIR)).relativeFilePath(qrcPath).startsWith(QLatin1String("build")))
                continue;
            QFile qrc(qrcPath);
            if (!qrc.open(QIODevice::ReadOnly))
                continue;
            // On malformed XML atEnd() turns true, so the loop ends and the entries read up to
            // there stay in the table.
            QXmlStreamReader xml(&qrc);
            QString prefix;
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                if (xml.name() == QLatin1String("qresource")) {
                    // Kept across loop turns, as it applies to each file element until the next
                    // qresource begins. With no prefix attribute it is empty.
                    prefix = xml.attributes().value(QLatin1String("prefix")).toString();
                } else if (xml.name() == QLatin1String("file")) {
                    // The alias has to be read first: readElementText() moves the reader on to the
                    // closing tag, where the attributes are no longer at hand.
                    const QString alias = xml.attributes().value(QLatin1String("alias")).toString();
                    const QString file = xml.readElementText().trimmed();
                    QString path = prefix + QLatin1Char('/') + (alias.isEmpty() ? file : alias);
                    // Splitting and joining again removes doubled slashes: prefix "/" with file
                    // "a.svg" first gives "//a.svg", then /a.svg, the form in which sources name
                    // it.
                    path = QLatin1Char('/') + path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
                    // The file name is relative to the folder of its own .qrc, not to the source
                    // root. If two lists hold the same path, the one read later wins.
                    held.insert(path, QFileInfo(qrcPath).dir().filePath(file));
                }
            }
        }
        return held;
    }

private slots:
    void namedPictureLoads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("namedIn");
        // Four known names are looked for before any row is made. If the scan stopped matching,
        // there would otherwise be few rows or none, and nothing to fail.
        const auto pictures = namedPictures();
        // The icons of the setup pages, the vehicle arrows and the link icons are among them.
        for (const char* must : {"/images/RadioComponentIcon.png", "/images/vehicleArrowOpaque.svg",
                                 "/images/wifi.svg", "/images/MotorComponentIcon.svg"})
            QVERIFY2(pictures.contains(QString::fromLatin1(must)), must);
        for (auto it = pictures.cbegin(); it != pictures.cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.key() << it.value();
    }

    void namedPictureLoads()
    {
        QFETCH(QString, path);
        QFETCH(QString, namedIn);
        // Static, so the tree is searched for .qrc files once and not again for each picture.
        static const QHash<QString, QString> held = heldResources();
        QVERIFY2(held.contains(path), qPrintable(QStringLiteral("%1 named in %2 is in no .qrc file").arg(path, namedIn)));
        QVERIFY2(QFile::exists(held.value(path)), qPrintable(held.value(path)));
        // Reads the file on disk instead of the ":/" path, so the picture need not be compiled
        // into this test. SVG files need Qt's SVG image plugin; without it read() returns a null
        // image and the row fails with the reader's error.
        QImageReader reader(held.value(path));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(QStringLiteral("%1: %2").arg(path, reader.errorString())));
        QVERIFY(image.width() > 0 && image.height() > 0);
    }

    // The source check the build runs reports a reference to a missing picture or QML
    // document, and passes a tree whose references are all held; asked for some kinds only,
    // it reports only those; a document its line marks as one the program runs without is
    // not reported.
    void sourceCheckFindsMissing_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reported");
        // No options at all: the script gets the tree alone, and the rows using this expect
        // pictures to be checked.
        const QStringList all;
        const QStringList images {QStringLiteral("--images")};
        const QStringList pages {QStringLiteral("--qml")};
        const QStringList both {QStringLiteral("--images"), QStringLiteral("--qml")};
        // The tree written by the test holds two entries, /images/a.svg and /toolbar/A.qml. Rows
        // naming one of these expect silence and exit code 0.
        QTest::newRow("held by alias") << "Image { source: \"/images/a.svg\" }" << all << 0 << "";
        QTest::newRow("held by qrc url") << "Image { source: \"qrc:/images/a.svg\" }" << all << 0 << "";
        QTest::newRow("missing") << "Image { source: \"/images/b.svg\" }" << all << 1 << "/images/b.svg";
        QTest::newRow("missing by colon path") << "Image { source: \":/images/c.png\" }" << all << 1 << "/images/c.png";
        QTest::newRow("built at run time") << "Image { source: \"/images/%1.svg\" }" << all << 0 << "";
        QTest::newRow("page held") << "Loader { source: \"qrc:/toolbar/A.qml\" }" << both << 0 << "";
        QTest::newRow("page missing") << "Loader { source: \"qrc:/toolbar/B.qml\" }" << both << 1 << "/toolbar/B.qml";
        QTest::newRow("page missing by prefix path") << "Loader { source: \"/toolbar/C.qml\" }" << pages << 1 << "/toolbar/C.qml";
        QTest::newRow("page missing, pictures asked") << "Loader { source: \"qrc:/toolbar/B.qml\" }" << images << 0 << "";
        QTest::newRow("picture missing, pages asked") << "Image { source: \"/images/b.svg\" }" << pages << 0 << "";
        QTest::newRow("picture missing, both asked") << "Image { source: \"/images/b.svg\" }" << both << 1 << "/images/b.svg";
        QTest::newRow("page marked as one that may be absent")
            << "// This page may be absent.\nLoader { source: \"qrc:/toolbar/B.qml\" }" << both << 0 << "";
        // The mark covers the line below it and no more: B is passed over, while D, one line
        // further down, has to be reported.
        QTest::newRow("only the marked line is passed over")
            << "// This page may be absent.\nLoader { source: \"qrc:/toolbar/B.qml\" }\nLoader { source: \"qrc:/toolbar/D.qml\" }"
            << both << 1 << "/toolbar/D.qml";
    }

    void sourceCheckFindsMissing()
    {
        QFETCH(QString, qml);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, reported);
        QTemporaryDir tree;
        QVERIFY(QDir(tree.path()).mkpath(QStringLiteral("qml")));
        QVERIFY(QDir(tree.path()).mkpath(QStringLiteral("resources/images")));
        QFile qrc(tree.filePath(QStringLiteral("resources/r.qrc")));
        QVERIFY(qrc.open(QIODevice::WriteOnly));
        // Neither a.svg nor A.qml is created on disk, so the rows that expect a pass rely on the
        // list entry alone.
        qrc.write("<RCC><qresource prefix=\"/images\"><file alias=\"a.svg\">images/a.svg</file></qresource>"
                  "<qresource prefix=\"/toolbar\"><file alias=\"A.qml\">toolbar/A.qml</file></qresource></RCC>\n");
        qrc.close();
        QFile page(tree.filePath(QStringLiteral("qml/Page.qml")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(qml.toUtf8());
        // Closing writes out the buffered text before the script, a separate process, reads the
        // file.
        page.close();
        QProcess check;
        check.start(QStringLiteral("python3"),
                    QStringList {QStringLiteral(SKYLOOM_SOURCE_DIR "/scripts/check-resource-refs.py")} + options
                        + QStringList {tree.path()});
        // Also false when the process could not be started, so a machine without python3 fails
        // here and not at the exit code.
        QVERIFY(check.waitForFinished(30000));
        QCOMPARE(check.exitCode(), exitCode);
        const QString out = QString::fromUtf8(check.readAllStandardOutput());
        // A clean tree must print nothing to standard output. Otherwise the output must open with
        // the path and a tab; the tab makes the whole path count, so a longer name with the same
        // beginning does not pass.
        if (reported.isEmpty())
            QVERIFY2(out.trimmed().isEmpty(), qPrintable(out));
        else
            QVERIFY2(out.startsWith(reported + QLatin1Char('\t')), qPrintable(out));
    }
};

QTEST_MAIN(ReferencedPicturesTest)
#include "ReferencedPicturesTest.moc"
