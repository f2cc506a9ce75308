/*
 * Declares the colour sets that QML binds to. In OrvPalette a colour is a name with three
 * accessors: a getter for the value now in force, a list of all four stored values and a setter,
 * thin wrappers that pass the name to _color(), _colorList() or _setColor(). A setter or a theme
 * change ends in paletteChanged, the notify signal of every property but the constant colors list,
 * so QML reads the getters again. An override must be installed before the first palette is
 * constructed, because that construction fills the shared table. OrvMapPalette has no link to this
 * table or to the theme.
 */
#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <functional>

// The program's named UI colours. All palettes share one colour table and one
// global theme; each palette object only chooses its colour group (enabled or
// disabled). Changing the theme or a colour makes every palette announce
// paletteChanged so that all bindings refresh together.
class OrvPalette : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Theme globalTheme READ globalTheme WRITE setGlobalTheme NOTIFY paletteChanged)
    Q_PROPERTY(bool colorGroupEnabled READ colorGroupEnabled WRITE setColorGroupEnabled NOTIFY paletteChanged)
    Q_PROPERTY(QStringList colors READ colors CONSTANT)
    Q_PROPERTY(QColor window READ window WRITE setWindow NOTIFY paletteChanged)
    Q_PROPERTY(QStringList windowColors READ windowColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor windowShade READ windowShade WRITE setWindowShade NOTIFY paletteChanged)
    Q_PROPERTY(QStringList windowShadeColors READ windowShadeColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor windowShadeDark READ windowShadeDark WRITE setWindowShadeDark NOTIFY paletteChanged)
    Q_PROPERTY(QStringList windowShadeDarkColors READ windowShadeDarkColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor text READ text WRITE setText NOTIFY paletteChanged)
    Q_PROPERTY(QStringList textColors READ textColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor warningText READ warningText WRITE setWarningText NOTIFY paletteChanged)
    Q_PROPERTY(QStringList warningTextColors READ warningTextColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor button READ button WRITE setButton NOTIFY paletteChanged)
    Q_PROPERTY(QStringList buttonColors READ buttonColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor buttonText READ buttonText WRITE setButtonText NOTIFY paletteChanged)
    Q_PROPERTY(QStringList buttonTextColors READ buttonTextColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor buttonHighlight READ buttonHighlight WRITE setButtonHighlight NOTIFY paletteChanged)
    Q_PROPERTY(QStringList buttonHighlightColors READ buttonHighlightColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor buttonHighlightText READ buttonHighlightText WRITE setButtonHighlightText NOTIFY paletteChanged)
    Q_PROPERTY(QStringList buttonHighlightTextColors READ buttonHighlightTextColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor buttonBorder READ buttonBorder WRITE setbuttonBorder NOTIFY paletteChanged)
    Q_PROPERTY(QStringList buttonBorderColors READ buttonBorderColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor primaryButton READ primaryButton WRITE setPrimaryButton NOTIFY paletteChanged)
    Q_PROPERTY(QStringList primaryButtonColors READ primaryButtonColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor primaryButtonText READ primaryButtonText WRITE setPrimaryButtonText NOTIFY paletteChanged)
    Q_PROPERTY(QStringList primaryButtonTextColors READ primaryButtonTextColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor textField READ textField WRITE setTextField NOTIFY paletteChanged)
    Q_PROPERTY(QStringList textFieldColors READ textFieldColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor textFieldBorder READ textFieldBorder WRITE setTextFieldBorder NOTIFY paletteChanged)
    Q_PROPERTY(QStringList textFieldBorderColors READ textFieldBorderColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor textFieldText READ textFieldText WRITE setTextFieldText NOTIFY paletteChanged)
    Q_PROPERTY(QStringList textFieldTextColors READ textFieldTextColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor mapButton READ mapButton WRITE setMapButton NOTIFY paletteChanged)
    Q_PROPERTY(QStringList mapButtonColors READ mapButtonColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor mapButtonHighlight READ mapButtonHighlight WRITE setMapButtonHighlight NOTIFY paletteChanged)
    Q_PROPERTY(QStringList mapButtonHighlightColors READ mapButtonHighlightColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor mapIndicator READ mapIndicator WRITE setMapIndicator NOTIFY paletteChanged)
    Q_PROPERTY(QStringList mapIndicatorColors READ mapIndicatorColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor mapIndicatorChild READ mapIndicatorChild WRITE setMapIndicatorChild NOTIFY paletteChanged)
    Q_PROPERTY(QStringList mapIndicatorChildColors READ mapIndicatorChildColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor mapWidgetBorderLight READ mapWidgetBorderLight WRITE setMapWidgetBorderLight NOTIFY paletteChanged)
    Q_PROPERTY(QStringList mapWidgetBorderLightColors READ mapWidgetBorderLightColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor mapWidgetBorderDark READ mapWidgetBorderDark WRITE setMapWidgetBorderDark NOTIFY paletteChanged)
    Q_PROPERTY(QStringList mapWidgetBorderDarkColors READ mapWidgetBorderDarkColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor mapMissionTrajectory READ mapMissionTrajectory WRITE setMapMissionTrajectory NOTIFY paletteChanged)
    Q_PROPERTY(QStringList mapMissionTrajectoryColors READ mapMissionTrajectoryColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor mapFlighTaskEditing READ mapFlighTaskEditing WRITE setMapFlighTaskEditing NOTIFY paletteChanged)
    Q_PROPERTY(QStringList mapFlighTaskEditingColors READ mapFlighTaskEditingColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor mapVehicleTelemetry READ mapVehicleTelemetry WRITE setMapVehcileTelemetry NOTIFY paletteChanged)
    Q_PROPERTY(QStringList mapVehicleTelemetryColors READ mapVehicleTelemetryColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor mapEditingLabel READ mapEditingLabel WRITE setMapEditingLabel NOTIFY paletteChanged)
    Q_PROPERTY(QStringList mapEditingLabelColors READ mapEditingLabelColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor fadeRed READ fadeRed WRITE setFadeRed NOTIFY paletteChanged)
    Q_PROPERTY(QStringList fadeRedColors READ fadeRedColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor mapCollisionFree READ mapCollisionFree WRITE setMapCollisionFree NOTIFY paletteChanged)
    Q_PROPERTY(QStringList mapCollisionFreeColors READ mapCollisionFreeColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor mapCollisionWarning READ mapCollisionWarning WRITE setMapCollisionWarning NOTIFY paletteChanged)
    Q_PROPERTY(QStringList mapCollisionWarningColors READ mapCollisionWarningColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor mapVehicleTrajectory READ mapVehicleTrajectory WRITE setMapVehcileTrajectory NOTIFY paletteChanged)
    Q_PROPERTY(QStringList mapVehicleTrajectoryColors READ mapVehicleTrajectoryColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor brandingPurple READ brandingPurple WRITE setBrandingPurple NOTIFY paletteChanged)
    Q_PROPERTY(QStringList brandingPurpleColors READ brandingPurpleColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor brandingBlue READ brandingBlue WRITE setBrandingBlue NOTIFY paletteChanged)
    Q_PROPERTY(QStringList brandingBlueColors READ brandingBlueColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorGreen READ colorGreen WRITE setColorGreen NOTIFY paletteChanged)
    Q_PROPERTY(QStringList colorGreenColors READ colorGreenColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorOrange READ colorOrange WRITE setColorOrange NOTIFY paletteChanged)
    Q_PROPERTY(QStringList colorOrangeColors READ colorOrangeColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorRed READ colorRed WRITE setColorRed NOTIFY paletteChanged)
    Q_PROPERTY(QStringList colorRedColors READ colorRedColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorGrey READ colorGrey WRITE setColorGrey NOTIFY paletteChanged)
    Q_PROPERTY(QStringList colorGreyColors READ colorGreyColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorBlue READ colorBlue WRITE setColorBlue NOTIFY paletteChanged)
    Q_PROPERTY(QStringList colorBlueColors READ colorBlueColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorLightBlue READ colorLightBlue WRITE setColorLightBlue NOTIFY paletteChanged)
    Q_PROPERTY(QStringList colorLightBlueColors READ colorLightBlueColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor textRed READ textRed WRITE setTextRed NOTIFY paletteChanged)
    Q_PROPERTY(QStringList textRedColors READ textRedColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor textAmber READ textAmber WRITE setTextAmber NOTIFY paletteChanged)
    Q_PROPERTY(QStringList textAmberColors READ textAmberColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor textGreen READ textGreen WRITE setTextGreen NOTIFY paletteChanged)
    Q_PROPERTY(QStringList textGreenColors READ textGreenColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor alertBackground READ alertBackground WRITE setAlertBackground NOTIFY paletteChanged)
    Q_PROPERTY(QStringList alertBackgroundColors READ alertBackgroundColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor alertBorder READ alertBorder WRITE setAlertBorder NOTIFY paletteChanged)
    Q_PROPERTY(QStringList alertBorderColors READ alertBorderColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor alertText READ alertText WRITE setAlertText NOTIFY paletteChanged)
    Q_PROPERTY(QStringList alertTextColors READ alertTextColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor missionItemEditor READ missionItemEditor WRITE setMissionItemEditor NOTIFY paletteChanged)
    Q_PROPERTY(QStringList missionItemEditorColors READ missionItemEditorColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor hoverColor READ hoverColor WRITE setHoverColor NOTIFY paletteChanged)
    Q_PROPERTY(QStringList hoverColorColors READ hoverColorColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor statusFailedText READ statusFailedText WRITE setstatusFailedText NOTIFY paletteChanged)
    Q_PROPERTY(QStringList statusFailedTextColors READ statusFailedTextColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor statusPassedText READ statusPassedText WRITE setstatusPassedText NOTIFY paletteChanged)
    Q_PROPERTY(QStringList statusPassedTextColors READ statusPassedTextColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor statusPendingText READ statusPendingText WRITE setstatusPendingText NOTIFY paletteChanged)
    Q_PROPERTY(QStringList statusPendingTextColors READ statusPendingTextColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor markerGlow READ markerGlow WRITE setmarkerGlow NOTIFY paletteChanged)
    Q_PROPERTY(QStringList markerGlowColors READ markerGlowColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor surveyPolygonInterior READ surveyPolygonInterior WRITE setSurveyPolygonInterior NOTIFY paletteChanged)
    Q_PROPERTY(QStringList surveyPolygonInteriorColors READ surveyPolygonInteriorColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor mapTerrainCollision READ mapTerrainCollision WRITE setSurveyPolygonTerrainCollision NOTIFY paletteChanged)
    Q_PROPERTY(QStringList mapTerrainCollisionColors READ mapTerrainCollisionColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor toolbarBackground READ toolbarBackground WRITE setToolbarBackground NOTIFY paletteChanged)
    Q_PROPERTY(QStringList toolbarBackgroundColors READ toolbarBackgroundColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor infoBorder READ infoBorder WRITE setInfoBorder NOTIFY paletteChanged)
    Q_PROPERTY(QStringList infoBorderColors READ infoBorderColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor popupBackground1 READ popupBackground1 WRITE setPopupBackground1 NOTIFY paletteChanged)
    Q_PROPERTY(QStringList popupBackground1Colors READ popupBackground1Colors NOTIFY paletteChanged)
    Q_PROPERTY(QColor popupBackground2 READ popupBackground2 WRITE setPopupBackground2 NOTIFY paletteChanged)
    Q_PROPERTY(QStringList popupBackground2Colors READ popupBackground2Colors NOTIFY paletteChanged)

