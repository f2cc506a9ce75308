#pragma once

// Working the program's main window as the operator does: its tool bar's views, the
// settings pages, the setup view's page list, pop-ups and scrolled pages.

#include "InProcessTests.h"

#include "../Support/QuickItems.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

// The object of that name in the window, pop-ups (the window's overlay) included; a
// pop-up itself is an object, its contents are items.
inline QObject* windowObject(QQuickWindow* window, const QString& name)
{
    QObject* found = findNamed(window, name);
    return found ? found : findNamed(window->contentItem(), name);
}

inline QQuickItem* windowItem(QQuickWindow* window, const QString& name)
{
    return qobject_cast<QQuickItem*>(windowObject(window, name));
}

// Closes every message dialog on screen and behind it.
inline void acceptAllMessageDialogs()
{
    while (messageDialogObject() && messageDialogObject()->property("visible").toBool()) {
        acceptMessageDialog();
        QTest::qWait(50);
    }
}

// Clicks the named item once it is shown and enabled, after closing the message dialogs
// the program showed meanwhile (they would take the click). False when it never was.
inline bool clickWindowItem(QQuickWindow* window, const QString& name, int timeoutMs = 10000)
{
    acceptAllMessageDialogs();
    QQuickItem* item = nullptr;
    const bool shown = QTest::qWaitFor([&]() {
        item = windowItem(window, name);
        return item && item->isVisible() && item->isEnabled() && item->width() > 0;
    }, timeoutMs);
    if (!shown) {
        qWarning() << "not shown:" << name;
        return false;
    }
    clickItem(window, item);
    return true;
}

// The view of the tool bar's button index (0 fly, 2 vehicle setup, 3 settings, 5 analyze).
inline bool showWindowView(QQuickWindow* window, int index)
{
    if (!clickWindowItem(window, QStringLiteral("viewButton%1").arg(index))) {
        return false;
    }
    if (!QTest::qWaitFor([&]() { return rootWindowObject()->property("currentViewIndex").toInt() == index; }, 5000)) {
        qWarning() << "view" << index << "not shown";
        return false;
    }
    return true;
}

// The settings view's General page.
inline bool showGeneralSettings(QQuickWindow* window)
{
    if (!showWindowView(window, 3) || !clickWindowItem(window, QStringLiteral("settingsPage0"))) {
        return false;
    }
    if (!QTest::qWaitFor([&]() { return windowItem(window, QStringLiteral("generalSettingsPage")) != nullptr; }, 5000)) {
        qWarning() << "no General settings page";
        return false;
    }
    return true;
}

// The titles of the setup view's page list, in order.
inline QStringList setupPageTitles(QQuickWindow* window)
{
    QStringList titles;
    if (QQuickItem* view = windowItem(window, QStringLiteral("setupView"))) {
        for (const QVariant& page : view->property("pages").toList()) {
            titles << page.toMap().value(QStringLiteral("title")).toString();
        }
    }
    return titles;
}

// Scrolls the flickable the item is in until the item is in the middle of it, as the
// operator's wheel would.
inline void scrollIntoView(QQuickItem* item)
{
    QQuickItem* flick = item->parentItem();
    while (flick && !flick->inherits("QQuickFlickable")) {
        flick = flick->parentItem();
    }
    if (!flick) {
        return;
    }
    auto* content = flick->property("contentItem").value<QQuickItem*>();
    const QPointF inContent = item->mapToItem(content, QPointF(0, 0));
    flick->setProperty("contentY", qMax(0.0, inContent.y() - flick->height() / 2));
}

// Switches advanced mode on the General settings page: on only with the confirmation's
// yes. Returns whether the switch and its confirmation were there to use.
inline bool switchAdvancedMode(QQuickWindow* window, bool on)
{
    if (!showGeneralSettings(window) || !clickWindowItem(window, QStringLiteral("advancedModeSwitch"))) {
        return false;
    }
    return !on || clickWindowItem(window, QStringLiteral("advancedModeConfirmYes"));
}
