/*
 * Turns the SAX events of a coverage export into statistics, source lines, asm lines and the
 * information block. startElement opens objects and sets the context, characters gathers text, and
 * endElement has handleEnd store that text in the innermost open object. Open statistics lie on a
 * stack: in complete-file mode each is added to its parent and the images root is delivered at its
 * end, while in streaming mode each is delivered on its own. Delivery goes to CCoverageData2,
 * which uses it to pause the parse.
 */
#include "analyzers/ccoveragesaxcontenthandler.h"


#include "analyzers/ccoveragedata2.h"
#include "analyzers/ccoveragestatistic2src.h"
#include "analyzers/xml2str.h"
#include "core/cutil.h"
#include "core/iexception.h"

namespace velm {

namespace {

typedef CCoverageStatistic2 S;

// Every element name that the vocabulary knows; each element's name is
// looked up once, at its start.
enum EElement {
    // Stands for names that are not in the table; ending such an element leads to a warning.
    E_OTHER,
    E_IMAGES, E_IMAGE, E_FOLDER, E_MODULE, E_FN, E_LN, E_A, E_R, E_RANGES,
    E_COVERAGE, E_INFO, E_SRC, E_L, E_AL, E_ASM,
    E_NAME, E_ID, E_DATE, E_TIME, E_SOFTWARE, E_HARDWARE, E_DESCRIPTION, E_COMMENT,
    E_S, E_M, E_N, E_Y, E_T, E_MN,
    E_LX, E_B, E_BX, E_CN, E_CN1, E_CN0, E_CN01, E_EC, E_E, E_CL, E_CLX,
    E_TEXT, E_ABS_PATH, E_REL_PATH, E_SN, E_LXN, E_BXN
};

// The table is built on the first call and then shared. A new element needs both an enumerator and
// a row here, or it is looked up as E_OTHER. One name can have several meanings: l is a source
// line inside src but a line count inside a statistic, so the context decides, not the id.
const CXmlNameTable &elementNames()
{
    static const CXmlNameTable names(
        {{"images", E_IMAGES}, {"image", E_IMAGE}, {"folder", E_FOLDER}, {"module", E_MODULE},
         {"fn", E_FN}, {"ln", E_LN}, {"a", E_A}, {"r", E_R}, {"ranges", E_RANGES},
         {"coverage", E_COVERAGE}, {"info", E_INFO}, {"src", E_SRC}, {"l", E_L}, {"al", E_AL},
         {"asm", E_ASM}, {"name", E_NAME}, {"id", E_ID}, {"date", E_DATE}, {"time", E_TIME},
         {"software", E_SOFTWARE}, {"hardware", E_HARDWARE}, {"description", E_DESCRIPTION},
         {"comment", E_COMMENT}, {"s", E_S}, {"m", E_M}, {"n", E_N}, {"y", E_Y}, {"t", E_T},
         {"mn", E_MN}, {"lx", E_LX}, {"b", E_B}, {"bx", E_BX}, {"cn", E_CN}, {"cn1", E_CN1},
         {"cn0", E_CN0}, {"cn01", E_CN01}, {"ec", E_EC}, {"e", E_E}, {"cl", E_CL},
         {"clx", E_CLX}, {"text", E_TEXT}, {"abs_path", E_ABS_PATH}, {"rel_path", E_REL_PATH},
         {"sn", E_SN}, {"lxn", E_LXN}, {"bxn", E_BXN}},
        E_OTHER);
    return names;
}

// Asm lines are made this many at a time in one block.
const size_t ASM_LINES_PER_BLOCK = 64;

} // namespace

// Numbers of the export keep the low 32 bits of their value. Plain digits
// are read here; CUtil reads, or refuses with its messages, every other text.
int32_t CCoverageSAXContentHandler::textAsInt32()
{
    uint64_t value = 0;
    if (!readDecimalDigits(m_chars.data(), m_chars.size(), value))
        value = static_cast<uint64_t>(CUtil::a2l(text()));
    // The cut keeps the lower half of the value: 4294967297 becomes 1, and 4294967295 becomes -1.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// The result refers to a buffer that the next call overwrites, so a caller has to use or copy it
// before calling again.
const std::string &CCoverageSAXContentHandler::text()
{
    m_chars.copyTo(m_text);
    return m_text;
}

CCoverageData2 *CCoverageSAXContentHandler::liveData() const
{
    // A test of the weak link costs no locking, unlike taking it for every
    // element; the object can not go while its parse calls this handler.
    return m_data.expired() ? nullptr : m_dataObject;
}

CCoverageStatistic2AsmSPtr CCoverageSAXContentHandler::newAsmLine()
{
    // A line shares the ownership of its block: the block lives while any of
    // its lines is held. Lines hold no pointers, so no block can hold itself.
    if (!m_asmBlock || m_asmBlock->size() == ASM_LINES_PER_BLOCK) {
        m_asmBlock = std::make_shared<std::vector<CCoverageStatistic2Asm>>();
        // The reserve keeps the vector from moving its elements, to which the lines already handed
        // out point. The 65th line therefore starts a new block instead of growing this one.
        m_asmBlock->reserve(ASM_LINES_PER_BLOCK);
    }
    m_asmBlock->emplace_back();
    return CCoverageStatistic2AsmSPtr(m_asmBlock, &m_asmBlock->back());
}


CCoverageSAXContentHandler::CCoverageSAXContentHandler(const CCoverageData2SPtr &data,
                                                       bool isCompleteFile)
    : m_locator(nullptr), m_data(data), m_dataObject(data.get()), m_isCompleteFile(isCompleteFile), m_inSourceBlock(false),
      m_inAsmBlock(false), m_documentEnded(false)
{
}

CCoverageSAXContentHandler::~CCoverageSAXContentHandler() = default;

// A SAX parser may deliver the text of one element in several pieces, so they are appended. The
// buffer is cleared at each element start only; at the end of a container it can still hold its
// last child's text, which the container cases do not read.
void CCoverageSAXContentHandler::characters(const XMLCh *const chars, const XMLSize_t length)
{
    m_chars.append(chars, length);
}

void CCoverageSAXContentHandler::endDocument()
{
    m_documentEnded = true;
}

// Needs the entry that startElement has just put on m_openElements. m_statistics and m_delivered
// grow and shrink together, one flag per open statistic. When streaming images > image > folder,
// the start of image delivers images and the start of folder delivers image; a second image
// delivers nothing, as images is already marked.
void CCoverageSAXContentHandler::startStatistic(const CCoverageStatistic2SPtr &node)
{
    if (!m_statistics.empty()) {
        if (m_isCompleteFile) {
            m_statistics.back()->addChild(node);
        } else if (!m_delivered.back()) {
            // A statistic is delivered before the first one nested in it.
            if (CCoverageData2 *data = liveData())
                data->setCurrentStatistic(m_statistics.back());
            m_delivered.back() = true;
        }
    }
    // Pushed only after the parent was dealt with, because back() has to be the parent until then.
    m_statistics.push_back(node);
    m_delivered.push_back(false);
    m_openElements.back().pushedStatistic = true;
}

void CCoverageSAXContentHandler::startElement(const XMLCh *const, const XMLCh *const localname,
                                              const XMLCh *const, const xercesc::Attributes &)
{
    const EElement element = static_cast<EElement>(elementNames().find(localname));
    m_chars.clear();
    // Comes before the switch, since startStatistic marks the top entry as having pushed a
    // statistic.
    m_openElements.push_back(SOpenElement{element, false});
    switch (element) {
    case E_IMAGES:
        startStatistic(std::make_shared<S>(S::EImages));
        break;
    case E_IMAGE:
        startStatistic(std::make_shared<CCoverageStatistic2Src>(S::EImage));
        break;
    case E_FOLDER:
        startStatistic(std::make_shared<CCoverageStatistic2Src>(S::EFolder));
        break;
    case E_MODULE:
        startStatistic(std::make_shared<CCoverageStatistic2Src>(S::EModule));
        break;
    case E_FN:
        startStatistic(std::make_shared<S>(S::EFunction));
        break;
    // Inside an asm block ln is a line of disassembly for the open statistic; elsewhere it is a
    // statistic of its own.
    case E_LN:
        if (m_inAsmBlock)
            m_asmLine = newAsmLine();
        else
            startStatistic(std::make_shared<CCoverageStatistic2Src>(S::ESrcLine));
        break;
    // Inside an asm or src block this element carries an address, which handleEnd reads as text,
    // so no statistic is opened.
    case E_A:
        if (!m_inAsmBlock && !m_inSourceBlock)
            startStatistic(std::make_shared<S>(S::EAsm));
        break;
    case E_R:
        startStatistic(std::make_shared<S>(S::ERange));
        break;
    case E_RANGES:
        startStatistic(std::make_shared<S>(S::ERanges));
        break;
    case E_INFO:
        m_metaInfo = std::make_shared<CCoverageMetaInfo>();
        break;
    case E_SRC:
        m_inSourceBlock = true;
        break;
    // Outside a src block l is a number of the open statistic and is read at its end.
    case E_L:
        if (m_inSourceBlock)
            m_sourceLine = std::make_shared<CCoverageSource>();
        break;
    case E_AL:
        if (m_sourceLine)
            m_instructionLine = std::make_shared<CCoverageSource>();
        break;
    case E_ASM:
        m_inAsmBlock = true;
        break;
    // The remaining elements bring only text, so there is nothing to do until they end.
    default:
        break;
    }
}

void CCoverageSAXContentHandler::endElement(const XMLCh *const, const XMLCh *const localname,
                                            const XMLCh *const)
{
    // When the data object is gone the element is not evaluated, but its entry is still popped
    // below, so the stack keeps matching the document.
    CCoverageData2 *data = liveData();
    try {
        if (data)
            handleEnd(*data, localname);
    } catch (const IException &cause) {
        // The position is taken from the locator before the new exception is built; without a
        // locator the texts are empty and the numbers 0.
        const std::string file = m_locator ? xml2str(m_locator->getSystemId()) : std::string();
        const std::string publicId = m_locator ? xml2str(m_locator->getPublicId()) : std::string();
        const uint64_t line = m_locator ? m_locator->getLineNumber() : 0;
        const uint64_t column = m_locator ? m_locator->getColumnNumber() : 0;
        if (!m_openElements.empty())
            m_openElements.pop_back();
        throw VELM_EXC(IOException, "XML Parser error!", cause)
            .addData("file", file)
            .addData("publicId", publicId)
            .addData("line", line)
            .addData("column", column)
            .addData("path", openPath())
            .addData("elementText", m_chars.str());
    }
    // Popped only now, because handleEnd reads the top entry to learn which element ends.
    if (!m_openElements.empty())
        m_openElements.pop_back();
}

// Open statistics named app and main.c give "/app/main.c"; with none open the path is empty.
std::string CCoverageSAXContentHandler::openPath() const
{
    std::string path;
    for (const CCoverageStatistic2SPtr &node : m_statistics)
        path += "/" + node->getAreaName();
    return path;
}

void CCoverageSAXContentHandler::warn(CCoverageData2 &data, const std::string &text) const
{
    data.addParserWarning(text, m_locator ? m_locator->getLineNumber() : 0);
}

// Tests the contexts from special to general, and the order matters because names repeat. An m
// inside an al belongs to the instruction line, inside an l to the source line, and inside an asm
// line to that line. Each branch returns, so an element is used once.
void CCoverageSAXContentHandler::handleEnd(CCoverageData2 &data, const XMLCh *localname)
{
    // The library ends the element that started last, so its start's entry
    // is the top one.
    const EElement element =
        m_openElements.empty() ? E_OTHER : static_cast<EElement>(m_openElements.back().element);
    const bool pushedByItsStart = !m_openElements.empty() && m_openElements.back().pushedStatistic;

    // Comes before the general info branch, which would warn about it. The reset ends the info
    // context; otherwise the elements that follow would be taken as information texts.
    if (element == E_INFO) {
        data.setCoverageMetaInfo(m_metaInfo);
        m_metaInfo.reset();
        return;
    }
    if (m_metaInfo) {
        switch (element) {
        case E_NAME: m_metaInfo->setName(text()); break;
        case E_ID: m_metaInfo->setId(text()); break;
        case E_DATE: m_metaInfo->setDate(text()); break;
        case E_TIME: m_metaInfo->setTime(text()); break;
        case E_SOFTWARE: m_metaInfo->setSoftware(text()); break;
        case E_HARDWARE: m_metaInfo->setHardware(text()); break;
        case E_DESCRIPTION: m_metaInfo->setDescription(text()); break;
        case E_COMMENT: m_metaInfo->setComment(text()); break;
        default: warn(data, "Unknown node in info node: " + xml2str(localname)); break;
        }
        return;
    }
    if (element == E_SRC) {
        m_inSourceBlock = false;
        return;
    }
    // Has to come before the statistic values, where l means the number of lines. The finished
    // line goes to the innermost open statistic.
    if (element == E_L && m_inSourceBlock) {
        // Without an open statistic there is nothing to add the line to.
        if (m_sourceLine && !m_statistics.empty())
            m_statistics.back()->addSourceLineInfo(m_sourceLine);
        m_sourceLine.reset();
        m_instructionLine.reset();
        return;
    }
    // Tested before the source line because both are set inside an al. The al's own end attaches
    // the instruction and clears it, after which s, n, id and m go to the source line again.
    if (m_instructionLine) {
        switch (element) {
        case E_S: m_instructionLine->setSourceLineText(text()); break;
        case E_M: m_instructionLine->setCoverageMarker(CCoverageSource::markerStr2Enum(text())); break;
        case E_A: m_instructionLine->setAddress(text()); break;
        case E_AL:
            if (m_sourceLine)
                m_sourceLine->addAsmOpCodeInfo(m_instructionLine);
            m_instructionLine.reset();
            break;
        default: warn(data, "Unknown node in '<src><l><al>' node: " + xml2str(localname)); break;
        }
        return;
    }
    if (m_sourceLine) {
        switch (element) {
        case E_S: m_sourceLine->setSourceLineText(text()); break;
        case E_N: m_sourceLine->setSourceLineNumber(textAsInt32()); break;
        case E_ID: m_sourceLine->setId(text()); break;
        case E_M: m_sourceLine->setCoverageMarker(CCoverageSource::markerStr2Enum(text())); break;
        case E_L: break;
        default: warn(data, "Unknown node in '<src>' node: " + xml2str(localname)); break;
        }
        return;
    }
    if (element == E_ASM) {
        m_inAsmBlock = false;
        return;
    }
    // Caught here because the switch further down treats ln as the end of a statistic.
    if (element == E_LN && m_inAsmBlock) {
        if (m_asmLine && !m_statistics.empty())
            m_statistics.back()->addAsmLine(m_asmLine);
        m_asmLine.reset();
        return;
    }
    if (m_asmLine) {
        switch (element) {
        case E_Y:
            // An empty element leaves the type as it was. Only the first character counts, so "AB"
            // sets 'A'.
            if (!m_chars.empty())
                m_asmLine->setLineType(text()[0]);
            break;
        case E_M: m_asmLine->setCoverageMarker(CCoverageSource::markerStr2Enum(text())); break;
        case E_A: m_asmLine->setAddress(text()); break;
        case E_T: m_asmLine->setLineText(text()); break;
        case E_N:
            if (!m_chars.empty())
                m_asmLine->setLineNumber(textAsInt32());
            break;
        case E_MN: m_asmLine->setModuleName(text()); break;
        default: warn(data, "Unknown node in '<asm>' node: " + xml2str(localname)); break;
        }
        return;
    }
    switch (element) {
    case E_IMAGE:
    case E_FOLDER:
    case E_MODULE:
    case E_FN:
    case E_LN:
    case E_A:
    case E_R:
    case E_RANGES:
        // An end whose start pushed nothing leaves the stack as it is.
        if (pushedByItsStart) {
            // While streaming, a statistic with another nested in it was delivered when that one
            // started; one without is delivered here, so each is delivered once. In complete-file
            // mode it is already in its parent's tree.
            if (!m_isCompleteFile && !m_delivered.back())
                data.setCurrentStatistic(m_statistics.back());
            m_statistics.pop_back();
            m_delivered.pop_back();
        }
        return;
    case E_IMAGES:
        if (pushedByItsStart) {
            // The images element has to be the outermost statistic. An images nested in another
            // ends with two on the stack and throws with stackSize 2.
            if (m_statistics.size() != 1)
                throw VELM_EXC(IllegalStateException,
                               "There should be exactly one element on XML node stack!")
                    .addData("stackSize", static_cast<uint64_t>(m_statistics.size()));
            // In complete-file mode no flag is set earlier, so the root is delivered here and
            // becomes what getRoot returns.
            if (!m_delivered.back())
                data.setCurrentStatistic(m_statistics.back());
            m_statistics.pop_back();
            m_delivered.pop_back();
        }
        return;
    default:
        break;
    }
    // With no special context left, the element is a value of the innermost open statistic.
    if (!m_statistics.empty()) {
        if (!handleStatisticValue(element))
            warn(data, "Unknown node in statistic node: " + xml2str(localname));
        return;
    }
    // The coverage element encloses the others and carries nothing to store, so its end passes
    // without a warning.
    if (element != E_COVERAGE)
        warn(data, "Unknown node in coverage XML file: " + xml2str(localname));
}

// Needs an open statistic, which handleEnd checks first. Returns false for an element it does not
// know, and the caller turns that into a warning. While streaming, a value that follows a nested
// statistic still reaches its owner, although that was delivered before.
bool CCoverageSAXContentHandler::handleStatisticValue(int element)
{
    S &top = *m_statistics.back();
    switch (element) {
    case E_NAME: top.setAreaName(text()); break;
    case E_ID: top.setId(text()); break;
    case E_L: top.setLinesAll(textAsInt32()); break;
    case E_LX: top.setLinesExecuted(textAsInt32()); break;
    case E_B: top.setBytesAll(textAsInt32()); break;
    case E_BX: top.setBytesExecuted(textAsInt32()); break;
    case E_CN: top.setConditionsAll(textAsInt32()); break;
    case E_CN1: top.setConditionsTrue(textAsInt32()); break;
    case E_CN0: top.setConditionsFalse(textAsInt32()); break;
    case E_CN01: top.setConditionsBoth(textAsInt32()); break;
    case E_EC: top.setExecutionCount(textAsInt32()); break;
    case E_E: top.setItemsCount(textAsInt32()); break;
    case E_CL: top.setCallCount(textAsInt32()); break;
    case E_CLX: top.setExecutedCallCount(textAsInt32()); break;
    // Both elements fill the same field, so if a statistic has both, the later one wins.
    case E_TEXT:
    case E_ABS_PATH: top.setTextOrAbsPath(text()); break;
    case E_REL_PATH: top.setRelPath(text()); break;
    case E_SN: top.setLineNumber(textAsInt32()); break;
    // Known but not stored; listed so that they cause no warning.
    case E_LXN:
    case E_BXN: break;
    default: return false;
    }
    return true;
}

} // namespace velm
