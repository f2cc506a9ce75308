/*
 * Installs a palette override and checks what it is offered and which of its changes readers see.
 * The colour table is process-wide, so initTestCase has to run before an OrvPalette is
 * constructed. The first test then builds the table, and the later ones read the result of that
 * single build.
 */
#include "OrvPalette.h"

#include <QtTest>

// The core plugin's override is consulted once per colour while the first
// palette builds the shared table; this process installs one before that.
class OrvPaletteOverrideTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void overrideSeesBaseValuesInTableOrder();
    void overriddenAlphaKeptOnReadButNotInLists();
    void untouchedColorsKeepBaseValues();
    void tableBuiltOnlyOnce();

private:
    QStringList _offered;
    QStringList _offeredWindowBase;
};

void OrvPaletteOverrideTest::initTestCase()
{
    // The lambda captures this and fills the two lists later, while the first palette is built.
    // The info argument is a reference, so assigning to it changes the table entry.
    OrvPalette::setPaletteOverride([this](QString name, OrvPalette::PaletteColorInfo_t& info) {
        _offered << name;
        if (name == QLatin1String("window")) {
            for (int t = 0; t < 2; ++t) {
                for (int g = 0; g < 2; ++g) {
                    _offeredWindowBase << info[t][g].name();
                }
            }
            // Eight hex digits are read by Qt as #AARRGGBB, so the alpha here is 0xbb.
            info[OrvPalette::Light][OrvPalette::ColorGroupDisabled] = QColor("#bbffffff");
            info[OrvPalette::Light][OrvPalette::ColorGroupEnabled] = QColor("#bbffffff");
            info[OrvPalette::Dark][OrvPalette::ColorGroupDisabled] = QColor("#bb0b1420");
            info[OrvPalette::Dark][OrvPalette::ColorGroupEnabled] = QColor("#bb0b1420");
        } else if (name == QLatin1String("text")) {
            // Only one of the four values replaced.
            info[OrvPalette::Light][OrvPalette::ColorGroupEnabled] = QColor("#0b1420");
        }
    });
}

void OrvPaletteOverrideTest::overrideSeesBaseValuesInTableOrder()
{
    OrvPalette palette;
    QCOMPARE(_offered.count(), 55);
    QCOMPARE(_offered, palette.colors());
    QCOMPARE(_offeredWindowBase, QStringList({"#ffffff", "#ffffff", "#222222", "#222222"}));
}

void OrvPaletteOverrideTest::overriddenAlphaKeptOnReadButNotInLists()
{
    OrvPalette palette;
    OrvPalette::setGlobalTheme(OrvPalette::Dark);
    const QColor window = palette.window();
    QCOMPARE(window.alpha(), 0xbb);
    QCOMPARE(window.name(QColor::HexArgb), QStringLiteral("#bb0b1420"));
    // The lists hold #rrggbb text, so #bb0b1420 appears as #0b1420.
    QCOMPARE(palette.windowColors(), QStringList({"#ffffff", "#ffffff", "#0b1420", "#0b1420"}));
}

void OrvPaletteOverrideTest::untouchedColorsKeepBaseValues()
{
    OrvPalette palette;
    // Just the first entry, light enabled, differs from the base list.
    QCOMPARE(palette.textColors(), QStringList({"#0b1420", "#9d9d9d", "#ffffff", "#707070"}));
    QCOMPARE(palette.windowShadeColors(), QStringList({"#d9d9d9", "#d9d9d9", "#333333", "#333333"}));
}

void OrvPaletteOverrideTest::tableBuiltOnlyOnce()
{
    // Needs the table built by an earlier test; the count is then 55 and has to stay there.
    const int before = _offered.count();
    OrvPalette a, b;
    QCOMPARE(_offered.count(), before);
}

QTEST_GUILESS_MAIN(OrvPaletteOverrideTest)
#include "OrvPaletteOverrideTest.moc"
