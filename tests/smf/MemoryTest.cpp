// Memory for reading a MIDI file: bounded by the file's size, a file over the limit refused before it
// is read, and an allocation failure reported as one. Peak memory is measured on midilength run as a
// child process (its getrusage), so nothing else this test does counts.
#include "SmfBytes.h"
#include "smf/MidiFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define SMF_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SMF_UNDER_ASAN 1
#endif
#endif

using namespace smftest;

#ifdef SMF_UNDER_ASAN
constexpr bool kUnderAsan = true;
#else
constexpr bool kUnderAsan = false;
#endif

namespace {

struct Child {
    int exitCode = -1;
    std::string out;
    long peakKiB = 0; ///< its peak resident memory
};

// Runs midilength on a file, with at most `addressSpace` bytes of address space when not 0.
Child runMidilength(const std::string& file, rlim_t addressSpace = 0)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("no pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (addressSpace != 0) {
            const rlimit limit { addressSpace, addressSpace };
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execl(MIDILENGTH_PATH, MIDILENGTH_PATH, file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    Child child;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        child.out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    child.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    child.peakKiB = usage.ru_maxrss;
    return child;
}

// About `size` bytes of one track of notes at one tick in running status: the densest song a file
// of that size can hold, three bytes an event.
void writeDenseSong(const std::string& path, std::size_t size)
{
    const Bytes first { 0x00, 0x90, 0x3C, 0x40 };
    const Bytes pair { 0x00, 0x3C, 0x40, 0x00, 0x3C, 0x00 }; // on, then off as velocity 0
    const std::size_t pairs = (size - 14 - 8 - first.size() - endOfTrack.size()) / pair.size();
    const std::size_t body = first.size() + pairs * pair.size() + endOfTrack.size();
    std::ofstream out(path, std::ios::binary);
    const Bytes head = cat({ header(0, 1, 480), text("MTrk"), be32(std::uint32_t(body)), first });
    out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    std::string block;
    for (int i = 0; i < 4096; ++i)
        block.append(pair.begin(), pair.end());
    for (std::size_t left = pairs; left > 0;) {
        const std::size_t n = std::min<std::size_t>(left, 4096);
        out.write(block.data(), std::streamsize(n * pair.size()));
        left -= n;
    }
    out.write(reinterpret_cast<const char*>(endOfTrack.data()), std::streamsize(endOfTrack.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

// One dense song of 50 MB for every test here.
class ReadingMemory : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (kUnderAsan)
            return;
        std::filesystem::create_directories(dir());
        writeDenseSong(dense(), size);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir()); }
    void SetUp() override
    {
        if (kUnderAsan)
            GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine are no measure of the reader's";
    }

    static constexpr std::size_t size = 50'000'000;
    static std::string dir() { return testing::TempDir() + "smf-memory-" + std::to_string(::getpid()) + "/"; }
    static std::string dense() { return dir() + "dense.mid"; }
};

TEST_F(ReadingMemory, PeakIsAtMostFourTimesTheFilePlusAConstant)
{
    const std::string tiny = dir() + "tiny.mid";
    const Bytes one = cat({ header(0, 1), track(cat({ { 0x00, 0x90, 0x3C, 0x40 }, endOfTrack })) });
    std::ofstream(tiny, std::ios::binary)
        .write(reinterpret_cast<const char*>(one.data()), std::streamsize(one.size()));

    const Child base = runMidilength(tiny);
    const Child big = runMidilength(dense());
    ASSERT_EQ(big.exitCode, 0) << big.out;
    EXPECT_EQ(big.out, "0\t" + dense() + "\n"); // every note at tick 0
    const long boundKiB = long(4 * size / 1024) + base.peakKiB;
    EXPECT_LE(big.peakKiB, boundKiB) << "peak " << big.peakKiB << " KiB for a file of " << size / 1024
                                     << " KiB; the process alone takes " << base.peakKiB << " KiB";
    std::printf("reading %zu bytes of dense running status: peak %ld KiB (%.2f times the file), "
                "the process alone %ld KiB\n",
        size, big.peakKiB, double(big.peakKiB - base.peakKiB) * 1024 / double(size), base.peakKiB);
}

TEST_F(ReadingMemory, RunningOutOfMemorySaysSoNamingTheFileAndItsSize)
{
    // Room for the process but not for the file's bytes; then room for its bytes, not for its events.
    for (const rlim_t limit : { rlim_t(32) << 20, rlim_t(100) << 20 }) {
        const Child child = runMidilength(dense(), limit);
        EXPECT_EQ(child.exitCode, 1) << child.out;
        EXPECT_EQ(child.out, "midilength: not enough memory to read " + dense() + " (47.7 MiB)\n") << limit;
    }
}

TEST(FileSizeLimit, BytesOverTheLimitAreRefusedUntouched)
{
    // An untouched mapping: reading a byte of it would cost a page; the refusal reads none.
    const std::size_t size = smf::kMaxFileBytes + 1;
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    try {
        smf::readMidi({ static_cast<const std::uint8_t*>(map), size }, "huge.mid");
        ADD_FAILURE() << "read";
    } catch (const smf::SmfError& e) {
        EXPECT_EQ(e.kind(), smf::SmfError::Kind::TooLarge);
        EXPECT_STREQ(e.what(),
            "The file is too large for a MIDI file: huge.mid: the file is 256.0 MiB (268435457 bytes), "
            "larger than the 256 MiB a MIDI file may "
            "have");
    }
    ::munmap(map, size);
}

} // namespace
