/*
 * Turns a line description (a function, file or address plus an optional search) into a file name
 * and line number. The function and file cases pick a start line and run findLine, which opens the
 * source, reads it line by line and tests each line, and lineOf then adds the offset and checks
 * the range. An address goes straight to the line lookup without a search. The open source lives
 * in the object's m_src members, so openSrc must come before readSrcLine and closeSrcSource after
 * it. File names that are not already clean absolute paths are compared with the module lists the
 * IDE gives for each partition.
 */
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "controllers/caddresscontroller.h"
#include "core/cboundedregex.h"
#include "core/cbuffer.h"
#include "core/ctextcrossing.h"

namespace velm {

namespace {

const char METHOD_GET_SOURCE_LOCATION[] = "velm::CAddressController::getSourceLocation";
const char METHOD_FIND_LINE[] = "velm::CAddressController::findLine";
const char METHOD_OPEN_SRC[] = "velm::CAddressController::openSrc";
const char METHOD_READ_SRC_LINE[] = "velm::CAddressController::readSrcLine";
const char METHOD_CLOSE_SRC_SOURCE[] = "velm::CAddressController::closeSrcSource";
const char METHOD_SEARCH_PATTERN_IN_CONTEXT[] = "velm::CAddressController::searchPatternInContext";
const char METHOD_MATCH_LINE[] = "velm::CAddressController::matchLine";

const char COMMENT_START[] = "//";
// Used as the end of the search when no range is given. The end itself is not searched, so the
// last line that can be looked at is 2147483646.
const int64_t NO_END = 0x7FFFFFFF;
// Lines count from 1; every user of a line takes it as an int.
const int64_t LAST_LINE = 0x7FFFFFFF;
// Bytes of a local source read at once.
const size_t SRC_READ_CHUNK = 64 * 1024;

// Closes the source that findLine opened on every way out of it.
class SourceCloser {
public:
    // The callback runs in the destructor, so it must not throw: destructors are noexcept by
    // default, and an escaping exception would end the program.
    SourceCloser(std::function<void()> close) : m_close(std::move(close)) {}
    ~SourceCloser() { m_close(); }
    // A copy would run the callback a second time when it is destroyed.
    SourceCloser(const SourceCloser &) = delete;
    SourceCloser &operator=(const SourceCloser &) = delete;

private:
    std::function<void()> m_close;
};

// A path as its parts: '\' taken as '/', "." parts and empty ones left
// out, and each ".." taking away the part before it.
struct SPathParts {
    // Also true for a drive path such as "C:/a"; the drive then stays in the list as the first
    // part, "C:".
    bool isAbsolute = false;
    std::vector<std::string> parts;
};

// Example: "C:\a\.\b\..\c.c" becomes absolute with the parts "C:", "a" and "c.c", because ".."
// takes "b" away again.
SPathParts pathParts(const std::string &path)
{
    const std::string slashed = CUtil::replace(path, '\\', "/");
    SPathParts result;
    // A drive counts only with a slash after it: "C:/x.c" is absolute, "C:x.c" is relative.
    result.isAbsolute = (!slashed.empty() && slashed[0] == '/') ||
                        (slashed.size() >= 3 && std::isalpha(static_cast<unsigned char>(slashed[0])) &&
                         slashed[1] == ':' && slashed[2] == '/');
    size_t position = 0;
    // The test includes the size itself, so a path ending in '/' gives one last empty part, which
    // is dropped below. An empty path ends up relative with no parts.
    while (position <= slashed.size()) {
        size_t end = slashed.find('/', position);
        if (end == std::string::npos) {
            end = slashed.size();
        }
        const std::string part = slashed.substr(position, end - position);
        // Leading ".." parts of a relative path are kept, and a second one must not cancel the
        // first: "../../x.c" stays "..", "..", "x.c".
        if (part == ".." && !result.parts.empty() && result.parts.back() != "..") {
            result.parts.pop_back();
        } else if (!part.empty() && part != "." && !(part == ".." && result.isAbsolute)) {
            result.parts.push_back(part);
        }
        position = end + 1;
    }
    return result;
}

std::string joined(const SPathParts &path)
{
    // The root slash is put back only when the first part holds no ':'. So "usr", "x.c" gives
    // "/usr/x.c" and "C:", "x.c" gives "C:/x.c". An absolute path without parts gives empty text.
    std::string text = path.isAbsolute && !path.parts.empty() && path.parts[0].find(':') == std::string::npos
                           ? "/"
                           : "";
    for (size_t k = 0; k < path.parts.size(); ++k) {
        text += (k == 0 ? "" : "/") + path.parts[k];
    }
    return text;
}

// Whether the path names the file that wanted names: the same absolute
// path; for a relative one, a path whose last parts are wanted's, or the
// path that wanted names from one of the folders (the list files' folders,
// so that a name climbing out with ".." is the list's own spelling).
bool isNamedBy(const SPathParts &path, const SPathParts &wanted, const std::vector<std::string> &folders)
{
    if (wanted.isAbsolute) {
        // The parts are compared exactly, letter case included.
        return path.isAbsolute && path.parts == wanted.parts;
    }
    // Compares from the end in whole parts: "src/main.c" names "C:/p/src/main.c", but "ain.c" does
    // not. The size test must come first, since std::equal would otherwise run past the start of a
    // shorter path.
    if (!wanted.parts.empty() && wanted.parts.size() <= path.parts.size() &&
        std::equal(wanted.parts.rbegin(), wanted.parts.rend(), path.parts.rbegin())) {
        return true;
    }
    for (const std::string &folder : folders) {
        // Example: "../lib/a.c" wanted from the folder "C:/prj/app" becomes "C:/prj/lib/a.c" and
        // names the module with that path. A relative folder can not give an absolute path, so it
        // is passed over.
        SPathParts named = pathParts(folder);
        if (!named.isAbsolute) {
            continue;
        }
        named = pathParts(joined(named) + "/" + joined(wanted));
        if (path.isAbsolute && path.parts == named.parts) {
            return true;
        }
    }
    return false;
}

// Gives an object of the plug-in interface back on every way out.
template <class T>
class Released {
public:
    // Takes over one reference; null is allowed, and the caller must not release the object
    // itself.
    explicit Released(T *object) : m_object(object) {}
    ~Released()
    {
        if (m_object != nullptr) {
            m_object->Release();
        }
    }
    // Two holders of one reference would release it twice.
    Released(const Released &) = delete;
    Released &operator=(const Released &) = delete;
    T *operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T *m_object;
};

}  // namespace

const char *const CAddressController::MSG_LINE_OUT_OF_RANGE =
    "Source line is out of range! Lines count from 1 to 2147483647.";
// Thrown by the overload that gets no test point id, when the description asks for a search by
// that id.
const char *const CAddressController::MSG_INVALID_MATCHING_TYPE =
    "Invalid matching type set for this method. Use\n"
    "    tpLocation->setMatchingType(CLineDescription::E_MATCH_PLAIN)\n"
    "or\n"
    "    tpLocation->setMatchingType(CLineDescription::E_MATCH_REG_EX)\n"
    "or call overload with testPointId as parameter.";
const char *const CAddressController::MSG_INVALID_RESOURCE_TYPE = "Invalid resource type for location!";
const char *const CAddressController::MSG_ID_AND_PATTERN =
    "Test point matching type is set to 'testPointId' but search pattern is also specified. Remove the 'pattern' "
    "tag from test point location specification.";
const char *const CAddressController::MSG_NO_TEST_POINT_ID =
    "Test point matching type is set to 'testPointId' but test point id (tag 'tpId') is not specified.";
const char *const CAddressController::MSG_EMPTY_PATTERN =
    "One of search tags (numLines, matchType, or serchContext) is specified in test point, but pattern is empty! "
    "Please specify search pattern.";
const char *const CAddressController::MSG_INVALID_REG_EX = "Invalid regular expression in test point location!";
// Thrown when the file ends before the first line to be searched. An end inside the searched range
// is reported with MSG_LINE_NOT_FOUND instead.
const char *const CAddressController::MSG_UNEXPECTED_EOF =
    "Unexpected end of file - can not read starting number of lines!";
const char *const CAddressController::MSG_LINE_NOT_FOUND = "Source line not found!";
const char *const CAddressController::MSG_CAN_NOT_OPEN = "Can not open file to locate line for test point!";
const char *const CAddressController::MSG_UNSUPPORTED_LOCATION = "Unsupported source location!";
const char *const CAddressController::MSG_CAN_NOT_READ = "Can't read source file!";
const char *const CAddressController::MSG_LINE_TOO_LONG = "Line in source file is too long!";
const char *const CAddressController::MSG_ID_IN_CODE =
    "Test point search context must not be 'code' for matching type 'test ID', because test ID can only appear in "
    "comment!";
const char *const CAddressController::MSG_INVALID_CONTEXT = "Invalid line search context for test point!";
const char *const CAddressController::MSG_INVALID_MATCH = "Invalid pattern matching type for test point!";
// Ends in a colon and a space because programFileOf appends the file name and the list of modules.
const char *const CAddressController::MSG_AMBIGUOUS_FILE =
    "The file name names several modules of the program; name the module by more of its path: ";

CLineLocation CAddressController::getSourceLocation(CLineDescriptionSPtr lineDescription,
                                                    const std::string &testPointId)
{
    // Must stay ahead of the dereference below; the overload without an id passes a null
    // description on to here.
    if (lineDescription == nullptr) {
        throw IllegalArgumentException("The line description is null.", __FILE__, __LINE__,
                                       METHOD_GET_SOURCE_LOCATION);
    }
    const CLineDescription &description = *lineDescription;
    switch (description.getResourceType()) {
    case CLineDescription::E_RESOURCE_FUNCTION: {
        const CMemAddress address = getFunctionAddress(description.getResourceName());
        const CLineLocation start = getSourceLineAtAddress(address.getAddress(), false, true);
        const int64_t line = findLine(testPointId, start.getFileName(), start.getLineNumber(), description);
        return lineOf(start.getFileName(), line, description, testPointId);
    }
    case CLineDescription::E_RESOURCE_FILE: {
        // The name is settled first, because the same spelling is used both to open the source and
        // in the location returned.
        const std::string fileName = programFileOf(description.getResourceName());
        const int64_t line = findLine(testPointId, fileName, 1, description);
        return lineOf(fileName, line, description, testPointId);
    }
    // The result is returned as it comes: the line, range, pattern and offset of the description
    // have no effect here.
    case CLineDescription::E_RESOURCE_ADDRESS:
        return getSourceLineAtAddress(static_cast<ADDRESS_64>(CUtil::aOrHex2l(description.getResourceName())),
                                      false, false);
    }
    // Reached only by a resource type outside the cases above.
    throw IllegalArgumentException(MSG_INVALID_RESOURCE_TYPE, __FILE__, __LINE__, METHOD_GET_SOURCE_LOCATION)
        .addData("resourceType", static_cast<int>(description.getResourceType()));
}

CLineLocation CAddressController::getSourceLocation(CLineDescriptionSPtr lineDescription)
{
    // Only a real search needs the id. Without a search, findLine returns before it looks at the
    // matching type, so such a description is let through.
    if (lineDescription != nullptr && lineDescription->isSearch() &&
        lineDescription->getMatchingType() == CLineDescription::E_MATCH_TEST_POINT_ID) {
        throw IllegalArgumentException(MSG_INVALID_MATCHING_TYPE, __FILE__, __LINE__, METHOD_GET_SOURCE_LOCATION);
    }
    return getSourceLocation(lineDescription, std::string());
}

CLineLocation CAddressController::lineOf(const std::string &fileName, int64_t line,
                                         const CLineDescription &lineDescription,
                                         const std::string &testPointId) const
{
    // In 64 bits: an offset near the limits must not wrap.
    const int64_t reported = line + lineDescription.getLineOffset();
    if (reported < 1 || reported > LAST_LINE) {
        throw IllegalArgumentException(MSG_LINE_OUT_OF_RANGE, __FILE__, __LINE__, METHOD_GET_SOURCE_LOCATION)
            .addData("line", reported)
            .addData("testPointId", testPointId)
            .addData("location", "\n" + lineDescription.toString());
    }
    // The range check above makes this narrowing lossless.
    return CLineLocation(fileName, static_cast<DWORD>(reported));
}

// Gives the spelling under which the program knows a file. Several matching modules are an error,
// while no match leaves the name as it was given.
std::string CAddressController::programFileOf(const std::string &fileName)
{
    const SPathParts wanted = pathParts(fileName);
    // An absolute path already in its plain form needs no question to the IDE. "C:\a\b.c" does not
    // pass, since joined gives "C:/a/b.c", and so it is looked up among the modules.
    if (wanted.isAbsolute && joined(wanted) == fileName) {
        return fileName;
    }
    const StrVector named = modulesNamed(fileName);
    // Applies to bare names too: "main.c" in two folders is refused rather than settled by list
    // order.
    if (named.size() > 1) {
        std::string listed;
        for (const std::string &module : named) {
            listed += (listed.empty() ? "" : ", ") + module;
        }
        throw IllegalArgumentException(MSG_AMBIGUOUS_FILE + fileName + " (" + listed + ")", __FILE__, __LINE__,
                                       METHOD_GET_SOURCE_LOCATION)
            .addData("fileName", fileName)
            .addData("modules", listed);
    }
    // A bare name with a single match is returned as given; only a name with a folder in it is
    // replaced by the path of its module.
    const bool isBare = fileName.find_first_of("/\\") == std::string::npos;
    return named.empty() || isBare ? fileName : named.front();
}

// Returns the module paths that fileName names, each spelling once and in the order of the
// partitions. If modules is given, it receives the path of each listed module, matching or not.
StrVector CAddressController::modulesNamed(const std::string &fileName, StrVector *modules)
{
    StrVector named;
    // Cleared before the early returns, so the caller never sees entries from an earlier call.
    if (modules != nullptr) {
        modules->clear();
    }
    // The modules of every partition, asked of the IDE without a recorded
    // line: this is a detail of the search, which records no line either.
    solvane::DuvalinkEclipse *eclipse = nullptr;
    try {
        eclipse = _getDuvalinkEclipse();
    } catch (const IOException &) {
        return named;
    }
    solvane::IConfiguration *rawConfiguration = nullptr;
    const HRESULT configured = eclipse->GetConfiguration(0, &rawConfiguration);
    // Wrapped before the result is checked, so that the early return below gives the object back
    // as well.
    const Released<solvane::IConfiguration> configuration(rawConfiguration);
    if (configured != S_OK || !configuration || configuration->Partitions() == nullptr) {
        return named;
    }
    const int partitions = configuration->Partitions()->size();
    std::vector<std::string> listFolders;
    for (int partition = 0; partition < partitions; ++partition) {
        solvane::IPartition *each = configuration->Partitions()->at(partition);
        // These folders serve names relative to a list file. A partition without a path adds none,
        // but its modules are still searched below.
        if (each != nullptr && each->Path() != nullptr) {
            listFolders.push_back(each->Path());
        }
    }
    const SPathParts wanted = pathParts(fileName);
    for (int partition = 0; partition < partitions; ++partition) {
        solvane::IGlobals *rawGlobals = nullptr;
        const HRESULT listed = eclipse->GetGlobals(solvane::DuvalinkEclipse::gvfModules,
                                                   static_cast<DWORD>(partition), &rawGlobals);
        // Lives for one pass of the loop. The list taken from it is used only within that pass,
        // and the paths are copied into strings.
        const Released<solvane::IGlobals> globals(rawGlobals);
        // A failed request counts as an empty list, so one partition that can not be read does not
        // stop the search in the others.
        solvane::IModules *list = listed == S_OK && globals ? globals->Modules() : nullptr;
        const int count = list != nullptr ? list->size() : 0;
        for (int k = 0; k < count; ++k) {
            solvane::IModule *module = list->at(k);
            if (module == nullptr) {
                continue;
            }
            // Folder and name are put together without a separator, so the folder has to bring its
            // own final slash. A null half counts as empty.
            const std::string path = std::string(module->Path() != nullptr ? module->Path() : "") +
                                     (module->Name() != nullptr ? module->Name() : "");
            // A header that several partitions include is one file.
            if (modules != nullptr && std::find(modules->begin(), modules->end(), path) == modules->end()) {
                modules->push_back(path);
            }
            // The quick look for a repeated path comes first and spares the costlier comparison of
            // parts.
            if (std::find(named.begin(), named.end(), path) == named.end() &&
                isNamedBy(pathParts(path), wanted, listFolders)) {
                named.push_back(path);
            }
        }
    }
    return named;
}

int64_t CAddressController::findLine(const std::string &testPointId, const std::string &fileName,
                                     int64_t startLine, const CLineDescription &lineDescription)
{
    // In 64 bits: a start line and range near the limits must not wrap.
    const int64_t requested = startLine + lineDescription.getLine();
    const int64_t end =
        lineDescription.getLinesRange() == 0 ? NO_END : requested + lineDescription.getLinesRange();
    // Without a search the file is not opened at all, and the line may lie below 1; lineOf checks
    // it.
    if (!lineDescription.isSearch()) {
        return requested;
    }
    // Lines count from 1: a start above the file begins with its first line,
    // so that the line found is reported by its real number.
    const int64_t first = requested < 1 ? 1 : requested;

    std::string pattern = lineDescription.getSearchPattern();
    // A search by id is a plain text search for the prefix followed by the id, so a pattern of its
    // own would contradict it.
    if (lineDescription.getMatchingType() == CLineDescription::E_MATCH_TEST_POINT_ID) {
        if (!pattern.empty()) {
            throw IllegalArgumentException(MSG_ID_AND_PATTERN, __FILE__, __LINE__, METHOD_FIND_LINE)
                .addData("testPointId", testPointId)
                .addData("location", "\n" + lineDescription.toString());
        }
        if (testPointId.empty()) {
            throw IllegalArgumentException(MSG_NO_TEST_POINT_ID, __FILE__, __LINE__, METHOD_FIND_LINE)
                .addData("testPointId", testPointId)
                .addData("location", "\n" + lineDescription.toString());
        }
        pattern = TEST_POINT_ID_PREFIX + testPointId;
    }
    // Must follow the id case above, which starts from an empty pattern and fills it in.
    if (pattern.empty()) {
        throw IllegalArgumentException(MSG_EMPTY_PATTERN, __FILE__, __LINE__, METHOD_FIND_LINE)
            .addData("testPointId", testPointId)
            .addData("location", "\n" + lineDescription.toString());
    }
    // Compiled once for the whole search, and refused before the file is read.
    std::unique_ptr<CBoundedRegex> regex;
    if (lineDescription.getMatchingType() == CLineDescription::E_MATCH_REG_EX) {
        regex.reset(new CBoundedRegex(pattern));
        if (!regex->getError().empty()) {
            throw IllegalArgumentException(MSG_INVALID_REG_EX, __FILE__, __LINE__, METHOD_FIND_LINE)
                .addData("regEx", pattern)
                .addData("testPointId", testPointId)
                .addData("exception", regex->getError());
        }
    }

    const CLineDescription::EFileLocation fileLocation = lineDescription.getFileLocation();
    // Opened before the closer exists: if openSrc throws, there is nothing left for the closer to
    // close.
    openSrc(fileLocation, fileName, testPointId);
    // The test is needed because readSrcLine closes a local file itself after a read error before
    // it throws.
    SourceCloser closer([this, fileLocation] {
        if (m_srcFile.isOpen() || m_srcBuffer != nullptr) {
            closeSrcSource(fileLocation);
        }
    });

    std::string text;
    for (int64_t skipped = 1; skipped < first; ++skipped) {
        if (!readSrcLine(fileLocation, text, MAX_SRC_LINE_LEN, fileName, testPointId)) {
            throw IOException(MSG_UNEXPECTED_EOF, __FILE__, __LINE__, METHOD_FIND_LINE)
                .addData("fileName", fileName)
                .addData("locationId", testPointId);
        }
    }
    bool isFound = false;
    int64_t lineNumber = first;
    while (lineNumber < end) {
        if (!readSrcLine(fileLocation, text, MAX_SRC_LINE_LEN, fileName, testPointId)) {
            break;
        }
        // The line feed is not part of the searched text. The last line of a local file may come
        // without one.
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        try {
            isFound = searchPatternInContext(testPointId, lineDescription.getSearchContext(), text,
                                             lineDescription.getMatchingType(), pattern, regex.get());
        } catch (IllegalArgumentException &e) {
            // A line the pattern can not be run on is named.
            throw e.addData("fileName", fileName).addData("line", lineNumber);
        }
        // Leaves before the count goes up, so lineNumber is still the line that matched.
        if (isFound) {
            break;
        }
        ++lineNumber;
    }
    if (!isFound) {
        throw IllegalArgumentException(MSG_LINE_NOT_FOUND, __FILE__, __LINE__, METHOD_FIND_LINE)
            .addData("location", "\n" + lineDescription.toString());
    }
    return lineNumber;
}

// Sets up the state readSrcLine works on. A local file is opened and later read in chunks, while a
// remote one is fetched whole into a buffer.
void CAddressController::openSrc(CLineDescription::EFileLocation fileLocation, const std::string &fileName,
                                 const std::string &testPointId)
{
    switch (fileLocation) {
    case CLineDescription::ELocalHost: {
        const std::string uxPath = CUtil::replace(fileName, '\\', "/");
        // Bytes left from a read that ended in an exception must not become the start of the next
        // file.
        m_srcPending.clear();
        m_srcPendingStart = 0;
        if (!m_srcFile.open(uxPath)) {
            const int error = m_srcFile.error();
            throw IOException(MSG_CAN_NOT_OPEN, __FILE__, __LINE__, METHOD_OPEN_SRC)
                .addData("fileName", fileName)
                .addData("uxPath", uxPath)
                .addData("locationId", testPointId)
                .addData("retVal", error);
        }
        return;
    }
    case CLineDescription::ECorvaneHost: {
        solvane::DuvalinkEclipse *eclipse = _getDuvalinkEclipse();
        IBuffer *buffer = CBuffer::create();
        DWORD param1 = 0;
        DWORD param2 = 0;
        const HRESULT result = eclipse->RemoteFileOperation(
            solvane::DuvalinkEclipse::rfoRead, VELM_C_STRING(fileName, "fileName"), &param1, &param2, buffer);
        if (result != S_OK) {
            // The buffer does not belong to the object yet, so it is given back here.
            // throwException has to leave the method, as the lines below would otherwise store the
            // released buffer.
            buffer->Release();
            StrStrMap params;
            params["srcLocation"] = "1";
            params["fileName"] = fileName;
            params["locationId"] = testPointId;
            throwException(result, "", &params, __FILE__, __LINE__, METHOD_OPEN_SRC);
        }
        // From here the object owns the buffer, and closeSrcSource releases it. The read position
        // points into its data and is valid only as long as it is held.
        m_srcBuffer = buffer;
        m_srcReadPos = reinterpret_cast<const char *>(buffer->Data());
        m_srcBytesLeft = buffer->Size();
        m_srcLinesRead = 0;
        return;
    }
    }
    throw IllegalArgumentException(MSG_UNSUPPORTED_LOCATION, __FILE__, __LINE__, METHOD_OPEN_SRC)
        .addData("sourceLocation", static_cast<int>(fileLocation));
}

// Fetches the next line and returns false at the end of the source. bufferSize limits only the
// remote case.
bool CAddressController::readSrcLine(CLineDescription::EFileLocation fileLocation, std::string &line,
                                     int bufferSize, const std::string &fileName, const std::string &testPointId)
{
    line.clear();
    switch (fileLocation) {
    case CLineDescription::ELocalHost: {
        // Whole lines whatever their length, so that a long line counts once.
        for (;;) {
            // The pending text may hold many lines: from "ab\ncd" the first call takes "ab\n" and
            // moves the start to 3, and "cd" waits for more bytes or the end of the file.
            const size_t feed = m_srcPending.find('\n', m_srcPendingStart);
            if (feed != std::string::npos) {
                line.assign(m_srcPending, m_srcPendingStart, feed + 1 - m_srcPendingStart);
                m_srcPendingStart = feed + 1;
                break;
            }
            // What is left without a line feed is the last line. Later calls find nothing after it
            // and return false.
            if (m_srcFile.isAtEnd()) {
                line.assign(m_srcPending, m_srcPendingStart, std::string::npos);
                m_srcPendingStart = m_srcPending.size();
                break;
            }
            // Used bytes are removed only when more are needed, so the text is shifted once per
            // chunk and not once per line.
            m_srcPending.erase(0, m_srcPendingStart);
            m_srcPendingStart = 0;
            const size_t start = m_srcPending.size();
            m_srcPending.resize(start + SRC_READ_CHUNK);
            // Grown by a full chunk to give the read its room, then cut back to the bytes that
            // really came.
            m_srcPending.resize(start + m_srcFile.read(&m_srcPending[start], SRC_READ_CHUNK));
            if (m_srcFile.error() != 0) {
                m_srcFile.close();
                throw IOException(MSG_CAN_NOT_READ, __FILE__, __LINE__, METHOD_READ_SRC_LINE)
                    .addData("fileName", fileName)
                    .addData("locationId", testPointId);
            }
        }
        // A blank line still holds its line feed, so empty text can only mean the end of the file.
        if (line.empty()) {
            return false;
        }
        // Text mode on the IDE's platform drops the CR of a CR LF.
        if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') {
            // "ab\r\n" has four characters; the one at index 2 goes and "ab\n" remains.
            line.erase(line.size() - 2, 1);
        }
        return true;
    }
    case CLineDescription::ECorvaneHost: {
        if (m_srcBytesLeft == 0) {
            return false;
        }
        const void *lineEnd = std::memchr(m_srcReadPos, '\n', m_srcBytesLeft);
        const size_t length =
            lineEnd != nullptr ? static_cast<size_t>(static_cast<const char *>(lineEnd) - m_srcReadPos) : m_srcBytesLeft;
        // With a bufferSize of 100, 98 characters pass and 99 are refused. bufferSize must be at
        // least 2, or the cast would turn a negative limit into a huge one.
        if (length > static_cast<size_t>(bufferSize - 2)) {
            throw IllegalArgumentException(MSG_LINE_TOO_LONG, __FILE__, __LINE__, METHOD_READ_SRC_LINE)
                .addData("line", m_srcLinesRead)
                .addData("maxSrcLineLen", bufferSize)
                .addData("fileName", fileName);
        }
        line.assign(m_srcReadPos, length);
        line.push_back('\n');
        // The feed is counted only if it is there; otherwise the unsigned rest would wrap below
        // zero. "ab\ncd" takes 3 bytes, then 2, and leaves 0.
        const size_t consumed = lineEnd != nullptr ? length + 1 : length;
        m_srcReadPos += consumed;
        m_srcBytesLeft -= consumed;
        ++m_srcLinesRead;
        return true;
    }
    }
    throw IllegalArgumentException(MSG_UNSUPPORTED_LOCATION, __FILE__, __LINE__, METHOD_READ_SRC_LINE)
        .addData("sourceLocation", static_cast<int>(fileLocation));
}

