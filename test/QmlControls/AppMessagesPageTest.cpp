/*
 * Builds the log page from its QML source over a real log model and checks that its list view has
 * one row per logged line, for lines logged beforehand as well as for one added later. The setup
 * registers a palette type and two singletons with QML, which has to happen before an engine loads
 * the page. The test then hands the model over as a context property, and fails at the end if the
 * engine gave a warning.
 */
#include "AppMessages.h"
#include "OrvPalette.h"
#include "ScreenToolsController.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>

// Stands in for the QML global singleton: the page only asks it for the settings manager.
class GlobalStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* settingsManager READ settingsManager CONSTANT)
public:
    QObject* settingsManager() const { return nullptr; }
};

// Loads the application's log page with a real log model.
class AppMessagesPageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pageListsEveryLine();

private:
    QTemporaryDir _home;
};

void AppMessagesPageTest::initTestCase()
{
    QVERIFY(_home.isValid());
    qputenv("HOME", _home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    qmlRegisterType<OrvPalette>("Orvane.Palette", 1, 0, "OrvPalette");
    qmlRegisterSingletonType<ScreenToolsController>("Orvane.ScreenToolsController", 1, 0, "ScreenToolsController",
                                                    &ScreenToolsController::singletonProvider);
    qmlRegisterSingletonType<GlobalStandIn>("Orvane", 1, 0, "Orvane",
                                            [](QQmlEngine*, QJSEngine*) -> QObject* { return new GlobalStandIn; });
}

void AppMessagesPageTest::pageListsEveryLine()
{
    AppLogModel model;
    for (int i = 0; i < 5; ++i) {
        // A direct connection runs the slot before invokeMethod returns, so the five rows exist
        // when the page is created and no event loop is needed.
        QVERIFY(QMetaObject::invokeMethod(&model, "threadsafeLog", Qt::DirectConnection,
                                          Q_ARG(QString, QStringLiteral("line %1").arg(i))));
    }

    QQmlEngine engine;
    QList<QQmlError> warnings;
    // Connected before the page is created, so that warnings given while it loads are collected
    // too.
    connect(&engine, &QQmlEngine::warnings, this, [&](const QList<QQmlError>& w) { warnings << w; });
    engine.rootContext()->setContextProperty("debugMessageModel", &model);
    QQmlComponent component(&engine, QUrl::fromLocalFile(SKYLOOM_SOURCE_DIR "/qml/QmlControls/AppMessages.qml"));
    QScopedPointer<QObject> page(component.create());
    QVERIFY2(page, qPrintable(component.errorString()));

    QQuickItem* view = nullptr;
    for (QQuickItem* item : page->findChildren<QQuickItem*>()) {
        // Matched by class name because the list view's class is private to Qt Quick; with several
        // matches the last one wins.
        if (item->inherits("QQuickListView")) {
            view = item;
        }
    }
    QVERIFY(view);
    QCOMPARE(view->property("count").toInt(), 5);
    QVERIFY(QMetaObject::invokeMethod(&model, "threadsafeLog", Qt::DirectConnection, Q_ARG(QString, QStringLiteral("more"))));
    QCOMPARE(view->property("count").toInt(), 6);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.isEmpty() ? QString() : warnings.first().toString()));
}

QTEST_MAIN(AppMessagesPageTest)
#include "AppMessagesPageTest.moc"
