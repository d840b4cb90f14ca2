#include "results/csourcecodefile.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <sstream>

#include "core/cfilereader.h"
#include "core/cfilewriter.h"
#include "platform/platform.h"
#include "results/ctestbench.h"
#include "testspec/ctestbasereceivers.h"
#include "testspec/ctestenvironmentconfig.h"
#include "yaml/cyamlemitter.h"
#include "yaml/cyamlutil.h"

namespace velm {

const std::string CSourceCodeFile::BLANKS(85, ' ');

const char *const CSourceCodeFile::MSG_EMPTY_FILE_NAME = "File name must not be empty!";
const char *const CSourceCodeFile::MSG_ALREADY_OPENED =
    "There is already a file opened. Close it before opening a new one!";
const char *const CSourceCodeFile::MSG_TMP_FILE_EXISTS =
    "Temporary file already exists - check that the source file is not already opened in "
    "another instance of Probanta. If this is not the case, delete the FILE manually!";
const char *const CSourceCodeFile::MSG_NO_TMP_FILE_NAME = "Can't create temporary file name!";
const char *const CSourceCodeFile::MSG_CAN_NOT_OPEN_SOURCE = "Can not open source code file!";
const char *const CSourceCodeFile::MSG_CAN_NOT_OPEN_TMP = "Can not open temporary file!";
const char *const CSourceCodeFile::MSG_CAN_NOT_WRITE_TMP = "Can not write to temporary file!";
const char *const CSourceCodeFile::MSG_CAN_NOT_OPEN_TMP_FOR_READING =
    "Can not open source code temporary file!";
const char *const CSourceCodeFile::MSG_INVALID_LINE_START =
    "Lines with test specification must start with a space or '-'!";
const char *const CSourceCodeFile::MSG_CONFIG_ALREADY_DEFINED =
    "Test configuration is already defined!";
const char *const CSourceCodeFile::MSG_NO_COMMENT_FLAG =
    "Internal error - none of comment flags is defined!";
const char *const CSourceCodeFile::MSG_BASE_NOT_FOUND =
    "Can not assign derived test specification to base test specification.Base test "
    "specification with the given ID does not exist!";
const char *const CSourceCodeFile::MSG_BASE_RING =
    "Base test IDs form a ring: each test of it is derived from the next one!";
const char *const CSourceCodeFile::MSG_COMMENT_NOT_CLOSED =
    "Test comment is not closed at end of file!";
const char *const CSourceCodeFile::MSG_ERROR_IN_TEST_SPEC = "Error in one of test specifications!";
const char *const CSourceCodeFile::MSG_ERROR_IN_CONFIG = "Error in test configuration!";
const char *const CSourceCodeFile::MSG_SAVE_NOT_OPENED = "Can not save file, if it is not opened!";
const char *const CSourceCodeFile::MSG_CAN_NOT_READ_TMP = "Can't read fom temporary source file!";
const char *const CSourceCodeFile::MSG_CAN_NOT_WRITE_SOURCE = "Can't write source file!";
const char *const CSourceCodeFile::MSG_CAN_NOT_SAVE = "Can not save cource code file!";
const char *const CSourceCodeFile::MSG_CAN_NOT_READ_FROM_TMP = "Can't read from tmp file!";
const char *const CSourceCodeFile::MSG_UNEXPECTED_END =
    "FATAL ERROR! Unexpected end of file before end of comment! Use temporary file to recover "
    "original file manually!";
const char *const CSourceCodeFile::MSG_NOT_ALL_SAVED =
    "Internal error! Not all test specifications were saved!\nSave current document as Yspec "
    "file to preserve data and contact Velmora support!";
const char *const CSourceCodeFile::MSG_DERIVED_NOT_IN_PARENT =
    "Derived test specification not found in parent!";
const char *const CSourceCodeFile::MSG_MISSING_BASE_ID =
    "Base test specification, which has derived test specification(s) in other comments, does "
    "not have ID specified! It is saved with ID 'missingBaseId', inheritance info is "
    "lost!\nPlease specify the ID, then save again!";
const char *const CSourceCodeFile::MSG_CONFIG_LINE_MISMATCH =
    "Internal error: Line numbers of config comment do not match!";
const char *const CSourceCodeFile::MSG_COMMENT_END_IN_TEST =
    "A test specification holds '*/', which would end its comment in the C source file! Remove "
    "it from the text, then save again.";
const char *const CSourceCodeFile::MSG_COMMENT_END_IN_CONFIG =
    "The test configuration holds '*/', which would end its comment in the C source file! "
    "Remove it from the text, then save again.";
const char *const CSourceCodeFile::MSG_SAVED_FILE_DOES_NOT_LOAD =
    "The file as it would be saved does not load again, so it is not saved! Correct what the "
    "cause names, then save again.";
const char *const CSourceCodeFile::MISSING_BASE_ID = "missingBaseId";

namespace {

const char *const WHITESPACE = " \t\r\n";
const char *const TEST_SPEC_OPENER = "/*#";
const char *const TEST_BENCH_OPENER = "/*~";
const char *const COMMENT_END = "*/";
// The longest path that the system opens (PATH_MAX), and the longest name of
// one folder entry (NAME_MAX).
const size_t MAX_TMP_NAME_LENGTH = 4096;
const size_t MAX_ENTRY_NAME_LENGTH = 255;

std::string trim(const std::string &text)
{
    size_t first = text.find_first_not_of(WHITESPACE);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(WHITESPACE) - first + 1);
}

std::string trimRight(const std::string &text)
{
    size_t last = text.find_last_not_of(WHITESPACE);
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

bool endsWithCommentEnd(const std::string &text)
{
    return text.size() >= 2 && text.compare(text.size() - 2, 2, COMMENT_END) == 0;
}

std::string blanks(unsigned int count)
{
    return CSourceCodeFile::BLANKS.substr(0, std::min<size_t>(count, CSourceCodeFile::BLANKS.size()));
}

std::string temporaryFolder()
{
    std::string folder = platform::getEnv("TMPDIR");
    if (folder.empty())
        folder = "/tmp";
    if (!platform::isPathSeparator(folder.back()))
        folder += '/';
    return folder;
}

std::string baseName(const std::string &path)
{
    size_t separator = platform::lastSeparator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The text with up to indent leading blanks taken off each line. The writer
// puts the text indent in front of every line it writes, comment lines
// included, while the YAML engine keeps a comment's own indent: left on,
// it would be added again by every save.
std::string withoutTextIndent(const std::string &text, size_t indent)
{
    std::string result;
    result.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        end = end == std::string::npos ? text.size() : end + 1;
        size_t start = position;
        while (start < end && start - position < indent && text[start] == ' ')
            ++start;
        result.append(text, start, end - start);
        position = end;
    }
    return result;
}

// Whether a comment's text holds YAML content, not only YAML comments and
// blank lines: a note alone holds no test and no configuration.
bool holdsYaml(const std::string &text)
{
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        end = end == std::string::npos ? text.size() : end;
        const size_t first = text.find_first_not_of(WHITESPACE, position);
        if (first < end && text[first] != '#')
            return true;
        position = end + 1;
    }
    return false;
}

// The source file's line of a section of a test read from a comment; 0
// when unknown. The comment's text was parsed below a heading "tests:",
// from the opener's line when the text starts there, else from the next.
int sourceLineOf(const CTestSpecificationSPtr &spec, int section)
{
    const CYAMLObjectSPtr object = spec->getYAMLObj(section, true);
    const SFileLocation &location = spec->getFileLocation();
    if (!object || object->getTestObjType() != CTestObject::EYAMLScalar || location.m_startLine < 0)
        return 0;
    const int parsedLine = static_cast<int>(object->getScalar().getSourceLine());
    if (parsedLine < 2)
        return 0;
    return location.m_startLine + parsedLine - 2 + (location.m_separator == ' ' ? 0 : 1);
}

CTestBaseListSPtr derivedOf(const CTestSpecificationSPtr &spec)
{
    return spec->getTestBaseList(CTestSpecification::E_SECTION_TESTS, true);
}

void setLocationInSubtree(const CTestSpecificationSPtr &spec, const SFileLocation &location)
{
    spec->setFileLocation(location);
    const CTestBaseListSPtr elementList = derivedOf(spec);
    for (const CTestBaseSPtr &element : elementList->getElements())
        setLocationInSubtree(CTestSpecification::cast(element), location);
}

void clearSavedFlags(const CTestSpecificationSPtr &spec)
{
    const CTestBaseListSPtr elementList = derivedOf(spec);
    for (const CTestBaseSPtr &element : elementList->getElements()) {
        CTestSpecificationSPtr derived = CTestSpecification::cast(element);
        derived->getFileLocation().m_isSaved = false;
        clearSavedFlags(derived);
    }
}

// Derived test specifications of a base without ID stay in the base's
// comment: no base ID could link them from another one.
void propagateLocationFromIdlessBase(const CTestSpecificationSPtr &spec)
{
    const bool isIdless = spec->getTestId().empty();
    const CTestBaseListSPtr elementList = derivedOf(spec);
    for (const CTestBaseSPtr &element : elementList->getElements()) {
        CTestSpecificationSPtr derived = CTestSpecification::cast(element);
        if (isIdless)
            derived->setFileLocation(spec->getFileLocation());
        propagateLocationFromIdlessBase(derived);
    }
}

bool findFirstLocation(const CTestSpecificationSPtr &spec, SFileLocation &found)
{
    const CTestBaseListSPtr derivedList = derivedOf(spec);
    const TestBaseVector &derived = derivedList->getElements();
    for (const CTestBaseSPtr &element : derived) {
        CTestSpecificationSPtr child = CTestSpecification::cast(element);
        if (child->getFileLocation().m_startLine != -1) {
            found = child->getFileLocation();
            return true;
        }
    }
    for (const CTestBaseSPtr &element : derived) {
        if (findFirstLocation(CTestSpecification::cast(element), found))
            return true;
    }
    return false;
}

// Groups the test specifications below spec by the comment they are written
// into. One that lies in the same comment as its base becomes a child node
// of the base's node, any other a top-level node of its comment, in the
// order of a depth-first walk.
void groupByComment(const CTestSpecificationSPtr &spec, int specLine,
                    CSourceCodeFile::TestSpecForest *specChildren,
                    std::map<int, CSourceCodeFile::TestSpecForest> &forests)
{
    const CTestBaseListSPtr elementList = derivedOf(spec);
    for (const CTestBaseSPtr &element : elementList->getElements()) {
        CTestSpecificationSPtr derived = CTestSpecification::cast(element);
        const int line = derived->getFileLocation().m_startLine;
        CSourceCodeFile::STestSpecNode node;
        node.m_testSpec = derived;
        node.m_base = spec;
        if (specChildren != nullptr && line == specLine) {
            groupByComment(derived, line, &node.m_children, forests);
            specChildren->push_back(std::move(node));
        } else {
            // The place is taken first, so that the node stays ahead of
            // top-level nodes that its own subtree adds.
            CSourceCodeFile::TestSpecForest &forest = forests[line];
            const size_t position = forest.size();
            forest.push_back(std::move(node));
            CSourceCodeFile::TestSpecForest children;
            groupByComment(derived, line, &children, forests);
            forests[line][position].m_children = std::move(children);
        }
    }
}

void collectUnsaved(const CTestSpecificationSPtr &spec, CSourceCodeFile::TestSpecForest *specChildren,
                    CSourceCodeFile::TestSpecForest &forest)
{
    const CTestBaseListSPtr elementList = derivedOf(spec);
    for (const CTestBaseSPtr &element : elementList->getElements()) {
        CTestSpecificationSPtr derived = CTestSpecification::cast(element);
        if (derived->getFileLocation().m_isSaved) {
            collectUnsaved(derived, nullptr, forest);
            continue;
        }
        CSourceCodeFile::STestSpecNode node;
        node.m_testSpec = derived;
        node.m_base = spec;
        if (specChildren != nullptr) {
            collectUnsaved(derived, &node.m_children, forest);
            specChildren->push_back(std::move(node));
        } else {
            const size_t position = forest.size();
            forest.push_back(std::move(node));
            CSourceCodeFile::TestSpecForest children;
            collectUnsaved(derived, &children, forest);
            forest[position].m_children = std::move(children);
        }
    }
}

// Each test ID with the first test specification that carries it and the
// number of those that do.
typedef std::map<std::string, std::pair<CTestSpecificationSPtr, int>> IdIndex;

void indexIds(const CTestSpecificationSPtr &spec, IdIndex &ids)
{
    const CTestBaseListSPtr elementList = derivedOf(spec);
    for (const CTestBaseSPtr &element : elementList->getElements()) {
        CTestSpecificationSPtr derived = CTestSpecification::cast(element);
        auto entry = ids.emplace(derived->getTestId(), std::make_pair(derived, 0)).first;
        ++entry->second.second;
        indexIds(derived, ids);
    }
}

// How many test specifications below spec carry each test ID.
void countIds(const CTestSpecificationSPtr &spec, std::map<std::string, int> &counts)
{
    const CTestBaseListSPtr elementList = derivedOf(spec);
    for (const CTestBaseSPtr &element : elementList->getElements()) {
        CTestSpecificationSPtr derived = CTestSpecification::cast(element);
        ++counts[derived->getTestId()];
        countIds(derived, counts);
    }
}

// A base ID names a test for a load only when no other test carries it.
bool isNamedByItsId(const CTestSpecificationSPtr &spec, const std::map<std::string, int> &idCounts)
{
    const std::string id = spec->getTestId();
    if (id.empty())
        return false;
    auto found = idCounts.find(id);
    return found != idCounts.end() && found->second == 1;
}

// "'a' (comment at line 6) -> 'b' (comment at line 12) -> 'a'" when hanging
// spec below base closes a ring: base is spec, or spec is above base
// already; else nothing.
std::string baseRing(const CTestSpecificationSPtr &spec, const CTestSpecificationSPtr &base)
{
    const auto shown = [](const CTestSpecificationSPtr &test) {
        return "'" + test->getTestId() + "' (comment at line " + std::to_string(test->getFileLocation().m_startLine) +
               ")";
    };
    std::string ring = shown(spec);
    for (CTestSpecificationSPtr test = base; test;
         test = std::dynamic_pointer_cast<CTestSpecification>(test->getParent())) {
        ring += " -> " + shown(test);
        if (test == spec)
            return ring;
    }
    return std::string();
}

// One section of a record as a comment receives it: key, comments, value.
// A section that holds derived test specifications gives only its key.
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

// The key of the first section whose text holds "*/"; empty when none does.
std::string findCommentEnd(const CTestBaseSPtr &record, int keyOnlySection)
{
    IntVector ids;
    record->getSectionIds(ids);
    for (int section : ids) {
        if (sectionText(record, section, section == keyOnlySection).find(COMMENT_END) !=
            std::string::npos)
            return record->getTagName(section);
    }
    return std::string();
}

// Leaves an unset base ID unset rather than storing an empty one.
void setBaseIdIfChanged(const CTestSpecificationSPtr &spec, const std::string &baseId)
{
    if (spec->getBaseId() != baseId)
        spec->setBaseId(baseId);
}

std::string functionName(const CTestSpecificationSPtr &spec)
{
    return spec->getFunctionUnderTest(true)->getName();
}

// The test cases of a bench are kept out of its "/*~" comment; they are set
// aside while it is written and put back afterwards, also on a failure.
class CTestCasesAside {
public:
    explicit CTestCasesAside(const CTestBenchSPtr &bench) : m_bench(bench)
    {
        if (bench->isSectionSet(CTestBench::E_SECTION_TEST_CASES))
            m_testCases = bench->getSectionValue(CTestBench::E_SECTION_TEST_CASES, true);
        bench->removeValue(CTestBench::E_SECTION_TEST_CASES);
    }
    ~CTestCasesAside()
    {
        if (m_testCases)
            m_bench->setSectionValue(CTestBench::E_SECTION_TEST_CASES, m_testCases);
    }
    CTestCasesAside(const CTestCasesAside &) = delete;
    CTestCasesAside &operator=(const CTestCasesAside &) = delete;

private:
    CTestBenchSPtr m_bench;
    CTestObjectSPtr m_testCases;
};

} // namespace

