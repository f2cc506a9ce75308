// The parameter metadata JSON of component information on fuzzed files: the metadata
// read, then looked up for the names it describes (indexed names too) and used by facts
// as the parameter editor would.

#include "FuzzDriver.h"

#include "CompInfoParam.h"
#include "Fact.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// The names an input describes, as the vehicle would name its parameters.
QStringList describedNames(const QByteArray& input)
{
    QStringList names;
    // Broken JSON, a top level that is no object and a missing key all come out as an empty array,
    // so the loop is then skipped.
    const QJsonArray parameters = QJsonDocument::fromJson(input).object().value(QStringLiteral("parameters")).toArray();
    for (const QJsonValue& parameter : parameters) {
        // An element that is no object, or a name that is no string, gives an empty name and is
        // left out.
        const QString name = parameter.toObject().value(QStringLiteral("name")).toString();
        if (!name.isEmpty()) {
            // CAL_ACC{n}_PRIO becomes CAL_ACC3_PRIO. The copy is needed because replace() changes
            // the string it is called on.
            names << QString(name).replace(QStringLiteral("{n}"), QStringLiteral("3"));
        }
        // Bounds the work for one input: at most 32 names, and 33 with the one added below.
        if (names.size() >= 32) {
            break;
        }
    }
    // Added every time, so the lookup of an unknown name is tried even when the input describes
    // nothing.
    names << QStringLiteral("NOT_DESCRIBED");
    return names;
}

} // namespace

// Keeps one file path for all inputs; the metadata and the facts are made anew inside the
// callback.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("parameters.json"));

    Fuzz::Target target;
    target.name = QStringLiteral("ParameterMetadata");
    target.seeds = {
        R"({"version":1,"parameters":[
{"name":"MPC_XY_VEL_MAX","type":"Float","shortDesc":"Maximum horizontal velocity","longDesc":"Long","units":"m/s","default":12.0,"min":0,"max":20,"decimalPlaces":1,"increment":0.5,"category":"Standard","group":"Multicopter Position Control"},
{"name":"SYS_AUTOSTART","type":"Int32","shortDesc":"Auto-start script index","default":0,"rebootRequired":true,"values":[{"value":0,"description":"None"},{"value":4001,"description":"Quad"}]},
{"name":"CAL_ACC{n}_PRIO","type":"Int32","shortDesc":"Accelerometer {n} priority","default":-1,"values":[{"value":-1,"description":"Uninitialized"},{"value":0,"description":"Disabled"}]},
{"name":"SENS_EN_FLAGS","type":"Uint8","shortDesc":"Flags","default":3,"bitmask":[{"index":0,"description":"A"},{"index":1,"description":"B"}],"volatile":true},
{"name":"GF_ACTION","type":"Int32","shortDesc":"Action","default":1,"min":0,"max":5,"units":"deg","defaultValue":2}]})",
        R"({"version":1,"parameters":[{"name":"BAT{n}_V_EMPTY","type":"Float","shortDesc":"Empty cell voltage {n}","default":3.5,"units":"V","min":2.5,"max":4.0},{"name":"RC_MAP_ROLL","type":"Int32","shortDesc":"Roll","default":0}]})",
    };
    target.dictionary = {
        "\"version\":", "\"parameters\":", "\"name\":", "\"type\":", "\"Float\"", "\"Int32\"", "\"Uint8\"", "\"Int8\"",
        "\"Uint16\"", "\"Uint32\"", "\"Int64\"", "\"Double\"", "\"String\"", "\"Bool\"", "\"Custom\"", "\"ElapsedTimeInSeconds\"",
        "\"shortDesc\":", "\"longDesc\":", "\"units\":", "\"default\":", "\"min\":", "\"max\":", "\"decimalPlaces\":",
        "\"increment\":", "\"values\":", "\"value\":", "\"description\":", "\"bitmask\":", "\"index\":", "\"rebootRequired\":",
        "\"volatile\":", "\"category\":", "\"group\":", "{n}", "\"m/s\"", "\"deg\"", "\"rad\"", "\"%\"", "\"norm\"", "\"s\"",
        "\"cm\"", "\"C\"", "\"mAh\"", "{", "}", "[", "]", ",", "null", "true", "1e308", "-1e308", "64", "-2147483649", "\"\\u0000\"",
    };
    target.run = [&path](const QByteArray& input) {
        // The nesting limit guards two parses of the same bytes: the one of the file by setJson()
        // and the one in describedNames().
        if (Fuzz::jsonNesting(input) > Fuzz::kMaxJsonNesting || !Fuzz::writeFile(path, input)) {
            return false;
        }
        // Declared outside the loop so that it outlives the facts, which are given metadata looked
        // up from it.
        CompInfoParam metadata(1, nullptr);
        metadata.setJson(path, QString());
        bool accepted = false;
        for (const QString& name : describedNames(input)) {
            // The result is used without a null test, so this relies on the lookup giving an
            // object for every name, NOT_DESCRIBED included.
            FactMetaData* metaData = metadata.factMetaDataForName(name, FactMetaData::Float);
            // The made-up name is left out, so a short description found for it cannot make an
            // input count as accepted.
            accepted |= name != QLatin1String("NOT_DESCRIBED") && !metaData->shortDescription().isEmpty();
            // Takes its type from the metadata, not the Float passed to the lookup, so fact and
            // metadata agree.
            Fact fact(1, name, metaData->type());
            fact.setMetaData(metaData, true);
            fact.cookedValueString();
            fact.enumStringValue();
            // 12.5 is no whole number, so integer parameters meet a fraction here.
            fact.validate(QStringLiteral("12.5"), false);
            // Feeds the maximum from the file back in as a value, however extreme it is.
            fact.setCookedValue(fact.cookedMax());
            // -1 lies outside the range of unsigned types, such as the Uint8 of SENS_EN_FLAGS. The
            // text is then made again from the changed value.
            fact.setRawValue(-1);
            fact.cookedValueString();
        }
        return accepted;
    };
    return Fuzz::run(target);
}
