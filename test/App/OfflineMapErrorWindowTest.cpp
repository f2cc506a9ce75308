// An offline tile set whose download fails, in the running program: the map services
// are a loopback tile service of this test that answers every request with an error;
// the operator goes from the main tool bar to Settings, Offline Maps, makes a new set of
// the area shown and downloads it; every tile fails, and the set's details tell how
// many failed and, under "Last error:", why: the service's own answer.
//
// run-window-test.sh starts the program as the test user on an X server of its own (map
// views need OpenGL), in a network namespace of its own; SKYLOOM_PICTURES_DIR is the
// folder for the pictures.

#include "LoopbackHttpServer.h"
#include "OfflineMapsSettings.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"

#include <QDir>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

namespace {
const QString kSetName = QStringLiteral("Failing field");
// The reason the service gives for every answer.
const QByteArray kReason = "Tile Service Down";
} // namespace

class OfflineMapErrorWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void failedDownloadTellsItsLastError();

private:
    QQuickItem* _item(const QString& name) const;
    void _acceptMessages();
    void _clickItem(QQuickItem* item);
    void _click(const QString& name);
    void _showSettingsPage(const QString& title);
    QObject* _tileSet(QObject* manager) const;
    QQuickItem* _entryOf(QQuickItem* page, QObject* set) const;
    void _picture(const QString& name);

    QQuickWindow* _window = nullptr;
    std::unique_ptr<LoopbackHttpServer> _service;
};

QQuickItem* OfflineMapErrorWindowTest::_item(const QString& name) const
{
    QObject* found = findNamed(_window, name);
    if (!found) {
        found = findNamed(_window->contentItem(), name);
    }
    return qobject_cast<QQuickItem*>(found);
}

void OfflineMapErrorWindowTest::_acceptMessages()
{
    QObject* dialog = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
    for (int i = 0; dialog && i < 20 && _window->property("messageDialogOpen").toBool(); i++) {
        qInfo() << "Closing the program's message:" << _window->property("messageDialogText").toString();
        QMetaObject::invokeMethod(dialog, "accept");
        QTest::qWait(100);
    }
}

void OfflineMapErrorWindowTest::_clickItem(QQuickItem* item)
{
    _acceptMessages();
    QTRY_VERIFY_WITH_TIMEOUT(item->isVisible() && item->isEnabled(), 10000);
    QVERIFY(waitUntilPlaced(item));
    clickItem(_window, item);
}

void OfflineMapErrorWindowTest::_click(const QString& name)
{
    QTRY_VERIFY2_WITH_TIMEOUT(_item(name), qPrintable(name), 10000);
    _clickItem(_item(name));
}

void OfflineMapErrorWindowTest::_showSettingsPage(const QString& title)
{
    _click(QStringLiteral("viewButton3"));
    // The list's entries come as its delegates are made: looked for until the page's is in.
    const auto entry = [this, &title]() -> QQuickItem* {
        for (int i = 0; _item(QStringLiteral("settingsPage%1").arg(i)); ++i) {
            QQuickItem* candidate = _item(QStringLiteral("settingsPage%1").arg(i));
            if (candidate->property("text").toString() == title) {
                return candidate;
            }
        }
        return nullptr;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(entry(), qPrintable(title), 30000);
    _clickItem(entry());
}

QObject* OfflineMapErrorWindowTest::_tileSet(QObject* manager) const
{
    auto* sets = manager->property("tileSets").value<QmlObjectListModel*>();
    for (int i = 0; sets && i < sets->count(); ++i) {
        QObject* set = sets->get(i);
        if (set->property("name").toString() == kSetName) {
            return set;
        }
    }
    return nullptr;
}

// The set's button in the page's list.
QQuickItem* OfflineMapErrorWindowTest::_entryOf(QQuickItem* page, QObject* set) const
{
    QList<QQuickItem*> pending { page };
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        if (next->objectName() == QLatin1String("offlineMapButton") && next->property("tileSet").value<QObject*>() == set) {
            return next;
        }
        pending << next->childItems();
    }
    return nullptr;
}

void OfflineMapErrorWindowTest::_picture(const QString& name)
{
    QTest::qWait(300);
    const QString dir = qEnvironmentVariable("SKYLOOM_PICTURES_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        _window->grabWindow().save(QDir(dir).filePath(QStringLiteral("offlineMapError_%1.png").arg(name)));
    }
}

