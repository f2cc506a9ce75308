#include "OrvWidgetPalette.h"

#include <QApplication>

namespace {

// Widgets draw colours with transparency over whatever lies beneath: the window
// colours, made to let the map show through the fly view's panels, are taken whole.
QColor opaque(const QColor& colour)
{
    QColor whole = colour;
    whole.setAlpha(255);
    return whole;
}

void fillGroup(QPalette& palette, QPalette::ColorGroup group, const OrvPalette& colours)
{
    const QColor window = opaque(colours.window());
    const QColor button = opaque(colours.button());
    palette.setColor(group, QPalette::Window, window);
    palette.setColor(group, QPalette::WindowText, colours.text());
    // File lists and text fields sit on the shaded panel colour, as on the pages.
    palette.setColor(group, QPalette::Base, opaque(colours.windowShade()));
    palette.setColor(group, QPalette::AlternateBase, opaque(colours.windowShadeDark()));
    palette.setColor(group, QPalette::Text, colours.text());
    palette.setColor(group, QPalette::PlaceholderText, colours.colorGrey());
    palette.setColor(group, QPalette::Button, button);
    palette.setColor(group, QPalette::ButtonText, colours.buttonText());
    palette.setColor(group, QPalette::BrightText, colours.primaryButtonText());
    palette.setColor(group, QPalette::Highlight, opaque(colours.buttonHighlight()));
    palette.setColor(group, QPalette::HighlightedText, colours.buttonHighlightText());
    palette.setColor(group, QPalette::ToolTipBase, opaque(colours.windowShade()));
    palette.setColor(group, QPalette::ToolTipText, colours.text());
    palette.setColor(group, QPalette::Link, colours.colorLightBlue());
    palette.setColor(group, QPalette::LinkVisited, colours.colorLightBlue());
    // The bevel shades follow the button colour, as the widget styles expect.
    palette.setColor(group, QPalette::Light, button.lighter(150));
    palette.setColor(group, QPalette::Midlight, button.lighter(125));
    palette.setColor(group, QPalette::Mid, button.darker(150));
    palette.setColor(group, QPalette::Dark, button.darker(200));
    palette.setColor(group, QPalette::Shadow, Qt::black);
}

} // namespace

OrvWidgetPalette::OrvWidgetPalette(QObject* parent)
    : QObject(parent)
{
    _disabled.setColorGroupEnabled(false);
    // Every palette announces a change of the theme or of a colour: one is enough.
    connect(&_enabled, &OrvPalette::paletteChanged, this, &OrvWidgetPalette::_apply);
    _apply();
}

QPalette OrvWidgetPalette::palette() const
{
    QPalette palette;
    fillGroup(palette, QPalette::Active, _enabled);
    fillGroup(palette, QPalette::Inactive, _enabled);
    fillGroup(palette, QPalette::Disabled, _disabled);
    return palette;
}

void OrvWidgetPalette::_apply()
{
    QApplication::setPalette(palette());
}
