// The general component metadata (which metadata types a component offers, where, with
// which CRC) on fuzzed files, as the component information manager hands them over.

#include "FuzzDriver.h"

#include "CompInfo.h"

#include <QCoreApplication>
#include <QTemporaryDir>

// Sets up a fuzz target from seeds, a dictionary and a callback, and returns the result of
// Fuzz::run() as the exit code. The callback writes the input to a file, loads that into a new
// CompInfoGeneral and reports whether it offered any metadata. All inputs go through the same path
// in the temporary directory, so two callbacks must not run at once.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("general.json"));

    Fuzz::Target target;
    target.name = QStringLiteral("GeneralMetadata");
    target.seeds = {
        R"({"version":1,"metadataTypes":[{"type":1,"uri":"mftp:///p.json.xz","fileCrc":123456,"uriFallback":"https://px4-travis.s3.amazonaws.com/p.json.xz","fileCrcFallback":"4294967295","translationUri":"mftp:///p.ts.xz","translationFileCrc":7},{"type":4,"uri":"mftp://[;comp=1]/e.json","fileCrc":0}]})",
        R"({"version":1,"metadataTypes":[{"type":2,"uri":"http://127.0.0.1:9/c.json","fileCrc":1.5e3},{"type":5,"uri":"a","fileCrc":-1}],"extra":{"a":[1,2,3]}})",
    };
    target.dictionary = {
        "\"version\":", "\"metadataTypes\":", "\"type\":", "\"uri\":", "\"fileCrc\":", "\"uriFallback\":",
        "\"fileCrcFallback\":", "\"translationUri\":", "\"translationFileCrc\":", "\"translationUriFallback\":",
        "\"translationFileCrcFallback\":", "mftp://", "https://", "{", "}", "[", "]", ",", ":", "null", "true", "false",
        "\"\\u0000\"", "\"\\ud800\"", "1e999", "-0", "4294967296", "9007199254740993", "[[[[[[[[[[", "]]]]]]]]]]",
    };
    target.run = [&path](const QByteArray& input) {
        // The nesting test stands first, so input nested too deeply is turned away before it is
        // written or parsed.
        if (Fuzz::jsonNesting(input) > Fuzz::kMaxJsonNesting || !Fuzz::writeFile(path, input)) {
            return false;
        }
        CompInfoGeneral general(1, nullptr);
        general.setJson(path, QString());
        bool accepted = false;
        // The |= makes the query run for all three types, even after one was found to be
        // supported.
        for (int type : { COMP_METADATA_TYPE_PARAMETER, COMP_METADATA_TYPE_EVENTS, COMP_METADATA_TYPE_ACTUATORS }) {
            accepted |= general.isMetaDataTypeSupported(static_cast<COMP_METADATA_TYPE>(type));
        }
        // An input that offers none of the three types still counts as accepted if it left an
        // entry in urisByType().
        return accepted || !general.urisByType().isEmpty();
    };
    return Fuzz::run(target);
}
