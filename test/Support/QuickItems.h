#pragma once

// Finding and working the items of a QML scene as an operator does: by object name,
// with the mouse.

#include <functional>

#include <QElapsedTimer>
#include <QPointer>
#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QQuickItem>
#include <QRegularExpression>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QString>
#include <QTimer>
#include <QtTest>

#include <cstdlib>

// The object of that name below root, through object children and visual
// children (items made by repeaters and loaders are only the latter).
inline QObject* findNamed(QObject* root, const QString& name)
{
    if (!root) {
        return nullptr;
    }
    if (QObject* found = root->findChild<QObject*>(name)) {
        return found;
    }
    QList<QObject*> pending = root->findChildren<QObject*>();
    pending.prepend(root);
    QSet<QObject*> seen;
    while (!pending.isEmpty()) {
        QObject* next = pending.takeFirst();
        if (seen.contains(next)) {
            continue;
        }
        seen.insert(next);
        if (next != root && next->objectName() == name) {
            return next;
        }
        if (auto* item = qobject_cast<QQuickItem*>(next)) {
            for (QQuickItem* child : item->childItems()) {
                pending << child;
                pending << child->findChildren<QObject*>();
            }
        }
    }
    return nullptr;
}

// The object of that name in the window: pop-ups put their contents into the window's
// overlay, so the window's own children are searched before its content item.
inline QObject* findInWindow(QQuickWindow* window, const QString& name)
{
    QObject* found = findNamed(window, name);
    return found ? found : findNamed(window->contentItem(), name);
}

// Whether the item of that name is made and shown in the window. The plan view's mission
// list makes its rows only near what it shows: a part of a row, named after its item's
// index ("missionItemHeader_4"), is looked for once the list is scrolled to that row.
inline bool planItemShown(QQuickWindow* window, const QString& name)
{
    const auto item = [window](const QString& n) { return qobject_cast<QQuickItem*>(findInWindow(window, n)); };
    if (!item(name)) {
        static const QRegularExpression rowPart(QStringLiteral("^missionItem[A-Za-z]+_(\\d+)$"));
        const QRegularExpressionMatch match = rowPart.match(name);
        QQuickItem* list = item(QStringLiteral("planMissionList"));
        if (match.hasMatch() && list && list->isVisible() && match.captured(1).toInt() < list->property("count").toInt()) {
            // 4: ListView.Contain, the least scrolling that shows the row.
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, match.captured(1).toInt()), Q_ARG(int, 4));
        }
    }
    return item(name) && item(name)->isVisible();
}

// Waits until the item has a size and stays where it is over a few turns of the event
// loop: a page sliding in, or laid out again, moves its buttons from under a click. The
// item is looked up each turn (a list laid out again may make its row anew).
inline bool waitUntilPlaced(const std::function<QQuickItem*()>& find, int msecs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    QRectF last;
    int still = 0;
    while (clock.elapsed() < msecs) {
        QQuickItem* item = find();
        const QRectF now = item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
        if (now == last && !now.isEmpty()) {
            if (++still >= 3) {
                return true;
            }
        } else {
            still = 0;
            last = now;
        }
        QTest::qWait(20);
    }
    return false;
}

inline bool waitUntilPlaced(QQuickItem* item, int msecs = 10000)
{
    const QPointer<QQuickItem> held(item);
    return waitUntilPlaced([held]() { return held.data(); }, msecs);
}

// Waits until the window has drawn its next frame: a layout changed before the call has
// placed its items anew by then. False when no frame came within msecs.
inline bool waitForNextFrame(QQuickWindow* window, int msecs = 5000)
{
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    window->update();
    return swapped.wait(msecs);
}

// A left click in the middle of the item.
inline void clickItem(QQuickWindow* window, QQuickItem* item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QTest::qWait(50);
}

