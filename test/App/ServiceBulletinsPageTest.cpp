// The service bulletin page inside the running program: its real bulletin and
// vehicle identity managers against a loopback fake of the cloud, the page made by
// the program's QML engine in its main window. Opening it loads the list; a click
// opens a bulletin to its text (markup not rendered); "Mark as read" and "Mark all
// as read" acknowledge through the cloud and the unread count follows.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a
// network namespace of its own; SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "CloudSession.h"
#include "OrvApplication.h"
#include "ServiceBulletinsManager.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowPictures.h"
#include "Utility/LoopbackHttpServer.h"
#include "VehicleInfoManager.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSettings>
#include <QtTest>

namespace {

// What the page reads of the online service.
class PageOnlineService : public CloudSession
{
    Q_OBJECT
    Q_PROPERTY(QObject* serviceBulletinsManager MEMBER bulletins CONSTANT)
    Q_PROPERTY(QObject* vehicleInfoManager MEMBER identity CONSTANT)
    Q_PROPERTY(bool internetConnection MEMBER online CONSTANT)

public:
    QString jwtToken() const override { return QStringLiteral("page-token"); }
    VehicleInfo currentVehicle() const override { return VehicleInfo(); }

    // Neither pointer is owned here. Both are exposed to QML as CONSTANT, so no change signal
    // exists and they must be set before a page is created with this service.
    QObject* bulletins = nullptr;
    QObject* identity = nullptr;
    bool online = true;
};

// Builds one entry of the list reply. It carries no body text, because the fake serves that under
// the bulletin's own path, and one timestamp serves as both creation and update time.
QJsonObject bulletin(const QString& id, bool read, const QString& updated)
{
    return QJsonObject{ { "id", id }, { "title", "Bulletin " + id }, { "vehicleModelDisplayName", "Bramtel S" },
                        { "manufacturerDisplayName", "Tarvexon" }, { "acknowledged", read }, { "type", "vehicles" },
                        { "updatedAt", updated }, { "createdAt", updated } };
}

QStringList g_qmlProblems;
QtMessageHandler g_previousHandler = nullptr;

// Keeps only messages above info level that mention the page's QML file, for cleanupTestCase to
// judge. Every message still goes on to the handler that was installed before, so normal test
// output is not lost.
void recordQmlProblems(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && message.contains(QLatin1String("ServiceBulletinsSubMenuItem"))) {
        g_qmlProblems << message;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

// The shown items of that name under an item.
void shownItems(QQuickItem* item, const QString& name, QList<QQuickItem*>& found)
{
    // isVisible() is false for an item whose parent is hidden, so the whole branch can be skipped
    // here.
    if (!item->isVisible()) {
        return;
    }
    if (item->objectName() == name) {
        found << item;
    }
    // Matches are added parent first, then in childItems() order. openingLoadsTheList compares
    // titles in exactly this order.
    for (QQuickItem* child : item->childItems()) {
        shownItems(child, name, found);
    }
}

} // namespace

// QtTest runs the slots in the order they are declared, and they build on each other: the page
// opened by the first test, the bulletin opened by the second and the requests counted so far all
// carry over. Reordering or running one alone changes the expected numbers.
class ServiceBulletinsPageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openingLoadsTheList();
    void clickOpensABulletinAsText();
    void markAsReadAcknowledges();
    void markAllAsRead();
    void withoutAVehicle();
    void cleanupTestCase();

private:
    QQuickItem* _openPage(PageOnlineService* service);
    QList<QQuickItem*> _shown(const QString& name) const
    {
        QList<QQuickItem*> found;
        shownItems(_page, name, found);
        return found;
    }
    // Gives null when no visible item has the name, which the tests also use to check that
    // something is absent.
    QQuickItem* _shownOne(const QString& name) const
    {
        const QList<QQuickItem*> found = _shown(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    void _picture(const QString& name);
    // Counts over the fake's whole life. Nothing resets it, so each test's expected number
    // includes the PUTs of the tests before it.
    int _puts() const
    {
        int count = 0;
        for (const auto& request : _cloud->requests) {
            count += request.method == "PUT" ? 1 : 0;
        }
        return count;
    }

    QTemporaryDir _dir;
    std::unique_ptr<LoopbackHttpServer> _cloud;
    std::unique_ptr<VehicleInfoManager> _identity;
    std::unique_ptr<ServiceBulletinsManager> _bulletins;
    PageOnlineService _service;
    QQuickWindow* _window = nullptr;
    QQuickItem* _page = nullptr;
};

void ServiceBulletinsPageTest::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(recordQmlProblems);
    QVERIFY(_dir.isValid());
    _cloud = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        // The query is cut off so that the list path compares equal whatever parameters follow it.
        const QByteArray path = request.path.left(request.path.indexOf('?'));
        if (request.method == "PUT") {
            // Any PUT succeeds with an empty reply and changes nothing in the fake: a later list
            // request would again get b1 and b3 as unread.
            response.status = 204;
        } else if (path == "/service-bulletins") {
            response.body = QJsonDocument(QJsonArray{ bulletin("b1", false, "2026-03-09T10:00:00Z"),
                                                      bulletin("b2", true, "2026-03-05T10:00:00Z"),
                                                      bulletin("b3", false, "2026-03-01T10:00:00Z") })
                                .toJson();
        } else {
            // "/service-bulletins/" is 19 characters long, so "/service-bulletins/b1" yields "b1".
            // The body has tags on purpose, as clickOpensABulletinAsText expects them gone from
            // the shown text.
            response.body = QJsonDocument(QJsonObject{ { "body", "<p>Replace the <b>left</b> arm of "
                                                                 + QString::fromLatin1(path.mid(19)) + ".</p>" } })
                                .toJson();
        }
        return response;
    });
    QVERIFY(_cloud->isListening());
    // The local cloud environment is the fake, before anything of the program asks.
    QSettings settings;
    settings.setValue(QStringLiteral("Kelvra/KelvraEnviroment"), 2);
    settings.setValue(QStringLiteral("Kelvra/LocalApiBaseUrl"), _cloud->url(QString()));
    settings.sync();

    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));

    ServiceBulletinsManager::registerQmlTypes();
    VehicleInfoManager::registerQmlType();
    const QString folder = _dir.filePath(QStringLiteral("identity"));
    QDir().mkpath(folder);
    QFile cached(folder + QStringLiteral("/VehicleInfo.json"));
    QVERIFY(cached.open(QIODevice::WriteOnly));
    // This file stands in for a vehicle seen earlier, so no connection is needed. It is written
    // and closed before the identity manager is constructed on the folder; withoutAVehicle uses an
    // empty folder for the opposite case.
    cached.write(QJsonDocument(QJsonObject{ { "uuid", "uuid-page" }, { "fcid", "FC-P" } }).toJson());
    cached.close();
    _identity = std::make_unique<VehicleInfoManager>(nullptr, [folder]() { return folder; });
    _bulletins = std::make_unique<ServiceBulletinsManager>(_identity.get(), &_service, _dir.path(),
                                                           orvApp()->networkAccessManager());
    _service.bulletins = _bulletins.get();
    _service.identity = _identity.get();
}