void OfflineMapErrorWindowTest::initTestCase()
{
    // Every request, tiles and terrain alike, gets the same refusal.
    _service = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.raw = "HTTP/1.1 503 " + kReason + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        response.closeAfterRaw = true;
        return response;
    });
    QVERIFY(_service->isListening());
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_service->port()).toUtf8());
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    // A small set: two zoom levels, as the operator would choose on the page's sliders.
    OfflineMapsSettings* offline = orvApp()->toolbox()->settingsManager()->offlineMapsSettings();
    offline->minZoomLevelDownload()->setRawValue(10);
    offline->maxZoomLevelDownload()->setRawValue(11);
    // The service is reachable (it answers, with errors): the station counts as online.
    QTRY_VERIFY_WITH_TIMEOUT(getOrvMapEngine()->isInternetActive(), 15000);
}

void OfflineMapErrorWindowTest::failedDownloadTellsItsLastError()
{
    _showSettingsPage(QStringLiteral("Offline Maps"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("offlineMapPage")) && _item(QStringLiteral("offlineMapPage"))->isVisible(), 30000);
    QQuickItem* page = _item(QStringLiteral("offlineMapPage"));
    QObject* manager = page->property("manager").value<QObject*>();
    QVERIFY(manager);
    QVERIFY(!_tileSet(manager));

    // A new set of the area the page's map shows.
    _click(QStringLiteral("newSetButton"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("offlineMapView"))->isVisible(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->property("tileCount").toULongLong() > 0, 10000);
    QQuickItem* name = _item(QStringLiteral("newSetNameField"));
    typeIntoField(_window, name, kSetName);
    QTRY_COMPARE(name->property("text").toString(), kSetName);
    _click(QStringLiteral("downloadButton"));

    // Every tile is refused: the download ends with all of them failed.
    QTRY_VERIFY_WITH_TIMEOUT(_tileSet(manager), 20000);
    QObject* set = _tileSet(manager);
    QTRY_VERIFY_WITH_TIMEOUT(set->property("errorCount").toUInt() > 0 && !set->property("downloading").toBool(), 120000);
    QVERIFY(!set->property("complete").toBool());
    QCOMPARE(set->property("savedTileCount").toUInt(), 0u);
    QVERIFY(!_service->requests.isEmpty());

    // The set's details, opened from its entry in the list.
    QQuickItem* entry = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((entry = _entryOf(page, set)) != nullptr && entry->isVisible(), 10000);
    _clickItem(entry);
    QQuickItem* details = _item(QStringLiteral("tileSetDetail"));
    QVERIFY(details);
    QTRY_VERIFY_WITH_TIMEOUT(details->isVisible(), 10000);
    QCOMPARE(details->property("tileSet").value<QObject*>(), set);
    QQuickItem* errors = qobject_cast<QQuickItem*>(findNamed(details, QStringLiteral("tileSetErrors")));
    QVERIFY(errors && errors->isVisible());
    QCOMPARE(errors->property("text").toString(), set->property("errorCountStr").toString());

    // "Last error:" and, beside it, the service's answer to a tile request.
    QQuickItem* caption = nullptr;
    QList<QQuickItem*> pending { details };
    while (!pending.isEmpty() && !caption) {
        QQuickItem* next = pending.takeFirst();
        if (next->property("text").toString() == QLatin1String("Last error:")) {
            caption = next;
        }
        pending << next->childItems();
    }
    QVERIFY2(caption, "no \"Last error:\" in the set's details");
    QVERIFY(caption->isVisible());
    QQuickItem* lastError = qobject_cast<QQuickItem*>(findNamed(details, QStringLiteral("tileSetLastError")));
    QVERIFY(lastError);
    QVERIFY(lastError->isVisible());
    const QString text = lastError->property("text").toString();
    QVERIFY2(text.contains(QString::fromLatin1(kReason)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("127.0.0.1:%1").arg(_service->port())), qPrintable(text));
    // Beside its caption, on the same row.
    const QRectF captionArea = caption->mapRectToScene(QRectF(0, 0, caption->width(), caption->height()));
    const QRectF textArea = lastError->mapRectToScene(QRectF(0, 0, lastError->width(), lastError->height()));
    QVERIFY(textArea.left() > captionArea.right() - 1);
    QVERIFY(std::abs(textArea.top() - captionArea.top()) < captionArea.height());
    _picture(QStringLiteral("details"));
    qInfo() << "last error shown:" << text;
}

int main(int argc, char** argv)
{
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        OfflineMapErrorWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "OfflineMapErrorWindowTest.moc"
