// A survey's presets worked from its editor in the running program: the plan view reached
// with the main tool bar's Plan button, a survey added from the tool strip's pattern
// menu, its settings kept under a name, another survey's settings replaced by them, and
// a kept preset written over or deleted only once the operator confirms. What is kept is
// read back from the settings file, where the program keeps it across runs.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own; SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "QmlObjectListModel.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowPictures.h"

#include <QJsonDocument>
#include <QJSValue>
#include <QJsonObject>
#include <QQuickWindow>
#include <QSettings>
#include <QtTest>

class SurveyPresetsWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void settingsKeptUnderAName();
    void presetAppliedKeepsTheArea();
    void presetAppliedToAnotherSurvey();
    void keptPresetReplacedOnlyWhenConfirmed();
    void nameWithSeparatorIsRefused();
    void presetDeletedOnlyWhenConfirmed();

private:
    QObject* _object(const QString& name) const { return findInWindow(_window, name); }
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(_object(name)); }
    bool _shown(const QString& name) const { return _item(name) && _item(name)->isVisible() && _item(name)->opacity() > 0; }
    void _waitShown(const QString& name)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(_shown(name), qPrintable(name), 15000);
    }
    void _click(const QString& name)
    {
        _waitShown(name);
        QTRY_VERIFY2_WITH_TIMEOUT(_item(name)->isEnabled(), qPrintable(name), 15000);
        clickItemInView(_window, _item(name));
    }
    void _type(const QString& name, const QString& text)
    {
        _waitShown(name);
        bringItemIntoView(_window, _item(name));
        typeIntoField(_window, _item(name), text);
    }
    // Clicks the check box until it shows the state asked for.
    void _check(const QString& name, bool checked)
    {
        _waitShown(name);
        if (_item(name)->property("checked").toBool() != checked) {
            _click(name);
        }
        QTRY_COMPARE_WITH_TIMEOUT(_item(name)->property("checked").toBool(), checked, 10000);
    }
    void _waitOpened(const QString& dialog)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(_object(dialog) && _object(dialog)->property("opened").toBool(), qPrintable(dialog), 15000);
    }
    void _waitClosed(const QString& dialog)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(!_object(dialog)->property("visible").toBool(), qPrintable(dialog), 15000);
    }
    void _picture(const QString& name)
    {
        QVERIFY(waitForNextFrame(_window));
        const QImage picture = takePicture(_window->contentItem(), QStringLiteral("surveyPresets_%1.png").arg(name));
        QVERIFY2(!picture.isNull(), qPrintable(name));
    }
    QObject* _plan() const { return _object(QStringLiteral("planMasterController")); }
    QmlObjectListModel* _visualItems() const
    {
        QObject* mission = _plan()->property("missionController").value<QObject*>();
        return qobject_cast<QmlObjectListModel*>(mission->property("visualItems").value<QObject*>());
    }
    // A survey added from the pattern menu; its editor is the one shown.
    QObject* _addSurvey();
    // The object a QML property holds, a property of type var included.
    static QObject* _objectIn(const QVariant& value)
    {
        return value.userType() == qMetaTypeId<QJSValue>() ? value.value<QJSValue>().toQObject() : value.value<QObject*>();
    }
    void _choosePreset(const QString& name)
    {
        _waitShown(QStringLiteral("surveyPresetChoice"));
        bringItemIntoView(_window, _item(QStringLiteral("surveyPresetChoice")));
        chooseInCombo(_window, _item(QStringLiteral("surveyPresetChoice")), name);
    }
    static QObject* _fact(QObject* survey, const char* name) { return survey->property(name).value<QObject*>(); }
    static double _angle(QObject* survey) { return _fact(survey, "gridAngle")->property("rawValue").toDouble(); }
    static bool _alternate(QObject* survey) { return _fact(survey, "flyAlternateTransects")->property("rawValue").toBool(); }
    // The preset as the settings file keeps it; empty when there is none of that name.
    static QJsonObject _kept(const QString& name)
    {
        QSettings settings;
        const QString key = QStringLiteral("Survey/_presets/") + name;
        return settings.contains(key) ? QJsonDocument::fromJson(settings.value(key).toByteArray()).object() : QJsonObject();
    }
    static QStringList _keptNames()
    {
        QSettings settings;
        settings.beginGroup(QStringLiteral("Survey/_presets"));
        return settings.childKeys();
    }
    QStringList _offered() const { return _item(QStringLiteral("surveyPresetChoice"))->property("model").toStringList(); }
    static QVariantList _area(QObject* survey)
    {
        return survey->property("surveyAreaPolygon").value<QObject*>()->property("path").toList();
    }

    QQuickWindow* _window = nullptr;
    QObject*      _first = nullptr;
    QObject*      _second = nullptr;
};

