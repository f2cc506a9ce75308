/*
 * Drives the rally point editor QML in a real window, typing into its fields and checking both the
 * RallyPoint behind them and the text shown. Each test calls _start to build the point, window and
 * editor, then reaches controls by object name through _named, _field and _message. Input takes
 * the way an operator's would: _type sends it to the window, the editor passes it to the point,
 * and the test reads back coordinate, signal, field text and message. The settings, point, window
 * and editor are rebuilt for each data row, while the environment lasts the whole run.
 */
#include "VehicleScreen.h"

#include "Fact.h"
#include "RallyPoint.h"

#include <QQuickWindow>
#include <QSignalSpy>

#include <memory>

// The editor of one rally point over a real point: what the operator types into its
// three fields goes through the point's facts, so a good value moves the point and a
// value the fact refuses leaves the point where it was.
class RallyPointEditorTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase and cleanupTestCase once, but init and cleanup around each test
    // function and each row of its _data function, so no row sees another's point or editor.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void showsThePoint();
    void typingMovesThePoint_data();
    void typingMovesThePoint();
    void badEntryLeavesThePoint_data();
    void badEntryLeavesThePoint();

private:
    void _start();
    QQuickItem* _named(const QString& name) const { return qobject_cast<QQuickItem*>(findNamed(_screen.item, name)); }
    // The text field inside the fact control of that name.
    QQuickItem* _field(const QString& name) const;
    // The validation text shown under the control, or an empty string when that message is hidden
    // or absent.
    QString _message(const QString& name) const;
    // Types text into the field as the operator does and presses Return.
    void _type(const QString& name, const QString& text);
    void _picture(const QString& name);

    ScreensEnvironment*              _env = nullptr;
    std::unique_ptr<SettingsManager> _settings;
    VehicleScreen                    _screen;
    std::unique_ptr<QQuickWindow>    _window;
    // Owned here; the editor gets only a raw pointer to it, so it has to outlive the editor.
    std::unique_ptr<RallyPoint>      _point;
};

static const QGeoCoordinate kStart(47.3977420, 8.5455940, 30.0);

void RallyPointEditorTest::initTestCase()
{
    // Comes before any QSettings use: it redirects settings to a temporary folder, so the clear()
    // in init never touches the user's own.
    _env = new ScreensEnvironment(QStringLiteral("RallyPointEditorTest"));
}

void RallyPointEditorTest::cleanupTestCase()
{
    delete _env;
}

void RallyPointEditorTest::init()
{
    QSettings().clear();
    _settings.reset(makeSettingsManager());
    // A borrowed pointer that the QML global hands to the editor; _settings keeps the ownership.
    ScreensGlobal::settings = _settings.get();
}

void RallyPointEditorTest::cleanup()
{
    // After a failed create the item may be null; the cast then gives null and the delete below
    // does nothing.
    if (auto* quick = qobject_cast<QQuickItem*>(_screen.item)) {
        quick->setParentItem(nullptr);
    }
    delete _screen.item;
    _screen.item = nullptr;
    // Only after the editor is gone, since its rallyPoint property refers to this object.
    _point.reset();
    const QStringList messages = _screen.closeWindow(_window);
    // Cleared before the manager is freed, so the static pointer never dangles.
    ScreensGlobal::settings = nullptr;
    _settings.reset();
    // Compared last because a failing QCOMPARE returns at once, which would skip any teardown
    // placed after it.
    QCOMPARE(messages, QStringList());
}

