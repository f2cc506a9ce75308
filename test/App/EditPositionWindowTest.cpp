// The position dialog of the plan view as the operator reaches it in the running program:
// the tool strip's "Go To..." moves the map to a typed position; "Position..." in the
// item list opens it on the selected item, one item after another, each time showing
// that item's own position in every notation, and a position typed as UTM, MGRS or
// degrees-minutes-seconds moves the item there; a field whose text is refused keeps
// the dialog open and the item where it is; the corner handles of a fence polygon and
// of a survey and the points of a corridor's centre line offer the dialog from their
// menu, and a position given in it moves that vertex alone.
//
// The positions the fields must show are worked out here with GeographicLib's UTM and
// MGRS conversions and a plain degrees-minutes-seconds split.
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

#include <GeographicLib/MGRS.hpp>
#include <GeographicLib/UTMUPS.hpp>

#include <QGeoCoordinate>
#include <QMutex>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

namespace {

// The QML engine's warnings and errors while the view is worked.
QMutex           g_qmlMutex;
QStringList      g_qmlProblems;
QtMessageHandler g_previousHandler = nullptr;

void recordQmlProblems(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg
        && (message.contains(QLatin1String("qrc:/qml/PlanView")) || message.contains(QLatin1String("EditPositionDialog"))
            || message.contains(QLatin1String("MapVisual")) || message.contains(QLatin1String("ReferenceError"))
            || message.contains(QLatin1String("TypeError")))) {
        QMutexLocker locker(&g_qmlMutex);
        g_qmlProblems << message;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

// Two waypoints a few hundred metres apart on either side of the equator and of the
// border between UTM zones 32 and 33: every notation of the one differs from the other's.
const QGeoCoordinate kNorthWest(0.0012, 11.9988, 30);
const QGeoCoordinate kSouthEast(-0.0012, 12.0012, 45);

struct Utm {
    int    zone = 0;
    bool   north = true;
    double easting = 0;
    double northing = 0;
};

Utm utmOf(const QGeoCoordinate& c)
{
    Utm utm;
    GeographicLib::UTMUPS::Forward(c.latitude(), c.longitude(), utm.zone, utm.north, utm.easting, utm.northing);
    return utm;
}

// The MGRS reference of that precision (digits per axis), without blanks.
QString mgrsOf(const QGeoCoordinate& c, int precision)
{
    const Utm utm = utmOf(c);
    std::string text;
    GeographicLib::MGRS::Forward(utm.zone, utm.north, utm.easting, utm.northing, c.latitude(), precision, text);
    return QString::fromStdString(text);
}

// Degrees, minutes and seconds of the absolute value.
struct Dms {
    int    degrees = 0;
    int    minutes = 0;
    double seconds = 0;
};

Dms dmsOf(double value)
{
    const double a = std::fabs(value);
    Dms dms;
    dms.degrees = int(std::floor(a));
    const double minutes = (a - dms.degrees) * 60;
    dms.minutes = int(std::floor(minutes));
    dms.seconds = (minutes - dms.minutes) * 60;
    return dms;
}

// The signed angle a degrees-minutes-seconds text says: its three numbers, negative with
// a minus sign or a south or west letter. NaN when it does not hold three numbers.
double angleOf(const QString& text)
{
    static const QRegularExpression numberRe(QStringLiteral("\\d+(?:\\.\\d+)?"));
    QList<double> numbers;
    for (auto it = numberRe.globalMatch(text); it.hasNext();) {
        numbers << it.next().captured(0).toDouble();
    }
    if (numbers.count() != 3) {
        return std::nan("");
    }
    const bool negative = text.contains(QLatin1Char('-')) || text.contains(QLatin1Char('S')) || text.contains(QLatin1Char('W'));
    const double value = numbers[0] + numbers[1] / 60 + numbers[2] / 3600;
    return negative ? -value : value;
}

QString withoutBlanks(QString text)
{
    return text.remove(QLatin1Char(' '));
}

// The visible button of that text below root.
QQuickItem* buttonWithText(QQuickItem* root, const QString& text)
{
    if (!root) {
        return nullptr;
    }
    if (root->inherits("QQuickAbstractButton") && root->property("text").toString() == text && root->isVisible()) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = buttonWithText(child, text)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

class EditPositionWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void goToMovesTheMap();
    void itemsShowTheirOwnPosition();
    void typedPositionMovesTheItem_data();
    void typedPositionMovesTheItem();
    void refusedFieldKeepsTheItem();
    void vertexFromItsHandle_data();
    void vertexFromItsHandle();
    void cleanupTestCase();

private:
    QObject* _object(const QString& name) const
    {
        return findInWindow(_window, name);
    }
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(_object(name)); }
    bool _shown(const QString& name) const { return _item(name) && _item(name)->isVisible(); }
    void _waitShown(const QString& name) { QTRY_VERIFY2_WITH_TIMEOUT(_shown(name), qPrintable(name), 15000); }
    void _click(const QString& name)
    {
        _waitShown(name);
        QTRY_VERIFY2_WITH_TIMEOUT(_item(name)->isEnabled(), qPrintable(name), 15000);
        clickItemInView(_window, _item(name));
    }
    void _clickMap(const QPointF& fraction)
    {
        QQuickItem* map = _item(QStringLiteral("planMap"));
        QVERIFY(map);
        const QPointF point = map->mapToScene(QPointF(map->width() * fraction.x(), map->height() * fraction.y()));
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, point.toPoint());
        QTest::qWait(50);
    }
    QObject* _plan() const { return _object(QStringLiteral("planMasterController")); }
    QmlObjectListModel* _visualItems() const
    {
        QObject* mission = _plan()->property("missionController").value<QObject*>();
        return qobject_cast<QmlObjectListModel*>(mission->property("visualItems").value<QObject*>());
    }
    QObject* _dialog() const { return _object(QStringLiteral("planEditPositionDialog")); }
    // The dialog, open.
    void _waitOpened()
    {
        QVERIFY(_dialog());
        QTRY_VERIFY_WITH_TIMEOUT(_dialog()->property("opened").toBool(), 15000);
    }
    void _waitClosed() { QTRY_VERIFY_WITH_TIMEOUT(!_dialog()->property("visible").toBool(), 15000); }
    QQuickItem* _dialogItem(const QString& name) const
    {
        auto* content = _dialog()->property("contentItem").value<QQuickItem*>();
        return qobject_cast<QQuickItem*>(findNamed(content, name));
    }
    QQuickItem* _field(const QString& name) const { return textFieldOf(_dialogItem(name)); }
    QString _fieldText(const QString& name) const { return _field(name) ? _field(name)->property("text").toString() : QString(); }
    void _type(const QString& field, const QString& text) { typeIntoField(_window, _field(field), text); }
    void _cancel()
    {
        QQuickItem* cancel = buttonWithText(_dialog()->property("footer").value<QQuickItem*>(), QStringLiteral("Cancel"));
        QVERIFY(cancel);
        clickItem(_window, cancel);
        _waitClosed();
    }
    // Every field of the open dialog shows that position.
    void _checkFields(const QGeoCoordinate& position);
    // Makes the waypoint at that index the selected item and opens its position dialog.
    void _openOnItem(int index);
    void _picture(const QString& name)
    {
        QTest::qWait(200);
        QVERIFY2(!takePicture(_window->contentItem(), QStringLiteral("editPosition_%1.png").arg(name)).isNull(), qPrintable(name));
    }

