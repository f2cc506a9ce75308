/*
 * Runs the QML value grid controls and the cell editor in a real QQmlEngine and checks what they
 * show and what they pass back to their C++ objects. initTestCase redirects the settings, installs
 * the fake vehicle and the default layouts, registers the C++ types and builds the one engine that
 * load() uses. The two loading tests clear _warnings, turn a QML snippet into an object, change a
 * fact or a cell from C++, let events run and then require that the engine warned about nothing.
 */
#include "OrvPalette.h"
#include "ValueGridFakes.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>

// Loads the QML value-grid controls and the cell editor from the program's
// resources, bound to a stand-in vehicle.
class ValueGridControlsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void iconFolderIsListed();
    void gridControlsLoad_data();
    void gridControlsLoad();
    void cellEditorLoads();

private:
    QObject* load(const QByteArray& qml);
    QStringList texts(QQuickItem* root);

    QTemporaryDir _dir;
    QQmlEngine* _engine = nullptr;
    FakeVehicleSource _source;
    FakeVehicle* _vehicle = nullptr;
    QList<QQmlError> _warnings;
};

void ValueGridControlsTest::initTestCase()
{
    // Resources in a static library are not registered by themselves, so without these calls their
    // qrc paths could be missing.
    Q_INIT_RESOURCE(QmlControls);
    Q_INIT_RESOURCE(InstrumentValueIcons);
    QVERIFY(_dir.isValid());
    // Has to run before anything opens QSettings, or that object would work on the user's own
    // settings.
    isolateSettings(_dir);
    _vehicle = new FakeVehicle;
    _source.active = _vehicle;
    _source.offline = _vehicle;
    ValueGridVehicleSource::install(&_source);
    FactValueGrid::setDefaultSettingsCreator(writeDefaultGridLayout);

    // Uncreatable types can be named in QML, for their enums for instance, but a snippet that
    // tries to instantiate one fails with the given text.
    qmlRegisterUncreatableType<FactValueGrid>("Orvane.Templates", 1, 0, "FactValueGrid", "Reference only");
    qmlRegisterType<HorizontalFactValueGrid>("Orvane.Templates", 1, 0, "HorizontalFactValueGrid");
    qmlRegisterType<VerticalFactValueGrid>("Orvane.Templates", 1, 0, "VerticalFactValueGrid");
    qmlRegisterUncreatableType<InstrumentValueData>("Orvane", 1, 0, "InstrumentValueData", "Reference only");
    qmlRegisterType<OrvPalette>("Orvane.Palette", 1, 0, "OrvPalette");

    _engine = new QQmlEngine;
    _engine->addImportPath(QStringLiteral("qrc:/qml"));
    connect(_engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError>& warnings) { _warnings << warnings; });
}

void ValueGridControlsTest::cleanupTestCase()
{
    // The engine goes first, while the vehicle that QML bindings may still read exists; the source
    // is uninstalled before its vehicle is deleted.
    delete _engine;
    ValueGridVehicleSource::install(nullptr);
    delete _vehicle;
}

// Compiles the text against the shared engine and returns the root object, which the caller owns.
// The URL is not read: it is the base for relative paths and the name in error messages. On
// failure the errors are logged and null is returned.
QObject* ValueGridControlsTest::load(const QByteArray& qml)
{
    QQmlComponent component(_engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/Load.qml")));
    QObject* object = component.create();
    if (!object) {
        qWarning() << component.errorString();
    }
    return object;
}

// Collects the non-empty texts of visible Text items below root, breadth first: children A and B,
// with C inside A, give A, B, C. The root's own text is left out, and root must not be null.
QStringList ValueGridControlsTest::texts(QQuickItem* root)
{
    // Repeater delegates belong to the item tree, not to the object tree.
    QStringList found;
    QList<QQuickItem*> children;
    QList<QQuickItem*> pending = root->childItems();
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        children << item;
        pending << item->childItems();
    }
    for (QQuickItem* child : children) {
        const QVariant text = child->property("text");
        // inherits() compares class names, so no private Qt Quick header is needed. isVisible() is
        // also false when a parent item is hidden.
        if (child->inherits("QQuickText") && child->isVisible()
            && !text.toString().isEmpty()) {
            found << text.toString();
        }
    }
    return found;
}

void ValueGridControlsTest::iconFolderIsListed()
{
    VerticalFactValueGrid grid;
    // The comparison is exact in names and order, so an icon added to the folder has to be added
    // here too.
    QCOMPARE(grid.iconNames(), QStringList({"arrow-thick-down.svg", "arrow-thick-right.svg", "arrow-thick-up.svg",
                                            "battery.svg", "timer.svg"}));
}

