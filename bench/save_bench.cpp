// What a save costs in CPU time of this thread: a small test file (a bench
// of five tests) saved over itself 2 and 12 folders deep and in a folder
// beside 10 000 other files, a file of 10 000 test specifications, and a C
// source with 1 000 tests in its comments.
//
// The reference stands for the same save in 3ebd7ad, the tree before saves
// walked their names folder by folder and checked what they write. It does
// what 3ebd7ad's save did, through the same classes where they did the
// same: the records emitted into the file by the same emitter calls, and
// the system calls that 3ebd7ad's door made for a save over an existing
// file, in its order and by the name (strace of 3ebd7ad: two looks at the
// name, its write access, the file beside it made, written in blocks of
// 64 KiB, flushed to the disk and closed, the target looked at, opened,
// locked and looked at again, the mode given, the rename). For the C source
// it adds the check that 3ebd7ad made for "*/" (every section of every test
// emitted alone, as its save did) and the rewrite of the comments: the
// private copy read and its lines copied, the lines that end each comment
// looked for among all comments, each test emitted into its own text with
// the comment's indent. Built against the libraries of 3ebd7ad, where the
// measured saves are 3ebd7ad's own, this program's references cost 0.93 to
// 1.01 of those saves (release build, medians of three runs): vs_3ebd7ad
// is the save's cost over 3ebd7ad's, if anything a little above it.
//
// Goals: the small saves and the file of 10 000 tests at most 1.10 times the
// reference, the C source at most 1.0. The measured save and the reference
// write into folders of their own of the same shape, so that neither
// changes the other's folder.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "core/cfilereader.h"
#include "cputime.h"
#include "generatedtests.h"
#include "results/csourcecodefile.h"
#include "results/ctestbench.h"
#include "runfolder.h"
#include "testspec/ctestspecification.h"
#include "yaml/cyamlemitter.h"
#include "shortrun.h"

