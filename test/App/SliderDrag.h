#pragma once

// A vertical slider of the program's window worked with the mouse as the operator
// works it: dragged by its handle (and held), or clicked on its track.

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>

// The place on a vertical slider's track where its handle stands at that fraction of
// the travel (0 bottom, 1 top), in the window's coordinates.
inline QPoint sliderTrackPoint(QQuickItem* slider, double fraction)
{
    QQuickItem* handle = slider->property("handle").value<QQuickItem*>();
    const qreal top = slider->property("topPadding").toReal();
    const qreal travel = slider->property("availableHeight").toReal() - handle->height();
    const QPointF point(slider->width() / 2, top + handle->height() / 2 + (1.0 - fraction) * travel);
    return slider->mapToScene(point).toPoint();
}

// The value a slider takes at that fraction of its travel, to its step.
inline double sliderValueAt(QQuickItem* slider, double fraction)
{
    const double from = slider->property("from").toDouble();
    const double to = slider->property("to").toDouble();
    const double step = slider->property("stepSize").toDouble();
    return from + std::round(fraction * (to - from) / step) * step;
}

// Presses the slider's handle and moves it in ten steps to that fraction of the travel,
// keeping the button down.
inline void dragSliderHeld(QQuickWindow* window, QQuickItem* slider, double fraction)
{
    QQuickItem* handle = slider->property("handle").value<QQuickItem*>();
    const QPoint start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    const QPoint end = sliderTrackPoint(slider, fraction);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(window, start + (end - start) * step / 10, 10);
    }
}

// Moves the held handle on, in steps, to that fraction of the travel.
inline void moveHeldSlider(QQuickWindow* window, QQuickItem* slider, double from, double to)
{
    for (int step = 1; step <= 5; ++step) {
        QTest::mouseMove(window, sliderTrackPoint(slider, from + (to - from) * step / 5), 10);
    }
}

inline void releaseSlider(QQuickWindow* window, QQuickItem* slider, double fraction)
{
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, sliderTrackPoint(slider, fraction), 10);
}

// A drag of the handle to that fraction of the travel, let go there.
inline void dragSlider(QQuickWindow* window, QQuickItem* slider, double fraction)
{
    dragSliderHeld(window, slider, fraction);
    releaseSlider(window, slider, fraction);
}