// One line of the private copy: its text without the line end, and the line
// end it had ("\n", "\r\n", or none for a last line without one).
struct CSourceCodeFile::SLine {
    std::string m_text;
    std::string m_end;
};

// The private copy, read line by line; the number of the line read last is
// the line number of the algorithms.
struct CSourceCodeFile::SCopyReader {
    std::vector<SLine> m_lines;
    size_t m_next = 0;

    bool hasNext() const { return m_next < m_lines.size(); }
    const SLine &next() { return m_lines[m_next++]; }
    int lineNumber() const { return static_cast<int>(m_next); }
    const SLine &line(int number) const { return m_lines[static_cast<size_t>(number) - 1]; }

    void read(const std::string &bytes)
    {
        size_t position = 0;
        while (position < bytes.size()) {
            size_t feed = bytes.find('\n', position);
            SLine line;
            if (feed == std::string::npos) {
                line.m_text = bytes.substr(position);
                m_lines.push_back(std::move(line));
                break;
            }
            size_t end = feed;
            line.m_end = "\n";
            if (end > position && bytes[end - 1] == '\r') {
                --end;
                line.m_end = "\r\n";
            }
            line.m_text = bytes.substr(position, end - position);
            m_lines.push_back(std::move(line));
            position = feed + 1;
        }
    }

