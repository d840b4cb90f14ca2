/*
 * Keeps a whole test document as one record tree: environment, report settings, filters, groups
 * and a root test specification whose derived list holds the actual tests. parse() and load() fill
 * a new bench from YAML, and parsingEnd() moves tests of the deprecated list under the root.
 * save() checks the root, emits the tree through a file writer and takes over the file name only
 * after the commit. The refuse methods guard two rules: tests sit in one section only, and the
 * root carries no data of its own.
 */
#include "results/ctestbench.h"

#include <cerrno>
#include <climits>

#include "core/ccorvaneversion.h"
#include "core/cpath.h"
#include "core/cfilewriter.h"
#include "core/cutil.h"
#include "core/iexception.h"
#include "platform/platform.h"
#include "testspec/ctestbasereceivers.h"
#include "yaml/cyamlemitter.h"
#include "yaml/cyamlutil.h"

namespace velm {

namespace {

const char MSG_OPEN_FAILED[] = "Can not open file for writing!";
const char MSG_WRITE_FAILED[] = "Can not write data to file!";

[[noreturn]] void throwWriteError(const std::string &fileName, int error)
{
    throw VELM_EXC(SystemException, MSG_WRITE_FAILED, static_cast<DWORD>(error))
        .addData("file", fileName);
}

// The emitter is the first to see a file that refuses its output; with the
// file's name that is this save's failure.
template <class Steps>
void emitSaved(const std::string &fileName, Steps steps)
{
    // Only a SystemException is translated; whatever else a step throws passes through unchanged.
    // The error code is carried over, so the cause of the failed write survives the new message.
    try {
        steps();
    } catch (const SystemException &e) {
        throwWriteError(fileName, static_cast<int>(e.getErrorCode()));
    }
}

// The module's version as the warnings show it: major.minor.build.
std::string shortModuleVersion()
{
    CCorvaneVersion version(getModuleVersion());
    return std::to_string(version.getMajor()) + "." + std::to_string(version.getMinor()) + "." +
           std::to_string(version.getBuild());
}

} // namespace

const char *const CTestBench::FILE_KIND_CSV = "csv";
const char *const CTestBench::FILE_KIND_XLS = "xls";
const char *const CTestBench::FILE_KIND_XLSX = "xlsx";
const char *const CTestBench::FILE_KIND_XML = "xml";
const char *const CTestBench::FILE_KIND_YAML = "yaml";
const char *const CTestBench::BREAKPOINTS_OPTION = "/KADRO/MC.Cores[index_of_core].Common.UseSWBPs";
const char *const CTestBench::CORE_INDEX_PLACEHOLDER = "index_of_core";
const char *const CTestBench::USER_INFO_CV_WORKSPACE_PATH = "cvWorkspacePath";
const char *const CTestBench::USER_INFO_DATE = "date";
const char *const CTestBench::USER_INFO_TIME = "time";
const char *const CTestBench::USER_INFO_TESTER = "tester";
const char *const CTestBench::USER_INFO_HARDWARE = "hardware";
const char *const CTestBench::USER_INFO_SOFTWARE = "software";
const char *const CTestBench::USER_INFO_DESCRIPTION = "description";
const char *const CTestBench::USER_INFO_TEST_SPEC_FILE = "testSpecificationFile";
const char *const CTestBench::USER_INFO_OPEN_BROWSER = "isOpenDefaultBrowserAfterReportSave";
const char *const CTestBench::NAMESPACE_URI = "urn:velmora:testlib";

int64_t CTestBench::s_savedInterruptMask = 0;

const CTestBase::SClassTables &CTestBench::classTables()
{
    // Built at the first call and shared by all benches; the reference handed to the base
    // constructor stays valid because the tables are static.
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        const struct {
            int section;
            const char *key;
            ETestObjType type;
        } sections[] = {
            {E_SECTION_ENV_CONFIG, "env", ETestBase},
            {E_SECTION_REPORT_CONFIG, "reportConfig", ETestBase},
            {E_SECTION_FILTERS, "testFilters", ETestBaseList},
            {E_SECTION_GROUPS, "groups", ETestBase},
            {E_SECTION_TESTS, "tests", ETestBaseList},
            {E_SECTION_TEST_CASES, "testCases", ETestBase},
        };
        for (const auto &section : sections) {
            tables.keys[section.section] = CYAMLScalar(section.key);
            tables.types[section.section] = section.type;
        }
        // The old list is marked but keeps its key, since parsingEnd() takes the tests of older
        // files from this section.
        tables.deprecatedIds.insert(E_SECTION_TESTS);
    });
    return tables;
}