// Creates the page in a child context, where "onlineService" hides any root context property of
// that name, so each call can supply its own service. setParentItem only places the page in the
// scene; the caller must delete it. On failure the QML errors are logged and null is returned.
QQuickItem* ServiceBulletinsPageTest::_openPage(PageOnlineService* service)
{
    QQmlEngine* engine = orvApp()->qmlEngine();
    auto* context = new QQmlContext(engine->rootContext(), this);
    context->setContextProperty(QStringLiteral("onlineService"), service);
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/QuickVehicleMenu/ServiceBulletinsSubMenuItem.qml")));
    auto* page = qobject_cast<QQuickItem*>(component.create(context));
    if (!page) {
        qWarning() << component.errors();
        return nullptr;
    }
    page->setParentItem(_window->contentItem());
    // Puts the page above the program's own views, so that clicks sent to the window reach it.
    page->setZ(1000);
    page->setWidth(640);
    page->setHeight(600);
    return page;
}

void ServiceBulletinsPageTest::_picture(const QString& name)
{
    // Leaves time for the last change to be drawn before the window is grabbed.
    QTest::qWait(300);
    takePicture(_window->contentItem(), QStringLiteral("serviceBulletins_%1.png").arg(name));
}

void ServiceBulletinsPageTest::openingLoadsTheList()
{
    _page = _openPage(&_service);
    QVERIFY(_page);
    QTRY_COMPARE_WITH_TIMEOUT(_shown(QStringLiteral("bulletinRow")).size(), 3, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(_shownOne(QStringLiteral("bulletinsStatus"))->property("text").toString().startsWith(
                                 QStringLiteral("Last updated: Today")),
                             15000);
    QCOMPARE(_bulletins->unreadBulletins(), 2);
    // Unread first, newest first.
    QStringList titles;
    for (QQuickItem* title : _shown(QStringLiteral("bulletinTitle"))) {
        titles << title->property("text").toString();
    }
    // The fake sends b1, b2, b3, which is already newest first. Finding b3 of 1 March ahead of b2
    // of 5 March therefore shows that unread comes before date.
    QCOMPARE(titles, QStringList({ "Bulletin b1", "Bulletin b3", "Bulletin b2" }));
    QVERIFY(_shown(QStringLiteral("bulletinBody")).isEmpty());
    _picture(QStringLiteral("list"));
}

void ServiceBulletinsPageTest::clickOpensABulletinAsText()
{
    QList<QQuickItem*> rows = _shown(QStringLiteral("bulletinRow"));
    QVERIFY(!rows.isEmpty());
    // The first row is b1, by the order checked in the previous test.
    clickItem(_window, rows.first());
    QTRY_VERIFY_WITH_TIMEOUT(_shownOne(QStringLiteral("bulletinBody")), 5000);
    // The body item can be visible before its text has arrived from the cloud, so the text gets a
    // longer wait of its own.
    QTRY_COMPARE_WITH_TIMEOUT(_shownOne(QStringLiteral("bulletinBody"))->property("text").toString(),
                              QStringLiteral("Replace the left arm of b1."), 15000);
    QCOMPARE(_shownOne(QStringLiteral("bulletinBody"))->property("textFormat").toInt(), int(Qt::PlainText));
    _picture(QStringLiteral("open"));
}

// Needs b1 still open from the previous test, since the button belongs to an opened unread
// bulletin.
void ServiceBulletinsPageTest::markAsReadAcknowledges()
{
    QQuickItem* button = _shownOne(QStringLiteral("markAsReadButton"));
    QVERIFY(button);
    QCOMPARE(button->property("text").toString(), QStringLiteral("Mark as read"));
    clickItem(_window, button);
    QTRY_COMPARE_WITH_TIMEOUT(_puts(), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_bulletins->unreadBulletins(), 1, 15000);
    // Looks at the last request, so it also requires that nothing else was asked of the cloud
    // after the acknowledgement.
    QCOMPARE(_cloud->requests.last().path, QByteArray("/service-bulletins/b1/acknowledge"));
    // A read bulletin has no button.
    QTRY_VERIFY_WITH_TIMEOUT(!_shownOne(QStringLiteral("markAsReadButton")), 5000);
    _picture(QStringLiteral("read"));
}

void ServiceBulletinsPageTest::markAllAsRead()
{
    clickItem(_window, _shownOne(QStringLiteral("markAllAsReadButton")));
    // One PUT came from markAsReadAcknowledges, so this click accounts for three: as many as the
    // bulletins listed, although only b3 was still unread.
    QTRY_COMPARE_WITH_TIMEOUT(_puts(), 4, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_bulletins->unreadBulletins(), 0, 15000);
}

void ServiceBulletinsPageTest::withoutAVehicle()
{
    // A program that never knew a vehicle: no header, the identity's state instead.
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const QString folder = empty.path();
    VehicleInfoManager identity(nullptr, [folder]() { return folder; });
    // The manager is given the member _service, while the page reads the local service below,
    // which points at these local managers.
    ServiceBulletinsManager bulletins(&identity, &_service, folder, orvApp()->networkAccessManager());
    PageOnlineService service;
    service.bulletins = &bulletins;
    service.identity = &identity;
    // The old page is bound to _service and its managers; it goes before the new one takes over
    // _page, which is where _shown searches.
    delete _page;
    _page = _openPage(&service);
    QVERIFY(_page);
    QTRY_VERIFY_WITH_TIMEOUT(_shownOne(QStringLiteral("bulletinsCentreText")), 5000);
    QCOMPARE(_shownOne(QStringLiteral("bulletinsCentreText"))->property("text").toString(),
             QStringLiteral("Connect to a vehicle to load service bulletins"));
    QVERIFY(!_shownOne(QStringLiteral("bulletinsHeader")));
    _picture(QStringLiteral("noVehicle"));
    // The page must go before the local service and managers it reads, which are destroyed when
    // this function returns. Clearing the pointer keeps cleanupTestCase from deleting it twice.
    delete _page;
    _page = nullptr;
}

void ServiceBulletinsPageTest::cleanupTestCase()
{
    // Users go before what they use: the page reads both managers, and the bulletin manager was
    // built with pointers to the identity manager and to _service. Left to the destructor,
    // _service would be destroyed before the bulletin manager, because members go in reverse order
    // of declaration.
    delete _page;
    _page = nullptr;
    _bulletins.reset();
    _identity.reset();
    // Checked last, so a QML problem logged during any of the tests fails the run, even if every
    // test passed.
    QVERIFY2(g_qmlProblems.isEmpty(), qPrintable(g_qmlProblems.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    // Only the program name is passed to runInsideApplication; the full command line goes to
    // QtTest, so test names and options are read there.
    return runInsideApplication({ argv[0] }, [&]() {
        ServiceBulletinsPageTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "ServiceBulletinsPageTest.moc"
