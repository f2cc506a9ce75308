/*
 * Turns a static table of colour strings into a shared lookup by theme, group and name, and serves
 * it to all palettes. The first OrvPalette constructed builds the lookup and passes each colour
 * through the installed override, so an override set later has no effect. Reads go through
 * _color() or _colorList(), writes through _setColor(), which also notifies every live palette.
 * OrvMapPalette is separate and picks from two fixed colour pairs.
 */
#include "OrvPalette.h"

#include <QDebug>

#include <cmath>

namespace {

struct BaseColor {
    const char* name;
    // light disabled, light enabled, dark disabled, dark enabled
    const char* values[4];
};

// Row order becomes the order of colors(). QColor parses the values, so colour names such as
// "green" work beside hex strings.
const BaseColor kBaseColors[] = {
    {"window", {"#ffffff", "#ffffff", "#222222", "#222222"}},
    {"windowShade", {"#d9d9d9", "#d9d9d9", "#333333", "#333333"}},
    {"windowShadeDark", {"#bdbdbd", "#bdbdbd", "#282828", "#282828"}},
    {"toolbarBackground", {"#ffffff", "#ffffff", "#222222", "#222222"}},
    {"text", {"#9d9d9d", "#000000", "#707070", "#ffffff"}},
    {"warningText", {"#cc0808", "#cc0808", "#f85761", "#f85761"}},
    {"button", {"#ffffff", "#ffffff", "#707070", "#626270"}},
    {"buttonText", {"#9d9d9d", "#000000", "#a6a6a6", "#ffffff"}},
    {"buttonHighlight", {"#e4e4e4", "#946120", "#3a3a3a", "#fff291"}},
    {"buttonHighlightText", {"#2c2c2c", "#ffffff", "#2c2c2c", "#000000"}},
    {"buttonBorder", {"#9d9d9d", "#000000", "#707070", "#5d6975"}},
    {"primaryButton", {"#585858", "#8cb3be", "#585858", "#8cb3be"}},
    {"primaryButtonText", {"#2c2c2c", "#000000", "#2c2c2c", "#000000"}},
    {"textField", {"#ffffff", "#ffffff", "#707070", "#ffffff"}},
    {"textFieldBorder", {"#707070", "#626270", "#bdbdbd", "#f5f5f5"}},
    {"textFieldText", {"#808080", "#000000", "#000000", "#000000"}},
    {"mapButton", {"#585858", "#000000", "#585858", "#000000"}},
    {"mapButtonHighlight", {"#585858", "#be781c", "#585858", "#be781c"}},
    {"mapIndicator", {"#585858", "#be781c", "#585858", "#be781c"}},
    {"mapIndicatorChild", {"#585858", "#766043", "#585858", "#766043"}},
    {"colorGreen", {"#009431", "#009431", "#00e04b", "#00e04b"}},
    {"colorOrange", {"#b95604", "#b95604", "#de8500", "#de8500"}},
    {"colorRed", {"#ed3939", "#ed3939", "#f32836", "#f32836"}},
    {"colorGrey", {"#808080", "#808080", "#bfbfbf", "#bfbfbf"}},
    {"colorBlue", {"#1a72ff", "#1a72ff", "#536dff", "#536dff"}},
    {"colorLightBlue", {"#0091ff", "#0091ff", "#1a72ff", "#1a72ff"}},
    {"textRed", {"#dc2626", "#dc2626", "#f32836", "#f32836"}},
    {"textAmber", {"#d97706", "#d97706", "#fbbf24", "#fbbf24"}},
    {"textGreen", {"#22c55e", "#22c55e", "#4ade80", "#4ade80"}},
    {"alertBackground", {"#e8a029", "#e8a029", "#e8a029", "#e8a029"}},
    {"alertBorder", {"#808080", "#808080", "#808080", "#808080"}},
    {"alertText", {"#000000", "#000000", "#000000", "#000000"}},
    {"missionItemEditor", {"#585858", "#dbfef8", "#585858", "#585d83"}},
    {"hoverColor", {"#585858", "#dbfef8", "#585858", "#585d83"}},
    {"statusFailedText", {"#9d9d9d", "#000000", "#707070", "#ffffff"}},
    {"statusPassedText", {"#9d9d9d", "#000000", "#707070", "#ffffff"}},
    {"statusPendingText", {"#9d9d9d", "#000000", "#707070", "#ffffff"}},
    {"markerGlow", {"#0db8ff", "#0db8ff", "#0db8ff", "#0db8ff"}},
    {"infoBorder", {"#0f3058", "#0f3058", "#0f3058", "#0f3058"}},
    {"popupBackground1", {"#9bb6d0", "#9bb6d0", "#1c2c3c", "#1c2c3c"}},
    {"popupBackground2", {"#ffffff", "#ffffff", "#0f1721", "#0f1721"}},
    {"brandingPurple", {"#4a2c6d", "#4a2c6d", "#4a2c6d", "#4a2c6d"}},
    {"brandingBlue", {"#48d6ff", "#6045c5", "#48d6ff", "#6045c5"}},
    {"mapWidgetBorderLight", {"#ffffff", "#ffffff", "#ffffff", "#ffffff"}},
    {"mapWidgetBorderDark", {"#000000", "#000000", "#000000", "#000000"}},
    {"mapMissionTrajectory", {"#be781c", "#be781c", "#be781c", "#be781c"}},
    {"surveyPolygonInterior", {"green", "green", "green", "green"}},
    {"mapFlighTaskEditing", {"orange", "orange", "orange", "orange"}},
    {"mapCollisionFree", {"#0be35e", "#0be35e", "#0be35e", "#0be35e"}},
    {"mapCollisionWarning", {"#f6921e", "#f6921e", "#f6921e", "#f6921e"}},
    {"mapTerrainCollision", {"#ed3939", "#ed3939", "#ed3939", "#ed3939"}},
    {"mapVehicleTelemetry", {"#16bdf5", "#16bdf5", "#16bdf5", "#16bdf5"}},
    {"mapVehicleTrajectory", {"#f52c2c", "#f52c2c", "#f52c2c", "#f52c2c"}},
    {"mapEditingLabel", {"#31a369", "#31a369", "#31a369", "#31a369"}},
    {"fadeRed", {"#e55b5c", "#e55b5c", "#e55b5c", "#e55b5c"}},
};

OrvPalette::PaletteOverride& paletteOverrideHook()
{
    // A function-local static is constructed on first use, so installing an override does not
    // depend on the order in which static objects are initialised.
    static OrvPalette::PaletteOverride hook;
    return hook;
}

} // namespace