    // The line end of the file's first line; LF for a file without any.
    std::string lineEnd() const
    {
        for (const SLine &line : m_lines) {
            if (!line.m_end.empty())
                return line.m_end;
        }
        return "\n";
    }
};

// The rebuilt file; written lines end as the copy's lines do.
struct CSourceCodeFile::SOutput {
    std::string m_text;
    std::string m_lineEnd;
    // The YAML text of a comment holds "*/", which would end it early.
    bool m_isCommentEndWritten = false;

    // The YAML text of a comment, as the emitter wrote it.
    void appendCommentText(const std::string &text)
    {
        if (text.find(COMMENT_END) != std::string::npos)
            m_isCommentEndWritten = true;
        appendLines(text);
    }

    void lineEnd() { m_text += m_lineEnd; }
    void append(const std::string &text) { m_text += text; }
    // Emitter output, whose lines end with LF.
    void appendLines(const std::string &text)
    {
        if (m_lineEnd == "\n") {
            m_text += text;
            return;
        }
        for (char c : text) {
            if (c == '\n')
                m_text += m_lineEnd;
            else
                m_text += c;
        }
    }
    void takeBackLineEnd()
    {
        if (m_text.size() >= m_lineEnd.size() &&
            m_text.compare(m_text.size() - m_lineEnd.size(), m_lineEnd.size(), m_lineEnd) == 0)
            m_text.resize(m_text.size() - m_lineEnd.size());
    }
};

