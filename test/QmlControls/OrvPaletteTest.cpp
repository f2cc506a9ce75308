/*
 * Checks the palette's colour table, its change signals, its colour helpers and its use from QML.
 * A colour read depends on the global theme, on the reading object's own colour group and on the
 * table shared by all palettes, so tests set these and compare what one or several palettes then
 * report. Signal spies show which objects hear of a change: theme changes and colour writes reach
 * every live palette, a colour group change just its own.
 */
#include "OrvPalette.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

// Palettes share process-wide state (table, theme, live objects); every test
// restores the theme to Dark and the colour group to enabled.
class OrvPaletteTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and each data row, so a test may leave the
    // theme on Light. The colour group belongs to the single palette and goes away with it.
    void init() { OrvPalette::setGlobalTheme(OrvPalette::Dark); }

    void tableOrderAndSharing();
    void baseColors_data();
    void baseColors();
    void colorsListsIgnoreThemeAndGroup();
    void keywordColors();
    void sameThemeEmitsNothing();
    void themeChangeFansOutInConstructionOrder();
    void colorGroupAlwaysEmitsOnOwnObjectOnly();
    void colorWriteIsSharedAndNotifiesAll();
    void destroyedPaletteLeavesFanOut();
    void changeAlpha_data();
    void changeAlpha();
    void changeBrightness_data();
    void changeBrightness();
    void mapLineBorderModifierIsOpaqueAndDarker();
    void mapPalette();
    void qmlBindingFollowsTheme();
};

void OrvPaletteTest::tableOrderAndSharing()
{
    OrvPalette first;
    const QStringList colors = first.colors();
    QCOMPARE(colors.count(), 55);
    // The first five and last two names pin the order at both ends of the list without repeating
    // all 55.
    QCOMPARE(colors.mid(0, 5), QStringList({"window", "windowShade", "windowShadeDark", "toolbarBackground", "text"}));
    QCOMPARE(colors.mid(53), QStringList({"mapEditingLabel", "fadeRed"}));
    QStringList unique = colors;
    // removeDuplicates returns how many entries it took out, so 0 means that every name is unique.
    QCOMPARE(unique.removeDuplicates(), 0);

    OrvPalette second;
    QCOMPARE(second.colors(), colors);

    // Every listed name is a readable colour property with its Colors list.
    for (const QString& name : colors) {
        // An unknown property name gives an invalid QVariant and so an invalid colour, which makes
        // this check fail for a table name without a matching property.
        QVERIFY2(first.property(name.toLatin1()).value<QColor>().isValid(), qPrintable(name));
        QCOMPARE(first.property((name + "Colors").toLatin1()).toStringList().count(), 4);
    }
}

void OrvPaletteTest::baseColors_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("theme");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("expected");
    QTest::newRow("window dark enabled") << QByteArray("window") << int(OrvPalette::Dark) << true << "#222222";
    QTest::newRow("text dark enabled") << QByteArray("text") << int(OrvPalette::Dark) << true << "#ffffff";
    QTest::newRow("text dark disabled") << QByteArray("text") << int(OrvPalette::Dark) << false << "#707070";
    QTest::newRow("text light disabled") << QByteArray("text") << int(OrvPalette::Light) << false << "#9d9d9d";
    QTest::newRow("text light enabled") << QByteArray("text") << int(OrvPalette::Light) << true << "#000000";
    QTest::newRow("button dark enabled") << QByteArray("button") << int(OrvPalette::Dark) << true << "#626270";
    QTest::newRow("buttonHighlight light enabled") << QByteArray("buttonHighlight") << int(OrvPalette::Light) << true << "#946120";
    QTest::newRow("textFieldBorder dark disabled") << QByteArray("textFieldBorder") << int(OrvPalette::Dark) << false << "#bdbdbd";
    QTest::newRow("colorLightBlue dark") << QByteArray("colorLightBlue") << int(OrvPalette::Dark) << true << "#1a72ff";
    QTest::newRow("brandingBlue light disabled") << QByteArray("brandingBlue") << int(OrvPalette::Light) << false << "#48d6ff";
    QTest::newRow("missionItemEditor dark enabled") << QByteArray("missionItemEditor") << int(OrvPalette::Dark) << true << "#585d83";
    QTest::newRow("popupBackground2 dark") << QByteArray("popupBackground2") << int(OrvPalette::Dark) << true << "#0f1721";
    QTest::newRow("mapTerrainCollision") << QByteArray("mapTerrainCollision") << int(OrvPalette::Light) << true << "#ed3939";
    QTest::newRow("fadeRed") << QByteArray("fadeRed") << int(OrvPalette::Dark) << false << "#e55b5c";
}