public:
    // The values index the four-colour arrays and the shared table, and _color() picks one from
    // the palette's bool flag. A further group would need its own base values and a change to that
    // choice, not just a new enumerator here.
    enum ColorGroup {
        ColorGroupDisabled = 0,
        ColorGroupEnabled = 1,
        // A count and not a group: it sizes PaletteColorInfo_t and ends the copy loop in
        // _buildMap(), so it must stay one above the last group.
        cMaxColorGroup = 2,
    };

    // First index of the colour arrays and of the shared table, with the colour group as the
    // second. Entry [Dark][ColorGroupEnabled] of "text", for instance, is #ffffff in the base
    // table.
    enum Theme {
        Light = 0,
        Dark = 1,
        // Count of themes, used as an array size and a loop bound. It has no colours of its own,
        // so it must not be passed to setGlobalTheme().
        cMaxTheme = 2,
    };
    // Registers the enum with Qt's meta-object system, so that the globalTheme property is known
    // by its enum type and key names.
    Q_ENUM(Theme)

    // Four values of one colour, indexed [theme][colour group].
    using PaletteColorInfo_t = QColor[cMaxTheme][cMaxColorGroup];

    // Offered every colour once while the shared table is built; may replace
    // any of the four values in place. The core plugin installs this.
    using PaletteOverride = std::function<void(QString colorName, PaletteColorInfo_t& colorInfo)>;
    // The hook is kept in static storage and consulted only while the table is built. Passing an
    // empty function leaves the base colours unchanged.
    static void setPaletteOverride(PaletteOverride paletteOverride);

    // The first construction also builds the shared table; later ones just join the list of
    // palettes to be notified.
    explicit OrvPalette(QObject* parent = nullptr);
    // Leaves the list of live palettes, so that later changes are no longer announced to this
    // object. The shared table stays for the next palette, with the colours set so far.
    ~OrvPalette() override;

    static Theme globalTheme() { return _theme; }
    // Static, yet also the WRITE function of the globalTheme property, so assigning it on one
    // palette in QML switches the theme for all of them. Setting the current theme again returns
    // without a signal.
    static void setGlobalTheme(Theme theme);

    bool colorGroupEnabled() const { return _colorGroupEnabled; }
    // Affects this palette only: under the dark theme, switching it off turns text from #ffffff to
    // #707070 here, while other palettes keep their colours.
    void setColorGroupEnabled(bool enabled);

    // Colour names in base table order, starting with "window". The list is filled together with
    // the table and does not change afterwards, which is why the property can be CONSTANT.
    QStringList colors() const { return _colors; }

    // The pattern for all colours below: the string must be the same in getter, list and setter
    // and must match a row of the base table. The lookup does not reject unknown names; it gives
    // an invalid QColor for them. A new colour thus needs a base row, these three functions and
    // their two Q_PROPERTY lines.
    QColor window() const { return _color(QStringLiteral("window")); }
    // Does not depend on the active theme or group: light enabled, light disabled, dark enabled,
    // dark disabled. For window the base values give #ffffff, #ffffff, #222222, #222222.
    QStringList windowColors() const { return _colorList(QStringLiteral("window")); }
    // Changes the colour for every palette in the same group, not just for this object. Called on
    // an enabled palette, it leaves disabled palettes with their old window colour, though they
    // are signalled too.
    void setWindow(const QColor& color) { _setColor(QStringLiteral("window"), color); }
    QColor windowShade() const { return _color(QStringLiteral("windowShade")); }
    QStringList windowShadeColors() const { return _colorList(QStringLiteral("windowShade")); }
    void setWindowShade(const QColor& color) { _setColor(QStringLiteral("windowShade"), color); }
    // Lies between window and windowShade in the dark theme (#222222, #282828, #333333) but is the
    // darkest of the three in the light theme (#bdbdbd), so do not count on one order of
    // brightness across themes.
    QColor windowShadeDark() const { return _color(QStringLiteral("windowShadeDark")); }
    QStringList windowShadeDarkColors() const { return _colorList(QStringLiteral("windowShadeDark")); }
    void setWindowShadeDark(const QColor& color) { _setColor(QStringLiteral("windowShadeDark"), color); }
    // All four base values differ: black or white when enabled, #9d9d9d or #707070 when disabled.
    // It follows both the theme and the colour group.
    QColor text() const { return _color(QStringLiteral("text")); }
    QStringList textColors() const { return _colorList(QStringLiteral("text")); }
    void setText(const QColor& color) { _setColor(QStringLiteral("text"), color); }
    // The base values depend on the theme only, #cc0808 for light and #f85761 for dark, so a
    // disabled palette still shows warnings in full colour.
    QColor warningText() const { return _color(QStringLiteral("warningText")); }
    QStringList warningTextColors() const { return _colorList(QStringLiteral("warningText")); }
    void setWarningText(const QColor& color) { _setColor(QStringLiteral("warningText"), color); }
    // The light theme has #ffffff in both groups, so there a disabled button shows through
    // buttonText and buttonBorder, which go from #000000 to #9d9d9d, and not through its fill.
    QColor button() const { return _color(QStringLiteral("button")); }
    QStringList buttonColors() const { return _colorList(QStringLiteral("button")); }
    void setButton(const QColor& color) { _setColor(QStringLiteral("button"), color); }
    QColor buttonText() const { return _color(QStringLiteral("buttonText")); }
    QStringList buttonTextColors() const { return _colorList(QStringLiteral("buttonText")); }
    void setButtonText(const QColor& color) { _setColor(QStringLiteral("buttonText"), color); }
    // The enabled base values reverse their contrast between themes: #946120 with white
    // buttonHighlightText in light, #fff291 with black in dark. Replacing only one of the two
    // colours can make the text hard to read.
    QColor buttonHighlight() const { return _color(QStringLiteral("buttonHighlight")); }
    QStringList buttonHighlightColors() const { return _colorList(QStringLiteral("buttonHighlight")); }
    void setButtonHighlight(const QColor& color) { _setColor(QStringLiteral("buttonHighlight"), color); }
    QColor buttonHighlightText() const { return _color(QStringLiteral("buttonHighlightText")); }
    QStringList buttonHighlightTextColors() const { return _colorList(QStringLiteral("buttonHighlightText")); }
    void setButtonHighlightText(const QColor& color) { _setColor(QStringLiteral("buttonHighlightText"), color); }
    QColor buttonBorder() const { return _color(QStringLiteral("buttonBorder")); }
    QStringList buttonBorderColors() const { return _colorList(QStringLiteral("buttonBorder")); }
    // The lower-case b is also what the property's WRITE clause names, so the two must be renamed
    // together or the build fails.
    void setbuttonBorder(const QColor& color) { _setColor(QStringLiteral("buttonBorder"), color); }
    // Independent of the theme in the base table: #8cb3be when enabled, #585858 when disabled.
    // primaryButtonText follows the same split with #000000 and #2c2c2c.
    QColor primaryButton() const { return _color(QStringLiteral("primaryButton")); }
    QStringList primaryButtonColors() const { return _colorList(QStringLiteral("primaryButton")); }
    void setPrimaryButton(const QColor& color) { _setColor(QStringLiteral("primaryButton"), color); }
    QColor primaryButtonText() const { return _color(QStringLiteral("primaryButtonText")); }
    QStringList primaryButtonTextColors() const { return _colorList(QStringLiteral("primaryButtonText")); }
    void setPrimaryButtonText(const QColor& color) { _setColor(QStringLiteral("primaryButtonText"), color); }
    // Stays #ffffff for an enabled palette even in the dark theme, where the ordinary text colour
    // is white too. Text inside a field therefore has to use textFieldText, which is #000000
    // there.
    QColor textField() const { return _color(QStringLiteral("textField")); }
    QStringList textFieldColors() const { return _colorList(QStringLiteral("textField")); }
    void setTextField(const QColor& color) { _setColor(QStringLiteral("textField"), color); }
    QColor textFieldBorder() const { return _color(QStringLiteral("textFieldBorder")); }
    QStringList textFieldBorderColors() const { return _colorList(QStringLiteral("textFieldBorder")); }
    void setTextFieldBorder(const QColor& color) { _setColor(QStringLiteral("textFieldBorder"), color); }
    QColor textFieldText() const { return _color(QStringLiteral("textFieldText")); }
    QStringList textFieldTextColors() const { return _colorList(QStringLiteral("textFieldText")); }
    void setTextFieldText(const QColor& color) { _setColor(QStringLiteral("textFieldText"), color); }
    // The map colours from here to mapIndicatorChild have the same base values in both themes and
    // change only with the colour group. All four fall to #585858 when disabled, so they cannot be
    // told apart in a disabled palette.
    QColor mapButton() const { return _color(QStringLiteral("mapButton")); }
    QStringList mapButtonColors() const { return _colorList(QStringLiteral("mapButton")); }
    void setMapButton(const QColor& color) { _setColor(QStringLiteral("mapButton"), color); }
    QColor mapButtonHighlight() const { return _color(QStringLiteral("mapButtonHighlight")); }
    QStringList mapButtonHighlightColors() const { return _colorList(QStringLiteral("mapButtonHighlight")); }
    void setMapButtonHighlight(const QColor& color) { _setColor(QStringLiteral("mapButtonHighlight"), color); }
    // Shares its base values with mapButtonHighlight (#be781c when enabled) but is a separate
    // table entry, so a setter or the override can change one without touching the other.
    QColor mapIndicator() const { return _color(QStringLiteral("mapIndicator")); }
    QStringList mapIndicatorColors() const { return _colorList(QStringLiteral("mapIndicator")); }
    void setMapIndicator(const QColor& color) { _setColor(QStringLiteral("mapIndicator"), color); }
    QColor mapIndicatorChild() const { return _color(QStringLiteral("mapIndicatorChild")); }
    QStringList mapIndicatorChildColors() const { return _colorList(QStringLiteral("mapIndicatorChild")); }
    void setMapIndicatorChild(const QColor& color) { _setColor(QStringLiteral("mapIndicatorChild"), color); }
    // Light names the colour and not the theme: the base value is #ffffff in all four slots, and
    // mapWidgetBorderDark is likewise #000000 in all four. A theme change does not swap them; the
    // user of the palette chooses between them.
    QColor mapWidgetBorderLight() const { return _color(QStringLiteral("mapWidgetBorderLight")); }
    QStringList mapWidgetBorderLightColors() const { return _colorList(QStringLiteral("mapWidgetBorderLight")); }
    void setMapWidgetBorderLight(const QColor& color) { _setColor(QStringLiteral("mapWidgetBorderLight"), color); }
    QColor mapWidgetBorderDark() const { return _color(QStringLiteral("mapWidgetBorderDark")); }
    QStringList mapWidgetBorderDarkColors() const { return _colorList(QStringLiteral("mapWidgetBorderDark")); }
    void setMapWidgetBorderDark(const QColor& color) { _setColor(QStringLiteral("mapWidgetBorderDark"), color); }
    // The same #be781c in all four slots, so it keeps its colour when the theme or group changes,
    // unlike mapIndicator, which turns grey when disabled.
    QColor mapMissionTrajectory() const { return _color(QStringLiteral("mapMissionTrajectory")); }
    QStringList mapMissionTrajectoryColors() const { return _colorList(QStringLiteral("mapMissionTrajectory")); }
    void setMapMissionTrajectory(const QColor& color) { _setColor(QStringLiteral("mapMissionTrajectory"), color); }
    // This spelling is used alike in the base table, the accessors and the property; changing it
    // in one place alone breaks the lookup or the QML binding. The base value is the colour name
    // "orange", which the list returns as #ffa500.
    QColor mapFlighTaskEditing() const { return _color(QStringLiteral("mapFlighTaskEditing")); }
    QStringList mapFlighTaskEditingColors() const { return _colorList(QStringLiteral("mapFlighTaskEditing")); }
    void setMapFlighTaskEditing(const QColor& color) { _setColor(QStringLiteral("mapFlighTaskEditing"), color); }
    QColor mapVehicleTelemetry() const { return _color(QStringLiteral("mapVehicleTelemetry")); }
    QStringList mapVehicleTelemetryColors() const { return _colorList(QStringLiteral("mapVehicleTelemetry")); }
    // The property's WRITE clause names this exact spelling, while the table key is
    // "mapVehicleTelemetry". The setter for mapVehicleTrajectory is built the same way.
    void setMapVehcileTelemetry(const QColor& color) { _setColor(QStringLiteral("mapVehicleTelemetry"), color); }
    QColor mapEditingLabel() const { return _color(QStringLiteral("mapEditingLabel")); }
    QStringList mapEditingLabelColors() const { return _colorList(QStringLiteral("mapEditingLabel")); }
    void setMapEditingLabel(const QColor& color) { _setColor(QStringLiteral("mapEditingLabel"), color); }
    QColor fadeRed() const { return _color(QStringLiteral("fadeRed")); }
    QStringList fadeRedColors() const { return _colorList(QStringLiteral("fadeRed")); }
    void setFadeRed(const QColor& color) { _setColor(QStringLiteral("fadeRed"), color); }
    // mapCollisionFree (#0be35e), mapCollisionWarning (#f6921e) and mapTerrainCollision (#ed3939)
    // are separate entries with one base value for all slots. The palette does not pick among
    // them; its user maps a state to a colour.
    QColor mapCollisionFree() const { return _color(QStringLiteral("mapCollisionFree")); }
    QStringList mapCollisionFreeColors() const { return _colorList(QStringLiteral("mapCollisionFree")); }
    void setMapCollisionFree(const QColor& color) { _setColor(QStringLiteral("mapCollisionFree"), color); }
    QColor mapCollisionWarning() const { return _color(QStringLiteral("mapCollisionWarning")); }
    QStringList mapCollisionWarningColors() const { return _colorList(QStringLiteral("mapCollisionWarning")); }
    void setMapCollisionWarning(const QColor& color) { _setColor(QStringLiteral("mapCollisionWarning"), color); }
    QColor mapVehicleTrajectory() const { return _color(QStringLiteral("mapVehicleTrajectory")); }
    QStringList mapVehicleTrajectoryColors() const { return _colorList(QStringLiteral("mapVehicleTrajectory")); }
    void setMapVehcileTrajectory(const QColor& color) { _setColor(QStringLiteral("mapVehicleTrajectory"), color); }
    // One base value, #4a2c6d, for both themes and groups. brandingBlue, by contrast, changes with
    // the group, from #6045c5 when enabled to #48d6ff when disabled.
    QColor brandingPurple() const { return _color(QStringLiteral("brandingPurple")); }
    QStringList brandingPurpleColors() const { return _colorList(QStringLiteral("brandingPurple")); }
    void setBrandingPurple(const QColor& color) { _setColor(QStringLiteral("brandingPurple"), color); }
    QColor brandingBlue() const { return _color(QStringLiteral("brandingBlue")); }
    QStringList brandingBlueColors() const { return _colorList(QStringLiteral("brandingBlue")); }
    void setBrandingBlue(const QColor& color) { _setColor(QStringLiteral("brandingBlue"), color); }
    // The entries from colorGreen to colorLightBlue vary with the theme and not with the group:
    // green is #009431 in light and the brighter #00e04b in dark. A disabled palette does not grey
    // them out.
    QColor colorGreen() const { return _color(QStringLiteral("colorGreen")); }
    QStringList colorGreenColors() const { return _colorList(QStringLiteral("colorGreen")); }
    void setColorGreen(const QColor& color) { _setColor(QStringLiteral("colorGreen"), color); }
    QColor colorOrange() const { return _color(QStringLiteral("colorOrange")); }
    QStringList colorOrangeColors() const { return _colorList(QStringLiteral("colorOrange")); }
    void setColorOrange(const QColor& color) { _setColor(QStringLiteral("colorOrange"), color); }
    QColor colorRed() const { return _color(QStringLiteral("colorRed")); }
    QStringList colorRedColors() const { return _colorList(QStringLiteral("colorRed")); }
    void setColorRed(const QColor& color) { _setColor(QStringLiteral("colorRed"), color); }
    QColor colorGrey() const { return _color(QStringLiteral("colorGrey")); }
    QStringList colorGreyColors() const { return _colorList(QStringLiteral("colorGrey")); }
    void setColorGrey(const QColor& color) { _setColor(QStringLiteral("colorGrey"), color); }
    QColor colorBlue() const { return _color(QStringLiteral("colorBlue")); }
    QStringList colorBlueColors() const { return _colorList(QStringLiteral("colorBlue")); }
    void setColorBlue(const QColor& color) { _setColor(QStringLiteral("colorBlue"), color); }
    // In the dark theme this has the base value that colorBlue has in the light theme, #1a72ff, so
    // a colour on screen cannot be traced back to its name by value alone.
    QColor colorLightBlue() const { return _color(QStringLiteral("colorLightBlue")); }
    QStringList colorLightBlueColors() const { return _colorList(QStringLiteral("colorLightBlue")); }
    void setColorLightBlue(const QColor& color) { _setColor(QStringLiteral("colorLightBlue"), color); }
    // Kept apart from colorRed: the base values are #dc2626 against #ed3939 in the light theme,
    // yet the same #f32836 in the dark one. Setting one leaves the other alone.
    QColor textRed() const { return _color(QStringLiteral("textRed")); }
    QStringList textRedColors() const { return _colorList(QStringLiteral("textRed")); }
    void setTextRed(const QColor& color) { _setColor(QStringLiteral("textRed"), color); }
    QColor textAmber() const { return _color(QStringLiteral("textAmber")); }
    QStringList textAmberColors() const { return _colorList(QStringLiteral("textAmber")); }
    void setTextAmber(const QColor& color) { _setColor(QStringLiteral("textAmber"), color); }
    QColor textGreen() const { return _color(QStringLiteral("textGreen")); }
    QStringList textGreenColors() const { return _colorList(QStringLiteral("textGreen")); }
    void setTextGreen(const QColor& color) { _setColor(QStringLiteral("textGreen"), color); }
    // The three alert colours start out the same in all slots: #000000 text on #e8a029 with a
    // #808080 border. A setter still changes a single slot, so after setAlertBackground() under
    // one theme the two themes differ.
    QColor alertBackground() const { return _color(QStringLiteral("alertBackground")); }
    QStringList alertBackgroundColors() const { return _colorList(QStringLiteral("alertBackground")); }
    void setAlertBackground(const QColor& color) { _setColor(QStringLiteral("alertBackground"), color); }
    QColor alertBorder() const { return _color(QStringLiteral("alertBorder")); }
    QStringList alertBorderColors() const { return _colorList(QStringLiteral("alertBorder")); }
    void setAlertBorder(const QColor& color) { _setColor(QStringLiteral("alertBorder"), color); }
    QColor alertText() const { return _color(QStringLiteral("alertText")); }
    QStringList alertTextColors() const { return _colorList(QStringLiteral("alertText")); }
    void setAlertText(const QColor& color) { _setColor(QStringLiteral("alertText"), color); }
    // The enabled base values differ by theme, #dbfef8 in light and #585d83 in dark, while both
    // disabled ones are #585858. hoverColor starts from the same four values but has its own
    // entry.
    QColor missionItemEditor() const { return _color(QStringLiteral("missionItemEditor")); }
    QStringList missionItemEditorColors() const { return _colorList(QStringLiteral("missionItemEditor")); }
    void setMissionItemEditor(const QColor& color) { _setColor(QStringLiteral("missionItemEditor"), color); }
    QColor hoverColor() const { return _color(QStringLiteral("hoverColor")); }
    // The list accessors are named by adding "Colors" to the colour's name, hence the doubling
    // here; the property uses the same name.
    QStringList hoverColorColors() const { return _colorList(QStringLiteral("hoverColor")); }
    void setHoverColor(const QColor& color) { _setColor(QStringLiteral("hoverColor"), color); }
    // The failed, passed and pending texts all start with the four values of text, so they look
    // alike until an override or a setter tells them apart.
    QColor statusFailedText() const { return _color(QStringLiteral("statusFailedText")); }
    QStringList statusFailedTextColors() const { return _colorList(QStringLiteral("statusFailedText")); }
    // Lower case after "set", as in the WRITE clause. The setters for the passed and pending texts
    // and for markerGlow follow the same form.
    void setstatusFailedText(const QColor& color) { _setColor(QStringLiteral("statusFailedText"), color); }
    QColor statusPassedText() const { return _color(QStringLiteral("statusPassedText")); }
    QStringList statusPassedTextColors() const { return _colorList(QStringLiteral("statusPassedText")); }
    void setstatusPassedText(const QColor& color) { _setColor(QStringLiteral("statusPassedText"), color); }
    QColor statusPendingText() const { return _color(QStringLiteral("statusPendingText")); }
    QStringList statusPendingTextColors() const { return _colorList(QStringLiteral("statusPendingText")); }
    void setstatusPendingText(const QColor& color) { _setColor(QStringLiteral("statusPendingText"), color); }
    QColor markerGlow() const { return _color(QStringLiteral("markerGlow")); }
    QStringList markerGlowColors() const { return _colorList(QStringLiteral("markerGlow")); }
    void setmarkerGlow(const QColor& color) { _setColor(QStringLiteral("markerGlow"), color); }
    // The base table holds the colour name "green" here, which Qt reads as the opaque #008000. The
    // list therefore shows a hex string although the table does not.
    QColor surveyPolygonInterior() const { return _color(QStringLiteral("surveyPolygonInterior")); }
    QStringList surveyPolygonInteriorColors() const { return _colorList(QStringLiteral("surveyPolygonInterior")); }
    void setSurveyPolygonInterior(const QColor& color) { _setColor(QStringLiteral("surveyPolygonInterior"), color); }
    QColor mapTerrainCollision() const { return _color(QStringLiteral("mapTerrainCollision")); }
    QStringList mapTerrainCollisionColors() const { return _colorList(QStringLiteral("mapTerrainCollision")); }
    // Writes the "mapTerrainCollision" entry and leaves surveyPolygonInterior alone, whatever its
    // name suggests. It is the WRITE function of the mapTerrainCollision property.
    void setSurveyPolygonTerrainCollision(const QColor& color) { _setColor(QStringLiteral("mapTerrainCollision"), color); }
    // Has the base values of window, #ffffff and #222222, but its own entry, so setWindow() does
    // not recolour the toolbar.
    QColor toolbarBackground() const { return _color(QStringLiteral("toolbarBackground")); }
    QStringList toolbarBackgroundColors() const { return _colorList(QStringLiteral("toolbarBackground")); }
    void setToolbarBackground(const QColor& color) { _setColor(QStringLiteral("toolbarBackground"), color); }
    QColor infoBorder() const { return _color(QStringLiteral("infoBorder")); }
    QStringList infoBorderColors() const { return _colorList(QStringLiteral("infoBorder")); }
    void setInfoBorder(const QColor& color) { _setColor(QStringLiteral("infoBorder"), color); }
    // Both popup colours depend on the theme only, and their order of brightness flips:
    // popupBackground2 is the lighter one in the light theme (#ffffff against #9bb6d0) and the
    // darker one in the dark theme (#0f1721 against #1c2c3c).
    QColor popupBackground1() const { return _color(QStringLiteral("popupBackground1")); }
    QStringList popupBackground1Colors() const { return _colorList(QStringLiteral("popupBackground1")); }
    void setPopupBackground1(const QColor& color) { _setColor(QStringLiteral("popupBackground1"), color); }
    QColor popupBackground2() const { return _color(QStringLiteral("popupBackground2")); }
    QStringList popupBackground2Colors() const { return _colorList(QStringLiteral("popupBackground2")); }
    void setPopupBackground2(const QColor& color) { _setColor(QStringLiteral("popupBackground2"), color); }

