#include "ToolStripAction.h"
#include "ToolStripActionList.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

class ToolStripActionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void defaults();
    void boolSettersEmitOnlyOnChange_data();
    void boolSettersEmitOnlyOnChange();
    void stringSettersEmitOnlyOnChange_data();
    void stringSettersEmitOnlyOnChange();
    void dropPanelAlwaysEmits();
    void qmlListAssignment();
};

void ToolStripActionTest::initTestCase()
{
    qmlRegisterType<ToolStripAction>("Orvane.Controls", 1, 0, "ToolStripAction");
    qmlRegisterType<ToolStripActionList>("Orvane.Controls", 1, 0, "ToolStripActionList");
}

void ToolStripActionTest::defaults()
{
    ToolStripAction action;
    QVERIFY(action.enabled());
    QVERIFY(action.visible());
    QVERIFY(!action.checkable());
    QVERIFY(!action.checked());
    QVERIFY(!action.showAlternateIcon());
    QVERIFY(action.text().isEmpty());
    QVERIFY(action.iconSource().isEmpty());
    QVERIFY(action.alternateIconSource().isEmpty());
    QCOMPARE(action.dropPanelComponent(), nullptr);
}

void ToolStripActionTest::boolSettersEmitOnlyOnChange_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<bool>("initial");
    QTest::newRow("enabled") << QByteArray("enabled") << true;
    QTest::newRow("visible") << QByteArray("visible") << true;
    QTest::newRow("checkable") << QByteArray("checkable") << false;
    QTest::newRow("checked") << QByteArray("checked") << false;
    QTest::newRow("showAlternateIcon") << QByteArray("showAlternateIcon") << false;
}

void ToolStripActionTest::boolSettersEmitOnlyOnChange()
{
    QFETCH(QByteArray, property);
    QFETCH(bool, initial);
    ToolStripAction action;
    const QMetaProperty prop = action.metaObject()->property(action.metaObject()->indexOfProperty(property));
    QSignalSpy spy(&action, prop.notifySignal());

    QVERIFY(prop.write(&action, initial));
    QCOMPARE(spy.count(), 0);
    QVERIFY(prop.write(&action, !initial));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), !initial);
    QVERIFY(prop.write(&action, !initial));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(prop.read(&action).toBool(), !initial);
}

void ToolStripActionTest::stringSettersEmitOnlyOnChange_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::newRow("text") << QByteArray("text");
    QTest::newRow("iconSource") << QByteArray("iconSource");
    QTest::newRow("alternateIconSource") << QByteArray("alternateIconSource");
}

void ToolStripActionTest::stringSettersEmitOnlyOnChange()
{
    QFETCH(QByteArray, property);
    ToolStripAction action;
    const QMetaProperty prop = action.metaObject()->property(action.metaObject()->indexOfProperty(property));
    QSignalSpy spy(&action, prop.notifySignal());
    QVERIFY(prop.write(&action, QString()));
    QCOMPARE(spy.count(), 0);
    QVERIFY(prop.write(&action, QStringLiteral("/res/a.svg")));
    QVERIFY(prop.write(&action, QStringLiteral("/res/a.svg")));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("/res/a.svg"));
}

void ToolStripActionTest::dropPanelAlwaysEmits()
{
    ToolStripAction action;
    QSignalSpy spy(&action, &ToolStripAction::dropPanelComponentChanged);
    action.setDropPanelComponent(nullptr);
    QCOMPARE(spy.count(), 1);
    action.setDropPanelComponent(nullptr);
    QCOMPARE(spy.count(), 2);
}

void ToolStripActionTest::qmlListAssignment()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick 2.15
        import Orvane.Controls 1.0
        ToolStripActionList {
            id: list
            model: [
                ToolStripAction { text: "one" },
                ToolStripAction { text: "two" },
                ToolStripAction { text: "three" }
            ]
        }
    )", QUrl());
    QScopedPointer<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));

    auto* list = qobject_cast<ToolStripActionList*>(root.data());
    QVERIFY(list);
    QQmlListProperty<QObject> model = list->model();
    QCOMPARE(model.count(&model), 3);
    QCOMPARE(model.at(&model, 0)->property("text").toString(), QStringLiteral("one"));
    QCOMPARE(model.at(&model, 2)->property("text").toString(), QStringLiteral("three"));

    QQmlComponent replace(&engine);
    replace.setData(R"(
        import QtQuick 2.15
        import Orvane.Controls 1.0
        QtObject {
            property ToolStripActionList target
            property list<ToolStripAction> two: [ ToolStripAction { text: "a" }, ToolStripAction { text: "b" } ]
            function apply() { target.model = two }
        }
    )", QUrl());
    QScopedPointer<QObject> helper(replace.create());
    QVERIFY2(helper, qPrintable(replace.errorString()));
    helper->setProperty("target", QVariant::fromValue<QObject*>(list));
    QMetaObject::invokeMethod(helper.data(), "apply");
    QCOMPARE(model.count(&model), 2);
    QCOMPARE(model.at(&model, 0)->property("text").toString(), QStringLiteral("a"));
    QCOMPARE(model.at(&model, 1)->property("text").toString(), QStringLiteral("b"));
}

QTEST_MAIN(ToolStripActionTest)
#include "ToolStripActionTest.moc"