void OrvPaletteTest::baseColors()
{
    QFETCH(QByteArray, name);
    QFETCH(int, theme);
    QFETCH(bool, enabled);
    QFETCH(QString, expected);

    OrvPalette palette;
    OrvPalette::setGlobalTheme(static_cast<OrvPalette::Theme>(theme));
    palette.setColorGroupEnabled(enabled);
    // Reads by property name, as QML does. QColor::name() leaves the alpha out, so the rows fix
    // just red, green and blue.
    QCOMPARE(palette.property(name).value<QColor>().name(), expected);
}

void OrvPaletteTest::colorsListsIgnoreThemeAndGroup()
{
    OrvPalette palette;
    // The order is light enabled, light disabled, dark enabled, dark disabled; the four text rows
    // of baseColors_data give the same values one at a time.
    const QStringList expected({"#000000", "#9d9d9d", "#ffffff", "#707070"});
    QCOMPARE(palette.textColors(), expected);
    OrvPalette::setGlobalTheme(OrvPalette::Light);
    palette.setColorGroupEnabled(false);
    QCOMPARE(palette.textColors(), expected);
    QCOMPARE(palette.property("textColors").toStringList(), expected);
}

void OrvPaletteTest::keywordColors()
{
    OrvPalette palette;
    // The keywords green and orange come back as hex text, #008000 and #ffa500, the same for both
    // themes and both groups.
    QCOMPARE(palette.surveyPolygonInteriorColors(), QStringList({"#008000", "#008000", "#008000", "#008000"}));
    QCOMPARE(palette.mapFlighTaskEditingColors(), QStringList({"#ffa500", "#ffa500", "#ffa500", "#ffa500"}));
}

void OrvPaletteTest::sameThemeEmitsNothing()
{
    OrvPalette palette;
    QSignalSpy spy(&palette, &OrvPalette::paletteChanged);
    // init() has already set Dark, so this call changes nothing.
    OrvPalette::setGlobalTheme(OrvPalette::Dark);
    QCOMPARE(spy.count(), 0);
}

void OrvPaletteTest::themeChangeFansOutInConstructionOrder()
{
    QStringList order;
    // Declarators in one statement are constructed from left to right, which gives the order a, b,
    // c that the fan-out has to follow.
    OrvPalette a, b, c;
    connect(&a, &OrvPalette::paletteChanged, this, [&] { order << "a"; });
    connect(&b, &OrvPalette::paletteChanged, this, [&] { order << "b"; });
    connect(&c, &OrvPalette::paletteChanged, this, [&] { order << "c"; });
    OrvPalette::setGlobalTheme(OrvPalette::Light);
    QCOMPARE(order, QStringList({"a", "b", "c"}));
    QCOMPARE(a.window().name(), QStringLiteral("#ffffff"));
}

void OrvPaletteTest::colorGroupAlwaysEmitsOnOwnObjectOnly()
{
    OrvPalette a, b;
    QSignalSpy spyA(&a, &OrvPalette::paletteChanged);
    QSignalSpy spyB(&b, &OrvPalette::paletteChanged);
    // A new palette is already enabled, so this call repeats the current value and still has to
    // emit.
    a.setColorGroupEnabled(true);
    QCOMPARE(spyA.count(), 1);
    QCOMPARE(spyB.count(), 0);
    a.setColorGroupEnabled(false);
    QCOMPARE(spyA.count(), 2);
    QVERIFY(!a.colorGroupEnabled());
    QVERIFY(b.colorGroupEnabled());
}

void OrvPaletteTest::colorWriteIsSharedAndNotifiesAll()
{
    OrvPalette writer, reader;
    OrvPalette disabledReader;
    disabledReader.setColorGroupEnabled(false);
    // The table outlives this test, so the original colour is kept and written back at the end.
    // Without that, qmlBindingFollowsTheme would read #123456 where it expects #222222.
    const QColor original = writer.window();

    QSignalSpy spyWriter(&writer, &OrvPalette::paletteChanged);
    QSignalSpy spyReader(&reader, &OrvPalette::paletteChanged);
    QSignalSpy spyDisabled(&disabledReader, &OrvPalette::paletteChanged);
    // A write changes one of the four values: the one for the current theme and the writer's own
    // group, here dark enabled, the third list entry. The disabled reader therefore keeps #222222
    // but is notified all the same.
    writer.setWindow(QColor("#123456"));

    QCOMPARE(reader.window().name(), QStringLiteral("#123456"));
    QCOMPARE(disabledReader.window().name(), QStringLiteral("#222222"));
    QCOMPARE(reader.windowColors(), QStringList({"#ffffff", "#ffffff", "#123456", "#222222"}));
    QCOMPARE(spyWriter.count(), 1);
    QCOMPARE(spyReader.count(), 1);
    QCOMPARE(spyDisabled.count(), 1);

    // Writing the same value still notifies everybody.
    writer.setWindow(QColor("#123456"));
    QCOMPARE(spyReader.count(), 2);

    writer.setWindow(original);
    QCOMPARE(reader.window(), original);
}

