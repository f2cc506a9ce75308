/*
 * Drives the QML fact controls from C++ and checks both directions: an edit in the control reaches
 * the fact, and a change of the fact shows in the control. A test builds a Fact with its metadata,
 * createControl() wraps the named QML type around it, and the test then sets properties and
 * invokes signals or methods in place of a user. The engine is new for every test and collects
 * messages, which cleanup() requires to be empty, so a QML warning fails a test whose own checks
 * passed. Controls are deleted before the engine, and facts made with the test object as parent
 * outlive both.
 */
#include "ScreensTestSupport.h"

#include "Fact.h"
#include "FactMetaData.h"
#include "FactPanelController.h"

#include "../Support/CapturedLog.h"

#include <QLoggingCategory>

#include <memory>

// The fact controls edit real facts: typed values pass the fact's metadata
// before they are written, choices and check boxes write what the user picked.
class FactControlsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, while init() and cleanup() run around every
    // test function and, for data-driven tests, around every row.
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the test of the same name; Qt Test runs it first
    // and then calls the test once per row.
    void textFieldValidates_data();
    void textFieldValidates();
    void textFieldErrorClearsOnValidValue();
    void textFieldShowsUnits();
    void comboWritesEnumValue();
    void comboOffersOnlyKeptChoices_data();
    void comboOffersOnlyKeptChoices();
    void comboLogsTheChoice();
    void checkBoxWritesBool();
    void checkBoxWritesCheckedValue();
    void bitmaskTogglesOneBit();
    void editorPicksControl_data();
    void editorPicksControl();
    void rowHidesHiddenSetting();

private:
    // Returns null when the QML does not compile or create; otherwise the control belongs to
    // _created and the caller must not delete it.
    QObject* createControl(const QString& type, Fact* fact);
    Fact* makeDoubleFact(double min, double max, double value);

    std::unique_ptr<ScreensEnvironment> _env;
    // Replaced for every test, so the messages checked in cleanup() come from that test alone.
    RecordingEngine* _engine = nullptr;
    // Owns the controls made by createControl(). A test that deletes them itself has to clear the
    // list too, or cleanup() deletes them a second time.
    QList<QObject*> _created;
};

void FactControlsTest::initTestCase()
{
    _env = std::make_unique<ScreensEnvironment>(QStringLiteral("FactControlsTest"));
}

void FactControlsTest::init()
{
    _engine = new RecordingEngine;
}

void FactControlsTest::cleanup()
{
    // The controls go while their engine still exists, and before the messages are compared, so a
    // warning raised during their destruction counts as well.
    qDeleteAll(_created);
    _created.clear();
    QCOMPARE(_engine->messages, QStringList());
    delete _engine;
    _engine = nullptr;
}

QObject* FactControlsTest::createControl(const QString& type, Fact* fact)
{
    QQmlComponent component(_engine);
    // The type name is put into a one-object document: "FactTextField" gives an import header
    // followed by "FactTextField { }". The URL names no real file; it gives the component a base
    // under qrc:/qml/ for relative lookups and a name for error messages.
    component.setData(QStringLiteral("import QtQuick 2.15\nimport Orvane.FactControls 1.0\n%1 { }\n").arg(type).toUtf8(),
                      QUrl(QStringLiteral("qrc:/qml/FactControlsTestItem.qml")));
    // The created object has no parent and does not depend on the local component, so it survives
    // this function and needs an owner, which _created becomes.
    QObject* object = component.create();
    if (!object) {
        qWarning() << component.errorString();
        return nullptr;
    }
    // The fact arrives only after creation, so a control first evaluates its bindings without one
    // and must do that without a warning. It is passed as a plain QObject pointer, the form a QML
    // object property accepts.
    object->setProperty("fact", QVariant::fromValue<QObject*>(fact));
    _created << object;
    return object;
}

Fact* FactControlsTest::makeDoubleFact(double min, double max, double value)
{
    // The fact is a child of the test object and the metadata a child of the fact, so neither
    // needs deleting here and both outlast the controls.
    auto* fact = new Fact(0, QStringLiteral("testValue"), FactMetaData::Double, this);
    auto* meta = new FactMetaData(FactMetaData::Double, QStringLiteral("testValue"), fact);
    meta->setRawMin(min);
    meta->setRawMax(max);
    meta->setRawUnits(QStringLiteral("m"));
    meta->setDecimalPlaces(1);
    // Limits, units and decimals are complete before the fact gets the metadata, and the value is
    // set last, when its description is already in place.
    fact->setMetaData(meta);
    fact->setRawValue(value);
    return fact;
}