CTestBench::CTestBench()
    : CTestBase(CTestBaseSPtr(), classTables()),
      m_filterController(std::make_shared<CTestFilterController>()),
      m_reportContainer(std::make_shared<CTestReportContainer>())
{
    init();
}

CTestBench::~CTestBench() = default;

void CTestBench::init()
{
    setMainMapStyle(IEmitter::EYAML_BLOCK_STYLE);
}

CTestBaseSPtr CTestBench::createInstance(const CTestBaseSPtr &) const
{
    // The parent is ignored: a bench is the top of its tree, and its constructor passes an empty
    // parent to the base.
    return std::make_shared<CTestBench>();
}

CTestBenchSPtr CTestBench::cast(const CTestBaseSPtr &testBase)
{
    // A missing record stays null, while one of another type is an error and describes itself in
    // the exception's data.
    if (!testBase)
        return CTestBenchSPtr();
    CTestBenchSPtr bench = recordCast<CTestBench>(testBase);
    if (!bench)
        throw VELM_EXC(IllegalStateException, "Can not cast CTestBase to CTestBench!")
            .addData("testBase", testBase->toString());
    return bench;
}

void CTestBench::setMainMapStyle(IEmitter::EYamlStyle)
{
    // The requested style is dropped, so the top-level map of a bench stays in block style
    // whatever a caller asks for.
    CTestBase::setMainMapStyle(IEmitter::EYAML_BLOCK_STYLE);
}

CTestBaseSPtr CTestBench::createTestBase(int section, size_t) const
{
    // Runs only for the sections whose elements need a parent. shared_from_this() requires a bench
    // already owned by a shared_ptr, so such elements can be made neither for a bench on the stack
    // nor from within its constructor.
    auto self = [this] { return std::const_pointer_cast<CTestBase>(shared_from_this()); };
    switch (section) {
    case E_SECTION_ENV_CONFIG:
        return std::make_shared<CTestEnvironmentConfig>(self());
    case E_SECTION_REPORT_CONFIG:
        return std::make_shared<CTestReportConfig>(self());
    case E_SECTION_FILTERS:
        return std::make_shared<CTestFilter>(self());
    case E_SECTION_GROUPS:
        return std::make_shared<CTestGroup>(self());
    // The root test specification and the old list's elements have no
    // parent.
    case E_SECTION_TESTS:
    // The old list's elements get their parent in parsingEnd(), once the root takes them over.
    case E_SECTION_TEST_CASES:
        return std::make_shared<CTestSpecification>();
    default:
        throw VELM_EXC(IllegalStateException, "Can not create section in CTestBench!")
            .addData("section", section);
    }
}

void CTestBench::parsingEnd()
{
    // Has to come before the move: afterwards the tests of both sections would lie in one list and
    // the conflict could no longer be seen.
    refuseOldAndNewTests();
    if (isSectionEmpty(E_SECTION_TESTS))
        return;
    CTestSpecificationSPtr root = getTestSpecification(false);
    CTestBaseListSPtr oldList = getTestBaseList(E_SECTION_TESTS, true);
    CTestBaseListSPtr derived = root->getChildren(false);
    // Old tests A and B become derived tests of the root. The parent is set after the move, as the
    // elements were created without one.
    derived->moveElements(oldList);
    derived->setParentToElements(root);
    // The old list must end empty, because the tests now count as testCases and a bench with both
    // sections filled is refused by refuseOldAndNewTests().
    oldList->clear();
}

void CTestBench::refuseAsWritten()
{
    // A bench changed in memory can fill both sections without passing parsingEnd(), so the rule
    // is checked here too.
    refuseOldAndNewTests();
}

void CTestBench::refuseOldAndNewTests()
{
    if (!isSectionEmpty(E_SECTION_TESTS) && !isSectionEmpty(E_SECTION_TEST_CASES))
        VELM_THROW(IllegalStateException,
                   "YSPEC test specification contains both old (tests) and new (testCases) tags "
                   "for test specifications. Please use only the new one.");
}