void RallyPointEditorTest::_start()
{
    // A point as a plan holds it: placed, then saved (clean).
    _point = std::make_unique<RallyPoint>(kStart);
    // Gives the later dirty() checks a known start: a point found dirty afterwards was marked by
    // the edit.
    _point->setDirty(false);

    _window.reset(new QQuickWindow);
    _window->resize(360, 260);
    _window->show();
    // A failing QVERIFY leaves only _start, not the test that called it, so each caller checks
    // currentTestFailed() before using the editor.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    // The editor's address is the one the rally point manager gives the plan.
    const QString error = _screen.create(QUrl(QStringLiteral("qrc:/FirmwarePlugin/RallyPointEditor.qml")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    auto* editor = qobject_cast<QQuickItem*>(_screen.item);
    QVERIFY(editor);
    editor->setProperty("rallyPoint", QVariant::fromValue<QObject*>(_point.get()));
    editor->setParentItem(_window->contentItem());
    editor->setWidth(_window->width());
}

QQuickItem* RallyPointEditorTest::_field(const QString& name) const
{
    QQuickItem* control = _named(name);
    return control ? control->property("textField").value<QQuickItem*>() : nullptr;
}

QString RallyPointEditorTest::_message(const QString& name) const
{
    auto* message = qobject_cast<QQuickItem*>(findNamed(_named(name), QStringLiteral("factValidationMessage")));
    return message && message->isVisible() ? message->property("text").toString() : QString();
}

void RallyPointEditorTest::_type(const QString& name, const QString& text)
{
    QQuickItem* field = _field(name);
    QVERIFY2(field, qPrintable(name));
    QVERIFY2(field->isVisible() && field->isEnabled(), qPrintable(name));
    typeIntoField(_window.get(), field, text);
}

void RallyPointEditorTest::_picture(const QString& name)
{
    checkEditorPicture(_window.get(), qobject_cast<QQuickItem*>(_screen.item), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), name);
}

// The fields show the point's facts at their precision, with the altitude's unit, and
// follow the point when it moves elsewhere (dragged on the map).
void RallyPointEditorTest::showsThePoint()
{
    _start();
    if (QTest::currentTestFailed()) {
        return;
    }
    // Coordinates show seven decimals and altitude two, trailing zeros kept, so 47.397742 reads
    // "47.3977420" and 30 reads "30.00".
    QCOMPARE(_field(QStringLiteral("rallyPointLatitudeField"))->property("text").toString(), QStringLiteral("47.3977420"));
    QCOMPARE(_field(QStringLiteral("rallyPointLongitudeField"))->property("text").toString(), QStringLiteral("8.5455940"));
    QCOMPARE(_field(QStringLiteral("rallyPointAltitudeField"))->property("text").toString(), QStringLiteral("30.00"));

    auto* altitudeUnits = qobject_cast<QQuickItem*>(findNamed(_named(QStringLiteral("rallyPointAltitudeField")), QStringLiteral("factUnits")));
    QVERIFY(altitudeUnits);
    QVERIFY(altitudeUnits->isVisible());
    QCOMPARE(altitudeUnits->property("text").toString(), QStringLiteral("m"));
    auto* latitudeUnits = qobject_cast<QQuickItem*>(findNamed(_named(QStringLiteral("rallyPointLatitudeField")), QStringLiteral("factUnits")));
    QVERIFY(latitudeUnits);
    QVERIFY(!latitudeUnits->isVisible());

    // The fields are in the order the point lists its facts: longitude first.
    const qreal longitudeY = _field(QStringLiteral("rallyPointLongitudeField"))->mapToScene(QPointF()).y();
    // Each field's own origin is mapped to the scene, because y values relative to different
    // parents could not be compared.
    const qreal latitudeY = _field(QStringLiteral("rallyPointLatitudeField"))->mapToScene(QPointF()).y();
    const qreal altitudeY = _field(QStringLiteral("rallyPointAltitudeField"))->mapToScene(QPointF()).y();
    QVERIFY(longitudeY < latitudeY);
    QVERIFY(latitudeY < altitudeY);

    _picture(QStringLiteral("rally-point-editor"));

    // Set on the point directly, with no typing. The plain QCOMPAREs below do not wait, so the
    // fields must have followed by the time setCoordinate returns.
    _point->setCoordinate(QGeoCoordinate(-33.8688, 151.2093, 12.5));
    QCOMPARE(_field(QStringLiteral("rallyPointLatitudeField"))->property("text").toString(), QStringLiteral("-33.8688000"));
    QCOMPARE(_field(QStringLiteral("rallyPointLongitudeField"))->property("text").toString(), QStringLiteral("151.2093000"));
    QCOMPARE(_field(QStringLiteral("rallyPointAltitudeField"))->property("text").toString(), QStringLiteral("12.50"));
}

void RallyPointEditorTest::typingMovesThePoint_data()
{
    // Values in each row are streamed in the order of these columns, and QFETCH finds them by the
    // same names and types.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QGeoCoordinate>("coordinate");
    QTest::addColumn<QString>("shown");

    QTest::newRow("latitude") << "rallyPointLatitudeField" << "47.4012345"
                              << QGeoCoordinate(47.4012345, kStart.longitude(), kStart.altitude()) << "47.4012345";
    // The other two parts come from kStart, so the comparison also catches an edit that disturbs a
    // neighbouring field.
    QTest::newRow("longitude west") << "rallyPointLongitudeField" << "-122.084"
                                    << QGeoCoordinate(kStart.latitude(), -122.084, kStart.altitude()) << "-122.0840000";
    // The limit itself is accepted, while 95 is refused below. QGeoCoordinate's equality ignores
    // longitude at a pole, so this row compares latitude and altitude.
    QTest::newRow("latitude at the pole") << "rallyPointLatitudeField" << "-90"
                                          << QGeoCoordinate(-90, kStart.longitude(), kStart.altitude()) << "-90.0000000";
    QTest::newRow("altitude") << "rallyPointAltitudeField" << "62.5"
                              << QGeoCoordinate(kStart.latitude(), kStart.longitude(), 62.5) << "62.50";
    QTest::newRow("altitude below home") << "rallyPointAltitudeField" << "-15"
                                         << QGeoCoordinate(kStart.latitude(), kStart.longitude(), -15) << "-15.00";
}

void RallyPointEditorTest::typingMovesThePoint()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QGeoCoordinate, coordinate);
    QFETCH(QString, shown);
    _start();
    if (QTest::currentTestFailed()) {
        return;
    }
    // Created after _start, so signals from the set-up are not counted.
    QSignalSpy moved(_point.get(), &RallyPoint::coordinateChanged);
    _type(field, text);
    QCOMPARE(_point->coordinate(), coordinate);
    // The map hears of the new place.
    QVERIFY(!moved.isEmpty());
    // The last signal is the one checked, which allows an edit to report more than one step.
    QCOMPARE(moved.last().first().value<QGeoCoordinate>(), coordinate);
    QCOMPARE(_field(field)->property("text").toString(), shown);
    QCOMPARE(_message(field), QString());
    // A field edit leaves the plan's bookkeeping to the plan: the point stays clean.
    QVERIFY(!_point->dirty());
}