void FactControlsTest::textFieldValidates_data()
{
    // "expected" is the fact's value after the edit. For a refused text that is 10, the value the
    // fact starts with; "message" is only the beginning of the expected text and is empty for an
    // accepted one.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("written");
    QTest::addColumn<double>("expected");
    QTest::addColumn<QString>("message");

    QTest::newRow("inside")        << "42.5"  << true  << 42.5  << "";
    // Both limits belong to the range: 0 and 100 are written, while 100.5 and -1 are refused.
    QTest::newRow("at minimum")    << "0"     << true  << 0.0   << "";
    QTest::newRow("at maximum")    << "100"   << true  << 100.0 << "";
    QTest::newRow("above maximum") << "100.5" << false << 10.0  << "Value must be within";
    QTest::newRow("below minimum") << "-1"    << false << 10.0  << "Value must be within";
    QTest::newRow("not a number")  << "abc"   << false << 10.0  << "Invalid number";
}

void FactControlsTest::textFieldValidates()
{
    QFETCH(QString, typed);
    QFETCH(bool, written);
    QFETCH(double, expected);
    QFETCH(QString, message);

    Fact* fact = makeDoubleFact(0, 100, 10);
    QObject* control = createControl(QStringLiteral("FactTextField"), fact);
    QVERIFY(control);
    QObject* field = findNamed(control, QStringLiteral("factTextField"));
    QObject* messageLabel = findNamed(control, QStringLiteral("factValidationMessage"));
    QVERIFY(field && messageLabel);

    // The metadata's own message is what the user sees.
    const QString metaMessage = fact->validate(typed, false);
    // An accepted text must give no message at all; a refused one is compared by its beginning, so
    // the wording after it, such as the limits, may vary.
    QVERIFY2(message.isEmpty() ? metaMessage.isEmpty() : metaMessage.startsWith(message), qPrintable(metaMessage));

    // Setting the text from code does not count as finishing an edit, so the signal a user causes
    // with Enter or by leaving the field is emitted by hand. invokeMethod() returns false if the
    // field has no such signal.
    field->setProperty("text", typed);
    QVERIFY(QMetaObject::invokeMethod(field, "editingFinished"));

    QCOMPARE(fact->rawValue().toDouble(), expected);
    QCOMPARE(messageLabel->property("visible").toBool(), !written);
    QCOMPARE(messageLabel->property("text").toString(), written ? QString() : metaMessage);
    if (written) {
        // After a write the field shows the fact's own formatting of the value, which need not be
        // the characters typed.
        QCOMPARE(field->property("text").toString(), fact->cookedValueString());
    } else {
        // The rejected text stays for the user to correct.
        QCOMPARE(field->property("text").toString(), typed);
    }
}

void FactControlsTest::textFieldErrorClearsOnValidValue()
{
    Fact* fact = makeDoubleFact(0, 100, 10);
    QObject* control = createControl(QStringLiteral("FactTextField"), fact);
    QVERIFY(control);
    QObject* field = findNamed(control, QStringLiteral("factTextField"));
    QObject* messageLabel = findNamed(control, QStringLiteral("factValidationMessage"));

    // 500 lies outside 0 to 100, which brings up the message that the valid 55 must then remove.
    field->setProperty("text", QStringLiteral("500"));
    QMetaObject::invokeMethod(field, "editingFinished");
    QVERIFY(messageLabel->property("visible").toBool());

    field->setProperty("text", QStringLiteral("55"));
    QMetaObject::invokeMethod(field, "editingFinished");
    QVERIFY(!messageLabel->property("visible").toBool());
    QCOMPARE(fact->rawValue().toDouble(), 55.0);

    // After a good write the field follows the fact again.
    fact->setRawValue(66.0);
    QCOMPARE(field->property("text").toString(), fact->cookedValueString());
}

void FactControlsTest::textFieldShowsUnits()
{
    Fact* fact = makeDoubleFact(0, 100, 10);
    QObject* control = createControl(QStringLiteral("FactTextField"), fact);
    QVERIFY(control);
    QObject* units = findNamed(control, QStringLiteral("factUnits"));
    QVERIFY(units);
    QCOMPARE(units->property("text").toString(), QStringLiteral("m"));
    QVERIFY(units->property("visible").toBool());
}

