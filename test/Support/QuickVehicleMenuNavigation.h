#pragma once

// Working the quick vehicle menu as the operator does: a click on the main tool bar's
// vehicle status ("vehicleStatusButton") opens it, a tab of it by its title, then a row of that tab's list by its
// title. The pages a row opens are found under "menuSubPage", a tab's own page under
// "quickMenuPage"; a page the program does not carry shows "menuPageNotAvailable".

#include "QuickItems.h"
#include "WindowTestItems.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace quick_menu_navigation {

inline QObject* object(QQuickWindow* window, const QString& name)
{
    QObject* found = findNamed(window, name);
    return found ? found : findNamed(window->contentItem(), name);
}

inline QQuickItem* shownItem(QQuickWindow* window, const QString& name, int timeoutMs)
{
    QQuickItem* item = nullptr;
    const bool shown = QTest::qWaitFor([&]() {
        item = qobject_cast<QQuickItem*>(object(window, name));
        return item && item->isVisible() && item->isEnabled() && item->width() > 0;
    }, timeoutMs);
    return shown || (item && item->isVisible() && item->isEnabled()) ? item : nullptr;
}

// Closes the menu by its close button, as the operator does; a message the program shows
// meanwhile takes the click, so it is closed first and the close clicked again while the
// menu stays.
inline void closeMenu(QQuickWindow* window)
{
    QObject* popup = object(window, QStringLiteral("quickVehicleMenu"));
    for (int attempt = 0; popup && popup->property("visible").toBool() && attempt < 3; ++attempt) {
        acceptMessageDialogs();
        if (popup->property("opened").toBool()) {
            QQuickItem* close = shownItem(window, QStringLiteral("quickVehicleMenuClose"), 5000);
            QVERIFY(close);
            clickItem(window, close);
        }
        QTest::qWaitFor([popup]() { return !popup->property("visible").toBool(); }, 10000);
    }
    QVERIFY(!popup || !popup->property("visible").toBool());
}

// Every item of that name under the window, pop-ups included.
inline QList<QQuickItem*> namedItems(QQuickWindow* window, const QString& name)
{
    QList<QQuickItem*> found;
    QList<QQuickItem*> pending { window->contentItem() };
    QSet<QQuickItem*> seen;
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        if (!next || seen.contains(next)) {
            continue;
        }
        seen.insert(next);
        if (next->objectName() == name) {
            found << next;
        }
        pending << next->childItems();
        pending << next->findChildren<QQuickItem*>(QString(), Qt::FindDirectChildrenOnly);
    }
    return found;
}

// A row of the shown tab's list, scrolled into view as the operator would: a list makes
// rows only for what it shows, so a row below a long list is found by scrolling down.
inline QQuickItem* menuRow(QQuickWindow* window, const QString& row, int timeoutMs)
{
    const QString name = QStringLiteral("menuRow_") + row;
    QQuickItem* item = nullptr;
    const bool shown = QTest::qWaitFor([&]() {
        item = qobject_cast<QQuickItem*>(object(window, name));
        if (!item) {
            // A page further down in every list shown, back to the top past the end.
            for (QQuickItem* list : namedItems(window, QStringLiteral("menuList"))) {
                if (!list->isVisible()) {
                    continue;
                }
                const qreal top = list->property("contentY").toReal();
                const qreal last = qMax<qreal>(0, list->property("contentHeight").toReal() - list->height());
                list->setProperty("contentY", top >= last ? 0.0 : qMin(last, top + list->height() / 2));
            }
            return false;
        }
        return item->isVisible() && item->isEnabled() && item->width() > 0;
    }, timeoutMs);
    if (!(shown || (item && item->isVisible() && item->isEnabled()))) {
        return nullptr;
    }
    // A delegate of a list: the list moved so that all of it shows.
    QQuickItem* content = item->parentItem();
    QQuickItem* list = content ? content->parentItem() : nullptr;
    if (list && list->objectName() == QLatin1String("menuList")) {
        const qreal last = qMax<qreal>(0, list->property("contentHeight").toReal() - list->height());
        list->setProperty("contentY", qBound<qreal>(0, item->y(), last));
        QTest::qWait(50);
    }
    return item;
}

// The menu pop-up, opened from the tool bar's vehicle status when it is not open yet.
inline QObject* openMenu(QQuickWindow* window, int timeoutMs = 15000)
{
    QObject* popup = object(window, QStringLiteral("quickVehicleMenu"));
    if (popup && popup->property("opened").toBool()) {
        return popup;
    }
    QQuickItem* button = shownItem(window, QStringLiteral("vehicleStatusButton"), timeoutMs);
    if (!button) {
        qWarning() << "the vehicle status does not open the quick vehicle menu";
        return nullptr;
    }
    clickItem(window, button);
    popup = object(window, QStringLiteral("quickVehicleMenu"));
    if (!popup || !QTest::qWaitFor([&]() { return popup->property("opened").toBool(); }, timeoutMs)) {
        qWarning() << "the quick vehicle menu did not open";
        return nullptr;
    }
    return popup;
}

// Opens the menu, the tab of that title and, when given, the row of that title in the
// tab's list. Returns the page shown (the tab's page, or the row's), null when a click
// could not be made. The page may be the "not available" notice of a missing file.
inline QQuickItem* openMenuPage(QQuickWindow* window, const QString& tab, const QString& row = QString(),
                                int timeoutMs = 15000)
{
    if (!openMenu(window, timeoutMs)) {
        return nullptr;
    }
    QQuickItem* tabButton = shownItem(window, QStringLiteral("quickMenuTab_") + tab, timeoutMs);
    if (!tabButton) {
        qWarning() << "tab not shown or not enabled:" << tab;
        return nullptr;
    }
    clickItem(window, tabButton);
    QObject* page = object(window, QStringLiteral("quickMenuPage"));
    if (!page || !QTest::qWaitFor([&]() { return page->property("item").value<QObject*>() || page->property("missing").toBool(); },
                                  timeoutMs)) {
        qWarning() << "tab page not loaded:" << tab;
        return nullptr;
    }
    if (row.isEmpty()) {
        return qobject_cast<QQuickItem*>(page);
    }
    QQuickItem* rowItem = menuRow(window, row, timeoutMs);
    if (!rowItem) {
        qWarning() << "row not shown or not enabled:" << row;
        return nullptr;
    }
    clickItem(window, rowItem);
    QObject* subPage = object(window, QStringLiteral("menuSubPage"));
    if (!subPage || !QTest::qWaitFor([&]() {
            return subPage->property("item").value<QObject*>() || subPage->property("missing").toBool();
        }, timeoutMs)) {
        qWarning() << "row page not loaded:" << row;
        return nullptr;
    }
    return qobject_cast<QQuickItem*>(subPage);
}

// The loaded page of a tab or row page (the object openMenuPage returned), null for a
// missing file.
inline QQuickItem* loadedPage(QQuickItem* pageArea)
{
    return pageArea ? qobject_cast<QQuickItem*>(pageArea->property("item").value<QObject*>()) : nullptr;
}

} // namespace quick_menu_navigation