namespace {

using namespace velm;

const char *const COMMENT_END = "*/";

// The calls that 3ebd7ad's door made to save over an existing file, by
// name; what is written goes through a buffer of the door's size.
class COldDoor : public std::streambuf {
public:
    explicit COldDoor(const std::string &target) : m_target(target), m_buffer(64 * 1024)
    {
        struct stat info;
        ::lstat(target.c_str(), &info);
        ::lstat(target.c_str(), &info);
        (void)::geteuid();
        ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS);
        const size_t separator = target.rfind('/');
        m_temporary = target.substr(0, separator + 1) + "." + target.substr(separator + 1) + "." +
                      std::to_string(::getpid()) + ".0.tmp";
        m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    }
    ~COldDoor() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool commit()
    {
        flushBuffer();
        bool isDone = ::fsync(m_fd) == 0 && ::close(m_fd) == 0;
        m_fd = -1;
        struct stat info;
        ::lstat(m_target.c_str(), &info);
        ::stat(m_target.c_str(), &info);
        const int held = ::open(m_target.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        ::fstat(held, &info);
        ::flock(held, LOCK_EX | LOCK_NB);
        ::lstat(m_target.c_str(), &info);
        ::stat(m_target.c_str(), &info);
        (void)::geteuid();
        isDone = isDone && ::chmod(m_temporary.c_str(), info.st_mode & 07777) == 0 &&
                 ::rename(m_temporary.c_str(), m_target.c_str()) == 0;
        ::close(held);
        return isDone;
    }

protected:
    int_type overflow(int_type c) override
    {
        flushBuffer();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char *data, std::streamsize size) override
    {
        if (size < 1024 && size <= epptr() - pptr()) {
            std::copy(data, data + size, pptr());
            pbump(static_cast<int>(size));
            return size;
        }
        flushBuffer();
        writeAll(data, static_cast<size_t>(size));
        return size;
    }

private:
    void flushBuffer()
    {
        writeAll(pbase(), static_cast<size_t>(pptr() - pbase()));
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    }
    void writeAll(const char *data, size_t size)
    {
        while (size > 0) {
            const ssize_t written = ::write(m_fd, data, size);
            if (written <= 0)
                return;
            data += written;
            size -= static_cast<size_t>(written);
        }
    }

    std::string m_target;
    std::string m_temporary;
    std::vector<char> m_buffer;
    int m_fd = -1;
};

// 3ebd7ad's save of a bench or a file of test specifications: the stream
// and document around the records, through its door.
template <class Record>
void oldSave(const std::shared_ptr<Record> &record, const std::string &target)
{
    COldDoor door(target);
    std::ostream out(&door);
    IEmitterSPtr emitter = std::make_shared<CYAMLEmitter>(out);
    emitter->startStream();
    emitter->startDocument(true);
    record->serialize(emitter);
    emitter->endDocument(true);
    emitter->endStream();
    out.flush();
    door.commit();
}

// One section of a record as 3ebd7ad's check for "*/" emitted it.
std::string sectionText(const CTestBaseSPtr &record, int section, bool isKeyOnly)
{
    std::ostringstream text;
    IEmitterSPtr emitter = std::make_shared<CYAMLEmitter>(text);
    emitter->startStream();
    emitter->startDocument(true);
    emitter->mapStart(IEmitter::EYAML_BLOCK_STYLE, false);
    if (isKeyOnly) {
        emitter->write(record->getConstTag(section));
        emitter->sequenceStart(IEmitter::EYAML_BLOCK_STYLE);
        emitter->sequenceEnd();
    } else {
        record->serializeSection(emitter, section);
    }
    emitter->mapEnd();
    emitter->endDocument(true);
    emitter->endStream();
    return text.str();
}

bool holdsCommentEnd(const CTestSpecificationSPtr &spec)
{
    for (int k = 0; k < spec->getNoOfDerivedSpecs(); ++k) {
        CTestSpecificationSPtr derived = spec->getDerivedTestSpec(k);
        IntVector ids;
        derived->getSectionIds(ids);
        const int keyOnly = derived->getNoOfDerivedSpecs() > 0 ? CTestSpecification::E_SECTION_TESTS : -1;
        for (int section : ids) {
            if (sectionText(derived, section, section == keyOnly).find(COMMENT_END) != std::string::npos)
                return true;
        }
        if (holdsCommentEnd(derived))
            return true;
    }
    return false;
}

// 3ebd7ad's save of a C source: its check for "*/", then the file's lines
// with every test comment written anew from its tests, through its door.
void oldSourceSave(const CTestBenchSPtr &bench, const std::string &privateCopy, const std::string &target)
{
    CTestSpecificationSPtr root = bench->getTestSpecification(false);
    if (holdsCommentEnd(root))
        return;
    std::string bytes;
    CFileReader copy(privateCopy);
    copy.readAll(bytes);
    std::map<int, std::vector<CTestSpecificationSPtr>> byComment;
    for (int k = 0; k < root->getNoOfDerivedSpecs(); ++k) {
        CTestSpecificationSPtr spec = root->getDerivedTestSpec(k);
        byComment[spec->getFileLocation().m_startLine].push_back(spec);
    }
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 4);
    int number = 0;
    int skipTo = 0;
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find('\n', start);
        end = end == std::string::npos ? bytes.size() : end + 1;
        ++number;
        const auto comment = byComment.find(number);
        if (comment != byComment.end()) {
            // 3ebd7ad looked for the lines that end the comment among all
            // comments of the file, for every comment.
            for (int k = 0; k < root->getNoOfDerivedSpecs(); ++k) {
                if (root->getDerivedTestSpec(k)->getFileLocation().m_startLine == number) {
                    benchmark::DoNotOptimize(root->getDerivedTestSpec(k)->getTrailingComment());
                    break;
                }
            }
            text += "/*#\n";
            for (const CTestSpecificationSPtr &spec : comment->second) {
                std::ostringstream yaml;
                IEmitterSPtr emitter = std::make_shared<CYAMLEmitter>(yaml);
                emitter->setIndent("  ");
                emitter->startStream();
                emitter->startDocument(true);
                emitter->sequenceStart(IEmitter::EYAML_ANY_STYLE);
                spec->serialize(emitter);
                emitter->sequenceEnd();
                emitter->endDocument(true);
                emitter->endStream();
                text += yaml.str();
            }
            text += " */\n";
            skipTo = comment->second.front()->getFileLocation().m_endLine;
        } else if (number > skipTo) {
            text.append(bytes, start, end - start);
        }
        start = end;
    }
    COldDoor door(target);
    std::ostream out(&door);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    door.commit();
}

// A folder depth folders deep (the run's own folder and those below it),
// made once.
std::string folderAt(const std::string &name, int depth)
{
    std::string folder = velmbench::runFile(name);
    ::mkdir(folder.c_str(), 0700);
    for (int level = 3; level <= depth; ++level) {
        folder += "/f" + std::to_string(level);
        ::mkdir(folder.c_str(), 0700);
    }
    return folder;
}

const char SMALL_BENCH[] =
    "env:\n  version: 9.12.288\n"
    "testCases:\n  tests:\n"
    "  - id: t1\n    func: [add, [1, 2], rv]\n    assert:\n      expressions: [rv == 3]\n"
    "  - id: t2\n    func: [add, [2, 2], rv]\n    assert:\n      expressions: [rv == 4]\n"
    "  - id: t3\n    func: [sub, [5, 2], rv]\n    assert:\n      expressions: [rv == 3]\n"
    "  - id: t4\n    func: [mul, [3, 2], rv]\n    assert:\n      expressions: [rv == 6]\n"
    "  - id: t5\n    func: [div, [8, 2], rv]\n    assert:\n      expressions: [rv == 4]\n";