    QQuickWindow* _window = nullptr;
    // The two waypoints' indexes in the mission.
    int _first = -1;
    int _second = -1;
};

void EditPositionWindowTest::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(recordQmlProblems);
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _click(QStringLiteral("viewButton1"));
    _waitShown(QStringLiteral("planView"));
    _waitShown(QStringLiteral("planMap"));
}

// A case that failed with the dialog open leaves it to the next one closed.
void EditPositionWindowTest::cleanup()
{
    if (_dialog() && _dialog()->property("visible").toBool()) {
        QMetaObject::invokeMethod(_dialog(), "close");
        _waitClosed();
    }
}

void EditPositionWindowTest::_checkFields(const QGeoCoordinate& position)
{
    QCOMPARE(_fieldText(QStringLiteral("editPositionLatitudeField")).toDouble(), QString::number(position.latitude(), 'f', 7).toDouble());
    QCOMPARE(_fieldText(QStringLiteral("editPositionLongitudeField")).toDouble(), QString::number(position.longitude(), 'f', 7).toDouble());

    const Utm utm = utmOf(position);
    QCOMPARE(_fieldText(QStringLiteral("editPositionZoneField")), QString::number(utm.zone));
    QCOMPARE(_dialogItem(QStringLiteral("editPositionHemisphereCombo"))->property("currentText").toString(),
             utm.north ? QStringLiteral("North") : QStringLiteral("South"));
    QVERIFY2(qAbs(_fieldText(QStringLiteral("editPositionEastingField")).toDouble() - utm.easting) < 1e-3,
             qPrintable(_fieldText(QStringLiteral("editPositionEastingField"))));
    QVERIFY2(qAbs(_fieldText(QStringLiteral("editPositionNorthingField")).toDouble() - utm.northing) < 1e-3,
             qPrintable(_fieldText(QStringLiteral("editPositionNorthingField"))));

    QCOMPARE(withoutBlanks(_fieldText(QStringLiteral("editPositionMgrsField"))), mgrsOf(position, 5));

    // The seconds are shown to a tenth.
    const double tolerance = 0.051 / 3600;
    const double latitude = angleOf(_fieldText(QStringLiteral("editPositionDmsLatField")));
    const double longitude = angleOf(_fieldText(QStringLiteral("editPositionDmsLonField")));
    QVERIFY2(qAbs(latitude - position.latitude()) < tolerance, qPrintable(_fieldText(QStringLiteral("editPositionDmsLatField"))));
    QVERIFY2(qAbs(longitude - position.longitude()) < tolerance, qPrintable(_fieldText(QStringLiteral("editPositionDmsLonField"))));
}

