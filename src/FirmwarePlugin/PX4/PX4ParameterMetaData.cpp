/*
 * Turns PX4's parameter XML into a map from parameter name to metadata, which later calls use to
 * describe facts. Loading reads the whole file, checks its nesting depth, then walks the tokens
 * with a small state machine that accepts elements only in their expected order. A structural
 * error ends the load but keeps the entries stored up to then, while a bad limit or default is
 * logged and the walk goes on. Lookups share the map and can add to it, so loading belongs before
 * them. The version query is separate: it opens the file itself and touches neither the map nor
 * the loaded flag.
 */
#include "PX4ParameterMetaData.h"

#include <QFile>
#include <QXmlStreamReader>

#include "Utility/XmlDepth.h"

#include "Fact.h"

ORV_LOGGING_CATEGORY(PX4ParameterMetaDataLog, "PX4ParameterMetaDataLog")

namespace {

// Works on its own copy of the text. Each newline becomes one space, so "a\nb" gives "a b", and
// spaces that indent the next line are kept.
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// The three texts go into one arg call, which fills all places in a single pass, so a percent sign
// in a file name is not taken for another placeholder. Without an error text the last place is
// left blank.
void versionFileWarning(const QString& file, const QString& reason, const QString& error = QString())
{
    qWarning() << QStringLiteral("Internal Error: Parameter meta data file '%1'. %2. error: %3").arg(file, reason, error);
}

} // namespace

