#pragma once

#include <QObject>
#include <QPalette>

#include "OrvPalette.h"

// The colours of the program's widget windows follow the colour scheme. The pages'
// file dialogs are the desktop's widget dialogs, drawn in the application's widget
// palette: this object builds that palette from the named colours and sets it again
// whenever the theme or a colour changes. Made once the core plugin exists (the
// colour table asks it), on the main thread.
class OrvWidgetPalette : public QObject
{
    Q_OBJECT

public:
    explicit OrvWidgetPalette(QObject* parent = nullptr);

    /// The widget palette of the current theme.
    QPalette palette() const;

private slots:
    void _apply();

private:
    OrvPalette _enabled;
    OrvPalette _disabled;
};