void SurveyPresetsWindowTest::initTestCase()
{
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    QVERIFY(_keptNames().isEmpty());
}

QObject* SurveyPresetsWindowTest::_addSurvey()
{
    const int before = _visualItems()->count();
    _click(QStringLiteral("planToolPattern"));
    _click(QStringLiteral("planPatternSurvey"));
    [&]() { QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), before + 1, 10000); }();
    QObject* survey = _visualItems()->count() > before ? _visualItems()->get(before) : nullptr;
    if (survey) {
        [&]() { QTRY_VERIFY_WITH_TIMEOUT(!survey->property("visualTransectPoints").toList().isEmpty(), 10000); }();
        // The plan view shows the editor of the new survey's row, and no other.
        const QString editor = QStringLiteral("missionItemEditor_%1").arg(before);
        [&]() {
            QTRY_VERIFY_WITH_TIMEOUT(_object(editor) && _objectIn(_object(editor)->property("missionItem")) == survey, 15000);
            for (int row = 0; row < before; ++row) {
                QTRY_VERIFY_WITH_TIMEOUT(!_object(QStringLiteral("missionItemEditor_%1").arg(row)), 15000);
            }
        }();
    }
    return survey;
}

// The angle typed in and alternate transects ticked, then kept as "Orchard": the settings
// file holds them under that name, the list offers it as the chosen one and the name
// field is empty again.
void SurveyPresetsWindowTest::settingsKeptUnderAName()
{
    _click(QStringLiteral("viewButton1"));
    _waitShown(QStringLiteral("planView"));
    _first = _addSurvey();
    QVERIFY(_first);
    QCOMPARE(QString::fromLatin1(_first->metaObject()->className()), QStringLiteral("SurveyComplexItem"));
    _waitShown(QStringLiteral("surveyPresetChoice"));
    QVERIFY(!_item(QStringLiteral("surveyPresetChoice"))->isEnabled());
    QVERIFY(!_item(QStringLiteral("surveyPresetApply"))->isEnabled());
    QVERIFY(!_item(QStringLiteral("surveyPresetSave"))->isEnabled());

    _type(QStringLiteral("surveyGridAngle"), QStringLiteral("35"));
    QTRY_COMPARE_WITH_TIMEOUT(_angle(_first), 35.0, 10000);
    _check(QStringLiteral("surveyFlyAlternate"), true);
    QVERIFY(_alternate(_first));

    _type(QStringLiteral("surveyPresetName"), QStringLiteral("Orchard"));
    _click(QStringLiteral("surveyPresetSave"));
    QTRY_COMPARE_WITH_TIMEOUT(_keptNames(), QStringList { QStringLiteral("Orchard") }, 10000);
    const QJsonObject kept = _kept(QStringLiteral("Orchard"));
    QCOMPARE(kept.value(QStringLiteral("angle")).toDouble(), 35.0);
    QCOMPARE(kept.value(QStringLiteral("flyAlternateTransects")).toBool(), true);
    QCOMPARE(kept.value(QStringLiteral("complexItemType")).toString(), QStringLiteral("survey"));

    QTRY_COMPARE_WITH_TIMEOUT(_offered(), QStringList { QStringLiteral("Orchard") }, 10000);
    QCOMPARE(_item(QStringLiteral("surveyPresetChoice"))->property("currentText").toString(), QStringLiteral("Orchard"));
    QVERIFY(_item(QStringLiteral("surveyPresetChoice"))->isEnabled());
    QCOMPARE(_item(QStringLiteral("surveyPresetName"))->property("text").toString(), QString());
    _picture(QStringLiteral("kept"));
}

