/*
 * Holds the state of one menu row and turns each real change of it into a log line and a
 * dataChanged signal. The setters are generated from one macro, so they share the same compare,
 * log, store and emit sequence. Construction and assignment write the fields directly and log the
 * whole row through _valuesText, but emit nothing.
 */
#include "QuickVehicleMenuItem.h"

#include "QuickVehicleMenuTables.h"

#include <QMetaEnum>

namespace {

// A value outside the enum has no key, so valueToKey returns null and the log shows an empty name.
QString statusName(QuickVehicleMenuItem::PageStatus status)
{
    return QString::fromLatin1(QMetaEnum::fromType<QuickVehicleMenuItem::PageStatus>().valueToKey(status));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// The key starts equal to the title; a later setTitle leaves it alone, so lookups by key survive a
// retitled row.
QuickVehicleMenuItem::QuickVehicleMenuItem(QObject* parent, const QString& title, const QString& iconPath,
                                           const QString& contentPath, bool clickable, const QString& description,
                                           PageStatus status, bool visible)
    : QObject(parent)
    , _title(title)
    , _key(title)
    , _iconPath(iconPath)
    , _contentPath(contentPath)
    , _description(description)
    , _status(status)
    , _visible(visible)
    , _clickable(clickable)
{
    qCDebug(QuickVehicleMenuLog).noquote() << _title + QStringLiteral(": Created menu item {") + _valuesText() + QStringLiteral("}");
}

// QObject cannot be copied, so the base is built afresh under the same parent, which then owns the
// copy too. Signal connections do not carry over.
QuickVehicleMenuItem::QuickVehicleMenuItem(const QuickVehicleMenuItem& other)
    : QObject(other.parent())
    , _title(other.title())
    , _key(other.key())
    , _iconPath(other.iconPath())
    , _contentPath(other.contentPath())
    , _description(other.description())
    , _status(other.status())
    , _visible(other.visible())
    , _clickable(other.clickable())
{
}

// Replaces the values, key included, but keeps this object's parent and connections. No
// dataChanged is emitted, so whoever assigns must announce the row if a view shows it.
QuickVehicleMenuItem& QuickVehicleMenuItem::operator=(const QuickVehicleMenuItem& other)
{
    if (this != &other) {
        _title = other.title();
        _key = other.key();
        _iconPath = other.iconPath();
        _contentPath = other.contentPath();
        _description = other.description();
        _status = other.status();
        _visible = other.visible();
        _clickable = other.clickable();
        qCDebug(QuickVehicleMenuLog).noquote()
            << _title + QStringLiteral(": Created menu item by assigment {") + _valuesText() + QStringLiteral("}");
    }
    return *this;
}

// Queued connections look argument types up at run time, so call this before the first one that
// carries a PageStatus.
void QuickVehicleMenuItem::registerMetaType()
{
    qRegisterMetaType<QuickVehicleMenuItem::PageStatus>("QuickVehicleMenuItem::PageStatus");
}

// Empty fields keep their place: a row titled "A" with no texts, status None, visible and not
// clickable gives "A,,,,None,true,false".
QString QuickVehicleMenuItem::_valuesText() const
{
    return QStringList { _title, _iconPath, _contentPath, _description, statusName(_status), boolText(_visible),
                         boolText(_clickable) }
        .join(QLatin1Char(','));
}

// The equality test stops repeated values from signalling again. Logging comes before the store
// because it prints the old value, and the signal comes last so that slots read the new one. Going
// from Warning to Success logs "Change status from Warning to Success" after the title; Warning to
// Warning does nothing.
#define ORV_MENU_ITEM_SETTER(setter, member, type, label, text)                                                  \
    void QuickVehicleMenuItem::setter(type value)                                                                \
    {                                                                                                            \
        if (member == value) {                                                                                   \
            return;                                                                                              \
        }                                                                                                        \
        qCDebug(QuickVehicleMenuLog).noquote() << _title + QStringLiteral(label) << text(member) << "to" << text(value); \
        member = value;                                                                                          \
        emit dataChanged(this);                                                                                  \
    }

namespace {
// Lets string fields pass through the macro's text step unchanged.
const QString& sameText(const QString& text) { return text; }
}

ORV_MENU_ITEM_SETTER(setTitle, _title, const QString&, ": Change title from", sameText)
ORV_MENU_ITEM_SETTER(setIconPath, _iconPath, const QString&, ": Change icon path from", sameText)
ORV_MENU_ITEM_SETTER(setContentPath, _contentPath, const QString&, ": Change content path from", sameText)
ORV_MENU_ITEM_SETTER(setDescription, _description, const QString&, ": Change description from", sameText)
ORV_MENU_ITEM_SETTER(setStatus, _status, PageStatus, ": Change status from", statusName)
ORV_MENU_ITEM_SETTER(setVisible, _visible, bool, ": Change visible from", boolText)
ORV_MENU_ITEM_SETTER(setClickable, _clickable, bool, ": Change clickable from", boolText)

#undef ORV_MENU_ITEM_SETTER