void CTestBench::refuseRootWithData(const std::string &fileName)
{
    // load() and save() both make this check, but parse() does not, so a bench made from text can
    // break the rule until it is saved.
    if (!getTestSpecification(true)->isEmptyExceptDerived())
        throw VELM_EXC(IllegalArgumentException,
                       "Root test case must not contain other data than derived test cases! "
                       "Most likely yspec file has been edited manually.")
            .addData("fileName", fileName);
}

CTestEnvironmentConfigSPtr CTestBench::getTestEnvironmentConfig(bool isConst)
{
    return CTestEnvironmentConfig::cast(getTestBase(E_SECTION_ENV_CONFIG, isConst));
}

CTestReportConfigSPtr CTestBench::getTestReportConfig(bool isConst)
{
    return CTestReportConfig::cast(getTestBase(E_SECTION_REPORT_CONFIG, isConst));
}

CTestBaseListSPtr CTestBench::getTestFilters(bool isConst)
{
    return getTestBaseList(E_SECTION_FILTERS, isConst);
}

CTestFilterSPtr CTestBench::getTestFilter(const std::string &filterId)
{
    // The first filter with the ID wins if several share it. Without a match the result is null,
    // so callers must test it.
    CTestBaseListSPtr filters = getTestFilters(true);
    for (const CTestBaseSPtr &element : filters->getElements()) {
        CTestFilterSPtr filter = CTestFilter::cast(element);
        if (filter->getFilterId() == filterId)
            return filter;
    }
    return CTestFilterSPtr();
}

CTestGroupSPtr CTestBench::getGroup(bool isConst)
{
    return CTestGroup::cast(getTestBase(E_SECTION_GROUPS, isConst));
}

CTestSpecificationSPtr CTestBench::getTestSpecification(bool isConst)
{
    return CTestSpecification::cast(getTestBase(E_SECTION_TEST_CASES, isConst));
}

void CTestBench::setTestSpecification(const CTestSpecificationSPtr &testSpec)
{
    setSectionValue(E_SECTION_TEST_CASES, testSpec);
}

std::string CTestBench::getModelDirectory() const
{
    return CPath::getCanonicalPath(m_fileName);
}

CTestBenchSPtr CTestBench::parse(const std::string &yaml)
{
    CTestBenchSPtr bench = std::make_shared<CTestBench>();
    // Old forms are converted by the version of this text's own "env".
    CTestEnvironmentConfig::resetStaticVersion();
    CYAMLUtil::parseTestBase(yaml, bench);
    return bench;
}

CTestBenchSPtr CTestBench::load(const std::string &fileName, size_t filePos)
{
    // The parser takes the position as an int; 2147483648 would turn negative in the cast below,
    // so it is refused first.
    if (filePos > static_cast<size_t>(INT_MAX))
        throw VELM_EXC(IOException, "Can not seek file with test specification!")
            .addData("seekPos", static_cast<uint64_t>(filePos))
            .addData("file", fileName);
    CTestBenchSPtr bench = std::make_shared<CTestBench>();
    // Must precede the parsing, as the version is static and may still be that of a document read
    // earlier.
    CTestEnvironmentConfig::resetStaticVersion();
    try {
        CYAMLUtil::parseYAMLFile(
            std::make_shared<CTestBaseReceiver>(ITestParserEventReceiverSPtr(), bench), fileName,
            static_cast<int>(filePos));
    } catch (const IOException &) {
        // A file that can not be read tells nothing about versions, so this error leaves before
        // the handler below looks for one.
        throw;
    } catch (const IException &first) {
        // The bench may already hold the file's version from the part parsed before the error. If
        // it does not, the first exception goes out as it is.
        bool isFileNewer = false;
        std::string fileVersion;
        const std::string moduleVersion = getModuleVersion();
        try {
            fileVersion = bench->getTestEnvironmentConfig(true)->getVersion();
            // A result of -1 means that the module is the older one: module 9.1.0 against file
            // 9.2.0 leads to the update hint, while equal versions do not.
            if (!fileVersion.empty())
                isFileNewer =
                    CCorvaneVersion(moduleVersion).compare(CCorvaneVersion(fileVersion)) == -1;
        } catch (const IException &second) {
            // Carries both texts, as the failed version lookup would otherwise hide the parsing
            // error that led to it.
            throw VELM_EXC(IllegalStateException,
                           "There were parsing errors, and then unexpected exception ocurred.")
                .addData("originalException", first.what())
                .addData("secondException", second.what());
        }
        if (isFileNewer)
            throw VELM_EXC(IllegalStateException,
                           "There were parsing errors, but your version of Probanta is older "
                           "than the one used to create the file. Please update your Probanta "
                           "first.")
                .addData("fileVersion", fileVersion)
                .addData("probantaVersion", moduleVersion)
                .addData("exception", first.what());
        // The inner handler is left by now, so this rethrows the parsing error with its own type
        // and data.
        throw;
    }
    bench->setFileName(fileName);
    // Stands outside the try block, so a refused root is reported as such and never turned into a
    // hint about versions.
    bench->refuseRootWithData(fileName);
    return bench;
}