void CAddressController::closeSrcSource(CLineDescription::EFileLocation fileLocation)
{
    switch (fileLocation) {
    case CLineDescription::ELocalHost:
        m_srcFile.close();
        m_srcPending.clear();
        m_srcPendingStart = 0;
        return;
    case CLineDescription::ECorvaneHost:
        // The pointer is cleared after the release, so a second call does not release the buffer
        // again.
        if (m_srcBuffer != nullptr) {
            m_srcBuffer->Release();
            m_srcBuffer = nullptr;
        }
        // It pointed into the buffer just released.
        m_srcReadPos = nullptr;
        m_srcBytesLeft = 0;
        m_srcLinesRead = 0;
        return;
    }
    throw IllegalArgumentException(MSG_UNSUPPORTED_LOCATION, __FILE__, __LINE__, METHOD_CLOSE_SRC_SOURCE)
        .addData("sourceLocation", static_cast<int>(fileLocation));
}

bool CAddressController::searchPatternInContext(const std::string &testPointId,
                                                CLineDescription::ESearchContext searchContext,
                                                const std::string &text, CLineDescription::EMatchingType matchingType,
                                                const std::string &pattern, const CBoundedRegex *regex)
{
    switch (searchContext) {
    case CLineDescription::E_SEARCH_ANY:
        return matchLine(testPointId, text, matchingType, pattern, regex);
    case CLineDescription::E_SEARCH_CODE: {
        if (matchingType == CLineDescription::E_MATCH_TEST_POINT_ID) {
            throw IllegalStateException(MSG_ID_IN_CODE, __FILE__, __LINE__, METHOD_SEARCH_PATTERN_IN_CONTEXT)
                .addData("testPointId", testPointId)
                .addData("searchContext", static_cast<int>(searchContext));
        }
        // "x = 1; // init" is searched as "x = 1; ". Without a comment, find gives npos and substr
        // keeps the whole line.
        return matchLine(testPointId, text.substr(0, text.find(COMMENT_START)), matchingType, pattern, regex);
    }
    case CLineDescription::E_SEARCH_COMMENT: {
        const size_t comment = text.find(COMMENT_START);
        // The text handed on starts with the slashes themselves, so a pattern may include them. A
        // line without a comment does not match.
        return comment != std::string::npos &&
               matchLine(testPointId, text.substr(comment), matchingType, pattern, regex);
    }
    }
    throw IllegalStateException(MSG_INVALID_CONTEXT, __FILE__, __LINE__, METHOD_SEARCH_PATTERN_IN_CONTEXT)
        .addData("testPointId", testPointId)
        .addData("searchContext", static_cast<int>(searchContext));
}

bool CAddressController::matchLine(const std::string &testPointId, const std::string &text,
                                   CLineDescription::EMatchingType matchingType, const std::string &pattern,
                                   const CBoundedRegex *regex)
{
    switch (matchingType) {
    case CLineDescription::E_MATCH_PLAIN:
    // An id needs no handling of its own here, because findLine has already built the pattern from
    // prefix and id.
    case CLineDescription::E_MATCH_TEST_POINT_ID:
        return text.find(pattern) != std::string::npos;
    case CLineDescription::E_MATCH_REG_EX:
        // findLine passes the expression it compiled once; without one, the pattern is compiled
        // again for each line.
        if (regex != nullptr) {
            return regex->matchesPart(text);
        }
        return CBoundedRegex(pattern).matchesPart(text);
    }
    throw IllegalStateException(MSG_INVALID_MATCH, __FILE__, __LINE__, METHOD_MATCH_LINE)
        .addData("testPointId", testPointId)
        .addData("matchingType", static_cast<int>(matchingType));
}

}  // namespace velm