void EditPositionWindowTest::_openOnItem(int index)
{
    // On its title: the buttons of the selected item stand in the header's middle.
    const QString header = QStringLiteral("missionItemHeader_%1").arg(index);
    _waitShown(header);
    QQuickItem* title = qobject_cast<QQuickItem*>(findNamed(_item(header), QStringLiteral("missionItemTitle")));
    QVERIFY(title);
    bringItemIntoView(_window, title);
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, title->mapToScene(QPointF(20, title->height() / 2)).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(_visualItems()->get(index)->property("isCurrentItem").toBool(), 15000);
    _click(QStringLiteral("missionItemPosition_%1").arg(index));
    _waitOpened();
    if (QTest::currentTestFailed()) {
        takePicture(_window->contentItem(), QStringLiteral("editPosition_notOpened_%1.png").arg(index));
    }
}

// The tool strip's "Go To..." opens the dialog on the map's centre; a position set in it
// becomes the centre.
void EditPositionWindowTest::goToMovesTheMap()
{
    QQuickItem* map = _item(QStringLiteral("planMap"));
    const QGeoCoordinate centre = map->property("center").value<QGeoCoordinate>();
    _click(QStringLiteral("planToolGoToPosition"));
    _waitOpened();
    QCOMPARE(_fieldText(QStringLiteral("editPositionLatitudeField")), QString::number(centre.latitude(), 'f', 7));
    QCOMPARE(_fieldText(QStringLiteral("editPositionLongitudeField")), QString::number(centre.longitude(), 'f', 7));

    _type(QStringLiteral("editPositionLatitudeField"), QStringLiteral("0"));
    _type(QStringLiteral("editPositionLongitudeField"), QStringLiteral("12"));
    clickItem(_window, _dialogItem(QStringLiteral("editPositionSetGeoButton")));
    _waitClosed();
    QTRY_VERIFY_WITH_TIMEOUT(map->property("center").value<QGeoCoordinate>().distanceTo(QGeoCoordinate(0, 12)) < 1, 15000);
}