void FactControlsTest::comboWritesEnumValue()
{
    auto* fact = new Fact(0, QStringLiteral("mode"), FactMetaData::Uint32, this);
    auto* meta = new FactMetaData(FactMetaData::Uint32, QStringLiteral("mode"), fact);
    // The values differ from their positions: 10 is at index 1 and 20 at index 2. A combo box that
    // wrote the index instead of the value would put 2 into the fact, not 20.
    meta->setEnumInfo({ QStringLiteral("Low"), QStringLiteral("Mid"), QStringLiteral("High") }, { 5u, 10u, 20u });
    fact->setMetaData(meta);
    fact->setRawValue(10u);

    QObject* combo = createControl(QStringLiteral("FactComboBox"), fact);
    QVERIFY(combo);
    QCOMPARE(combo->property("currentIndex").toInt(), 1);
    QCOMPARE(combo->property("count").toInt(), 3);

    // Stands for the user picking the third entry. The index is read again after the write to see
    // that control and fact agree.
    QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 2)));
    QCOMPARE(fact->rawValue().toUInt(), 20u);
    QCOMPARE(combo->property("currentIndex").toInt(), 2);

    // A change from elsewhere moves the choice.
    fact->setRawValue(5u);
    QCOMPARE(combo->property("currentIndex").toInt(), 0);
}

namespace {
// A fact "mode" with the choices Off (0), Low (5), Mid (10), High (20) and Max (40).
Fact* makeModeFact(QObject* parent, uint value)
{
    auto* fact = new Fact(0, QStringLiteral("mode"), FactMetaData::Uint32, parent);
    auto* meta = new FactMetaData(FactMetaData::Uint32, QStringLiteral("mode"), fact);
    meta->setEnumInfo({ QStringLiteral("Off"), QStringLiteral("Low"), QStringLiteral("Mid"), QStringLiteral("High"), QStringLiteral("Max") },
                      { 0u, 5u, 10u, 20u, 40u });
    fact->setMetaData(meta);
    fact->setRawValue(value);
    return fact;
}

// Asks the combo box for its texts one by one, so the result is what the user is offered and not
// the fact's own list. Without a count property the loop does not run and the list is empty.
QStringList comboTexts(QObject* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->property("count").toInt(); i++) {
        QString text;
        QMetaObject::invokeMethod(combo, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, i));
        texts << text;
    }
    return texts;
}
} // namespace

void FactControlsTest::comboOffersOnlyKeptChoices_data()
{
    // "kept" holds fact values, in any order; "offered" holds the texts expected in the fact's
    // order. In the first row 20 and 5 give Low, High, and picking index 1 must write 20, although
    // index 1 of the full list is Low with 5. In the last row 7 matches no choice and is dropped,
    // leaving Off alone.
    QTest::addColumn<QVariantList>("kept");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<int>("pick");          // index among the offered choices
    QTest::addColumn<uint>("written");
    // The fact holds 10 (Mid).
    QTest::newRow("two of five") << QVariantList { 20, 5 } << QStringList { "Low", "High" } << 1 << 20u;
    QTest::newRow("the current one kept") << QVariantList { 10, 40 } << QStringList { "Mid", "Max" } << 1 << 40u;
    QTest::newRow("a value it does not have") << QVariantList { 0, 7 } << QStringList { "Off" } << 0 << 0u;
}

// A page that offers only some of a fact's choices names them: the combo box has the
// panel controller filter the others out, keeps the fact's order, and writes the value of
// the choice picked (not its position in the full list). A wider list later brings back
// nothing filtered out.
void FactControlsTest::comboOffersOnlyKeptChoices()
{
    QFETCH(QVariantList, kept);
    QFETCH(QStringList, offered);
    QFETCH(int, pick);
    QFETCH(uint, written);
    Fact* fact = makeModeFact(this, 10u);
    FactPanelController controller(nullptr);
    QObject* combo = createControl(QStringLiteral("FactComboBox"), fact);
    QVERIFY(combo);
    QCOMPARE(combo->property("count").toInt(), 5);
    // The controller does the filtering, so it is set before the kept values that call for it.
    combo->setProperty("controller", QVariant::fromValue<QObject*>(&controller));
    combo->setProperty("keptValues", kept);
    QCOMPARE(comboTexts(combo), offered);
    // indexOf() gives -1 when Mid is not offered, so a fact whose current value was filtered out
    // must leave the combo box without a selection. With 10 and 40 kept, Mid is at 0.
    QCOMPARE(combo->property("currentIndex").toInt(), offered.indexOf(QStringLiteral("Mid")));
    // The fact's own list is whole: only its offered choices are filtered.
    QCOMPARE(fact->enumStrings().count(), 5);

    QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, pick)));
    QCOMPARE(fact->rawValue().toUInt(), written);
    QCOMPARE(combo->property("currentIndex").toInt(), pick);

    // Names all five values, yet the texts stay as they were, because filtering only narrows the
    // list.
    combo->setProperty("keptValues", QVariantList { 0, 5, 10, 20, 40 });
    QCOMPARE(comboTexts(combo), offered);
}