CSourceCodeFile::CSourceCodeFile()
    : m_isInComment(false), m_isTestSpecComment(false), m_isTestBenchComment(false),
      m_lineNumber(0), m_commentStartLine(0), m_isEndOnOwnLine(false), m_separator('\n'),
      m_hasBenchComment(false)
{
}

CSourceCodeFile::~CSourceCodeFile()
{
    close();
}

// ---- reading

CTestBenchSPtr CSourceCodeFile::load(const std::string &fileName)
{
    if (fileName.empty())
        VELM_THROW(IOException, MSG_EMPTY_FILE_NAME);
    if (!m_fileName.empty())
        throw VELM_EXC(IOException, MSG_ALREADY_OPENED)
            .addData("openedFile", m_fileName)
            .addData("fileToOpen", fileName);
    m_fileName = fileName;
    m_errors.clear();

    std::string tmpFileName;
    std::string bytes;
    if (!makePrivateCopy(fileName, tmpFileName, bytes))
        throw VELM_EXC(IOException, MSG_TMP_FILE_EXISTS)
            .addData("tmpFileName", tmpFileName)
            .addData("loadFileName", fileName);

    try {
        readContent(bytes);
        m_testBench->setFileName(fileName);
        return m_testBench;
    } catch (const IException &) {
        deletePrivateCopy();
        throw;
    }
}

void CSourceCodeFile::readContent(const std::string &bytes)
{
    m_isInComment = false;
    m_lineNumber = 0;
    m_commentRoot = std::make_shared<CTestSpecification>();
    m_testBench.reset();
    m_hasBenchComment = false;
    m_contentlessComments.clear();
    m_trailingComments.clear();
    m_isTrailingCommentsIndexed = false;
    // Comments before the bench's own are never converted by the version of
    // a file read earlier.
    CTestEnvironmentConfig::resetStaticVersion();

    SCopyReader copy;
    copy.read(bytes);
    while (copy.hasNext()) {
        const SLine &line = copy.next();
        m_lineNumber = copy.lineNumber();
        processLine(line.m_text);
    }
    // Dropping an unclosed comment would lose its tests at the next save,
    // which rewrites the file without it.
    if (m_isInComment)
        throw VELM_EXC(IllegalArgumentException, MSG_COMMENT_NOT_CLOSED)
            .addData("fileName", m_fileName)
            .addData("commentStartLine", m_commentStartLine);

    if (!m_testBench)
        m_testBench = std::make_shared<CTestBench>();
    CTestSpecificationSPtr root = buildTestSpecificationTree(m_commentRoot);
    m_testBench->setTestSpecification(root);
    root->setParent(m_testBench);
}

bool CSourceCodeFile::makePrivateCopy(const std::string &fileName, std::string &tmpFileName,
                                      std::string &content)
{
    static std::atomic<unsigned int> s_copyNumber{0};
    // The copy's name keeps as much of the file's name as a name may hold.
    const std::string prefix =
        "velm_" + std::to_string(::getpid()) + "_" + std::to_string(++s_copyNumber) + "_";
    const std::string name =
        temporaryFolder() + prefix + baseName(fileName).substr(0, MAX_ENTRY_NAME_LENGTH - prefix.size());
    tmpFileName = name;
    if (name.size() > MAX_TMP_NAME_LENGTH)
        VELM_THROW(IOException, MSG_NO_TMP_FILE_NAME);

    // Only a regular file is read, whole and within the bound of a file held
    // in memory: a pipe, a device or a folder is no source.
    CFileReader source(fileName);
    if (!source.isOpen() || !source.readAll(content))
        throw VELM_EXC(IOException, MSG_CAN_NOT_OPEN_SOURCE)
            .addData("fileName", fileName)
            .addData("error", platform::errnoText(source.error()));

    // Made as a new file and readable by the owner only: a file of that name
    // that someone else made is never written, nor later deleted. A copy cut
    // short (a full disk) fails the load, so that no save writes it back.
    std::unique_ptr<CFileWriter> copy;
    try {
        copy.reset(new CFileWriter(name, MSG_CAN_NOT_OPEN_TMP, CFileWriter::E_NEW, CFileWriter::F_PRIVATE));
    } catch (const SystemException &e) {
        if (e.getErrorCode() == EEXIST)
            return false;
        throw VELM_EXC(IOException, MSG_CAN_NOT_OPEN_TMP)
            .addData("fileName", name)
            .addData("error", platform::errnoText(static_cast<int>(e.getErrorCode())));
    }
    if (!copy->write(content.data(), content.size()) || !copy->commit()) {
        if (copy->error() == EEXIST)
            return false;
        throw VELM_EXC(IOException, MSG_CAN_NOT_WRITE_TMP)
            .addData("fileName", name)
            .addData("error", platform::errnoText(copy->error()));
    }
    m_tmpFileName = name;
    return true;
}

void CSourceCodeFile::processLine(const std::string &line)
{
    if (m_isInComment) {
        if (!addTestLine(trimRight(line)))
            createYAMLObject();
        return;
    }
    if (isTestCommentStart(line)) {
        m_commentStartLine = m_lineNumber;
        m_isInComment = true;
        std::string rest = trim(line).substr(3);
        if (!rest.empty() && !addTestLine(rest))
            createYAMLObject();
    }
}

bool CSourceCodeFile::isTestCommentStart(const std::string &line)
{
    const std::string text = trim(line);
    m_isTestSpecComment = text.compare(0, 3, TEST_SPEC_OPENER) == 0;
    m_isTestBenchComment = text.compare(0, 3, TEST_BENCH_OPENER) == 0;
    m_commentText.clear();
    if (!m_isTestSpecComment && !m_isTestBenchComment)
        return false;
    m_indent.clear();
    for (char c : line) {
        if (c == ' ')
            m_indent += ' ';
        else if (c == '\t')
            m_indent += "    ";
        else
            break;
        if (m_indent.size() >= BLANKS.size())
            break;
    }
    if (m_indent.size() > BLANKS.size())
        m_indent.resize(BLANKS.size());
    m_separator = text.size() < 4 ? '\n' : ' ';
    return true;
}