void ValueGridControlsTest::gridControlsLoad_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("groups");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("expectedLabel");
    // The row counts follow writeDefaultGridLayout, which lists three cells for the value page and
    // two for the tool bar, one per row. An empty label skips the check of the shown texts.
    QTest::newRow("value page") << "VerticalFactValueGrid"
                                << "defaultSettingsGroup: valuePageDefaultSettingsGroup; userSettingsGroup: valuePageUserSettingsGroup"
                                << 3 << "Distance to Home";
    QTest::newRow("tool bar") << "HorizontalFactValueGrid"
                              << "defaultSettingsGroup: toolbarDefaultSettingsGroup; userSettingsGroup: toolbarUserSettingsGroup"
                              << 2 << "";
}

void ValueGridControlsTest::gridControlsLoad()
{
    QFETCH(QString, type);
    QFETCH(QString, groups);
    QFETCH(int, rows);
    QFETCH(QString, expectedLabel);
    _warnings.clear();

    // Both placeholders are filled in one arg() call, giving for example "VerticalFactValueGrid {
    // settingsUnlocked: true; defaultSettingsGroup: ... }".
    QScopedPointer<QObject> root(load(QStringLiteral("import QtQuick 2.15\nimport Orvane.Controls 1.0\n"
                                                     "%1 { settingsUnlocked: true; %2 }")
                                          .arg(type, groups)
                                          .toUtf8()));
    QVERIFY(root);
    auto* grid = qobject_cast<FactValueGrid*>(root.data());
    QVERIFY(grid);
    QCOMPARE(grid->rows()->count(), rows);

    // The value changes only after loading, so finding it on screen shows that the control follows
    // the fact.
    _vehicle->fact("distanceToHome")->setRawValue(12.5);
    QCoreApplication::processEvents();
    const QStringList shown = texts(qobject_cast<QQuickItem*>(root.data()));
    if (!expectedLabel.isEmpty()) {
        QVERIFY2(shown.contains(expectedLabel), qPrintable(shown.join('|')));
        // filter() matches substrings, so a text with a unit after 12.5 counts as well; exactly
        // one cell may show it.
        QVERIFY2(shown.filter(QStringLiteral("12.5")).count() == 1, qPrintable(shown.join('|')));
    }
    // Editing from the controls reaches the grid.
    grid->appendColumn();
    QCoreApplication::processEvents();
    QCOMPARE(grid->columnCount(), 2);
    // The message may be evaluated even when the check passes, so the condition keeps first() away
    // from an empty list.
    QVERIFY2(_warnings.isEmpty(), qPrintable(_warnings.isEmpty() ? QString() : _warnings.first().toString()));
}

void ValueGridControlsTest::cellEditorLoads()
{
    _warnings.clear();
    // An id cannot be reached from C++, so the window exposes the grid and the editor as alias
    // properties.
    QScopedPointer<QObject> root(load(R"(
        import QtQuick 2.15
        import QtQuick.Window 2.15
        import Orvane 1.0
        import Orvane.Controls 1.0
        Window {
            width: 640; height: 480
            property alias grid: grid
            property alias editor: editor
            VerticalFactValueGrid {
                id: grid
                defaultSettingsGroup: valuePageDefaultSettingsGroup
                userSettingsGroup: valuePageUserSettingsGroup
            }
            InstrumentValueEditDialog {
                id: editor
            }
        }
    )"));
    QVERIFY(root);
    QObject* editor = root->property("editor").value<QObject*>();
    QVERIFY(editor);
    auto* grid = root->property("grid").value<FactValueGrid*>();
    // rows() is a list of row models, so this picks the first cell of the first row.
    auto* value = grid->rows()->value<QmlObjectListModel*>(0)->value<InstrumentValueData*>(0);
    // setProperty() returns false for a property that the dialog does not declare, so a renamed
    // one fails here.
    QVERIFY(editor->setProperty("instrumentValueData", QVariant::fromValue<QObject*>(value)));
    QCOMPARE(editor->property("instrumentValueData").value<QObject*>(), value);
    QVERIFY(QMetaObject::invokeMethod(editor, "open"));
    // Changed after open(), so that bindings in the dialog that depend on the range type run again
    // and any warning from them is caught.
    value->setRangeType(InstrumentValueData::ColorRange);
    QCoreApplication::processEvents();
    QVERIFY2(_warnings.isEmpty(), qPrintable(_warnings.isEmpty() ? QString() : _warnings.first().toString()));
}

QTEST_MAIN(ValueGridControlsTest)
#include "ValueGridControlsTest.moc"