void PX4ParameterMetaData::loadParameterFactMetaDataFile(const QString& metaDataFile)
{
    qDebug() << "PX4ParameterMetaData::loadParameterFactMetaDataFile" << metaDataFile;

    // A second load would find its names already in the map, so it is turned away before the file
    // is touched.
    if (_parameterMetaDataLoaded) {
        qWarning() << "Internal error: parameter meta data loaded more than once";
        return;
    }
    qCDebug(PX4ParameterMetaDataLog) << "Loading parameter meta data:" << metaDataFile;

    QFile xmlFile(metaDataFile);
    if (!xmlFile.exists()) {
        qWarning() << "Internal error: metaDataFile missing" << metaDataFile;
        return;
    }
    if (!xmlFile.open(QIODevice::ReadOnly)) {
        qWarning() << "Internal error: Unable to open parameter file:" << metaDataFile << xmlFile.errorString();
        return;
    }
    // Loaded once the file could be read: a file that was not there yet can be tried again.
    _parameterMetaDataLoaded = true;
    const QByteArray bytes = xmlFile.readAll();
    xmlFile.close();
    QString depthError;
    // The check runs on the raw bytes before the reader sees them. The loaded flag is already set
    // by now, so a refused file is not tried again on this object.
    if (!XmlDepth::check(bytes, depthError)) {
        qWarning() << "Parameter meta data file refused:" << metaDataFile << depthError;
        return;
    }

    QXmlStreamReader xml(bytes);
    // The state steps from none to parameters, version, group and parameter, and the end tags step
    // it back. Each start tag checks the state it needs, which is how a misplaced element is
    // noticed.
    int state = XmlStateNone;
    QString groupName;
    // Points at the entry being filled, and is null between parameters and throughout a repeated
    // one. The map keeps the entry, so clearing this pointer loses nothing.
    FactMetaData* metaData = nullptr;
    bool skipDetails = false;
    // Declared outside the loop because the child elements and the end tag arrive in later turns
    // and still need the name for their messages.
    QString factName;

    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.hasError()) {
            break;
        }
        if (xml.isStartElement()) {
            const QString element = xml.name().toString();
            if (element == QLatin1String("parameters")) {
                if (state != XmlStateNone) {
                    qWarning() << "Badly formed XML";
                    return;
                }
                state = XmlStateFoundParameters;
            } else if (element == QLatin1String("version")) {
                // The version has to come before the first group, and a second version element is
                // refused because the state has moved on by then.
                if (state != XmlStateFoundParameters) {
                    qWarning() << "Badly formed XML";
                    return;
                }
                bool ok = false;
                const int version = xml.readElementText().toInt(&ok);
                if (!ok) {
                    qWarning() << "Badly formed XML";
                    return;
                }
                // A file stamped 2 stops here with an empty result, while 3 or any higher number
                // is read.
                if (version <= 2) {
                    qDebug() << "Parameter version stamp too old, skipping load. Found:" << version << "Want: 3 File:" << metaDataFile;
                    return;
                }
                state = XmlStateFoundVersion;
            } else if (element == QLatin1String("parameter_version_major") || element == QLatin1String("parameter_version_minor")) {
                // Read by the version query only.
            } else if (element == QLatin1String("group")) {
                // A group inside another group fails this test as well, since the state is then
                // already that of a group.
                if (state != XmlStateFoundVersion) {
                    qDebug() << "Parameter version stamp not found, skipping load" << metaDataFile;
                    return;
                }
                if (!xml.attributes().hasAttribute(QStringLiteral("name"))) {
                    qWarning() << "Badly formed XML";
                    return;
                }
                // Kept until the next group starts, so each parameter in between is filed under
                // this name.
                groupName = xml.attributes().value(QStringLiteral("name")).toString();
                state = XmlStateFoundGroup;
            } else if (element == QLatin1String("parameter")) {
                if (state != XmlStateFoundGroup) {
                    qWarning() << "Badly formed XML";
                    return;
                }
                const QXmlStreamAttributes attributes = xml.attributes();
                if (!attributes.hasAttribute(QStringLiteral("name")) || !attributes.hasAttribute(QStringLiteral("type"))) {
                    qWarning() << "Badly formed XML";
                    return;
                }
                factName = attributes.value(QStringLiteral("name")).toString();
                const QString type = attributes.value(QStringLiteral("type")).toString();
                const QString strDefault = attributes.value(QStringLiteral("default")).toString();
                QString category = attributes.value(QStringLiteral("category")).toString();
                if (category.isEmpty()) {
                    category = QStringLiteral("Standard");
                }
                const bool volatileValue = attributes.value(QStringLiteral("volatile")) == QLatin1String("true");
                // A volatile parameter counts as read-only even if its readonly attribute is
                // absent or false.
                const bool readOnly = volatileValue || attributes.value(QStringLiteral("readonly")) == QLatin1String("true");

                bool unknownType = false;
                const FactMetaData::ValueType_t valueType = FactMetaData::stringToType(type, unknownType);
                // An unknown type ends the whole load, not just this parameter: later parameters
                // get no entry, and earlier ones stay in the map.
                if (unknownType) {
                    qWarning() << "Parameter meta data with bad type:" << type << " name:" << factName;
                    return;
                }

                if (_mapParameterName2FactMetaData.contains(factName)) {
                    // The first description of a name is kept; a repeat adds nothing.
                    qCDebug(PX4ParameterMetaDataLog) << "Duplicate parameter found:" << factName;
                    metaData = nullptr;
                    skipDetails = true;
                } else {
                    // The entry enters the map before its details are read, so a load that stops
                    // halfway through a parameter leaves it there partly filled.
                    metaData = new FactMetaData(valueType, this);
                    _mapParameterName2FactMetaData[factName] = metaData;
                    metaData->setName(factName);
                    metaData->setCategory(category);
                    metaData->setGroup(groupName);
                    metaData->setReadOnly(readOnly);
                    metaData->setVolatileValue(volatileValue);
                    if (!strDefault.isEmpty()) {
                        QVariant varDefault;
                        QString errorString;
                        // The limits are child elements and have not been read yet, so this check
                        // cannot take them into account. The end tag of the parameter checks the
                        // default again for that reason.
                        if (metaData->convertAndValidateRaw(strDefault, false, varDefault, errorString)) {
                            metaData->setRawDefaultValue(varDefault);
                        } else {
                            qCWarning(PX4ParameterMetaDataLog) << "Invalid default value, name:" << factName << " type:" << type
                                                               << " default:" << strDefault << " error:" << errorString;
                        }
                    }
                }
                state = XmlStateFoundParameter;
            } else {
                // Reached by any element not named above. Outside a parameter even an unknown
                // element ends the load, whereas inside one it is merely logged.
                if (state != XmlStateFoundParameter) {
                    qWarning() << "Badly formed XML";
                    return;
                }
                // The children of a repeated parameter are passed over one by one, so they cannot
                // alter the entry that the first description made.
                if (skipDetails || !metaData) {
                    continue;
                }
                QString errorString;
                QVariant value;
                if (element == QLatin1String("short_desc")) {
                    // Reading the text also consumes the element's end tag, so the loop goes on
                    // with whatever follows it.
                    metaData->setShortDescription(oneLine(xml.readElementText()));
                } else if (element == QLatin1String("long_desc")) {
                    metaData->setLongDescription(oneLine(xml.readElementText()));
                } else if (element == QLatin1String("min")) {
                    const QString text = xml.readElementText();
                    // A limit that does not convert to the parameter's type is dropped alone; the
                    // entry keeps its other details and loading continues.
                    if (metaData->convertAndValidateRaw(text, false, value, errorString)) {
                        metaData->setRawMin(value);
                    } else {
                        qCWarning(PX4ParameterMetaDataLog) << "Invalid min value, name:" << factName << " type:" << metaData->type()
                                                           << " min:" << text << " error:" << errorString;
                    }
                } else if (element == QLatin1String("max")) {
                    const QString text = xml.readElementText();
                    if (metaData->convertAndValidateRaw(text, false, value, errorString)) {
                        metaData->setRawMax(value);
                    } else {
                        qCWarning(PX4ParameterMetaDataLog) << "Invalid max value, name:" << factName << " type:" << metaData->type()
                                                           << " max:" << text << " error:" << errorString;
                    }
                } else if (element == QLatin1String("unit")) {
                    metaData->setRawUnits(xml.readElementText());
                } else if (element == QLatin1String("decimal")) {
                    const QString text = xml.readElementText();
                    bool ok = false;
                    const uint decimals = text.toUInt(&ok);
                    if (ok) {
                        // The cap is applied while the number is still unsigned. A huge count such
                        // as 4000000000 is cut to the maximum first and cannot turn negative in
                        // the cast; "-1" already fails the conversion above.
                        metaData->setDecimalPlaces(static_cast<int>(qMin<uint>(decimals, FactMetaData::kMaxDecimalPlaces)));
                    } else {
                        qCWarning(PX4ParameterMetaDataLog) << "Invalid decimals value, name:" << factName << " type:" << metaData->type()
                                                           << " decimals:" << text << " error: invalid number";
                    }
                } else if (element == QLatin1String("reboot_required")) {
                    // Text other than "true", in whatever letter case, changes nothing.
                    if (xml.readElementText().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                        metaData->setVehicleRebootRequired(true);
                    }
                } else if (element == QLatin1String("values") || element == QLatin1String("bitmask")) {
                    // Their children follow.
                } else if (element == QLatin1String("value")) {
                    // The attribute has to be fetched before the text, because reading the text
                    // moves the reader to the end tag, which has no attributes.
                    const QString code = xml.attributes().value(QStringLiteral("code")).toString();
                    const QString text = xml.readElementText();
                    if (metaData->convertAndValidateRaw(code, false, value, errorString)) {
                        metaData->addEnumInfo(text, value);
                    } else {
                        qCDebug(PX4ParameterMetaDataLog) << "Invalid enum value, name:" << factName << " type:" << metaData->type()
                                                         << " value:" << code << " error:" << errorString;
                    }
                } else if (element == QLatin1String("increment")) {
                    const QString text = xml.readElementText();
                    bool ok = false;
                    const double increment = text.toDouble(&ok);
                    if (ok) {
                        metaData->setRawIncrement(increment);
                    } else {
                        qCWarning(PX4ParameterMetaDataLog) << "Invalid value for increment, name:" << factName << " increment:" << text;
                    }
                } else if (element == QLatin1String("boolean")) {
                    QVariant enabled;
                    QVariant disabled;
                    // A boolean parameter is offered as a list of two choices, 1 for enabled and 0
                    // for disabled, each first converted to the parameter's own type so that it
                    // can match the stored value.
                    metaData->convertAndValidateRaw(1, true, enabled, errorString);
                    metaData->convertAndValidateRaw(0, true, disabled, errorString);
                    metaData->addEnumInfo(tr("Enabled"), enabled);
                    metaData->addEnumInfo(tr("Disabled"), disabled);
                } else if (element == QLatin1String("bit")) {
                    bool ok = false;
                    // The index counts from zero and becomes a mask: index 3 gives 1 << 3 = 8, and
                    // the highest accepted index, 30, gives 1073741824. If the index is missing or
                    // not a number, the bit is skipped without a message.
                    const uint index = xml.attributes().value(QStringLiteral("index")).toUInt(&ok);
                    const QString text = xml.readElementText();
                    if (ok) {
                        // The index is checked before it is used as a shift: a bit past
                        // 30 would select another bit.
                        if (index <= 30) {
                            const qulonglong bitValue = 1ull << index;
                            if (metaData->convertAndValidateRaw(bitValue, true, value, errorString)) {
                                metaData->addBitmaskInfo(text, value);
                            } else {
                                qCDebug(PX4ParameterMetaDataLog) << "Invalid bitmask value, name:" << factName << " type:" << metaData->type()
                                                                 << " value:" << bitValue << " error:" << errorString;
                            }
                        } else {
                            qCWarning(PX4ParameterMetaDataLog) << "Invalid value for bitmask, bit:" << index;
                        }
                    }
                } else {
                    // The element's content is not consumed, so any elements nested in it come up
                    // in later turns and are handled as if they stood directly in the parameter.
                    qCDebug(PX4ParameterMetaDataLog) << "Unknown element in XML: " << element;
                }
            }
        } else if (xml.isEndElement()) {
            const QString element = xml.name().toString();
            if (element == QLatin1String("parameter")) {
                // By now the limits are known, so the default is tested against the finished
                // entry. A failure is only logged; the default stays as it was set.
                if (metaData && metaData->defaultValueAvailable()) {
                    QVariant value;
                    QString errorString;
                    if (!metaData->convertAndValidateRaw(metaData->rawDefaultValue(), false, value, errorString)) {
                        qCWarning(PX4ParameterMetaDataLog) << "Invalid default value, name:" << factName << " type:" << metaData->type()
                                                           << " default:" << metaData->rawDefaultValue() << " error:" << errorString;
                    }
                }
                // Both must be cleared here, or the skipping begun by a repeated parameter would
                // carry over to the next one.
                metaData = nullptr;
                skipDetails = false;
                state = XmlStateFoundGroup;
            } else if (element == QLatin1String("group")) {
                // Going back to the version state, not further, lets another group follow
                // directly.
                state = XmlStateFoundVersion;
            } else if (element == QLatin1String("parameters")) {
                state = XmlStateFoundParameters;
            }
        }
    }
}

