#pragma once

#include <QMetaEnum>
#include <QString>

namespace enum_utils {

// "VehicleIsNull" -> "vehicle is null": every capital letter starts a word; the
// words are lower-cased and joined by one blank. Text before the first capital is
// dropped. An empty or null key gives an empty text.
QString keyToPrettyString(const char* key);

// Pretty text of a value of an enumeration registered with Q_ENUM; a value that
// has no key gives an empty text.
template <typename Enum>
QString toPrettyString(Enum value)
{
    const QMetaEnum metaEnum = QMetaEnum::fromType<Enum>();
    return keyToPrettyString(metaEnum.valueToKey(static_cast<int>(value)));
}

} // namespace enum_utils