bool CSourceCodeFile::addTestLine(const std::string &line)
{
    std::string text = line;
    bool isGoingOn = true;
    if (endsWithCommentEnd(text)) {
        // The blanks before "*/" belong to the mark, not to the text: the
        // writer puts " */" after the last line, and a literal block there
        // would otherwise grow by a blank at every save.
        text = trimRight(text.substr(0, text.size() - 2));
        isGoingOn = false;
        m_isInComment = false;
        m_isEndOnOwnLine = trim(text).empty();
    }
    if (!text.empty() && text[0] != ' ' && text[0] != '-')
        throw VELM_EXC(IllegalArgumentException, MSG_INVALID_LINE_START)
            .addData("invalidChar", static_cast<int>(static_cast<signed char>(text[0])))
            .addData("fileName", m_fileName)
            .addData("lineNo", m_lineNumber);
    m_commentText += text;
    m_commentText += '\n';
    return isGoingOn;
}

void CSourceCodeFile::createYAMLObject()
{
    SFileLocation location;
    location.m_startLine = m_commentStartLine;
    location.m_endLine = m_lineNumber;
    location.m_indent = static_cast<unsigned int>(m_indent.size());
    const size_t textStart = m_commentText.find_first_not_of(' ');
    location.m_textIndent =
        textStart == std::string::npos ? 0 : static_cast<unsigned int>(textStart);
    location.m_separator = m_separator;
    location.m_isEndOnOwnLine = m_isEndOnOwnLine;
    location.m_isSaved = false;

    if (!m_isTestSpecComment && !m_isTestBenchComment)
        throw VELM_EXC(IllegalArgumentException, MSG_NO_COMMENT_FLAG)
            .addData("fileName", m_fileName);
    if (m_isTestBenchComment && m_testBench)
        throw VELM_EXC(IllegalArgumentException, MSG_CONFIG_ALREADY_DEFINED)
            .addData("lineNo", m_lineNumber)
            .addData("fileName", m_fileName);

    CTestSpecificationSPtr commentSpec;
    CTestBenchSPtr bench;
    // A comment without text, or with only a note in YAML comments, holds an
    // empty list, which the parser would refuse as a key without a value.
    const bool isNoteOnly = !holdsYaml(m_commentText);
    const bool isBlank = trim(m_commentText).empty();
    if (isNoteOnly)
        m_contentlessComments.insert(m_commentStartLine);
    const std::string text = withoutTextIndent(m_commentText, location.m_textIndent);
    try {
        if (m_isTestSpecComment) {
            commentSpec = std::make_shared<CTestSpecification>();
            if (!isNoteOnly) {
                // A parse error counts the comment's lines from the opener's
                // line. When the text begins there (the opener is followed by
                // a blank), the heading "tests:" stands above that line.
                const bool isTextOnOpenerLine = m_separator == ' ';
                CYAMLUtil::parseYAMLString(
                    std::make_shared<CTestBaseReceiver>(ITestParserEventReceiverSPtr(), commentSpec),
                    "tests:\n" + text, isTextOnOpenerLine ? 0 : 1);
            }
        } else {
            bench = isBlank ? std::make_shared<CTestBench>() : CTestBench::parse(text);
        }
    } catch (const IException &error) {
        IException copy(error);
        copy.appendToDescription(m_isTestSpecComment ? MSG_ERROR_IN_TEST_SPEC
                                                     : MSG_ERROR_IN_CONFIG);
        copy.addData("testSpecCommentStart", m_commentStartLine).addData("fileName", m_fileName);
        throw copy;
    }
    if (commentSpec) {
        setLocationInSubtree(commentSpec, location);
        m_commentRoot->addChildAndSetParent(-1, commentSpec);
    } else {
        m_testBench = bench;
        m_testBench->setFileLocation(location);
        m_hasBenchComment = true;
    }
}

CTestSpecificationSPtr
CSourceCodeFile::buildTestSpecificationTree(const CTestSpecificationSPtr &commentRoot)
{
    CTestSpecificationSPtr root = std::make_shared<CTestSpecification>();
    // Linking adds no test specification to the tree, so an ID that one of
    // them alone carries names the one a search of the tree finds; only an
    // ID carried more than once needs that search, whose order decides.
    IdIndex ids;
    indexIds(commentRoot, ids);
    const TestBaseVector commentSpecs = derivedOf(commentRoot)->getElements();

    for (const CTestBaseSPtr &commentElement : commentSpecs) {
        CTestSpecificationSPtr commentSpec = CTestSpecification::cast(commentElement);
        const TestBaseVector specs = derivedOf(commentSpec)->getElements();
        for (const CTestBaseSPtr &element : specs) {
            CTestSpecificationSPtr spec = CTestSpecification::cast(element);
            spec->setFileLocation(commentSpec->getFileLocation());
            const std::string baseId = spec->getBaseId();
            if (baseId.empty()) {
                root->addChildAndSetParent(-1, spec);
                continue;
            }
            const int baseIdLine = sourceLineOf(spec, CTestSpecification::E_SECTION_BASE_ID);
            spec->setBaseId(std::string());
            CTestSpecificationSPtr base;
            auto indexed = ids.find(baseId);
            if (indexed != ids.end() && indexed->second.second == 1)
                base = indexed->second.first;
            else if (indexed != ids.end())
                base = commentRoot->findDerivedTestSpec(baseId, -1);
            if (!base) {
                // The message names the test and its base ID where the
                // reader of one line looks: the data follow on their own.
                const std::string place = " (in test '" + spec->getTestId() + "', baseId" +
                                          (baseIdLine > 0 ? ", line " + std::to_string(baseIdLine) : "") +
                                          ": '" + baseId + "')";
                IllegalArgumentException error = VELM_EXC(IllegalArgumentException, MSG_BASE_NOT_FOUND + place);
                error.addData("baseTestId", baseId)
                    .addData("fileName", m_fileName)
                    .addData("commentStartLine", spec->getFileLocation().m_startLine)
                    .addData("derivedTestSpecification\n", spec->toString())
                    .addData("testId", spec->getTestId());
                if (baseIdLine > 0)
                    error.addData("lineNo", baseIdLine);
                throw error;
            }
            if (const std::string ring = baseRing(spec, base); !ring.empty())
                throw VELM_EXC(IllegalArgumentException, MSG_BASE_RING)
                    .addData("fileName", m_fileName)
                    .addData("ring", ring);
            base->addChildAndSetParent(-1, spec);
        }
    }
    return root;
}

