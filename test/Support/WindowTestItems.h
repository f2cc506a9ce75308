#pragma once

// What the whole-program window tests share beyond the items of the scene: the
// program's message dialogs, the desktop file dialog it opens, the buttons found by
// their text, and where a north-up, untilted Web Mercator map shows a point of the
// earth (the world is 256 * 2^zoom pixels wide), worked out here instead of asked of
// the map.

#include "OrvApplication.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGeoCoordinate>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSizeF>
#include <QString>
#include <QtMath>
#include <QtTest>

#include <cmath>

// The desktop file dialog the program shows now, if any.
inline QFileDialog* openDesktopFileDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// The path typed into the desktop file dialog once it shows, and taken with Return; the
// dialog is gone after, having chosen that one file.
inline void chooseInFileDialog(const QString& path)
{
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = openDesktopFileDialog()) != nullptr, 15000);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    QStringList chosen;
    const QMetaObject::Connection taken =
        QObject::connect(dialog, &QFileDialog::filesSelected, [&chosen](const QStringList& files) { chosen = files; });
    // While the name field has not the focus (its window not yet active on a busy machine),
    // the dialog writes the names selected in its lists over the name typed: the file's bare
    // name, which it takes in the folder it shows, and the last file chosen beside it if
    // that is still selected. So the dialog is shown the path's folder first, as the
    // operator goes there, and its lists' selection is cleared.
    const QFileInfo typed(path);
    if (typed.isAbsolute()) {
        dialog->setDirectory(typed.absolutePath());
        QTRY_COMPARE_WITH_TIMEOUT(QDir::cleanPath(dialog->directory().absolutePath()), QDir::cleanPath(typed.absolutePath()), 5000);
    }
    dialog->activateWindow();
    name->setFocus(Qt::OtherFocusReason);
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) {
        if (view->selectionModel()) {
            view->selectionModel()->clearSelection();
        }
    }
    // The whole path at once, as pasted: typed key by key, the name's completer may pop up
    // on a busy machine as the last keys come and take the Return meant for the dialog.
    name->setText(path);
    // A bare name is one in the folder the dialog shows.
    const QString expected = QDir::cleanPath(dialog->directory().absoluteFilePath(path));
    QTRY_COMPARE_WITH_TIMEOUT(QDir::cleanPath(dialog->directory().absoluteFilePath(name->text())), expected, 5000);
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!openDesktopFileDialog(), 15000);
    QObject::disconnect(taken);
    QCOMPARE(chosen, QStringList { expected });
}

// Closes whatever message dialogs the program shows meanwhile (as their OK button does),
// so that they do not take the operator's next click; each is named in the test's output.
inline void acceptMessageDialogs()
{
    QObject* root = orvApp()->mainRootWindow();
    QObject* dialog = root ? root->findChild<QObject*>(QStringLiteral("messageDialog")) : nullptr;
    for (int i = 0; dialog && i < 20 && root->property("messageDialogOpen").toBool(); i++) {
        qInfo() << "Closing the program's message:" << root->property("messageDialogTitle").toString()
                << root->property("messageDialogText").toString();
        QMetaObject::invokeMethod(dialog, "accept");
        QTest::qWait(100);
    }
}

// The visible button of that text below root, as the operator sees it.
inline QQuickItem* buttonWithText(QQuickItem* root, const QString& text)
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

// The coordinate shown at `point` (map pixels) of a Web Mercator map of that size, centre
// and zoom level.
inline QGeoCoordinate mercatorCoordinate(const QGeoCoordinate& center, double zoomLevel, const QSizeF& size,
                                         const QPointF& point)
{
    const double world = 256.0 * std::pow(2.0, zoomLevel);
    const double centerLatitude = qDegreesToRadians(center.latitude());
    const double centerX = (center.longitude() + 180.0) / 360.0 * world;
    const double centerY = (1.0 - std::log(std::tan(centerLatitude) + 1.0 / std::cos(centerLatitude)) / M_PI) / 2.0 * world;
    const double x = centerX + point.x() - size.width() / 2.0;
    const double y = centerY + point.y() - size.height() / 2.0;
    const double longitude = x / world * 360.0 - 180.0;
    const double latitude = qRadiansToDegrees(std::atan(std::sinh(M_PI * (1.0 - 2.0 * y / world))));
    return QGeoCoordinate(latitude, longitude);
}

// Where a Web Mercator map of that size, centre and zoom level shows `coordinate` (map
// pixels).
inline QPointF mercatorPoint(const QGeoCoordinate& center, double zoomLevel, const QSizeF& size,
                             const QGeoCoordinate& coordinate)
{
    const double world = 256.0 * std::pow(2.0, zoomLevel);
    const auto project = [world](const QGeoCoordinate& c) {
        const double latitude = qDegreesToRadians(c.latitude());
        return QPointF((c.longitude() + 180.0) / 360.0 * world,
                       (1.0 - std::log(std::tan(latitude) + 1.0 / std::cos(latitude)) / M_PI) / 2.0 * world);
    };
    return project(coordinate) - project(center) + QPointF(size.width() / 2.0, size.height() / 2.0);
}

// A click on the map item at a fraction of its size (0..1 each way), in the window that shows
// it; the coordinate the map shows there, worked out from its centre and zoom level by Web
// Mercator maths of the test's own. An invalid coordinate without a map.
inline QGeoCoordinate clickMapAt(QQuickWindow* window, QQuickItem* map, const QPointF& fraction)
{
    if (!map) {
        return QGeoCoordinate();
    }
    const QPointF point(std::round(map->width() * fraction.x()), std::round(map->height() * fraction.y()));
    const QGeoCoordinate shown = mercatorCoordinate(map->property("center").value<QGeoCoordinate>(),
                                                    map->property("zoomLevel").toDouble(), map->size(), point);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, map->mapToScene(point).toPoint());
    QTest::qWait(50);
    return shown;
}