public slots:
    // This and the two helpers below work from their arguments alone, not from the table, theme or
    // group, so they accept colours from elsewhere too. alpha runs from 0.0 to 1.0 and replaces
    // the alpha the colour came with.
    QColor changeAlpha(const QColor& color, double alpha);
    // factor is signed: above 0 lightens, below 0 darkens. The brightness is scaled and not
    // shifted, so pure black stays black however large a positive factor is.
    QColor changeBrightness(const QColor& color, int factor);
    // Combines the two helpers above with a fixed factor of -50 and full alpha, giving a darker,
    // opaque version of the line's colour.
    QColor mapLineBorderModifier(const QColor& color);

signals:
    // Carries no colour name, so a single setter call makes QML read the bound properties of every
    // palette again. Changing ten colours one by one causes ten such refreshes.
    void paletteChanged();

private:
    // Meant to run once: it appends to _colors, so a second run would list each name twice, and it
    // would overwrite colours set at run time. The test for an empty table in the constructor
    // guards this.
    static void _buildMap();
    // Needed because setters and setGlobalTheme() change static data that all palettes read, while
    // a Qt signal belongs to one object.
    static void _signalPaletteChangeToAll();
    void _signalPaletteChanged();

    // Reads the shared table on each call, so no palette holds a stale copy. With the dark theme
    // and an enabled palette, "button" gives #626270 from the base table.
    QColor _color(const QString& name) const;
    QStringList _colorList(const QString& name) const;
    // The one way to change a colour after the table is built. It signals even when the new colour
    // equals the old one.
    void _setColor(const QString& name, const QColor& color);

    // The only state of a single palette; the other data members are static. A fresh palette
    // starts with the enabled colours.
    bool _colorGroupEnabled = true;

    // Starts as Dark. Being static, it outlives the palettes, so one created later adopts the
    // theme then in force.
    static Theme _theme;
    // Indexed by theme, then group, then name. Being empty means not yet built, so nothing may
    // insert into it before _buildMap() has run, or the base colours would never be loaded.
    static QMap<int, QMap<int, QMap<QString, QColor>>> _colorInfoMap;
    static QStringList _colors;
    // Non-owning pointers to the live palettes, one entry per object, added by the constructor and
    // removed by the destructor.
    static QList<OrvPalette*> _paletteObjects;
};