OrvPalette::Theme OrvPalette::_theme = OrvPalette::Dark;
QMap<int, QMap<int, QMap<QString, QColor>>> OrvPalette::_colorInfoMap;
QStringList OrvPalette::_colors;
QList<OrvPalette*> OrvPalette::_paletteObjects;

void OrvPalette::setPaletteOverride(PaletteOverride paletteOverride)
{
    paletteOverrideHook() = std::move(paletteOverride);
}

OrvPalette::OrvPalette(QObject* parent)
    : QObject(parent)
{
    if (_colorInfoMap.isEmpty()) {
        _buildMap();
    }
    // Registered so that theme and colour changes reach it. The destructor must take it out again,
    // or the loop in _signalPaletteChangeToAll() would call a dead object.
    _paletteObjects.append(this);
}

OrvPalette::~OrvPalette()
{
    if (!_paletteObjects.removeOne(this)) {
        qWarning() << "Internal error";
    }
}

void OrvPalette::_buildMap()
{
    const PaletteOverride& hook = paletteOverrideHook();
    for (const BaseColor& base : kBaseColors) {
        const QString name = QString::fromLatin1(base.name);
        PaletteColorInfo_t info;
        info[Light][ColorGroupDisabled].setNamedColor(QString::fromLatin1(base.values[0]));
        info[Light][ColorGroupEnabled].setNamedColor(QString::fromLatin1(base.values[1]));
        info[Dark][ColorGroupDisabled].setNamedColor(QString::fromLatin1(base.values[2]));
        info[Dark][ColorGroupEnabled].setNamedColor(QString::fromLatin1(base.values[3]));

        // Without a core plugin the base colours stand.
        if (hook) {
            hook(name, info);
        }

        // Copied after the hook has run, so that its replacements land in the shared table.
        for (int theme = Light; theme < cMaxTheme; ++theme) {
            for (int group = ColorGroupDisabled; group < cMaxColorGroup; ++group) {
                _colorInfoMap[theme][group][name] = info[theme][group];
            }
        }
        _colors.append(name);
    }
}