void OrvPaletteTest::destroyedPaletteLeavesFanOut()
{
    OrvPalette keep;
    int destroyedCalls = 0;
    {
        OrvPalette gone;
        connect(&gone, &OrvPalette::paletteChanged, this, [&] { ++destroyedCalls; });
    }
    QSignalSpy spy(&keep, &OrvPalette::paletteChanged);
    // The theme change goes through the live palettes. One still registered after its destructor
    // had run would be reached here through a dangling pointer.
    OrvPalette::setGlobalTheme(OrvPalette::Light);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(destroyedCalls, 0);
}

void OrvPaletteTest::changeAlpha_data()
{
    QTest::addColumn<double>("alpha");
    QTest::addColumn<int>("expectedAlpha");
    // 0.5 * 255 is 127.5, and the fraction is cut off, not rounded.
    QTest::newRow("half truncates") << 0.5 << 127;
    QTest::newRow("above one clamps") << 1.5 << 255;
    QTest::newRow("negative clamps") << -0.2 << 0;
    QTest::newRow("one") << 1.0 << 255;
    QTest::newRow("zero") << 0.0 << 0;
}

void OrvPaletteTest::changeAlpha()
{
    QFETCH(double, alpha);
    QFETCH(int, expectedAlpha);
    OrvPalette palette;
    // The input's own alpha of 200 is replaced, not scaled: with 0.5 the result is 127, not 100.
    const QColor in(10, 20, 30, 200);
    const QColor out = palette.changeAlpha(in, alpha);
    QCOMPARE(out.alpha(), expectedAlpha);
    QCOMPARE(out.red(), 10);
    QCOMPARE(out.green(), 20);
    QCOMPARE(out.blue(), 30);
}

void OrvPaletteTest::changeBrightness_data()
{
    QTest::addColumn<int>("factor");
    QTest::addColumn<QColor>("expected");
    const QColor base(100, 60, 20);
    QTest::newRow("zero unchanged") << 0 << base;
    // The sign picks the direction and the size is added to 100: 30 means lighter(130), -30 means
    // darker(130).
    QTest::newRow("lighter 130") << 30 << base.lighter(130);
    QTest::newRow("darker 130") << -30 << base.darker(130);
}

void OrvPaletteTest::changeBrightness()
{
    QFETCH(int, factor);
    QFETCH(QColor, expected);
    OrvPalette palette;
    QCOMPARE(palette.changeBrightness(QColor(100, 60, 20), factor), expected);
}

void OrvPaletteTest::mapLineBorderModifierIsOpaqueAndDarker()
{
    OrvPalette palette;
    const QColor in(200, 100, 50, 128);
    const QColor out = palette.mapLineBorderModifier(in);
    QCOMPARE(out.alpha(), 255);
    // value() is the largest of the three channels here, so dividing by 1.5 takes it from 200 to
    // about 133.
    QVERIFY(out.value() < in.value());
    // rgb() reports the colour as opaque, so the input's alpha of 128 doesn't disturb the
    // comparison.
    QCOMPARE(out.rgb(), in.darker(150).rgb());
}

void OrvPaletteTest::mapPalette()
{
    OrvMapPalette palette;
    // A new map palette starts without light colours: black text with a mostly opaque white
    // outline. setLightColors(true) swaps the two and keeps the outline's alpha of 192.
    QCOMPARE(palette.text(), QColor("#000000"));
    QCOMPARE(palette.textOutline(), QColor(255, 255, 255, 192));

    QSignalSpy spy(&palette, &OrvMapPalette::paletteChanged);
    palette.setLightColors(true);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(palette.text(), QColor("#ffffff"));
    QCOMPARE(palette.textOutline(), QColor(0, 0, 0, 192));
    palette.setLightColors(true);
    QCOMPARE(spy.count(), 1);
}

void OrvPaletteTest::qmlBindingFollowsTheme()
{
    // The type has to be registered before the component is compiled, under the same module name
    // and version that the QML text imports.
    qmlRegisterType<OrvPalette>("Orvane.Palette", 1, 0, "OrvPalette");
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick 2.15
        import Orvane.Palette 1.0
        QtObject {
            property OrvPalette pal: OrvPalette { colorGroupEnabled: true }
            property color windowColor: pal.window
            function setLight() { pal.globalTheme = OrvPalette.Light }
        }
    )", QUrl());
    QScopedPointer<QObject> root(component.create());
    // create() returns null when the QML doesn't compile; the error string then says why.
    QVERIFY2(root, qPrintable(component.errorString()));
    QCOMPARE(root->property("windowColor").value<QColor>().name(), QStringLiteral("#222222"));
    QMetaObject::invokeMethod(root.data(), "setLight");
    QCOMPARE(OrvPalette::globalTheme(), OrvPalette::Light);
    // The binding is evaluated again only if the window property's notify signal fires, so this
    // covers the signal as well as the colour.
    QCOMPARE(root->property("windowColor").value<QColor>().name(), QStringLiteral("#ffffff"));
}

QTEST_MAIN(OrvPaletteTest)
#include "OrvPaletteTest.moc"
