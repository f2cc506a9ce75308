// Marker files on fuzzed input: read into the marker model with each answer to a
// duplicate uid, then written out and read back into a fresh model.

#include "FuzzDriver.h"

#include "ArMarkerModel.h"

#include <QCoreApplication>

namespace {

// Checks that marker CSV survives being written and read again. For each conflict action the
// callback fills a new ArMarkerModel from the input twice, goes on past a reported conflict, then
// reads the model's own CSV into a second model. Differing row counts end the program through
// qFatal(), which makes the mismatch show as a crash. The header is shared by the seeds and the
// dictionary.
const QByteArray kHeader = "Name,Uid,Description,Class,Lat,Lon,Alt,Category,Selectable,HighAccuracy";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    Fuzz::Target target;
    target.name = QStringLiteral("MarkerCsv");
    // The second seed has a comma and doubled quotes inside quoted fields, to be read as: say
    // "hi". The third uses uid a twice, so it holds a conflict within a single pass.
    target.seeds = {
        kHeader + "\nA,a,Internal marker,Friendly,47.10000000,8.50000000,420.00000000,0,1,0"
                  "\nB,b,Internal marker,Hostile,47.20000000,8.60000000,430.00000000,0,1,1",
        kHeader + "\n\"Quoted, name\",q,\"say \"\"hi\"\"\",Neutral,-33.90000000,151.20000000,12.00000000,0,0,0\n",
        kHeader + "\nA,a,d,Unknown,47.1,8.5,420,0,1,0\nA again,a,d,Friendly,47.2,8.5,421,0,1,0",
    };
    target.dictionary = {
        ",", "\n", "\r\n", "\"", "\"\"", "Friendly", "Hostile", "Neutral", "Unknown", "None", "Error", "f", "h",
        "90.0000001", "-180", "181", "nan", "inf", "1e308", "-1e308", "0", "1", "2", "-1", "2147483648", kHeader,
    };
    target.run = [](const QByteArray& input) {
        const QString content = QString::fromUtf8(input);
        bool accepted = false;
        for (OrvaneQmlGlobal::IoConflictAction action :
             {OrvaneQmlGlobal::IO_ACTION_NONE, OrvaneQmlGlobal::IO_ACTION_SKIP, OrvaneQmlGlobal::IO_ACTION_REPLACE}) {
            // A new model for each action keeps the markers taken under one answer from causing
            // conflicts under the next.
            ArMarkerModel model(nullptr, nullptr);
            // Twice: the second pass meets every uid of the first.
            model.parseCsvContent(content, 0, action, true);
            const MarkerImportStatus status = model.parseCsvContent(content, 0, action, true);
            if (status.status == MarkerImportStatus::UidConflict) {
                // Goes on from the row the conflict was reported at, this time skipping
                // duplicates, as after a user's answer.
                model.parseCsvContent(content, status.row, OrvaneQmlGlobal::IO_ACTION_SKIP, false);
            }
            accepted |= model.rowCount() > 0;
            ArMarkerModel again(nullptr, nullptr);
            again.parseCsvContent(model.getCsvFileContent(), 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
            // The counts are compared, not the contents: two markers written and one read back
            // would stop the run.
            if (again.rowCount() != model.rowCount()) {
                qFatal("A written marker file read back with %d markers instead of %d", again.rowCount(), model.rowCount());
            }
        }
        return accepted;
    };
    return Fuzz::run(target);
}