// The settings changed after keeping them; the preset applied brings them back, and the
// area's corners stay where they were.
void SurveyPresetsWindowTest::presetAppliedKeepsTheArea()
{
    QVERIFY(_first);
    _type(QStringLiteral("surveyGridAngle"), QStringLiteral("80"));
    QTRY_COMPARE_WITH_TIMEOUT(_angle(_first), 80.0, 10000);
    _check(QStringLiteral("surveyFlyAlternate"), false);
    const QVariantList area = _area(_first);
    QCOMPARE(area.count(), 4);

    _choosePreset(QStringLiteral("Orchard"));
    _click(QStringLiteral("surveyPresetApply"));
    QTRY_COMPARE_WITH_TIMEOUT(_angle(_first), 35.0, 10000);
    QVERIFY(_alternate(_first));
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("surveyGridAngle"))->property("text").toString(),
                              _fact(_first, "gridAngle")->property("valueString").toString(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("surveyFlyAlternate"))->property("checked").toBool(), 10000);
    QCOMPARE(_area(_first), area);
    QVERIFY(!_first->property("visualTransectPoints").toList().isEmpty());
}

// A second survey, made with other settings, takes those of the preset when it is applied
// from its own editor; the first survey is not touched.
void SurveyPresetsWindowTest::presetAppliedToAnotherSurvey()
{
    QVERIFY(_first);
    _second = _addSurvey();
    QVERIFY(_second);
    QVERIFY(_second != _first);
    _type(QStringLiteral("surveyGridAngle"), QStringLiteral("10"));
    QTRY_COMPARE_WITH_TIMEOUT(_angle(_second), 10.0, 10000);
    _check(QStringLiteral("surveyFlyAlternate"), false);
    QVERIFY(!_alternate(_second));

    _waitShown(QStringLiteral("surveyPresetChoice"));
    QTRY_COMPARE_WITH_TIMEOUT(_offered(), QStringList { QStringLiteral("Orchard") }, 10000);
    _choosePreset(QStringLiteral("Orchard"));
    _click(QStringLiteral("surveyPresetApply"));
    QTRY_COMPARE_WITH_TIMEOUT(_angle(_second), 35.0, 10000);
    QVERIFY(_alternate(_second));
    QCOMPARE(_angle(_first), 35.0);
}

// Saving under a kept name asks first: cancelled, the kept preset is as it was; confirmed,
// it holds the survey's settings of now.
void SurveyPresetsWindowTest::keptPresetReplacedOnlyWhenConfirmed()
{
    QVERIFY(_second);
    _type(QStringLiteral("surveyGridAngle"), QStringLiteral("60"));
    QTRY_COMPARE_WITH_TIMEOUT(_angle(_second), 60.0, 10000);

    _type(QStringLiteral("surveyPresetName"), QStringLiteral("Orchard"));
    _click(QStringLiteral("surveyPresetSave"));
    _waitOpened(QStringLiteral("surveyPresetReplaceDialog"));
    _picture(QStringLiteral("replaceAsked"));
    _click(QStringLiteral("surveyPresetReplaceCancel"));
    _waitClosed(QStringLiteral("surveyPresetReplaceDialog"));
    QCOMPARE(_kept(QStringLiteral("Orchard")).value(QStringLiteral("angle")).toDouble(), 35.0);

    _click(QStringLiteral("surveyPresetSave"));
    _waitOpened(QStringLiteral("surveyPresetReplaceDialog"));
    _click(QStringLiteral("surveyPresetReplaceConfirm"));
    _waitClosed(QStringLiteral("surveyPresetReplaceDialog"));
    QTRY_COMPARE_WITH_TIMEOUT(_kept(QStringLiteral("Orchard")).value(QStringLiteral("angle")).toDouble(), 60.0, 10000);
    QCOMPARE(_keptNames(), QStringList { QStringLiteral("Orchard") });
}

