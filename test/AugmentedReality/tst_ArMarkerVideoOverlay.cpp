// The AR markers over the video picture, as the fly view's video shows them: the overlay
// file of the program's resources on a real marker controller, in an offscreen window.

#include "ArMarkerController.h"
#include "ArMarkerMapModel.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

namespace {
// An item by name in the item tree (a repeater's delegates are items of its parent, not
// always its objects' children).
QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (root->objectName() == name) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}
} // namespace

class ArMarkerVideoOverlayTest : public QObject
{
    Q_OBJECT

private slots:
    void markersInsideThePictureAreShown();
};

void ArMarkerVideoOverlayTest::markersInsideThePictureAreShown()
{
    ArMarkerMapModel::registerQmlType();
    ArMarkerController controller(ArMarkerController::Environment{});
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("arMarkerController"), &controller);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/FlyView/ArMarkerVideoOverlay.qml")));
    std::unique_ptr<QQuickItem> overlay(qobject_cast<QQuickItem*>(component.create()));
    QVERIFY2(overlay, qPrintable(component.errorString()));
    QQuickWindow window;
    window.resize(400, 300);
    overlay->setParentItem(window.contentItem());
    overlay->setSize(QSizeF(400, 300));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    ArMarkerModel* model = controller.getModel();
    const QGeoCoordinate somewhere(47.4, 8.5, 400);
    for (const QString& uid : {QStringLiteral("in"), QStringLiteral("right"), QStringLiteral("none")}) {
        controller.addCoTMarker(uid, uid, OrvaneQmlGlobal::Hostile, QStringLiteral("/milspec/active/h-G.png"), somewhere);
    }
    model->setData(QStringLiteral("in"), QPointF(0.25, 0.5), ArMarkerModel::VideoPositionRole);
    model->setData(QStringLiteral("right"), QPointF(1.2, 0.5), ArMarkerModel::VideoPositionRole);

    // An item for each marker whose place lies in the picture, and for no other.
    auto item = [&](const QString& uid) { return findItem(overlay.get(), QStringLiteral("arMarkerVideoItem_") + uid); };
    QObject* shown = overlay->findChild<QObject*>(QStringLiteral("arMarkerVideoModel"));
    QVERIFY(shown);
    QTRY_VERIFY(!shown->property("filling").toBool());
    QCOMPARE(shown->property("count").toInt(), 1);
    QVERIFY(item(QStringLiteral("in")));
    QVERIFY(item(QStringLiteral("in"))->isVisible());
    QCOMPARE(item(QStringLiteral("in"))->x() + item(QStringLiteral("in"))->width() / 2, 100.0);
    QCOMPARE(item(QStringLiteral("in"))->y() + item(QStringLiteral("in"))->height() / 2, 150.0);
    QVERIFY(!item(QStringLiteral("right")));    // beyond the right edge
    QVERIFY(!item(QStringLiteral("none")));     // no place in the picture
    model->setData(QStringLiteral("right"), QPointF(0.9, 0.1), ArMarkerModel::VideoPositionRole);
    QTRY_VERIFY(item(QStringLiteral("right")) && item(QStringLiteral("right"))->isVisible());
    QVERIFY(qAbs(item(QStringLiteral("right"))->x() + item(QStringLiteral("right"))->width() / 2 - 360.0) < 0.01);   // the place is kept as float
    // A marker leaving the picture is hidden at once, and its item goes.
    QQuickItem* leaving = item(QStringLiteral("in"));
    model->setData(QStringLiteral("in"), QVariant(), ArMarkerModel::VideoPositionRole);
    QVERIFY(!leaving->isVisible());
    QTRY_VERIFY(!item(QStringLiteral("in")));
    QCOMPARE(shown->property("count").toInt(), 1);

    // Clicks in the picture are taken only while an affiliation is chosen for placing.
    QQuickItem* placeArea = findItem(overlay.get(), QStringLiteral("arMarkerVideoPlaceArea"));
    QVERIFY(placeArea);
    QVERIFY(!placeArea->isVisible());
    controller.setAffiliationType(OrvaneQmlGlobal::Unknown);
    QVERIFY(placeArea->isVisible());
    controller.setAffiliationType(OrvaneQmlGlobal::None);
    QVERIFY(!placeArea->isVisible());
}

QTEST_MAIN(ArMarkerVideoOverlayTest)
#include "tst_ArMarkerVideoOverlay.moc"