// The operator's choice is logged in the warranty log, at a level the default rules show:
// which option, from which choice to which.
void FactControlsTest::comboLogsTheChoice()
{
    Fact* fact = makeModeFact(this, 10u);
    QObject* combo = createControl(QStringLiteral("FactComboBox"), fact);
    QVERIFY(combo);
    // The rules the program starts with switch debug output of its categories off.
    QLoggingCategory::setFilterRules(QStringLiteral("*Log.debug=false"));
    auto log = std::make_unique<CapturedLog>();
    // Index 3 is High with the value 20; the fact starts at Mid with 10.
    QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 3)));
    // Capture stops here, so nothing logged by the checks mixes in; the messages collected so far
    // stay readable through the object.
    log->uninstall();
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(fact->rawValue().toUInt(), 20u);

    // One line, a warning, and nothing else in that category.
    const QStringList warranty = log->messages(QStringLiteral("WarrantyLog"));
    QCOMPARE(warranty.count(), 1);
    // The warnings of the category equal the whole list of the category, so the single line is a
    // warning.
    QCOMPARE(log->messages(QtWarningMsg, QStringLiteral("WarrantyLog")), warranty);
    const QString& line = warranty.first();
    QVERIFY2(line.contains(QLatin1String("mode")), qPrintable(line));
    // The old choice has to come before the new one, so a line with the two swapped fails.
    QVERIFY2(line.contains(QLatin1String("Mid")) && line.contains(QLatin1String("High"))
                 && line.indexOf(QLatin1String("Mid")) < line.indexOf(QLatin1String("High")),
             qPrintable(line));
}

void FactControlsTest::checkBoxWritesBool()
{
    auto* fact = new Fact(0, QStringLiteral("flag"), FactMetaData::Bool, this);
    fact->setMetaData(new FactMetaData(FactMetaData::Bool, QStringLiteral("flag"), fact));
    fact->setRawValue(false);

    QObject* check = createControl(QStringLiteral("FactCheckBox"), fact);
    QVERIFY(check);
    QCOMPARE(check->property("checked").toBool(), false);

    // toggle() changes the checked state without emitting clicked, so a mouse click is imitated by
    // both calls in this order: the handler of clicked then sees the new state.
    QVERIFY(QMetaObject::invokeMethod(check, "toggle"));
    QVERIFY(QMetaObject::invokeMethod(check, "clicked"));
    QCOMPARE(fact->rawValue().toBool(), true);

    // A change of the fact from outside must still reach the box after the user has used it.
    fact->setRawValue(false);
    QCOMPARE(check->property("checked").toBool(), false);
}

void FactControlsTest::checkBoxWritesCheckedValue()
{
    auto* fact = new Fact(0, QStringLiteral("level"), FactMetaData::Uint32, this);
    fact->setMetaData(new FactMetaData(FactMetaData::Uint32, QStringLiteral("level"), fact));
    fact->setRawValue(3u);

    QObject* check = createControl(QStringLiteral("FactCheckBox"), fact);
    QVERIFY(check);
    // With 7 for checked and 3 for unchecked, the fact's 3 must show as unchecked although it is
    // not zero, so the state comes from comparing values and not from whether the number is set.
    check->setProperty("checkedValue", 7);
    check->setProperty("uncheckedValue", 3);
    QCOMPARE(check->property("checked").toBool(), false);

    // Two clicks go there and back: 3 becomes 7, then 3 again.
    QMetaObject::invokeMethod(check, "toggle");
    QMetaObject::invokeMethod(check, "clicked");
    QCOMPARE(fact->rawValue().toUInt(), 7u);
    QMetaObject::invokeMethod(check, "toggle");
    QMetaObject::invokeMethod(check, "clicked");
    QCOMPARE(fact->rawValue().toUInt(), 3u);
}