void reportAgainstOldSave(benchmark::State &state, const velmbench::SCpuRatio &sums, double goal)
{
    velmbench::reportRatio(state, sums, "3ebd7ad", goal);
}

// The small bench saved over itself in a folder of the depth, beside the
// given number of other files.
void smallSave(benchmark::State &state, int depth, int besideFiles)
{
    const std::string tag = std::to_string(depth) + "_" + std::to_string(besideFiles);
    const std::string measuredFolder = folderAt("small_" + tag, depth);
    const std::string referenceFolder = folderAt("small_old_" + tag, depth);
    for (const std::string &folder : {measuredFolder, referenceFolder}) {
        for (int k = 0; k < besideFiles; ++k)
            ::close(::open((folder + "/other" + std::to_string(k)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    }
    const std::string measured = measuredFolder + "/tests.yaml";
    const std::string reference = referenceFolder + "/tests.yaml";
    CTestBenchSPtr bench = CTestBench::parse(SMALL_BENCH);
    bench->save(measured);
    bench->save(reference);
    const velmbench::SCpuRatio sums =
        velmbench::interleaved(state, [&] { bench->save(measured); }, [&] { oldSave(bench, reference); });
    reportAgainstOldSave(state, sums, 1.10);
    state.counters["folders"] = depth;
}

void BM_SmallSave(benchmark::State &state)
{
    smallSave(state, static_cast<int>(state.range(0)), 0);
}
BENCHMARK(BM_SmallSave)->Arg(2)->Arg(12)->Unit(benchmark::kMicrosecond);

void BM_SmallSaveBesideManyFiles(benchmark::State &state)
{
    smallSave(state, 3, static_cast<int>(state.range(0)));
    state.counters["files_beside"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SmallSaveBesideManyFiles)->Arg(velmbench::fullOrShort(10000, 50))->Unit(benchmark::kMicrosecond);

void BM_TestFileSave(benchmark::State &state)
{
    const int testCount = static_cast<int>(state.range(0));
    const std::string measured = folderAt("tests", 3) + "/tests.yaml";
    const std::string reference = folderAt("tests_old", 3) + "/tests.yaml";
    CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec(velmbench::testFile(testCount));
    spec->save(measured);
    spec->save(reference);
    const velmbench::SCpuRatio sums =
        velmbench::interleaved(state, [&] { spec->save(measured); }, [&] { oldSave(spec, reference); });
    reportAgainstOldSave(state, sums, 1.10);
    state.counters["tests"] = testCount;
}
BENCHMARK(BM_TestFileSave)->Arg(velmbench::fullOrShort(10000, 60))->Unit(benchmark::kMillisecond);

// A C source of count functions, each with a comment of one test above it.
std::string sourceWithTests(int count)
{
    std::string text = "#include \"calc.h\"\n\n";
    for (int k = 0; k < count; ++k) {
        const std::string n = std::to_string(k);
        text += "/*#\n  - id: test_" + n + "\n    desc: checks f" + n + " # generated\n";
        text += "    func: [f" + n + ", [1, " + n + "], rv]\n";
        text += "    stubs:\n    - stubbedFunc: read_" + n + "\n      retValName: srv\n";
        text += "      assignSteps:\n      - assign:\n          srv: " + n + "\n";
        text += "    assert:\n      expressions:\n      - rv == " + n + " + 1\n */\n";
        text += "int f" + n + "(int a, int b)\n{\n    int r = a + b;\n    return r;\n}\n\n";
    }
    return text;
}

void BM_SourceSave(benchmark::State &state)
{
    const int testCount = static_cast<int>(state.range(0));
    const std::string source = folderAt("source", 3) + "/calc.c";
    const std::string measured = folderAt("source_new", 3) + "/calc.c";
    const std::string reference = folderAt("source_old", 3) + "/calc.c";
    {
        FILE *out = std::fopen(source.c_str(), "wb");
        const std::string text = sourceWithTests(testCount);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    CSourceCodeFile file;
    CTestBenchSPtr bench = file.load(source);
    file.saveAs(measured, bench, true);
    oldSourceSave(bench, source, reference);
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state, [&] { file.saveAs(measured, bench, true); }, [&] { oldSourceSave(bench, source, reference); });
    reportAgainstOldSave(state, sums, 1.0);
    state.counters["tests"] = testCount;
}
BENCHMARK(BM_SourceSave)->Arg(velmbench::fullOrShort(1000, 20))->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The folders made below the run's folder; it removes its own files.
    for (const std::string &name : velmbench::runFolder().names()) {
        std::error_code ignored;
        if (std::filesystem::is_directory(velmbench::runFile(name), ignored))
            std::filesystem::remove_all(velmbench::runFile(name), ignored);
    }
    return 0;
}