// Two waypoints made on the map and put on either side of the equator and of a zone
// border: "Position..." on the one, the other, then the first again shows each one's own
// position in every notation.
void EditPositionWindowTest::itemsShowTheirOwnPosition()
{
    QmlObjectListModel* items = _visualItems();
    const int before = items->count();
    _click(QStringLiteral("planToolWaypoint"));
    _clickMap(QPointF(0.4, 0.5));
    QTRY_COMPARE_WITH_TIMEOUT(items->count(), before + 1, 15000);
    _clickMap(QPointF(0.6, 0.5));
    QTRY_COMPARE_WITH_TIMEOUT(items->count(), before + 2, 15000);
    _click(QStringLiteral("planToolWaypoint"));   // done with waypoints
    _first = items->count() - 2;
    _second = items->count() - 1;
    items->get(_first)->setProperty("coordinate", QVariant::fromValue(kNorthWest));
    items->get(_second)->setProperty("coordinate", QVariant::fromValue(kSouthEast));

    for (const int index : { _first, _second, _first }) {
        const QGeoCoordinate position = items->get(index)->property("coordinate").value<QGeoCoordinate>();
        QVERIFY(position.distanceTo(index == _first ? kNorthWest : kSouthEast) < 0.01);
        _openOnItem(index);
        _checkFields(position);
        if (index == _second) {
            _picture(QStringLiteral("southEast"));
        }
        _cancel();
        QCOMPARE(items->get(index)->property("coordinate").value<QGeoCoordinate>(), position);
    }
}

void EditPositionWindowTest::typedPositionMovesTheItem_data()
{
    QTest::addColumn<QString>("notation");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("azimuth");
    QTest::newRow("UTM easting and northing") << "utm" << 250.0 << 120.0;
    QTest::newRow("MGRS") << "mgrs" << 180.0 << 30.0;
    QTest::newRow("degrees minutes seconds") << "dms" << 300.0 << 250.0;
}

// "Position..." on the second waypoint after the first one's dialog; the place typed in
// one notation: the waypoint goes there and keeps its altitude.
void EditPositionWindowTest::typedPositionMovesTheItem()
{
    QFETCH(QString, notation);
    QFETCH(double, distance);
    QFETCH(double, azimuth);
    QVERIFY(_first >= 0 && _second >= 0);
    QmlObjectListModel* items = _visualItems();

    _openOnItem(_first);
    _cancel();
    QObject* item = items->get(_second);
    const QGeoCoordinate from = item->property("coordinate").value<QGeoCoordinate>();
    const QGeoCoordinate to = from.atDistanceAndAzimuth(distance, azimuth);
    _openOnItem(_second);

    if (notation == QLatin1String("utm")) {
        // The zone and hemisphere shown are the waypoint's own, and so the target's.
        const Utm utm = utmOf(to);
        QCOMPARE(utmOf(from).zone, utm.zone);
        _type(QStringLiteral("editPositionEastingField"), QString::number(utm.easting, 'f', 3));
        _type(QStringLiteral("editPositionNorthingField"), QString::number(utm.northing, 'f', 3));
        clickItem(_window, _dialogItem(QStringLiteral("editPositionSetUtmButton")));
    } else if (notation == QLatin1String("mgrs")) {
        const QString mgrs = mgrsOf(to, 5);
        _type(QStringLiteral("editPositionMgrsField"), mgrs.left(5) + QLatin1Char(' ') + mgrs.mid(5, 5) + QLatin1Char(' ') + mgrs.mid(10));
        clickItem(_window, _dialogItem(QStringLiteral("editPositionSetMgrsButton")));
    } else {
        const auto text = [](double value, char positive, char negative) {
            const Dms dms = dmsOf(value);
            return QStringLiteral("%1 %2 %3 %4").arg(dms.degrees).arg(dms.minutes).arg(dms.seconds, 0, 'f', 4)
                .arg(QLatin1Char(value < 0 ? negative : positive));
        };
        _type(QStringLiteral("editPositionDmsLatField"), text(to.latitude(), 'N', 'S'));
        _type(QStringLiteral("editPositionDmsLonField"), text(to.longitude(), 'E', 'W'));
        clickItem(_window, _dialogItem(QStringLiteral("editPositionSetDmsButton")));
    }
    _waitClosed();
    QTRY_VERIFY_WITH_TIMEOUT(item->property("coordinate").value<QGeoCoordinate>().distanceTo(to) < 1, 15000);
    QCOMPARE(item->property("coordinate").value<QGeoCoordinate>().altitude(), from.altitude());
    // The other waypoint stays.
    QVERIFY(items->get(_first)->property("coordinate").value<QGeoCoordinate>().distanceTo(kNorthWest) < 0.01);
}