// A name with a separator would be filed as a group of its own: the editor says so and
// offers no saving; nothing is kept.
void SurveyPresetsWindowTest::nameWithSeparatorIsRefused()
{
    QVERIFY(_second);
    QVERIFY(!_shown(QStringLiteral("surveyPresetNameRefused")));
    // The refusal takes a line kept for it: nothing below the name moves when it shows.
    QQuickItem* statistics = _item(QStringLiteral("surveyStatistics"));
    QVERIFY(statistics);
    const QPointF statisticsAt = statistics->mapToScene(QPointF(0, 0));
    for (const QString& name : { QStringLiteral("fields/north"), QStringLiteral("fields\\north") }) {
        _type(QStringLiteral("surveyPresetName"), name);
        QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("surveyPresetName"))->property("text").toString(), name, 10000);
        _waitShown(QStringLiteral("surveyPresetNameRefused"));
        QVERIFY2(!_item(QStringLiteral("surveyPresetSave"))->isEnabled(), qPrintable(name));
        QCOMPARE(statistics->mapToScene(QPointF(0, 0)), statisticsAt);
    }
    _picture(QStringLiteral("nameRefused"));
    _type(QStringLiteral("surveyPresetName"), QStringLiteral("   "));
    QTRY_VERIFY_WITH_TIMEOUT(!_shown(QStringLiteral("surveyPresetNameRefused")), 10000);
    QVERIFY(!_item(QStringLiteral("surveyPresetSave"))->isEnabled());
    QCOMPARE(_keptNames(), QStringList { QStringLiteral("Orchard") });
}

// A second preset kept beside the first; deleting the first asks: cancelled, both stay;
// confirmed, only the other one is kept and offered.
void SurveyPresetsWindowTest::presetDeletedOnlyWhenConfirmed()
{
    QVERIFY(_second);
    _type(QStringLiteral("surveyPresetName"), QStringLiteral("Vineyard"));
    _click(QStringLiteral("surveyPresetSave"));
    QTRY_COMPARE_WITH_TIMEOUT(_keptNames().count(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(_offered().count(), 2, 10000);

    _choosePreset(QStringLiteral("Orchard"));
    _click(QStringLiteral("surveyPresetDelete"));
    _waitOpened(QStringLiteral("surveyPresetDeleteDialog"));
    _click(QStringLiteral("surveyPresetDeleteCancel"));
    _waitClosed(QStringLiteral("surveyPresetDeleteDialog"));
    QCOMPARE(_keptNames().count(), 2);

    _click(QStringLiteral("surveyPresetDelete"));
    _waitOpened(QStringLiteral("surveyPresetDeleteDialog"));
    _picture(QStringLiteral("deleteAsked"));
    _click(QStringLiteral("surveyPresetDeleteConfirm"));
    _waitClosed(QStringLiteral("surveyPresetDeleteDialog"));
    QTRY_COMPARE_WITH_TIMEOUT(_keptNames(), QStringList { QStringLiteral("Vineyard") }, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(_offered(), QStringList { QStringLiteral("Vineyard") }, 10000);
    QCOMPARE(_item(QStringLiteral("surveyPresetChoice"))->property("currentText").toString(), QStringLiteral("Vineyard"));
    QCOMPARE(_kept(QStringLiteral("Vineyard")).value(QStringLiteral("angle")).toDouble(), 60.0);

    QMetaObject::invokeMethod(_plan(), "removeAll");
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 1, 15000);
}

int main(int argc, char* argv[])
{
    // As the program's main does before the application exists: the map views find
    // the program's map plugin.
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        SurveyPresetsWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "SurveyPresetsWindowTest.moc"
