// Flashing a 2 MB firmware image into the fake bootloader (a Python program on one end of
// a socat pty pair, flash 2 MB, bootloader revision 5) and checking it by its CRC.
//
// BM_BootloaderFlash: the station's bootloader client: sync, board information, erase,
// program in 64-byte chunks with a status answer each and CRC verify, from a loaded
// ".px4" image.
// BM_MinimalClient: the same sync, board information, erase, PROG_MULTI and GET_CRC
// exchange written with plain POSIX read/write on the pty, as the lower bound of what
// the line and the fake allow.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QSerialPort>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "Bootloader.h"
#include "FirmwareImage.h"
#include "Orv.h"
#include "VehicleSetup/FirmwareTestSupport.h"

namespace {

constexpr int kImageSize = 2 * 1024 * 1024;
constexpr int kFlashSize = 2 * 1024 * 1024;

QCoreApplication* app()
{
    static int argc = 1;
    static char name[] = "bench_flashing";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return instance;
}

struct Bench {
    QTemporaryDir dir;
    firmwaretest::FakeBootloader fake;
    FirmwareImage image;
    QByteArray payload = firmwaretest::patternImage(kImageSize);
    bool ready = false;

    Bench()
    {
        app();
        const QString path = dir.filePath(QStringLiteral("bench.px4"));
        firmwaretest::Px4Options options;
        options.boardId = 50;
        ready = firmwaretest::writeFile(path, firmwaretest::px4Document(payload, options)) && image.load(path, 50)
                && fake.start({ "--board-id", "50", "--rev", "5", "--flash", QString::number(kFlashSize) }, dir.path());
    }
};

Bench& bench()
{
    static Bench b;
    return b;
}

bool readAll(int fd, uint8_t* data, size_t count)
{
    size_t got = 0;
    while (got < count) {
        pollfd p { fd, POLLIN, 0 };
        if (poll(&p, 1, 2000) <= 0) {
            return false;
        }
        const ssize_t n = read(fd, data + got, count - got);
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

bool okStatus(int fd)
{
    uint8_t status[2];
    return readAll(fd, status, 2) && status[0] == 0x12 && status[1] == 0x10;
}

void BM_BootloaderFlash(benchmark::State& state)
{
    Bench& b = bench();
    if (!b.ready) {
        state.SkipWithError("fake bootloader not started");
        return;
    }
    for (auto _ : state) {
        QSerialPort port;
        Bootloader bootloader;
        uint32_t version = 0, board = 0, flash = 0;
        const bool ok = bootloader.open(&port, b.fake.portPath()) && bootloader.sync(&port)
                        && bootloader.getPX4BoardInfo(&port, version, board, flash) && bootloader.erase(&port)
                        && bootloader.program(&port, &b.image) && bootloader.verify(&port, &b.image);
        if (!ok) {
            state.SkipWithError(qPrintable(bootloader.errorString()));
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kImageSize);
}
BENCHMARK(BM_BootloaderFlash)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_MinimalClient(benchmark::State& state)
{
    Bench& b = bench();
    if (!b.ready) {
        state.SkipWithError("fake bootloader not started");
        return;
    }
    const QByteArray flat = b.payload;
    for (auto _ : state) {
        const int fd = open(QFile::encodeName(b.fake.portPath()).constData(), O_RDWR | O_NOCTTY);
        termios tio {};
        tcgetattr(fd, &tio);
        cfmakeraw(&tio);
        cfsetspeed(&tio, B115200);
        tcsetattr(fd, TCSANOW, &tio);

        // As the station starts: in sync, then the bootloader revision, board id and
        // flash size, each with its status.
        const uint8_t sync[2] = { 0x21, 0x20 };
        bool ok = write(fd, sync, 2) == 2 && okStatus(fd);
        for (const uint8_t info : { uint8_t(1), uint8_t(2), uint8_t(4) }) {
            const uint8_t getDevice[3] = { 0x22, info, 0x20 };
            uint8_t value[4];
            ok = ok && write(fd, getDevice, 3) == 3 && readAll(fd, value, 4) && okStatus(fd);
        }
        const uint8_t erase[2] = { 0x23, 0x20 };
        ok = ok && write(fd, erase, 2) == 2 && okStatus(fd);
        uint32_t crc = 0;
        uint8_t frame[67];
        for (int sent = 0; ok && sent < flat.size(); sent += 64) {
            const int n = std::min(64, static_cast<int>(flat.size()) - sent);
            frame[0] = 0x27;
            frame[1] = static_cast<uint8_t>(n);
            memcpy(frame + 2, flat.constData() + sent, static_cast<size_t>(n));
            frame[n + 2] = 0x20;
            ok = write(fd, frame, static_cast<size_t>(n + 3)) == n + 3 && okStatus(fd);
            crc = Orv::crc32(frame + 2, static_cast<unsigned>(n), crc);
        }
        const uint8_t getCrc[2] = { 0x29, 0x20 };
        uint8_t answer[4];
        ok = ok && write(fd, getCrc, 2) == 2 && readAll(fd, answer, 4) && okStatus(fd);
        const uint8_t fill = 0xff;
        for (int i = flat.size(); i < kFlashSize; i++) {
            crc = Orv::crc32(&fill, 1, crc);
        }
        const uint32_t board = static_cast<uint32_t>(answer[0]) | (static_cast<uint32_t>(answer[1]) << 8)
                               | (static_cast<uint32_t>(answer[2]) << 16) | (static_cast<uint32_t>(answer[3]) << 24);
        close(fd);
        if (!ok || board != crc) {
            state.SkipWithError("minimal client exchange failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kImageSize);
}
BENCHMARK(BM_MinimalClient)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