// A latitude beyond 90° is refused under its field: the dialog stays open and the
// waypoint where it was; Cancel then leaves it there too.
void EditPositionWindowTest::refusedFieldKeepsTheItem()
{
    QVERIFY(_second >= 0);
    QObject* item = _visualItems()->get(_second);
    const QGeoCoordinate before = item->property("coordinate").value<QGeoCoordinate>();
    _openOnItem(_second);
    _type(QStringLiteral("editPositionLatitudeField"), QStringLiteral("95"));
    clickItem(_window, _dialogItem(QStringLiteral("editPositionSetGeoButton")));
    QQuickItem* message = qobject_cast<QQuickItem*>(findNamed(_dialogItem(QStringLiteral("editPositionLatitudeField")),
                                                              QStringLiteral("factValidationMessage")));
    QVERIFY(message);
    QTRY_VERIFY_WITH_TIMEOUT(message->isVisible(), 15000);
    QVERIFY(_dialog()->property("visible").toBool());
    QCOMPARE(item->property("coordinate").value<QGeoCoordinate>(), before);
    _picture(QStringLiteral("refusedLatitude"));
    _cancel();
    QCOMPARE(item->property("coordinate").value<QGeoCoordinate>(), before);

    // Opened again, the field shows the waypoint's latitude and no message.
    _openOnItem(_second);
    _checkFields(before);
    QVERIFY(!message->isVisible());
    _cancel();
}

void EditPositionWindowTest::vertexFromItsHandle_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("notation");
    QTest::newRow("fence polygon corner") << "fence" << "utm";
    QTest::newRow("survey corner") << "survey" << "mgrs";
    QTest::newRow("corridor centre line point") << "corridor" << "dms";
}