void RallyPointEditorTest::badEntryLeavesThePoint_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");

    // Covers three kinds of refusal: out of range (95, 181), not a number ("north", "1.2.3") and
    // empty.
    QTest::newRow("latitude off the globe") << "rallyPointLatitudeField" << "95";
    QTest::newRow("latitude not a number") << "rallyPointLatitudeField" << "north";
    QTest::newRow("longitude beyond the antimeridian") << "rallyPointLongitudeField" << "181";
    QTest::newRow("longitude empty") << "rallyPointLongitudeField" << "";
    QTest::newRow("altitude two numbers") << "rallyPointAltitudeField" << "1.2.3";
}

void RallyPointEditorTest::badEntryLeavesThePoint()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    _start();
    if (QTest::currentTestFailed()) {
        return;
    }
    QSignalSpy moved(_point.get(), &RallyPoint::coordinateChanged);
    _type(field, text);
    QCOMPARE(_point->coordinate(), kStart);
    QVERIFY(moved.isEmpty());
    QVERIFY(!_point->dirty());
    // The typed text stays for the operator to mend, with the fact's reason under it.
    QCOMPARE(_field(field)->property("text").toString(), text);
    QVERIFY2(!_message(field).isEmpty(), qPrintable(field));
    // The row's tag names the picture, so rows do not overwrite each other: "latitude not a
    // number" gives "rally-point-editor-refused-latitude-not-a-number".
    _picture(QStringLiteral("rally-point-editor-refused-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));

    // Escape gives the field back the point's value.
    QQuickItem* input = _field(field);
    // Key events go to the item with active focus, so the field must hold it before Escape is
    // sent; it is clicked only if Return took the focus away.
    if (!input->hasActiveFocus()) {
        clickItem(_window.get(), input);
        QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), 15000);
    }
    QTest::keyClick(_window.get(), Qt::Key_Escape);
    QCOMPARE(_message(field), QString());
    // kStart as each field prints it; the last branch is the altitude.
    const QString expected = field == QLatin1String("rallyPointLatitudeField") ? QStringLiteral("47.3977420")
                             : field == QLatin1String("rallyPointLongitudeField") ? QStringLiteral("8.5455940")
                                                                                  : QStringLiteral("30.00");
    QCOMPARE(input->property("text").toString(), expected);
    QCOMPARE(_point->coordinate(), kStart);
}

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// declaration, for the slots to be found.
QTEST_MAIN(RallyPointEditorTest)
#include "RallyPointEditorTest.moc"
