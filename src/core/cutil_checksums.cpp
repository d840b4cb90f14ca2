// GCC 12 reports false maybe-uninitialized warnings inside <regex>.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <array>
#include <mutex>
#include <regex>
#pragma GCC diagnostic pop

#include <cerrno>
#include <chrono>
#include <signal.h>
#include <sys/wait.h>
#include <vector>

#include "core/cfilereader.h"
#include "core/cinterruptcheck.h"
#include "core/cprocess.h"
#include "core/cutil.h"
#include "platform/platform.h"

namespace velm {

namespace {

const char MSG_CRC_READ_FAILED[] = "Can't read file for CRC calculation!";
const char SVN_PROGRAM[] = "svn";
const char SVN_INFO_ARGUMENTS[] = "info --xml";
const char SVN_REVISION_PATTERN[] = R"RE(revision *= *["'](\d+)["'])RE";
const char UID_DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";

constexpr DWORD CRC32_POLYNOMIAL = 0x04C11DB7;
constexpr DWORD CRC32_INITIAL = 0xFFFFFFFF;
constexpr size_t CRC_READ_CHUNK = 30000;

constexpr int MODULE_VERSION_MAJOR = 9;
constexpr int MODULE_VERSION_MINOR = 12;
constexpr int MODULE_VERSION_BUILD = 288;
constexpr int MODULE_VERSION_REVISION = 87429;

// Ids made within one clock value: the counter runs from 0 to this.
constexpr uint64_t UID_MAX_COUNTER = 30;
constexpr uint64_t UID_COUNTER_RANGE = 32;

// The last identifier's clock and its count within that tick, for every
// thread of the process.
std::mutex g_uidLock;
uint64_t g_qwLastUidClock = 0;
uint64_t g_qwUidCounter = 0;

// The wall clock as Windows keeps it: 100 ns units since 1601-01-01.
uint64_t fileTimeNow()
{
    using namespace std::chrono;
    constexpr uint64_t UNIX_EPOCH_AS_FILE_TIME = 116444736000000000ull;
    int64_t ticks = duration_cast<duration<int64_t, std::ratio<1, 10000000>>>(
                        system_clock::now().time_since_epoch())
                        .count();
    return UNIX_EPOCH_AS_FILE_TIME + static_cast<uint64_t>(ticks);
}

}  // namespace

namespace {

// Built once, by the first thread that asks.
const std::array<DWORD, 256> &crcTable()
{
    static const std::array<DWORD, 256> table = [] {
        std::array<DWORD, 256> entries{};
        for (DWORD i = 0; i < 256; ++i) {
            DWORD entry = i << 24;
            for (int bit = 0; bit < 8; ++bit) {
                entry = (entry & 0x80000000u) != 0 ? (entry << 1) ^ CRC32_POLYNOMIAL : entry << 1;
            }
            entries[i] = entry;
        }
        return entries;
    }();
    return table;
}

}  // namespace

void CUtil::initCrc32Table()
{
    crcTable();
}

DWORD CUtil::fileCrc32(const std::string &fileName)
{
    const std::array<DWORD, 256> &table = crcTable();
    // Only a regular file has contents that end: a device such as /dev/zero
    // would be read for ever, and a pipe without a writer would block the
    // open itself.
    CFileReader file(fileName);
    if (!file.isOpen()) {
        throw VELM_EXC(IOException, MSG_CRC_READ_FAILED).addData("file", fileName);
    }
    DWORD crc = CRC32_INITIAL;
    auto fold = [&crc, &table](BYTE byte) { crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF]; };
    // The checksum is that of the text as a reader sees it: a CR before an LF
    // is dropped, so that a file gives the same value whatever line ends it has.
    // A byte 0x1A is counted like any other, with everything after it: a
    // deliberate deviation from a text-mode read, which would end the file
    // there, so that content after it cannot change unnoticed.
    bool isPendingCr = false;
    std::vector<BYTE> buffer(CRC_READ_CHUNK);
    while (!file.isAtEnd()) {
        const size_t count = file.read(buffer.data(), buffer.size());
        if (file.error() != 0) {
            throw VELM_EXC(IOException, MSG_CRC_READ_FAILED).addData("file", fileName);
        }
        for (size_t i = 0; i < count; ++i) {
            BYTE byte = buffer[i];
            if (isPendingCr && byte != '\n') {
                fold('\r');
            }
            isPendingCr = byte == '\r';
            if (!isPendingCr) {
                fold(byte);
            }
        }
    }
    if (isPendingCr) {
        fold('\r');
    }
    return crc;
}