// Text colours for drawing on top of the map, chosen by whether the map
// underneath is dark (satellite imagery) or light.
class OrvMapPalette : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool lightColors READ lightColors WRITE setLightColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor text READ text NOTIFY paletteChanged)
    Q_PROPERTY(QColor textOutline READ textOutline NOTIFY paletteChanged)

public:
    // Takes no part in the theme: it is not in OrvPalette's list, and its colours change through
    // setLightColors() alone.
    explicit OrvMapPalette(QObject* parent = nullptr);

    bool lightColors() const { return _lightColors; }
    // Signals only on a real change, so writing the same value again causes no refresh in QML.
    void setLightColors(bool lightColors);

    // true selects white at index 0, false black at index 1. textOutline() must use the same index
    // to get the contrasting shade.
    QColor text() const { return _text[_lightColors ? 0 : 1]; }
    QColor textOutline() const { return _textOutline[_lightColors ? 0 : 1]; }

signals:
    void paletteChanged();

private:
    // Until it is set, text is black with a white outline, which suits a light map.
    bool _lightColors = false;

    static const QColor _text[2];
    // The opposite shade of _text at the same index. Its alpha of 192 out of 255 is about three
    // quarters opaque, so the map shows through a little.
    static const QColor _textOutline[2];
};