// The main tool bar's drawer opened as the operator opens it: by its button while the bar
// has room for it, else by a swipe from the window's left edge (and the time its slide in
// takes).
inline void openToolBarDrawer(QQuickWindow* window)
{
    auto* button = qobject_cast<QQuickItem*>(findNamed(window, QStringLiteral("toolBarDrawerButton")));
    if (button && button->isVisible()) {
        clickItem(window, button);
        return;
    }
    const int y = window->height() / 2;
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(1, y));
    for (int x = 20; x <= 300; x += 20) {
        QTest::mouseMove(window, QPoint(x, y), 10);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(300, y), 10);
    QTest::qWait(300);
}

// The scrolled panel an item lies in (a flickable with more content than room), or none.
inline QQuickItem* scrolledPanelOf(QQuickItem* item)
{
    QQuickItem* flick = item->parentItem();
    while (flick && !(flick->inherits("QQuickFlickable")
                      && flick->property("contentHeight").toReal() > flick->height() + 0.5)) {
        flick = flick->parentItem();
    }
    return flick;
}

// What the window shows of the item's scrolled panel (of the window itself when it lies in
// none), in scene coordinates.
inline QRectF shownPartOfPanel(QQuickWindow* window, QQuickItem* flick)
{
    const QRectF all(QPointF(0, 0), QSizeF(window->size()));
    return flick ? flick->mapRectToScene(QRectF(0, 0, flick->width(), flick->height())).intersected(all) : all;
}

// Whether the item's middle, where a click goes, is in what the window shows of its
// scrolled panel.
inline bool itemInView(QQuickWindow* window, QQuickItem* item)
{
    return shownPartOfPanel(window, scrolledPanelOf(item)).contains(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
}

// An item that may lie below the fold of its scrolled panel brought into view: the panel
// is scrolled until the item is in the middle of what the window shows of it, as the
// operator scrolls to it. Nothing moves when the item is in view already.
inline void bringItemIntoView(QQuickWindow* window, QQuickItem* item)
{
    QQuickItem* flick = scrolledPanelOf(item);
    if (flick) {
        const QRectF view = shownPartOfPanel(window, flick);
        const QRectF at = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (!view.contains(at)) {
            // A list view's content may start elsewhere than at 0 (its origin moves as
            // rows above the view change their height).
            const qreal origin = flick->property("originY").toReal();
            const qreal most = origin + qMax(0.0, flick->property("contentHeight").toReal() - flick->height());
            const qreal contentY = flick->property("contentY").toReal() + at.center().y() - view.center().y();
            flick->setProperty("contentY", qBound(origin, contentY, most));
            QTest::qWait(100);
        }
    }
}

// A tool-bar indicator brought whole into the main tool bar's view by the arrows at the
// ends of the indicators, as the operator brings it (the indicators scroll where the bar
// has not room for them all); nothing moves when it is in view already. False when the
// arrows do not bring it there.
inline bool bringToolBarIndicatorIntoView(QQuickWindow* window, QQuickItem* indicator)
{
    auto* flick = qobject_cast<QQuickItem*>(findInWindow(window, QStringLiteral("toolBarIndicatorFlick")));
    if (!flick || !indicator) {
        return false;
    }
    for (int click = 0; click < 40; ++click) {
        if (!QTest::qWaitFor([flick]() { return !flick->property("moving").toBool(); }, 5000)) {
            return false;
        }
        const QRectF view = flick->mapRectToScene(QRectF(0, 0, flick->width(), flick->height()));
        const QRectF at = indicator->mapRectToScene(QRectF(0, 0, indicator->width(), indicator->height()));
        if (at.left() >= view.left() - 0.5 && at.right() <= view.right() + 0.5) {
            return true;
        }
        const bool back = at.center().x() < view.center().x();
        auto* arrow = qobject_cast<QQuickItem*>(
            findInWindow(window, back ? QStringLiteral("toolBarIndicatorsBack") : QStringLiteral("toolBarIndicatorsForward")));
        if (!arrow || !arrow->isVisible() || !arrow->isEnabled()) {
            return false;
        }
        clickItem(window, arrow);
    }
    return false;
}

// A click in the middle of an item brought into view first.
inline void clickItemInView(QQuickWindow* window, QQuickItem* item)
{
    bringItemIntoView(window, item);
    clickItem(window, item);
}

// Drags the slider's handle by that fraction of its travel, in ten steps, and lets go.
// False when the slider has no handle.
inline bool slideItem(QQuickWindow* window, QQuickItem* slider, double fraction)
{
    QQuickItem* handle = slider->property("handle").value<QQuickItem*>();
    if (!handle) {
        return false;
    }
    const QPointF start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2));
    const qreal travel = slider->width() - handle->width();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start.toPoint());
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(window, (start + QPointF(travel * fraction * step / 10.0, 0)).toPoint(), 10);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, (start + QPointF(travel * fraction, 0)).toPoint(), 10);
    QTest::qWait(50);
    return true;
}

