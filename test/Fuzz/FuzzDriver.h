#pragma once

// A deterministic mutation fuzzer for the station's file and wire readers. The project
// builds with gcc, so there is no libFuzzer: inputs are made from a seed corpus by a
// seeded generator (bit and byte changes, insertions, deletions, truncation, splicing of
// two inputs and the dictionary tokens of each format), each one handed to the reader,
// for a fixed time. A run is repeatable: the same seed gives the same inputs in the same
// order. A crash, a sanitizer report or an input that runs past its time bound writes the
// input to a file and ends the program with a failure.
//
// Environment:
//   SKYLOOM_FUZZ_SECONDS        time budget of the run (default: SKYLOOM_FUZZ_DEFAULT_SECONDS,
//                               which CTest sets, else 20)
//   SKYLOOM_FUZZ_RUNS           stop after this many inputs instead (0: by time only)
//   SKYLOOM_FUZZ_SEED           the generator's seed (default: fixed per target, printed)
//   SKYLOOM_FUZZ_INPUT_SECONDS  the longest one input may take (default 20)
//   SKYLOOM_FUZZ_OUT            folder for failing inputs (default: the current folder)
//   SKYLOOM_FUZZ_REPLAY         a file or folder of inputs: runs those alone, no mutation

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace Fuzz {

struct Target {
    QString             name;
    // Inputs the reader must accept; the mutations start from them. A seed the reader
    // refuses fails the run: the corpus no longer exercises what it was made for.
    QList<QByteArray>   seeds;
    // Tokens of the format, inserted and overwritten as they stand.
    QList<QByteArray>   dictionary;
    int                 maxInputBytes = 64 * 1024;
    // Reads one input; true when the reader accepted it (an accepted mutant joins the
    // pool the next inputs are made from).
    std::function<bool(const QByteArray&)> run;
};

// Runs the target as the environment asks; the program's exit status.
int run(Target& target);

// The generator, for targets that need numbers of their own derived from an input.
class Random
{
public:
    explicit Random(quint64 seed);
    quint64 next();
    // In [0, bound); 0 when bound is 0.
    quint64 below(quint64 bound) { return bound ? next() % bound : 0; }
    bool    oneIn(quint64 n) { return below(n) == 0; }

private:
    quint64 _s[4];
};

// The changes one input gets.
QByteArray mutate(const QByteArray& input, const QList<QByteArray>& pool, const QList<QByteArray>& dictionary,
                  int maxBytes, Random& random);

// A few parts in one input (a shapefile's .shp, .shx and .prj, say), split again by the target.
QByteArray joinParts(const QList<QByteArray>& parts);
QList<QByteArray> splitParts(const QByteArray& input, int count);

// How deep the arrays and objects of a JSON text nest (strings skipped). Qt's JSON
// parser leaks what it had built of a malformed document; deeper than its stack traces
// reach, no suppression can name it, so the JSON targets leave such inputs out (Qt
// refuses a document nested past 1024 levels itself; the readers here never recurse).
int jsonNesting(const QByteArray& input);
constexpr int kMaxJsonNesting = 40;

// Writes a whole file (the readers that take a path read it from there).
bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace Fuzz