void CSourceCodeFile::deletePrivateCopy()
{
    if (!m_tmpFileName.empty()) {
        CFileWriter::removeFile(m_tmpFileName);
        m_tmpFileName.clear();
    }
}

void CSourceCodeFile::close()
{
    m_fileName.clear();
    deletePrivateCopy();
}

std::string CSourceCodeFile::getErrors() const
{
    std::string text;
    for (const IExceptionSPtr &error : m_errors) {
        text += error->toString();
        text += '\n';
    }
    return text;
}

void CSourceCodeFile::collectError(const IllegalArgumentException &error)
{
    m_errors.push_back(std::make_shared<IllegalArgumentException>(error));
}

// ---- writing

void CSourceCodeFile::save(CTestBenchSPtr testBench)
{
    saveAs(m_fileName, testBench, true);
}

bool CSourceCodeFile::saveAs(const std::string &fileName, CTestBenchSPtr testBench,
                             bool overwrite)
{
    m_errors.clear();
    if (m_fileName.empty())
        throw VELM_EXC(IllegalArgumentException, MSG_SAVE_NOT_OPENED)
            .addData("saveFileName", fileName);
    CTestBase::requireRecord(testBench, "testBench");
    // Written beside the target and renamed over it only after every check:
    // a failure on the way leaves the target as it was; a device or a pipe
    // takes the text directly. Without overwrite a file of the name, also
    // one made meanwhile, stays as it is.
    std::unique_ptr<CFileWriter> written;
    try {
        written.reset(new CFileWriter(platform::toNativePath(fileName), MSG_CAN_NOT_WRITE_SOURCE,
                                      overwrite ? CFileWriter::E_REPLACE : CFileWriter::E_NEW,
                                      CFileWriter::F_DEVICES));
    } catch (const SystemException &e) {
        if (!overwrite && e.getErrorCode() == EEXIST)
            return false;
        throw VELM_EXC(IOException, MSG_CAN_NOT_WRITE_SOURCE).addData("fileName", fileName);
    }
    SCopyReader copy;
    {
        if (m_tmpFileName.empty())
            throw VELM_EXC(IOException, MSG_CAN_NOT_READ_TMP).addData("tmpFileName", m_tmpFileName);
        CFileReader in(m_tmpFileName);
        if (!in.isOpen())
            throw VELM_EXC(IOException, MSG_CAN_NOT_READ_TMP).addData("tmpFileName", m_tmpFileName);
        std::string bytes;
        if (!in.readAll(bytes))
            throw VELM_EXC(IOException, MSG_CAN_NOT_READ_FROM_TMP)
                .addData("tmpFileName", m_tmpFileName);
        copy.read(bytes);
    }

    SOutput out;
    out.m_lineEnd = copy.lineEnd();
    out.m_text.reserve(copy.m_lines.size() * 40);

    CTestSpecificationSPtr root = testBench->getTestSpecification(false);
    prepareLocations(root);
    std::map<int, TestSpecForest> forests;
    groupByComment(root, -1, nullptr, forests);

    // The configuration goes to the top only when the file has no comment
    // for it; otherwise it would be there twice.
    if (!m_hasBenchComment)
        serializeTestBenchComment(out, testBench, testBench->getFileLocation());

    int idx = findTestCommentAndCopy(copy, out);
    for (;;) {
        while (idx >= 0 && m_isTestBenchComment) {
            serializeTestBench(copy, out, testBench, idx);
            idx = findTestCommentAndCopy(copy, out);
        }
        if (idx < 0)
            break;
        // A comment that no test specification names any more is dropped.
        serializeTestSpecifications(copy, out, forests[idx], root, idx);
        idx = findTestCommentAndCopy(copy, out);
    }
    serializeAtEndOfFile(out, root);
    // The text that every comment received tells whether one holds "*/";
    // only then is each record's section looked at, to name it.
    if (out.m_isCommentEndWritten) {
        m_errors.clear();
        refuseCommentEnds(testBench, root, fileName);
        throw VELM_EXC(IllegalArgumentException, MSG_COMMENT_END_IN_TEST).addData("fileName", fileName);
    }
    verifySavedFlag(root);
    refuseUnloadable(out.m_text, fileName);

    if (!written->write(out.m_text.data(), out.m_text.size()) || !written->commit()) {
        if (!overwrite && written->error() == EEXIST)
            return false;
        throw VELM_EXC(SystemException, MSG_CAN_NOT_SAVE, static_cast<DWORD>(written->error()))
            .addData("file", fileName);
    }
    m_fileName = fileName;
    return true;
}

void CSourceCodeFile::refuseCommentEnds(const CTestBenchSPtr &bench,
                                        const CTestSpecificationSPtr &spec,
                                        const std::string &fileName)
{
    if (bench) {
        CTestCasesAside aside(bench);
        const std::string section = findCommentEnd(bench, -1);
        if (!section.empty())
            throw VELM_EXC(IllegalArgumentException, MSG_COMMENT_END_IN_CONFIG)
                .addData("section", section)
                .addData("fileName", fileName);
    }
    const CTestBaseListSPtr elementList = derivedOf(spec);
    for (const CTestBaseSPtr &element : elementList->getElements()) {
        CTestSpecificationSPtr derived = CTestSpecification::cast(element);
        const std::string section = findCommentEnd(
            derived, derived->hasChildren() ? CTestSpecification::E_SECTION_TESTS : -1);
        if (!section.empty())
            throw VELM_EXC(IllegalArgumentException, MSG_COMMENT_END_IN_TEST)
                .addData("testId", derived->getTestId())
                .addData("section", section)
                .addData("fileName", fileName);
        refuseCommentEnds(CTestBenchSPtr(), derived, fileName);
    }
}