void FactControlsTest::bitmaskTogglesOneBit()
{
    auto* fact = new Fact(0, QStringLiteral("mask"), FactMetaData::Uint32, this);
    auto* meta = new FactMetaData(FactMetaData::Uint32, QStringLiteral("mask"), fact);
    // The third bit is 8, not 4, so its value cannot be worked out from its position and has to
    // come from the metadata.
    meta->setBitmaskInfo({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") }, { 1u, 2u, 8u });
    fact->setMetaData(meta);
    // 9 is 1 + 8: A and C are set and B is clear.
    fact->setRawValue(9u);

    QObject* mask = createControl(QStringLiteral("FactBitmask"), fact);
    QVERIFY(mask);
    // The object names count positions from 0, so bitmaskBit1 is B with the value 2 and
    // bitmaskBit2 is C with the value 8.
    QObject* bitB = findNamed(mask, QStringLiteral("bitmaskBit1"));
    QObject* bitC = findNamed(mask, QStringLiteral("bitmaskBit2"));
    QVERIFY(bitB && bitC);
    QCOMPARE(bitB->property("checked").toBool(), false);
    QCOMPARE(bitC->property("checked").toBool(), true);

    QMetaObject::invokeMethod(bitB, "toggle");
    QMetaObject::invokeMethod(bitB, "clicked");
    // Setting B turns 9 into 9 + 2 = 11; clearing C then gives 11 - 8 = 3. The other bits must
    // survive both steps.
    QCOMPARE(fact->rawValue().toUInt(), 11u);
    QMetaObject::invokeMethod(bitC, "toggle");
    QMetaObject::invokeMethod(bitC, "clicked");
    QCOMPARE(fact->rawValue().toUInt(), 3u);
}

void FactControlsTest::editorPicksControl_data()
{
    // The number chooses how editorPicksControl() builds the fact; the text is what the editor
    // reports in its own "kind" property. Numbers and strings share the text control.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("enumeration") << 0 << "enum";
    QTest::newRow("bitmask")     << 1 << "bitmask";
    QTest::newRow("boolean")     << 2 << "bool";
    QTest::newRow("number")      << 3 << "text";
    QTest::newRow("text")        << 4 << "text";
}

void FactControlsTest::editorPicksControl()
{
    QFETCH(int, kind);
    QFETCH(QString, expected);

    // Kinds 0, 1 and 3 are all Uint32, so for them only the enum or bitmask information in the
    // metadata can decide which control is used.
    const FactMetaData::ValueType_t type = kind == 2 ? FactMetaData::Bool
                                         : kind == 4 ? FactMetaData::String : FactMetaData::Uint32;
    auto* fact = new Fact(0, QStringLiteral("f"), type, this);
    auto* meta = new FactMetaData(type, QStringLiteral("f"), fact);
    if (kind == 0) {
        meta->setEnumInfo({ QStringLiteral("x"), QStringLiteral("y") }, { 0u, 1u });
    } else if (kind == 1) {
        meta->setBitmaskInfo({ QStringLiteral("x"), QStringLiteral("y") }, { 1u, 2u });
    }
    fact->setMetaData(meta);

    QObject* editor = createControl(QStringLiteral("FactEditor"), fact);
    QVERIFY(editor);
    QCOMPARE(editor->property("kind").toString(), expected);
    QObject* item = editor->property("item").value<QObject*>();
    QVERIFY(item);
    // The class name of a type defined in a QML file starts with the file's name and continues
    // with a generated suffix, hence the comparison by beginning.
    const QString typeName = QString::fromLatin1(item->metaObject()->className());
    const QString file = expected == "enum" ? "FactComboBox" : expected == "bitmask" ? "FactBitmask"
                       : expected == "bool" ? "FactCheckBox" : "FactTextField";
    QVERIFY2(typeName.startsWith(file), qPrintable(typeName));
}

void FactControlsTest::rowHidesHiddenSetting()
{
    // The build hides some auto-connect settings; their rows take no room.
    QScopedPointer<SettingsManager> manager(makeSettingsManager());
    auto* autoConnect = manager->autoConnectSettings();
    QVERIFY(autoConnect);
    Fact* hidden = autoConnect->autoConnectSiKRadio();
    Fact* shown = autoConnect->autoConnectUDP();

    QObject* hiddenRow = createControl(QStringLiteral("FactRow"), hidden);
    QObject* shownRow = createControl(QStringLiteral("FactRow"), shown);
    QVERIFY(hiddenRow && shownRow);
    QCOMPARE(hiddenRow->property("visible").toBool(), false);
    QCOMPARE(shownRow->property("visible").toBool(), true);
    // The rows are deleted while the manager and its facts still exist, and the list is emptied so
    // that cleanup() does not delete them again.
    qDeleteAll(_created);
    _created.clear();
}

QTEST_MAIN(FactControlsTest)
#include "FactControlsTest.moc"