std::string CUtil::getSvnRevision(const std::string &path)
{
    std::string output = runSvn(SVN_INFO_ARGUMENTS, path);
    static const std::regex revisionPattern(SVN_REVISION_PATTERN, std::regex::ECMAScript);
    for (const std::string &line : split(output, '\n')) {
        auto first = std::sregex_iterator(line.begin(), line.end(), revisionPattern);
        auto end = std::sregex_iterator();
        if (first != end && std::next(first) == end) {
            return (*first)[1].str();
        }
    }
    std::string joined;
    for (char c : output) {
        if (c != '\n') {
            joined += c;
        }
    }
    return joined;
}

std::string CUtil::runSvn(const std::string &arguments, const std::string &path)
{
    std::string workingCopy = path;
    if (!workingCopy.empty() && workingCopy.back() == '\\') {
        workingCopy.pop_back();
    }
    // A path that starts like an option would be taken as one by svn.
    if (!workingCopy.empty() && workingCopy[0] == '-') {
        workingCopy.insert(0, "./");
    }
    // The arguments split as the command line that they are a part of
    // would split them; the path is one argument of its own, whatever
    // characters it holds.
    StrVector commandLine{SVN_PROGRAM};
    for (const std::string &argument : CProcess::splitCommandLine(arguments)) {
        commandLine.push_back(argument);
    }
    commandLine.push_back(workingCopy);

    CProcess svn(commandLine, true, false, true);
    // Collects the tool once it closed its output and ends, so that no
    // finished child is left behind for every call; a wait that ended
    // early (Ctrl-C) ends the tool first.
    class Reaper {
    public:
        explicit Reaper(pid_t pid) : m_pid(pid) {}
        ~Reaper()
        {
            if (!m_isOutputRead) {
                kill(m_pid, SIGKILL);
            }
            // Short: svn ends as it closes its output, a killed one at once.
            const CInterruptCheck::CWaiting waiting(CInterruptCheck::E_WAIT_APART);
            int status = 0;
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        Reaper(const Reaper &) = delete;
        Reaper &operator=(const Reaper &) = delete;
        void outputRead() { m_isOutputRead = true; }

    private:
        const pid_t m_pid;
        bool m_isOutputRead = false;
    } reaper(svn.getProcessId());
    std::string output;
    for (;;) {
        std::string chunk;
        try {
            chunk = svn.readFromChildsStdOut();
        } catch (const SystemException &e) {
            if (e.getErrorCode() == ERROR_BROKEN_PIPE) {
                break;
            }
            throw;
        }
        if (chunk.empty()) {
            break;
        }
        output += chunk;
    }
    reaper.outputRead();
    return output;
}

std::string getModuleVersion()
{
    return std::to_string(MODULE_VERSION_MAJOR) + '.' + std::to_string(MODULE_VERSION_MINOR) + '.' +
           std::to_string(MODULE_VERSION_BUILD) + '.' + std::to_string(MODULE_VERSION_REVISION);
}

std::string getUID()
{
    std::unique_lock<std::mutex> lock(g_uidLock);
    uint64_t clock = fileTimeNow();
    while (clock == g_qwLastUidClock && g_qwUidCounter >= UID_MAX_COUNTER) {
        clock = fileTimeNow();
    }
    uint64_t id = clock * UID_COUNTER_RANGE;
    if (clock != g_qwLastUidClock) {
        g_qwUidCounter = 0;
    } else {
        ++g_qwUidCounter;
        id += g_qwUidCounter;
    }
    g_qwLastUidClock = clock;
    lock.unlock();

    std::string text;
    do {
        text.insert(text.begin(), UID_DIGITS[id % 36]);
        id /= 36;
    } while (id != 0);
    return text;
}

}  // namespace velm