// The text is read as a load reads the file, so that a save never reports
// success for a file that its own load refuses; shapes that the writer does
// not foresee are caught here too. The version of the configuration parsed
// last stays that of the file read last.
void CSourceCodeFile::refuseUnloadable(const std::string &text, const std::string &fileName) const
{
    const std::string lastVersion = CTestEnvironmentConfig::getStaticVersion();
    CSourceCodeFile reader;
    reader.m_fileName = fileName;
    try {
        reader.readContent(text);
    } catch (const InterruptedException &) {
        CTestEnvironmentConfig::setStaticVersion(lastVersion);
        throw;
    } catch (const IException &e) {
        CTestEnvironmentConfig::setStaticVersion(lastVersion);
        throw VELM_EXC(IllegalArgumentException, MSG_SAVED_FILE_DOES_NOT_LOAD, e)
            .addData("fileName", fileName);
    }
    CTestEnvironmentConfig::setStaticVersion(lastVersion);
}

void CSourceCodeFile::prepareLocations(const CTestSpecificationSPtr &root)
{
    clearSavedFlags(root);
    const CTestBaseListSPtr elementList = derivedOf(root);
    for (const CTestBaseSPtr &element : elementList->getElements())
        propagateLocationFromIdlessBase(CTestSpecification::cast(element));
    SFileLocation first;
    if (!findFirstLocation(root, first))
        first = SFileLocation();
    root->setFileLocation(first);
    std::map<std::string, int> idCounts;
    countIds(root, idCounts);
    assignLocations(root, idCounts, true);
}

void CSourceCodeFile::assignLocations(const CTestSpecificationSPtr &node,
                                      const std::map<std::string, int> &idCounts, bool isRoot)
{
    const CTestBaseListSPtr derivedList = derivedOf(node);
    const TestBaseVector &derived = derivedList->getElements();
    if (derived.empty())
        return;
    // A base that no base ID can name (without ID, or with one that another
    // test carries too) keeps its derived tests in its own comment, which is
    // settled by now: siblings are placed before their subtrees.
    if (!isRoot && !isNamedByItsId(node, idCounts)) {
        for (const CTestBaseSPtr &element : derived) {
            CTestSpecificationSPtr spec = CTestSpecification::cast(element);
            spec->setFileLocation(node->getFileLocation());
            assignLocations(spec, idCounts, false);
        }
        return;
    }
    CTestSpecificationSPtr first = CTestSpecification::cast(derived[0]);
    if (first->getFileLocation().m_startLine == -1)
        assignCommentLocation(first);
    // Siblings never lie in a comment before that of a preceding sibling.
    SFileLocation running = first->getFileLocation();
    for (size_t k = 1; k < derived.size(); ++k) {
        CTestSpecificationSPtr spec = CTestSpecification::cast(derived[k]);
        const int line = spec->getFileLocation().m_startLine;
        if (line == -1 || line < running.m_startLine)
            spec->setFileLocation(running);
        else if (line > running.m_startLine)
            running = spec->getFileLocation();
    }
    for (const CTestBaseSPtr &element : derived)
        assignLocations(CTestSpecification::cast(element), idCounts, false);
}

void CSourceCodeFile::assignCommentLocation(CTestSpecificationSPtr &testSpec)
{
    CTestBase::requireRecord(testSpec, "testSpec");
    CTestSpecificationSPtr parent = testSpec->getParentTestSpecification();
    if (!parent)
        return;
    const int index = parent->findDerivedTestSpec(testSpec);
    if (index < 0)
        throw VELM_EXC(IOException, MSG_DERIVED_NOT_IN_PARENT)
            .addData("testSpecId", testSpec->getTestId())
            .addData("function", functionName(testSpec))
            .addData("baseTestId", parent->getTestId())
            .addData("baseFunction", functionName(parent));
    const CTestBaseListSPtr siblingsList = derivedOf(parent);
    const TestBaseVector &siblings = siblingsList->getElements();
    for (int k = index - 1; k >= 0; --k) {
        CTestSpecificationSPtr sibling = CTestSpecification::cast(siblings[k]);
        if (sibling->getFileLocation().m_startLine != -1) {
            testSpec->setFileLocation(sibling->getFileLocation());
            return;
        }
    }
    for (size_t k = static_cast<size_t>(index) + 1; k < siblings.size(); ++k) {
        CTestSpecificationSPtr sibling = CTestSpecification::cast(siblings[k]);
        if (sibling->getFileLocation().m_startLine != -1) {
            testSpec->setFileLocation(sibling->getFileLocation());
            return;
        }
    }
    testSpec->setFileLocation(parent->getFileLocation());
}

int CSourceCodeFile::findTestCommentAndCopy(SCopyReader &copy, SOutput &out)
{
    while (copy.hasNext()) {
        const SLine &line = copy.next();
        if (isTestCommentStart(line.m_text))
            return copy.lineNumber();
        out.append(line.m_text);
        out.append(line.m_end);
    }
    m_isTestSpecComment = false;
    m_isTestBenchComment = false;
    return -1;
}

int CSourceCodeFile::serializeTestBench(SCopyReader &copy, SOutput &out,
                                        const CTestBenchSPtr &bench, int idx)
{
    const SFileLocation &location = bench->getFileLocation();
    if (idx != location.m_startLine)
        collectError(VELM_EXC(IllegalArgumentException, MSG_CONFIG_LINE_MISMATCH)
                         .addData("expected", location.m_startLine)
                         .addData("foundInTmpFile", idx));
    // A note alone in the comment stays while the bench has nothing to say.
    if (!serializeTestBenchComment(out, bench, location) && m_contentlessComments.count(idx) != 0)
        return keepComment(copy, out, idx);
    // The comment's own closing line ends it, whatever the bench's record
    // says: a record of another file must not cost lines of this one.
    return skipComment(copy, idx);
}

bool CSourceCodeFile::serializeTestBenchComment(SOutput &out, const CTestBenchSPtr &bench,
                                                const SFileLocation &location)
{
    CTestCasesAside aside(bench);
    if (bench->isEmpty())
        return false;
    out.append(blanks(location.m_indent));
    out.append(TEST_BENCH_OPENER);
    out.lineEnd();
    std::ostringstream yaml;
    IEmitterSPtr emitter = std::make_shared<CYAMLEmitter>(yaml);
    emitter->setIndent(blanks(location.m_textIndent));
    emitter->startStream();
    emitter->startDocument(true);
    bench->serialize(emitter);
    emitter->endDocument(true);
    emitter->endStream();
    out.appendCommentText(yaml.str());
    if (location.m_isEndOnOwnLine)
        out.append(blanks(location.m_indent));
    out.append(" */");
    out.lineEnd();
    return true;
}