// The shape made from the tool strip; a click on the handle of its vertex 1 and the
// handle menu's "Edit Position..." open the dialog on that vertex; a position given in it
// moves that vertex and no other.
void EditPositionWindowTest::vertexFromItsHandle()
{
    QFETCH(QString, shape);
    QFETCH(QString, notation);

    QObject* vertices = nullptr;
    QString handle;
    QmlObjectListModel* items = _visualItems();
    if (shape == QLatin1String("fence")) {
        QObject* fence = _plan()->property("geoFenceController").value<QObject*>();
        auto* polygons = qobject_cast<QmlObjectListModel*>(fence->property("polygons").value<QObject*>());
        const int before = polygons->count();
        _click(QStringLiteral("planToolFencePolygon"));
        QTRY_COMPARE_WITH_TIMEOUT(polygons->count(), before + 1, 15000);
        vertices = polygons->get(before);
        handle = QStringLiteral("planFenceVertex_1");
    } else if (shape == QLatin1String("survey")) {
        const int before = items->count();
        _click(QStringLiteral("planToolPattern"));
        _click(QStringLiteral("planPatternSurvey"));
        QTRY_COMPARE_WITH_TIMEOUT(items->count(), before + 1, 15000);
        vertices = items->get(before)->property("surveyAreaPolygon").value<QObject*>();
        handle = QStringLiteral("surveyVertex_1");
    } else {
        const int before = items->count();
        _click(QStringLiteral("planToolPattern"));
        _click(QStringLiteral("planPatternCorridorScan"));
        QTRY_COMPARE_WITH_TIMEOUT(items->count(), before + 1, 15000);
        vertices = items->get(before)->property("corridorPolyline").value<QObject*>();
        QVERIFY(vertices);
        _waitShown(QStringLiteral("corridorTracePrompt"));
        for (const QPointF& point : { QPointF(0.25, 0.8), QPointF(0.5, 0.88), QPointF(0.75, 0.78) }) {
            _clickMap(point);
        }
        QTRY_COMPARE_WITH_TIMEOUT(vertices->property("count").toInt(), 3, 15000);
        _click(QStringLiteral("corridorTrace"));
        QTRY_VERIFY_WITH_TIMEOUT(!vertices->property("traceMode").toBool(), 15000);
        handle = QStringLiteral("corridorVertex_1");
    }
    QVERIFY(vertices);
    const auto path = [vertices]() {
        QList<QGeoCoordinate> coordinates;
        for (const QVariant& v : vertices->property("path").toList()) {
            coordinates << v.value<QGeoCoordinate>();
        }
        return coordinates;
    };
    const QList<QGeoCoordinate> before = path();
    QVERIFY(before.count() >= 3);

    _click(handle);
    _click(QStringLiteral("planVertexEditPosition"));
    _waitOpened();
    _checkFields(before[1]);

    const QGeoCoordinate to = before[1].atDistanceAndAzimuth(90, 200);
    if (notation == QLatin1String("utm")) {
        const Utm utm = utmOf(to);
        _type(QStringLiteral("editPositionZoneField"), QString::number(utm.zone));
        chooseInCombo(_window, _dialogItem(QStringLiteral("editPositionHemisphereCombo")),
                      utm.north ? QStringLiteral("North") : QStringLiteral("South"));
        _type(QStringLiteral("editPositionEastingField"), QString::number(utm.easting, 'f', 3));
        _type(QStringLiteral("editPositionNorthingField"), QString::number(utm.northing, 'f', 3));
        clickItem(_window, _dialogItem(QStringLiteral("editPositionSetUtmButton")));
    } else if (notation == QLatin1String("mgrs")) {
        _type(QStringLiteral("editPositionMgrsField"), mgrsOf(to, 5));
        clickItem(_window, _dialogItem(QStringLiteral("editPositionSetMgrsButton")));
    } else {
        const auto text = [](double value) {
            const Dms dms = dmsOf(value);
            return QStringLiteral("%1%2 %3 %4").arg(value < 0 ? QStringLiteral("-") : QString()).arg(dms.degrees).arg(dms.minutes)
                .arg(dms.seconds, 0, 'f', 4);
        };
        _type(QStringLiteral("editPositionDmsLatField"), text(to.latitude()));
        _type(QStringLiteral("editPositionDmsLonField"), text(to.longitude()));
        clickItem(_window, _dialogItem(QStringLiteral("editPositionSetDmsButton")));
    }
    _waitClosed();
    QTRY_VERIFY_WITH_TIMEOUT(path().value(1).distanceTo(to) < 1, 15000);
    const QList<QGeoCoordinate> after = path();
    QCOMPARE(after.count(), before.count());
    for (int i = 0; i < after.count(); ++i) {
        if (i != 1) {
            QCOMPARE(after[i], before[i]);
        }
    }
    _picture(QStringLiteral("vertex_") + shape);
}

void EditPositionWindowTest::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
    QMutexLocker locker(&g_qmlMutex);
    QCOMPARE(g_qmlProblems, QStringList());
}

int main(int argc, char* argv[])
{
    // As the program's main does before the application exists: the map views find
    // the program's map plugin.
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        EditPositionWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "EditPositionWindowTest.moc"