// Holds the left button on a hold-to-confirm button (HoldToConfirmButton.qml) until the
// button itself reports the hold complete, then lets go: the button's own clock decides,
// however slowly a busy machine runs it. False when the hold did not complete within
// msecs (it is let go all the same).
inline bool holdUntilAccepted(QQuickWindow* window, QQuickItem* button, int msecs = 30000)
{
    QSignalSpy accepted(button, SIGNAL(accepted()));
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, centre);
    const bool done = !accepted.isEmpty() || accepted.wait(msecs);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, centre);
    return done;
}

// Holds a hold-to-confirm button only until its progress reaches fraction of the hold,
// by the button's own measure, and lets go at once after that turn of the event loop.
// Gives the progress the button showed when it was let go (negative when the hold never
// began within msecs).
inline double holdToFraction(QQuickWindow* window, QQuickItem* button, double fraction, int msecs = 30000)
{
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QEventLoop loop;
    QObject::connect(button, SIGNAL(progressChanged()), &loop, SLOT(quit()));
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(msecs);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, centre);
    while (limit.isActive() && button->property("progress").toDouble() < fraction) {
        loop.exec();
    }
    const double reached = limit.isActive() ? button->property("progress").toDouble() : -1.0;
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, centre);
    return reached;
}

// The text field of a fact control (the control itself for a plain field).
inline QQuickItem* textFieldOf(QQuickItem* control)
{
    QQuickItem* inner = control ? control->property("textField").value<QQuickItem*>() : nullptr;
    return inner ? inner : control;
}

// Clicks into the text field, replaces its text by typing as the operator does and
// presses Return, which ends the editing.
inline void typeIntoField(QQuickWindow* window, QQuickItem* field, const QString& text)
{
    QVERIFY(field);
    QVERIFY2(field->isVisible() && field->isEnabled(), qPrintable(field->objectName()));
    clickItem(window, field);
    QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), 15000);
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    for (const QChar c : text) {
        QTest::keyClick(window, c.toLatin1());
    }
    QTest::keyClick(window, Qt::Key_Return);
}

// Opens the combo box with a click, walks to the choice with the arrow keys and takes
// it with Return.
inline void chooseInCombo(QQuickWindow* window, QQuickItem* combo, const QString& choice)
{
    QVERIFY(combo);
    QVERIFY2(combo->isVisible(), qPrintable(combo->objectName()));
    const QStringList choices = combo->property("model").toStringList();
    const int target = choices.indexOf(choice);
    QVERIFY2(target >= 0, qPrintable(choices.join(QLatin1Char(','))));
    clickItem(window, combo);
    QObject* list = combo->property("popup").value<QObject*>();
    QVERIFY(list);
    QTRY_VERIFY_WITH_TIMEOUT(list->property("opened").toBool(), 15000);
    // The keys move on from the highlighted entry: the current one, or the one under the
    // mouse where the list opened over the box. With none, the first key press lands on
    // the first entry.
    const int current = combo->property("highlightedIndex").toInt();
    const int rowsDown = current < 0 ? target + 1 : target - current;
    for (int row = 0; row < std::abs(rowsDown); ++row) {
        QTest::keyClick(window, rowsDown < 0 ? Qt::Key_Up : Qt::Key_Down);
    }
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!list->property("visible").toBool(), 15000);
    QCOMPARE(combo->property("currentText").toString(), choice);
}