int CSourceCodeFile::serializeTestSpecifications(SCopyReader &copy, SOutput &out,
                                                 TestSpecForest &forest,
                                                 const CTestSpecificationSPtr &root, int idx)
{
    // A comment that held a note alone never had tests to lose: it stays.
    if (forest.empty())
        return m_contentlessComments.count(idx) != 0 ? keepComment(copy, out, idx)
                                                     : skipComment(copy, idx);
    const SFileLocation location = forest.front().m_testSpec->getFileLocation();
    out.append(blanks(location.m_indent));
    out.append(TEST_SPEC_OPENER);
    if (location.m_separator == '\n')
        out.lineEnd();
    serializeTestSpecsInOneComment(out, forest, root, location);
    if (location.m_isEndOnOwnLine)
        out.append(blanks(location.m_indent));
    else
        out.takeBackLineEnd();
    out.append(" */");
    out.lineEnd();
    // The comment's own closing line ends it: a record of another file must
    // not cost lines of this one.
    return skipComment(copy, idx);
}

void CSourceCodeFile::serializeTestSpecsInOneComment(SOutput &out, TestSpecForest &forest,
                                                     const CTestSpecificationSPtr &root,
                                                     const SFileLocation &location)
{
    for (size_t k = 0; k < forest.size(); ++k) {
        STestSpecNode &node = forest[k];
        // The base is the one whose derived list holds the test, whatever
        // its parent link names (a test inserted without setting it, or one
        // of another bench); a base ID that an earlier save left goes.
        // Derived tests of a base that no ID names are written under it.
        const CTestSpecificationSPtr &base = node.m_base;
        setBaseIdIfChanged(node.m_testSpec, base && base != root ? base->getTestId() : std::string());
        std::ostringstream yaml;
        IEmitterSPtr emitter = std::make_shared<CYAMLEmitter>(yaml);
        emitter->setIndent(blanks(location.m_textIndent));
        emitter->startStream();
        emitter->startDocument(true);
        emitter->sequenceStart(IEmitter::EYAML_ANY_STYLE);
        serializeTestSpecNode(emitter, node);
        if (k + 1 == forest.size())
            emitter->setEndComment(trailingCommentOf(location.m_startLine));
        emitter->sequenceEnd();
        emitter->endDocument(true);
        emitter->endStream();
        // One empty line between two tests; a comment read from the file
        // may already carry it.
        if (k > 0 && yaml.str().compare(0, 1, "\n") != 0)
            out.lineEnd();
        out.appendCommentText(yaml.str());
    }
}

std::string CSourceCodeFile::trailingCommentOf(int startLine)
{
    // The comment lines that end a test comment belong to the comment, not
    // to its last test, so they stay when that test goes.
    if (!m_commentRoot || startLine < 0)
        return std::string();
    // Looked up once for every comment of a save: indexed at the first.
    if (!m_isTrailingCommentsIndexed) {
        m_trailingComments.clear();
        for (int k = 0; k < m_commentRoot->getNoOfDerivedSpecs(); ++k) {
            CTestSpecificationSPtr commentSpec = m_commentRoot->getDerivedTestSpec(k);
            m_trailingComments.emplace(commentSpec->getFileLocation().m_startLine,
                                       commentSpec->getTrailingComment());
        }
        m_isTrailingCommentsIndexed = true;
    }
    const auto found = m_trailingComments.find(startLine);
    return found != m_trailingComments.end() ? found->second : std::string();
}

void CSourceCodeFile::serializeTestSpecNode(const IEmitterSPtr &emitter, STestSpecNode &node)
{
    const CTestSpecificationSPtr &spec = node.m_testSpec;
    spec->serializeWithoutDerived(emitter);
    spec->getFileLocation().m_isSaved = true;
    if (!node.m_children.empty()) {
        emitter->write(spec->getConstTag(CTestSpecification::E_SECTION_TESTS));
        emitter->sequenceStart(IEmitter::EYAML_BLOCK_STYLE);
        for (STestSpecNode &child : node.m_children) {
            // Written under its base, a test needs no base ID: one that an
            // earlier save wrote, when it lay in another comment, goes.
            setBaseIdIfChanged(child.m_testSpec, std::string());
            serializeTestSpecNode(emitter, child);
        }
        emitter->sequenceEnd();
    }
    emitter->writeMapEnd();
}

int CSourceCodeFile::keepComment(SCopyReader &copy, SOutput &out, int idx)
{
    const int end = skipComment(copy, idx);
    for (int number = idx; number <= end; ++number) {
        out.append(copy.line(number).m_text);
        out.append(copy.line(number).m_end);
    }
    return end;
}

int CSourceCodeFile::skipComment(SCopyReader &copy, int idx)
{
    const std::string rest = trim(trim(copy.line(idx).m_text).substr(3));
    if (endsWithCommentEnd(rest))
        return idx;
    while (copy.hasNext()) {
        const SLine &line = copy.next();
        if (endsWithCommentEnd(trimRight(line.m_text)))
            return copy.lineNumber();
    }
    throw VELM_EXC(IOException, MSG_UNEXPECTED_END)
        .addData("sourceFileName", m_fileName)
        .addData("tmpFileName", m_tmpFileName);
}

void CSourceCodeFile::serializeAtEndOfFile(SOutput &out, const CTestSpecificationSPtr &root)
{
    TestSpecForest forest;
    collectUnsaved(root, nullptr, forest);
    if (forest.empty())
        return;
    out.lineEnd();
    out.append(TEST_SPEC_OPENER);
    out.lineEnd();
    serializeTestSpecsInOneComment(out, forest, root, SFileLocation());
    out.append(" */");
    out.lineEnd();
}

void CSourceCodeFile::verifySavedFlag(const CTestSpecificationSPtr &root)
{
    const CTestBaseListSPtr elementList = derivedOf(root);
    for (const CTestBaseSPtr &element : elementList->getElements()) {
        CTestSpecificationSPtr spec = CTestSpecification::cast(element);
        if (!spec->getFileLocation().m_isSaved)
            throw VELM_EXC(IOException, MSG_NOT_ALL_SAVED)
                .addData("testId", spec->getTestId())
                .addData("function", functionName(spec))
                .addData("line", spec->getFileLocation().m_startLine);
        verifySavedFlag(spec);
    }
}

} // namespace velm
