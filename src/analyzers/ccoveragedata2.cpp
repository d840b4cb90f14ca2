/*
 * Drives the XML reader for a coverage export and keeps the statistic that was delivered last.
 * createInstance builds the object and parses at once; the content handler then calls back into
 * setCurrentStatistic, setCoverageMetaInfo and addParserWarning while the parse runs. In
 * complete-file mode the whole document is read and the held statistic is the root of a tree. In
 * streaming mode isPaused stops the parse as soon as a statistic is held, and parseNextStat
 * resumes it for the next one.
 */
#include "analyzers/ccoveragedata2.h"

#include <mutex>

#include "analyzers/ccoveragesaxcontenthandler.h"
#include "analyzers/ccoveragestatmemiterator.h"
#include "analyzers/saxparsecontext.h"
#include "core/cutil.h"
#include "core/iexception.h"

namespace velm {

namespace {

const CSAXParseContext::SReaderTexts READER_TEXTS = {"Can't parse coverage XML document!",
                                                     "velm::CCoverageData2::parse",
                                                     "velm::CCoverageData2::parseNextStat",
                                                     "Coverage export elements are nested too deep!"};

// The library is started once per process by this reader, by the first
// thread that reads; it stays started.
std::once_flag g_libraryStarted;

} // namespace

// The same words as the first entry of READER_TEXTS, but a separate literal, so a change to one
// does not reach the other.
const char *const CCoverageData2::MSG_CANT_PARSE = "Can't parse coverage XML document!";

CCoverageData2::CCoverageData2(bool isCompleteFile)
    : m_isCompleteFile(isCompleteFile), m_parseContext(new CSAXParseContext(READER_TEXTS))
{
}

// Defaulted here because the header only forward-declares CSAXParseContext, and the unique_ptr
// needs the complete type to delete it.
CCoverageData2::~CCoverageData2() = default;

CCoverageData2SPtr CCoverageData2::createInstance(const std::string &fileName, bool isCompleteFile)
{
    // The shared pointer must own the object before parse runs, since parse calls
    // shared_from_this. The constructor is private, so std::make_shared can not be used.
    CCoverageData2SPtr data(new CCoverageData2(isCompleteFile));
    data->parse(fileName);
    return data;
}

void CCoverageData2::parse(const std::string &fileName)
{
    // If the start throws, call_once leaves the flag unset and the next reader tries again.
    std::call_once(g_libraryStarted,
                   [] { CSAXParseContext::initializeLibrary(READER_TEXTS.firstParseMethod); });
    auto handler = std::make_shared<CCoverageSAXContentHandler>(shared_from_this(), m_isCompleteFile);
    m_parseContext->parseFirst(fileName, handler, [this] { return isPaused(); });
}

// In complete-file mode this stays false, so the parse runs through to the end of the document.
bool CCoverageData2::isPaused() const
{
    return !m_isCompleteFile && m_currentStatistic;
}

// While streaming, the first statistic of a step stays current and later ones queue behind it. In
// complete-file mode a new one replaces the old.
void CCoverageData2::setCurrentStatistic(const CCoverageStatistic2SPtr &stat)
{
    if (!m_isCompleteFile && m_currentStatistic)
        m_pending.push_back(stat);
    else
        m_currentStatistic = stat;
}

CCoverageStatistic2SPtr CCoverageData2::parseNextStat()
{
    // Queued statistics come earlier in the document than anything still unparsed, so they are
    // handed out before the parser moves on.
    if (!m_pending.empty()) {
        m_currentStatistic = m_pending.front();
        m_pending.pop_front();
        return m_currentStatistic;
    }
    if (!m_parseContext->isMoreToParse())
        return CCoverageStatistic2SPtr();
    // Must be emptied before parsing resumes: isPaused would otherwise be true from the start. If
    // the rest of the document holds no statistic, it stays empty and that is the result.
    m_currentStatistic.reset();
    m_parseContext->parseNext([this] { return isPaused(); });
    return m_currentStatistic;
}

CCoverageStatistic2SPtr CCoverageData2::getRoot() const
{
    if (!m_isCompleteFile)
        VELM_THROW(IllegalStateException,
                   "Root coverage statistic node is available only if complete file is parsed to memory. ");
    return m_currentStatistic;
}

CCoverageStatIteratorSPtr CCoverageData2::getIterator(CCoverageStatistic2::EAreaType areaType)
{
    if (m_isCompleteFile)
        return std::make_shared<CCoverageStatMemIterator>(shared_from_this(), areaType,
                                                          m_currentStatistic);
    return std::make_shared<CCoverageStatIterator>(shared_from_this(), areaType, m_currentStatistic);
}

// Compares the whole name exactly and stops at the first match, so later statistics with the same
// name are not looked at.
CCoverageStatistic2SPtr CCoverageData2::getStatistic(CCoverageStatistic2::EAreaType areaType,
                                                     const std::string &name)
{
    CCoverageStatIteratorSPtr iterator = getIterator(areaType);
    while (iterator->hasNext()) {
        CCoverageStatistic2SPtr stat = iterator->next();
        if (stat->getAreaName() == name)
            return stat;
    }
    return CCoverageStatistic2SPtr();
}

// Descends level by level and checks the type of each node it visits, so a tree of another shape
// throws instead of being misread. Children are linked only in complete-file mode; a streamed
// statistic has none from the handler, and the result is then empty.
CCoverageStatistic2SPtr CCoverageData2::getStatistic(const std::string &imageName, const std::string &,
                                                     const std::string &moduleName,
                                                     const std::string &functionName) const
{
    if (!m_currentStatistic)
        return CCoverageStatistic2SPtr();
    const CCoverageStatistic2 &root = *m_currentStatistic;
    for (int i = 0; i < root.getNumChildren(); ++i) {
        const CCoverageStatistic2SPtr image = root.getChild(i);
        checkStatType(image, CCoverageStatistic2::EImage);
        if (image->getAreaName() != imageName)
            continue;
        for (int j = 0; j < image->getNumChildren(); ++j) {
            const CCoverageStatistic2SPtr folder = image->getChild(j);
            // Ranges may stand beside the folders of an image and are passed over before the type
            // check, which would throw on them.
            if (folder->getAreaType() == CCoverageStatistic2::ERanges)
                continue;
            checkStatType(folder, CCoverageStatistic2::EFolder);
            for (int k = 0; k < folder->getNumChildren(); ++k) {
                const CCoverageStatistic2SPtr module = folder->getChild(k);
                checkStatType(module, CCoverageStatistic2::EModule);
                if (module->getAreaName() != moduleName)
                    continue;
                for (int m = 0; m < module->getNumChildren(); ++m) {
                    const CCoverageStatistic2SPtr function = module->getChild(m);
                    checkStatType(function, CCoverageStatistic2::EFunction);
                    const std::string &nodeName = function->getAreaName();
                    // The stored name decides how the wanted one is qualified, so it is rebuilt
                    // for each function. A name with ",," adds the image, one with '#' adds the
                    // module, and one with both adds the image first. A stored "main" has neither
                    // and is compared with functionName as given.
                    std::string wanted = functionName;
                    if (nodeName.find(",,") != std::string::npos)
                        wanted = CUtil::getQualifiedName("", wanted, imageName);
                    if (nodeName.find('#') != std::string::npos)
                        wanted = CUtil::getQualifiedName(moduleName, wanted, "");
                    if (nodeName == wanted)
                        return function;
                }
            }
        }
    }
    return CCoverageStatistic2SPtr();
}

std::string CCoverageData2::getParserWarnings() const
{
    const SAXErrorHandler *errorHandler = m_parseContext->getErrorHandler();
    if (errorHandler == nullptr)
        VELM_THROW(IllegalStateException, "Parser has already been closed!");
    return errorHandler->hasWarnings() ? errorHandler->getMessages() : std::string();
}

void CCoverageData2::closeParser()
{
    m_parseContext->close();
}

// Without an error handler the warning is dropped, whereas getParserWarnings throws in that state.
void CCoverageData2::addParserWarning(const std::string &text, uint64_t line)
{
    if (SAXErrorHandler *errorHandler = m_parseContext->getErrorHandler())
        errorHandler->addWarning(text, line);
}

// A missing statistic is reported as a bad argument, a wrong type as a bad state with both type
// numbers attached.
void checkStatType(const CCoverageStatistic2SPtr &stat, CCoverageStatistic2::EAreaType expected)
{
    if (!stat)
        VELM_THROW(IllegalArgumentException, "Coverage statistic to check is missing!");
    if (stat->getAreaType() != expected)
        throw VELM_EXC(IllegalStateException, "Invalid statistics type!")
            .addData("expectedAreaType", static_cast<int>(expected))
            .addData("foundAreaType", static_cast<int>(stat->getAreaType()));
}

} // namespace velm