// The theme is shared but the group is this object's own, so two palettes can return different
// colours for one name at the same moment.
QColor OrvPalette::_color(const QString& name) const
{
    return _colorInfoMap[_theme][_colorGroupEnabled ? ColorGroupEnabled : ColorGroupDisabled][name];
}

QStringList OrvPalette::_colorList(const QString& name) const
{
    // Enabled comes before disabled here, the reverse of the base table. name() gives "#rrggbb"
    // without alpha.
    return {
        _colorInfoMap[Light][ColorGroupEnabled][name].name(),
        _colorInfoMap[Light][ColorGroupDisabled][name].name(),
        _colorInfoMap[Dark][ColorGroupEnabled][name].name(),
        _colorInfoMap[Dark][ColorGroupDisabled][name].name(),
    };
}

void OrvPalette::_setColor(const QString& name, const QColor& color)
{
    // Only one of the four values changes, the one for the current theme and this palette's group.
    // After a theme switch the other theme's old value shows until the theme is switched back.
    _colorInfoMap[_theme][_colorGroupEnabled ? ColorGroupEnabled : ColorGroupDisabled][name] = color;
    _signalPaletteChangeToAll();
}

void OrvPalette::setGlobalTheme(Theme theme)
{
    if (theme == _theme) {
        return;
    }
    _theme = theme;
    _signalPaletteChangeToAll();
}

void OrvPalette::_signalPaletteChangeToAll()
{
    // Loops over a copy because a handler may create a palette, which appends to the shared list;
    // such a newcomer is not signalled in this round.
    const QList<OrvPalette*> palettes(_paletteObjects);
    for (OrvPalette* palette : palettes) {
        palette->_signalPaletteChanged();
    }
}

void OrvPalette::_signalPaletteChanged()
{
    emit paletteChanged();
}

void OrvPalette::setColorGroupEnabled(bool enabled)
{
    // Only this object emits, since the group is its own, and it does so even when the value is
    // unchanged.
    _colorGroupEnabled = enabled;
    emit paletteChanged();
}

QColor OrvPalette::changeAlpha(const QColor& color, double alpha)
{
    // Truncates, then clamps: 0.5 gives 127.5 and so 127, 1.5 gives 382 and so 255, and a negative
    // alpha gives 0.
    const double scaled = std::trunc(alpha * 255.0);
    const int alpha8 = static_cast<int>(qBound(0.0, scaled, 255.0));
    return QColor(color.red(), color.green(), color.blue(), alpha8);
}

QColor OrvPalette::changeBrightness(const QColor& color, int factor)
{
    // The factor is a percentage away from the unchanged colour: 50 calls lighter(150), -50 calls
    // darker(150), which divides the brightness by 1.5, and 0 calls darker(100), which changes
    // nothing.
    return factor > 0 ? color.lighter(100 + factor) : color.darker(100 - factor);
}

QColor OrvPalette::mapLineBorderModifier(const QColor& color)
{
    // White (255) becomes 255 / 1.5 = 170, or #aaaaaa. The alpha of 1.0 makes the border opaque
    // even for a translucent line colour.
    return changeAlpha(changeBrightness(color, -50), 1.0);
}

// Index 0 holds the pair for light colours, index 1 the pair for dark ones. Both arrays must keep
// that order so that text and outline contrast.
const QColor OrvMapPalette::_text[2] = {QColor(255, 255, 255), QColor(0, 0, 0)};
const QColor OrvMapPalette::_textOutline[2] = {QColor(0, 0, 0, 192), QColor(255, 255, 255, 192)};

OrvMapPalette::OrvMapPalette(QObject* parent)
    : QObject(parent)
{
}

void OrvMapPalette::setLightColors(bool lightColors)
{
    if (_lightColors != lightColors) {
        _lightColors = lightColors;
        emit paletteChanged();
    }
}
