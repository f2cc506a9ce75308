#include "ScreensTestSupport.h"

#include "AnalyzeQmlTypes.h"
#include "OnlineService.h"
#ifdef SKYLOOM_HAVE_CONNECTION_MANAGER
#include "QConnectionManager.h"
#endif

#include <QCryptographicHash>
#include <QDirIterator>
#include <private/qqmlmetatype_p.h>
#include <QQuickWindow>
#include <QScopeGuard>

// Every QML file of the source tree is created offscreen, the way the program
// finds it (through the resources when it is registered there), and must load,
// build and tear down without a single QML warning or error.
class QmlLoadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyFileLoads_data();
    void everyFileLoads();
    void screenFilesAreRegistered_data();
    void screenFilesAreRegistered();
    void resourceFilesAreCompiledAheadOfTime();

private:
    static QByteArray digest(const QString& path);
    QHash<QByteArray, QString> _resourceByContent;

    ScreensEnvironment* _env = nullptr;
};

QByteArray QmlLoadTest::digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

void QmlLoadTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("QmlLoadTest"));
    registerAnalyzeQmlTypes();
    OnlineService::registerQmlTypes();
#ifdef SKYLOOM_HAVE_CONNECTION_MANAGER
    QConnectionManager::registerQmlTypes();
#endif
    ScreensGlobal::settings = makeSettingsManager();
    ScreensGlobal::links = new LinkManager(nullptr, nullptr);

    QDirIterator it(QStringLiteral(":/"), { QStringLiteral("*.qml") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        _resourceByContent.insert(QFileInfo(path).fileName().toUtf8() + digest(path), path);
    }
    QVERIFY(!_resourceByContent.isEmpty());
}

void QmlLoadTest::cleanupTestCase()
{
    delete ScreensGlobal::links;
    ScreensGlobal::links = nullptr;
    delete ScreensGlobal::settings;
    ScreensGlobal::settings = nullptr;
    delete _env;
}

void QmlLoadTest::everyFileLoads_data()
{
    QTest::addColumn<QUrl>("url");

    const QDir root(QStringLiteral(SKYLOOM_SOURCE_DIR "/qml"));
    QDirIterator it(root.path(), { QStringLiteral("*.qml") }, QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext()) {
        files << it.next();
    }
    files.sort();
    QVERIFY(files.size() > 20);
    for (const QString& file : files) {
        const QString resource = _resourceByContent.value(QFileInfo(file).fileName().toUtf8() + digest(file));
        const QUrl url = resource.isEmpty() ? QUrl::fromLocalFile(file) : QUrl(QStringLiteral("qrc") + resource);
        QTest::newRow(qPrintable(root.relativeFilePath(file))) << url;
    }
}

namespace {
// Layouts that rearrange themselves while they are being arranged (Qt gives up after two
// rounds and says so in the log only).
QStringList      g_rearranges;
QtMessageHandler g_previousHandler = nullptr;

void recordRearranges(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("recursive rearrange"))) {
        g_rearranges << message;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}
}

void QmlLoadTest::everyFileLoads()
{
    QFETCH(QUrl, url);
    g_rearranges.clear();
    g_previousHandler = qInstallMessageHandler(recordRearranges);
    auto restore = qScopeGuard([]() { qInstallMessageHandler(g_previousHandler); });

    QFile source(url.isLocalFile() ? url.toLocalFile() : QStringLiteral(":") + url.path());
    QVERIFY(source.open(QIODevice::ReadOnly));
    const bool singleton = source.readAll().contains("pragma Singleton");

    RecordingEngine engine;
    if (singleton) {
        // A singleton is reached through its folder's type list, as its users do.
        const QString folder = url.adjusted(QUrl::RemoveFilename).toString();
        const QString type = QFileInfo(url.path()).baseName();
        QQmlComponent user(&engine);
        user.setData(QStringLiteral("import QtQml 2.15\nimport \"%1\"\nQtObject { property var instance: %2 }\n")
                         .arg(folder, type).toUtf8(),
                     QUrl(folder + QStringLiteral("SingletonUser.qml")));
        QScopedPointer<QObject> object(user.create());
        QVERIFY2(object, qPrintable(user.errorString()));
        QVERIFY(object->property("instance").value<QObject*>());
    } else {
        QQmlComponent component(&engine, url);
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QObject* object = component.create();
        QVERIFY2(object, qPrintable(component.errorString()));
        // Items go into a window, as in the program, so that popups and overlays
        // have a place; windows show themselves.
        QQuickWindow window;
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            window.resize(1024, 768);
            item->setParentItem(window.contentItem());
            item->setSize(QSizeF(1024, 768));
            window.show();
        }
        QTest::qWait(50);
        delete object;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    QCOMPARE(g_rearranges, QStringList());
    // Known faults of files that only work inside their host: each is expected to
    // fail until it is mended, and the test fails as soon as one passes again.
    static const QHash<QString, QString> knownFaults = {};
    const QString row = QString::fromUtf8(QTest::currentDataTag());
    if (knownFaults.contains(row)) {
        QEXPECT_FAIL("", qPrintable(knownFaults.value(row)), Continue);
    }
    QCOMPARE(engine.messages, QStringList());
}

// The screens' own files are in the resources, where the pages and link editors
// look for them.
void QmlLoadTest::screenFilesAreRegistered_data()
{
    QTest::addColumn<QString>("resource");
    const QStringList files = {
        ":/qml/GeneralSettings.qml", ":/qml/LinkSettings.qml", ":/qml/MavlinkSettings.qml", ":/qml/HelpSettings.qml",
        ":/qml/UdpSettings.qml", ":/qml/TcpSettings.qml", ":/qml/SerialSettings.qml", ":/qml/BluetoothSettings.qml",
        ":/qml/Orvane/FactControls/qmldir", ":/qml/Orvane/FactControls/FactTextField.qml",
        ":/toolbar/ToolBarIndicators.qml", ":/toolbar/LinkIndicator.qml", ":/toolbar/ConnectProgressBar.qml",
        ":/qml/Setup/SetupView.qml", ":/qml/Setup/VehicleSummary.qml", ":/qml/Setup/ParameterEditor.qml",
    };
    for (const QString& file : files) {
        QTest::newRow(qPrintable(file)) << file;
    }
}

void QmlLoadTest::screenFilesAreRegistered()
{
    QFETCH(QString, resource);
    QVERIFY(QFile::exists(resource));
}

QTEST_MAIN(QmlLoadTest)
// The program's QML and JavaScript in the resources come compiled with the program: the
// engine finds a unit for each by its address and compiles no source at start.
void QmlLoadTest::resourceFilesAreCompiledAheadOfTime()
{
    QDirIterator it(QStringLiteral(":/"), { QStringLiteral("*.qml"), QStringLiteral("*.js") }, QDir::Files, QDirIterator::Subdirectories);
    QStringList missing;
    int found = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        // Qt's own modules bring their resources; only the program's are ours to compile.
        if (path.startsWith(QLatin1String(":/qt-project.org/"))) {
            continue;
        }
        QQmlMetaType::CachedUnitLookupError error = QQmlMetaType::CachedUnitLookupError::NoError;
        if (QQmlMetaType::findCachedCompilationUnit(QUrl(QStringLiteral("qrc") + path), &error)) {
            found++;
        } else {
            missing << path;
        }
    }
    QVERIFY(found > 100);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
}

#include "QmlLoadTest.moc"