void CTestBench::save(const std::string &fileName, bool isAppend, bool isLineNumbers)
{
    // An appended bench joins the file's content only under the file's
    // lock, so that appends in other processes keep theirs.
    // A device or a pipe (/dev/null) takes the bench directly.
    CFileWriter file(platform::toNativePath(fileName), MSG_OPEN_FAILED,
                     isAppend ? CFileWriter::E_APPEND_DOCUMENT : CFileWriter::E_REPLACE, CFileWriter::F_DEVICES);
    // A file that its load refuses is not written, with the load's words:
    // a device is asked before it takes any of the text, a file as its
    // records are written beside it.
    if (file.isDirect())
        refuseUnloadable();
    try {
        refuseRootWithData(fileName);
    } catch (IException &e) {
        // The exception is caught by non-const reference and rethrown by a bare throw, so the data
        // added here travels on with the same object.
        e.addData("testId", getTestSpecification(true)->getTestId())
            .addData("place", "/" + getTagName(E_SECTION_TEST_CASES));
        throw;
    }
    std::ostream &out = file.stream();
    IEmitterSPtr emitter = std::make_shared<CYAMLEmitter>(out);
    if (isLineNumbers)
        emitter->setLineNumber(1);
    emitSaved(fileName, [&] {
        emitter->startStream();
        // An appended bench starts with "---", so that it is read as a
        // document of its own.
        emitter->startDocument(!isAppend);
    });
    // Catches a stream that went bad without an exception, before the bench itself is serialized.
    if (!out)
        throwWriteError(fileName, file.error());
    const auto write = [&] {
        emitSaved(fileName, [&] {
            serialize(emitter);
            emitter->endDocument(true);
            emitter->endStream();
        });
    };
    // Both ways run the same steps. A device was asked above, since text it has taken can not be
    // called back; for a file a refusal still comes in time, because it throws before commit().
    if (file.isDirect())
        write();
    else
        writeRefusingUnloadable(write);
    if (!file.commit()) {
        // errno is copied at once, as the calls that follow may change it. isTargetUnread() then
        // decides whether the failure is reported as one of opening or of writing.
        const int error = errno;
        if (file.isTargetUnread())
            throw VELM_EXC(SystemException, MSG_OPEN_FAILED, static_cast<DWORD>(error)).addData("file", fileName);
        throwWriteError(fileName, error);
    }
    // Reached only after a successful commit, so a failed save leaves the bench with its former
    // file name.
    m_fileName = fileName;
}

std::string CTestBench::getWarnings()
{
    std::string warnings = getTestEnvironmentConfig(true)->getWarnings() +
                           getTestReportConfig(true)->getWarnings() +
                           getTestSpecification(true)->getWarnings();
    // The version lines are added only when a part has something to warn about, so an empty result
    // means that there are no warnings.
    if (warnings.empty())
        return warnings;
    return warnings + "  Test spec was saved with version: " +
           getTestEnvironmentConfig(true)->getVersion() + "\n" +
           "  Current version: " + shortModuleVersion() + "\n" +
           "  Tests may not execute as expected!\n" +
           "  IF YOU SAVE THE TEST SPECIFICATIONS, SOME INFORMATION MAY BE LOST!";
}

} // namespace velm