// Gives a non-null result even for a name the file did not describe: a bare entry of the requested
// type is made, stored and returned on later calls too. For a known name the type argument is
// ignored and the entry's own type stands. An entry made here before loading would make the file's
// description of that name count as a repeat and be skipped.
FactMetaData* PX4ParameterMetaData::getMetaDataForFact(const QString& name, MAV_TYPE /*vehicleType*/, FactMetaData::ValueType_t type)
{
    FactMetaData* metaData = _mapParameterName2FactMetaData.value(name, nullptr);
    if (!metaData) {
        metaData = new FactMetaData(type, this);
        _mapParameterName2FactMetaData[name] = metaData;
    }
    return metaData;
}

// Unlike the lookup above, this creates nothing: a fact with an unknown name keeps the metadata it
// has. Facts with the same name are given the same entry, so a change to it can reach them all.
void PX4ParameterMetaData::addMetaDataToFact(Fact* fact, MAV_TYPE /*vehicleType*/)
{
    if (FactMetaData* metaData = _mapParameterName2FactMetaData.value(fact->name(), nullptr)) {
        fact->setMetaData(metaData, false);
    }
}

void PX4ParameterMetaData::getParameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion)
{
    // Here -1 means not found. It also steers the loop below, so both must be set before it
    // starts.
    majorVersion = -1;
    minorVersion = -1;

    QFile xmlFile(metaDataFile);
    if (!xmlFile.exists()) {
        versionFileWarning(metaDataFile, QStringLiteral("Does not exist"));
        return;
    }
    if (!xmlFile.open(QIODevice::ReadOnly)) {
        versionFileWarning(metaDataFile, QStringLiteral("Unable to open file"), xmlFile.errorString());
        return;
    }
    const QByteArray bytes = xmlFile.readAll();
    xmlFile.close();

    QXmlStreamReader xml(bytes);
    // Stops as soon as both numbers are known, so the rest of a large file is not parsed. The two
    // tags may come in either order.
    while (!xml.atEnd() && (majorVersion == -1 || minorVersion == -1)) {
        xml.readNext();
        if (xml.hasError()) {
            break;
        }
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == QLatin1String("parameter_version_major")) {
            bool ok = false;
            majorVersion = xml.readElementText().toInt(&ok);
            if (!ok) {
                // An unreadable number is reported as 0, which keeps it distinct from a missing
                // tag. The early return leaves the other number at -1 if its tag has not come up
                // yet.
                majorVersion = 0;
                versionFileWarning(metaDataFile, QStringLiteral("Unable to convert parameter_version_major value to int"));
                return;
            }
        } else if (xml.name() == QLatin1String("parameter_version_minor")) {
            bool ok = false;
            minorVersion = xml.readElementText().toInt(&ok);
            if (!ok) {
                minorVersion = 0;
                versionFileWarning(metaDataFile, QStringLiteral("Unable to convert parameter_version_minor value to int"));
                return;
            }
        }
    }
    // Also reached when broken XML ended the loop early, so a tag behind the break is reported as
    // missing. The two tests are independent, and a file with neither tag gives two warnings.
    if (majorVersion == -1) {
        versionFileWarning(metaDataFile, QStringLiteral("parameter_version_major is missing"));
    }
    if (minorVersion == -1) {
        versionFileWarning(metaDataFile, QStringLiteral("parameter_version_minor tag is missing"));
    }
}
