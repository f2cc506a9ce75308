#include "FuzzDriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define SKYLOOM_FUZZ_SANITIZED 1
#endif

namespace Fuzz {

// ---------------------------------------------------------------------------------------
// Generator: xoshiro256** seeded through splitmix64.

namespace {

quint64 splitmix(quint64& state)
{
    quint64 z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

quint64 rotl(quint64 x, int k)
{
    return (x << k) | (x >> (64 - k));
}

} // namespace

Random::Random(quint64 seed)
{
    for (quint64& s : _s) {
        s = splitmix(seed);
    }
}

quint64 Random::next()
{
    const quint64 result = rotl(_s[1] * 5, 7) * 9;
    const quint64 t = _s[1] << 17;
    _s[2] ^= _s[0];
    _s[3] ^= _s[1];
    _s[1] ^= _s[2];
    _s[0] ^= _s[3];
    _s[2] ^= t;
    _s[3] = rotl(_s[3], 45);
    return result;
}

// ---------------------------------------------------------------------------------------
// Mutations

namespace {

const quint8 kInterestingBytes[] = { 0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, 0x20, 0x0A, '0', '9', '-', '.', ',', ';',
                                     '<', '>', '/', '"', '\'', '&', '[', ']', '{', '}', ':', 'e', 'E' };
const qint64 kInterestingNumbers[] = { 0, 1, -1, 2, 16, 127, 128, 255, 256, 32767, -32768, 65535, 65536,
                                       2147483647, -2147483647 - 1, 4294967295ll, 0x7FFFFFFFFFFFFFFFll };

int positionIn(const QByteArray& bytes, Random& random, bool includeEnd)
{
    return static_cast<int>(random.below(static_cast<quint64>(bytes.size() + (includeEnd ? 1 : 0))));
}

void overwriteNumber(QByteArray& bytes, Random& random)
{
    static const int widths[] = { 1, 2, 4, 8 };
    const int width = widths[random.below(4)];
    if (bytes.size() < width) {
        return;
    }
    qint64 value = kInterestingNumbers[random.below(sizeof(kInterestingNumbers) / sizeof(kInterestingNumbers[0]))];
    if (random.oneIn(4)) {
        value = -value;
    }
    const int at = static_cast<int>(random.below(static_cast<quint64>(bytes.size() - width + 1)));
    const bool bigEndian = random.oneIn(2);
    for (int i = 0; i < width; ++i) {
        const int shift = 8 * (bigEndian ? width - 1 - i : i);
        bytes[at + i] = static_cast<char>((static_cast<quint64>(value) >> shift) & 0xFF);
    }
}

// Decimal digits in the text get another number: texts read as numbers go past their limits.
void replaceDecimal(QByteArray& bytes, Random& random)
{
    if (bytes.isEmpty()) {
        return;
    }
    int start = positionIn(bytes, random, false);
    const int limit = bytes.size();
    while (start < limit && !(bytes[start] >= '0' && bytes[start] <= '9')) {
        ++start;
    }
    if (start >= limit) {
        return;
    }
    int end = start;
    while (end < limit && bytes[end] >= '0' && bytes[end] <= '9') {
        ++end;
    }
    static const char* const numbers[] = { "0", "-1", "1e308", "-1e308", "nan", "inf", "2147483648", "4294967296",
                                          "18446744073709551616", "65536", "99999999999999999999", "0.000000001", "-0" };
    QByteArray number = numbers[random.below(sizeof(numbers) / sizeof(numbers[0]))];
    if (random.oneIn(3)) {
        number = QByteArray::number(static_cast<qint64>(random.next()) >> random.below(64));
    }
    bytes.replace(start, end - start, number);
}

} // namespace

QByteArray mutate(const QByteArray& input, const QList<QByteArray>& pool, const QList<QByteArray>& dictionary,
                  int maxBytes, Random& random)
{
    QByteArray bytes = input;
    // Mostly few changes, sometimes many: a run of 1, 2, 4 ... 16.
    const int changes = 1 << random.below(5);
    for (int c = 0; c < changes; ++c) {
        switch (random.below(15)) {
        case 0:     // flip a bit
            if (!bytes.isEmpty()) {
                const int at = positionIn(bytes, random, false);
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << random.below(8)));
            }
            break;
        case 1:     // a random byte
            if (!bytes.isEmpty()) {
                bytes[positionIn(bytes, random, false)] = static_cast<char>(random.below(256));
            }
            break;
        case 2:     // a byte formats care about
            if (!bytes.isEmpty()) {
                bytes[positionIn(bytes, random, false)] =
                    static_cast<char>(kInterestingBytes[random.below(sizeof(kInterestingBytes))]);
            }
            break;
        case 3:
            overwriteNumber(bytes, random);
            break;
        case 4: {   // small arithmetic on a byte
            if (!bytes.isEmpty()) {
                const int at = positionIn(bytes, random, false);
                bytes[at] = static_cast<char>(bytes[at] + static_cast<int>(random.below(33)) - 16);
            }
            break;
        }
        case 5: {   // insert random bytes
            QByteArray inserted;
            const int count = 1 + static_cast<int>(random.below(16));
            for (int i = 0; i < count; ++i) {
                inserted.append(static_cast<char>(random.below(256)));
            }
            bytes.insert(positionIn(bytes, random, true), inserted);
            break;
        }
        case 6: {   // delete a range
            if (!bytes.isEmpty()) {
                const int at = positionIn(bytes, random, false);
                const int count = 1 + static_cast<int>(random.below(static_cast<quint64>(qMax(1, (bytes.size() - at) / 4))));
                bytes.remove(at, count);
            }
            break;
        }
        case 7: {   // copy a range elsewhere
            if (!bytes.isEmpty()) {
                const int from = positionIn(bytes, random, false);
                const int count = 1 + static_cast<int>(random.below(static_cast<quint64>(qMin(256, bytes.size() - from))));
                const QByteArray chunk = bytes.mid(from, count);
                bytes.insert(positionIn(bytes, random, true), chunk);
            }
            break;
        }
        case 8:     // truncate
            if (!bytes.isEmpty() && random.oneIn(3)) {
                bytes.truncate(positionIn(bytes, random, false));
            }
            break;
        case 9: {   // splice: the start of this input, the end of another
            if (!pool.isEmpty()) {
                const QByteArray& other = pool.at(static_cast<int>(random.below(static_cast<quint64>(pool.size()))));
                const int cut = positionIn(bytes, random, true);
                const int otherCut = positionIn(other, random, true);
                bytes = bytes.left(cut) + other.mid(otherCut);
            }
            break;
        }
        case 10:    // insert a token
        case 11:    // and once more: tokens make most of the interesting inputs
            if (!dictionary.isEmpty()) {
                bytes.insert(positionIn(bytes, random, true),
                             dictionary.at(static_cast<int>(random.below(static_cast<quint64>(dictionary.size())))));
            }
            break;
        case 12: {  // a token over what was there
            if (!dictionary.isEmpty() && !bytes.isEmpty()) {
                const QByteArray& token = dictionary.at(static_cast<int>(random.below(static_cast<quint64>(dictionary.size()))));
                const int at = positionIn(bytes, random, false);
                bytes.replace(at, qMin(token.size(), bytes.size() - at), token);
            }
            break;
        }
        case 13: {  // repeat a range: deep nesting, long arrays, many records
            if (!bytes.isEmpty()) {
                const int from = positionIn(bytes, random, false);
                const int count = 1 + static_cast<int>(random.below(static_cast<quint64>(qMin(64, bytes.size() - from))));
                const QByteArray chunk = bytes.mid(from, count);
                const int times = 2 + static_cast<int>(random.below(random.oneIn(8) ? 2000 : 30));
                QByteArray repeated;
                repeated.reserve(chunk.size() * times);
                for (int i = 0; i < times && repeated.size() + chunk.size() <= maxBytes; ++i) {
                    repeated.append(chunk);
                }
                bytes.insert(from, repeated);
            }
            break;
        }
        case 14:
            replaceDecimal(bytes, random);
            break;
        }
        if (bytes.size() > maxBytes) {
            bytes.truncate(maxBytes);
        }
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------
// Parts

namespace {
const QByteArray kPartSeparator("\n--skyloom-fuzz-part--\n");
}

QByteArray joinParts(const QList<QByteArray>& parts)
{
    QByteArray out;
    for (int i = 0; i < parts.size(); ++i) {
        if (i) {
            out.append(kPartSeparator);
        }
        out.append(parts.at(i));
    }
    return out;
}

QList<QByteArray> splitParts(const QByteArray& input, int count)
{
    QList<QByteArray> parts;
    int start = 0;
    while (parts.size() < count - 1) {
        const int at = input.indexOf(kPartSeparator, start);
        if (at < 0) {
            break;
        }
        parts.append(input.mid(start, at - start));
        start = at + kPartSeparator.size();
    }
    parts.append(input.mid(start));
    while (parts.size() < count) {
        parts.append(QByteArray());
    }
    return parts;
}

int jsonNesting(const QByteArray& input)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (int i = 0; i < input.size(); ++i) {
        const char c = input.at(i);
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = qMax(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// ---------------------------------------------------------------------------------------
// The run: failing inputs are kept from the crash handlers and the watchdog.

namespace {

// Written before each input, read by the handlers: a plain buffer they can use without
// allocating.
struct Current {
    QByteArray          input;
    char                path[4096] = {};
    std::atomic<qint64> startedMs{-1};      // -1 between inputs
    std::atomic<quint64> index{0};
    std::atomic<bool>   saved{false};
} g_current;

qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) {
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void say(const char* text)
{
    writeAll(2, text, std::strlen(text));
}

// Async-signal-safe: open, write and close only.
void saveCurrentInput(const char* why)
{
    if (g_current.saved.exchange(true) || g_current.path[0] == 0 || g_current.startedMs.load() < 0) {
        return;
    }
    const int fd = ::open(g_current.path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        writeAll(fd, g_current.input.constData(), static_cast<size_t>(g_current.input.size()));
        ::close(fd);
    }
    say("\nFUZZ FAILURE (");
    say(why);
    say("): the input is in ");
    say(g_current.path);
    say("\nReplay it with SKYLOOM_FUZZ_REPLAY=");
    say(g_current.path);
    say("\n");
}

void onFatalSignal(int signal)
{
    saveCurrentInput(signal == SIGABRT ? "abort" : "fatal signal");
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

#ifdef SKYLOOM_FUZZ_SANITIZED
void onSanitizerDeath()
{
    saveCurrentInput("sanitizer report");
}
#endif

void installHandlers()
{
#ifdef SKYLOOM_FUZZ_SANITIZED
    // The sanitizers report segmentation faults and the like themselves, then call this.
    __sanitizer_set_death_callback(onSanitizerDeath);
    for (int signal : { SIGABRT, SIGILL }) {
        std::signal(signal, onFatalSignal);
    }
#else
    for (int signal : { SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL }) {
        std::signal(signal, onFatalSignal);
    }
#endif
}

QtMessageHandler g_previousHandler = nullptr;
std::atomic<int> g_messages{0};
bool g_quiet = false;

// The readers warn about every bad input: thousands of lines a second. They are counted
// while fuzzing; a fatal message still ends the run.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg || !g_quiet) {
        g_previousHandler(type, context, message);
        return;
    }
    ++g_messages;
}

qint64 envNumber(const char* name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? value : fallback;
}

quint64 defaultSeed(const QString& name)
{
    // FNV-1a of the name: each target its own fixed sequence.
    quint64 hash = 0xCBF29CE484222325ull;
    for (const char c : name.toUtf8()) {
        hash = (hash ^ static_cast<quint8>(c)) * 0x100000001B3ull;
    }
    return hash;
}

bool runOne(Target& target, const QByteArray& input)
{
    g_current.input = input;
    g_current.saved = false;
    g_current.startedMs = monotonicMs();
    const bool accepted = target.run(input);
    g_current.startedMs = -1;
    return accepted;
}

} // namespace

int run(Target& target)
{
    g_previousHandler = qInstallMessageHandler(messageHandler);
    const QString outFolder = qEnvironmentVariable("SKYLOOM_FUZZ_OUT", QDir::currentPath());
    QDir().mkpath(outFolder);
    const qint64 budgetSeconds = envNumber("SKYLOOM_FUZZ_SECONDS", envNumber("SKYLOOM_FUZZ_DEFAULT_SECONDS", 20));
    const qint64 maxRuns = envNumber("SKYLOOM_FUZZ_RUNS", 0);
    const qint64 inputBoundMs = envNumber("SKYLOOM_FUZZ_INPUT_SECONDS", 20) * 1000;
    const quint64 seed = qEnvironmentVariableIsSet("SKYLOOM_FUZZ_SEED")
                             ? qEnvironmentVariable("SKYLOOM_FUZZ_SEED").toULongLong(nullptr, 0)
                             : defaultSeed(target.name);
    const QString inputPath = QDir(outFolder).filePath(QStringLiteral("%1-seed%2-failed.bin").arg(target.name).arg(seed));
    qstrncpy(g_current.path, QFile::encodeName(inputPath).constData(), sizeof(g_current.path));
    installHandlers();

    // The watchdog: an input that runs past its bound is a hang.
    std::atomic<bool> done{false};
    std::thread watchdog([&done, inputBoundMs]() {
        while (!done) {
            const qint64 started = g_current.startedMs.load();
            if (started >= 0 && monotonicMs() - started > inputBoundMs) {
                char text[128];
                std::snprintf(text, sizeof(text), "input %llu ran longer than %lld s",
                              static_cast<unsigned long long>(g_current.index.load()),
                              static_cast<long long>(inputBoundMs / 1000));
                saveCurrentInput(text);
                std::abort();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    auto finish = [&](int status) {
        done = true;
        watchdog.join();
        return status;
    };

    const QString replay = qEnvironmentVariable("SKYLOOM_FUZZ_REPLAY");
    if (!replay.isEmpty()) {
        QStringList files;
        if (QFileInfo(replay).isDir()) {
            for (const QFileInfo& info : QDir(replay).entryInfoList(QDir::Files, QDir::Name)) {
                files << info.filePath();
            }
        } else {
            files << replay;
        }
        for (const QString& path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
                return finish(2);
            }
            const QByteArray input = file.readAll();
            // A replayed input writes nothing over itself.
            g_current.path[0] = 0;
            std::fprintf(stderr, "%s: %s (%d bytes): %s\n", qPrintable(target.name), qPrintable(path),
                         input.size(), runOne(target, input) ? "accepted" : "refused");
        }
        return finish(0);
    }

    // The seeds first: each must still be accepted.
    g_quiet = true;
    for (int i = 0; i < target.seeds.size(); ++i) {
        if (!runOne(target, target.seeds.at(i))) {
            std::fprintf(stderr, "%s: seed %d (%d bytes) is refused by the reader; the corpus needs mending\n",
                         qPrintable(target.name), i, target.seeds.at(i).size());
            return finish(1);
        }
    }

    std::fprintf(stderr, "%s: seed %llu, %lld s, %d seeds, %d tokens (SKYLOOM_FUZZ_SEED=%llu replays this run)\n",
                 qPrintable(target.name), static_cast<unsigned long long>(seed), static_cast<long long>(budgetSeconds),
                 target.seeds.size(), target.dictionary.size(), static_cast<unsigned long long>(seed));

    Random random(seed);
    QList<QByteArray> pool = target.seeds;
    constexpr int kPoolSize = 256;
    QElapsedTimer clock;
    clock.start();
    quint64 inputs = 0;
    quint64 accepted = 0;
    while ((maxRuns > 0 && static_cast<qint64>(inputs) < maxRuns)
           || (maxRuns <= 0 && clock.elapsed() < budgetSeconds * 1000)) {
        const QByteArray& base = pool.at(static_cast<int>(random.below(static_cast<quint64>(pool.size()))));
        const QByteArray input = mutate(base, pool, target.dictionary, target.maxInputBytes, random);
        g_current.index = inputs;
        ++inputs;
        if (runOne(target, input)) {
            ++accepted;
            if (input != base) {
                if (pool.size() < kPoolSize) {
                    pool.append(input);
                } else {
                    // The seeds stay; a mutant takes another mutant's place.
                    const int seeds = target.seeds.size();
                    pool[seeds + static_cast<int>(random.below(static_cast<quint64>(kPoolSize - seeds)))] = input;
                }
            }
        }
    }
    g_quiet = false;
    std::fprintf(stderr, "%s: %llu inputs in %.1f s, %llu accepted, pool %d, %d reader messages\n",
                 qPrintable(target.name), static_cast<unsigned long long>(inputs), clock.elapsed() / 1000.0,
                 static_cast<unsigned long long>(accepted), pool.size(), g_messages.load());
    QFile::remove(inputPath);
    return finish(0);
}

} // namespace Fuzz
