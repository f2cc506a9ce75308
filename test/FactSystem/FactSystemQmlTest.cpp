/*
 * Checks how the fact types behave in QML: which can be created from a document, which are
 * refused, and how a property write reaches C++. Each test builds its own engine, compiles a small
 * inline document and then looks at the root object or at the component's error string. A refused
 * type makes creation fail as a whole, so it shows up as a null root. The type registration in
 * initTestCase has to come first, and Qt Test ensures that by calling the slot of that name before
 * the tests.
 */
#include "Fact.h"
#include "FactGroup.h"
#include "FactSystem.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QtTest>

class FactSystemQmlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void creatableTypes();
    void factGroupIsReferenceOnly();
    void qmlWritesGoThroughVirtualSetters();
    void applicationTypesAreReferenceOnly_data();
    void applicationTypesAreReferenceOnly();
};

void FactSystemQmlTest::initTestCase()
{
    // This object is gone when the function returns; the later tests need just the type
    // registrations, which belong to the process and outlive it.
    FactSystem factSystem(nullptr, nullptr);
    factSystem.setToolbox(nullptr);
    FactSystem::registerApplicationQmlTypes();
}

void FactSystemQmlTest::applicationTypesAreReferenceOnly_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("type");
    QTest::newRow("slider model") << "Orvane.FactControls" << "FactValueSliderListModel";
    QTest::newRow("flight map") << "Orvane.SettingsManager" << "FlightMapSettings";
    QTest::newRow("terrain") << "Orvane.SettingsManager" << "TerrainSettings";
}

void FactSystemQmlTest::applicationTypesAreReferenceOnly()
{
    QFETCH(QString, module);
    QFETCH(QString, type);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The two-argument arg() fills %1 and %2 in one pass, so the flight map row imports
    // Orvane.SettingsManager and tries to create FlightMapSettings.
    component.setData(QStringLiteral("import QtQml 2.15\nimport %1 1.0\nQtObject { property var x: %2 { } }").arg(module, type).toUtf8(), QUrl());
    QScopedPointer<QObject> root(component.create());
    QVERIFY(!root);
    // A null root could also come from a bad import or a syntax error, so the text must show that
    // the type was refused.
    QVERIFY2(component.errorString().contains(QStringLiteral("Reference only")), qPrintable(component.errorString()));
}

void FactSystemQmlTest::creatableTypes()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml 2.15
        import Orvane.FactSystem 1.0
        QtObject {
            property Fact fact: Fact { }
            property FactMetaData metaData: FactMetaData { }
            property string typeName: fact.typeIsString ? "string" : "other"
        })", QUrl());
    QScopedPointer<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* fact = qvariant_cast<Fact*>(root->property("fact"));
    QVERIFY(fact);
    // A Fact made by QML with no arguments is an Int32, which is why the typeName binding below
    // yields "other".
    QCOMPARE(fact->type(), FactMetaData::Int32);
    QVERIFY(qvariant_cast<FactMetaData*>(root->property("metaData")));
    QCOMPARE(root->property("typeName").toString(), QStringLiteral("other"));
}

void FactSystemQmlTest::factGroupIsReferenceOnly()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml 2.15
        import Orvane.FactSystem 1.0
        QtObject { property FactGroup group: FactGroup { } })", QUrl());
    QScopedPointer<QObject> root(component.create());
    QVERIFY(!root);
    QVERIFY2(component.errorString().contains(QStringLiteral("ReferenceOnly")), qPrintable(component.errorString()));
}

// A QML write of value must go through setCookedValueGui so that subclasses can
// tell a user's edit from program code.
class RecordingFact : public Fact
{
    Q_OBJECT
public:
    using Fact::Fact;
    // Counts the call and then passes the value on, so the write still takes effect and the test
    // can check both.
    void setCookedValueGui(const QVariant& value) override
    {
        guiWrites++;
        Fact::setCookedValueGui(value);
    }
    int guiWrites = 0;
};

void FactSystemQmlTest::qmlWritesGoThroughVirtualSetters()
{
    // The fact lives on the stack, so the engine must not come to own it; the ownership check at
    // the end covers this.
    RecordingFact fact(0, QStringLiteral("f"), FactMetaData::Int32);
    QQmlEngine engine;
    engine.rootContext();
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml 2.15
        QtObject { property var target; function edit() { target.value = 12 } })", QUrl());
    QScopedPointer<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    // QML receives a plain QObject pointer and finds the value property through the meta-object.
    root->setProperty("target", QVariant::fromValue<QObject*>(&fact));
    QMetaObject::invokeMethod(root.data(), "edit");
    QCOMPARE(fact.guiWrites, 1);
    QCOMPARE(fact.rawValue(), QVariant(12));
    // QML took no ownership.
    QCOMPARE(QQmlEngine::objectOwnership(&fact), QQmlEngine::CppOwnership);
}

QTEST_GUILESS_MAIN(FactSystemQmlTest)
#include "FactSystemQmlTest.moc"
