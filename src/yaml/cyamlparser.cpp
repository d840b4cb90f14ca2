/*
 * Turns YAML text from a file or a string into calls on a content handler. The engine pulls bytes
 * through readHandler from a VelmYAMLInput; parse fetches events, checks their nesting, sends them
 * through m_mover, which may hold them back, and gives the ready ones to handOver and dispatch.
 * Syntax errors, excess nesting and an IException from the handler become a ParserException whose
 * place is rendered by the input's getErrorText, while an exception from reading is rethrown as it
 * was. The handler must be set before parse, and one parser object takes one input.
 */
#include "yaml/cyamlparser.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>

#include "core/cinterruptcheck.h"
#include "core/iexception.h"

namespace velm {

using namespace yaml;

namespace {

const int ERROR_INDENTATION = 6;
// How many lines of a string input are indented in an error text.
const int ERROR_TEXT_LINE_LIMIT = 10000;
const char *const ERROR_BANNER = "\n----------------------^----------------------\n"
                                 "---------------------/ \\---------------------\n"
                                 "--------------------/   \\--------------------\n\n";

// The number of a data item of the exception ("__key__: 12"), when it has one.
bool dataNumber(const IException &e, const std::string &key, uint32_t &number)
{
    // The first such label in the data counts. Nine digits at most are accepted, so that the
    // number fits 32 bits and stoul can not overflow; ten digits or none give false and leave the
    // number alone.
    const std::string &data = e.getData();
    const std::string label = "__" + key + "__: ";
    size_t at = data.find(label);
    if (at == std::string::npos)
        return false;
    at += label.size();
    size_t end = at;
    while (end < data.size() && data[end] >= '0' && data[end] <= '9')
        ++end;
    if (end == at || end - at > 9)
        return false;
    number = static_cast<uint32_t>(std::stoul(data.substr(at, end - at)));
    return true;
}

// Counts lines and columns over the raw bytes of an input up to an offset,
// as the engine counts its marks: a column is one character, a line ends at
// LF, CR, CR LF, NEL, LS or PS, and a byte order mark counts for nothing.
class CPlaceCounter {
public:
    explicit CPlaceCounter(uint64_t offset) : m_offset(offset) {}

    // Takes the next bytes of the input; false once the offset is reached.
    bool feed(const unsigned char *bytes, size_t count)
    {
        // Bytes go in one at a time, so a character split between two buffers is put together in
        // m_pending. A character still incomplete at the offset is not counted.
        for (size_t k = 0; k < count && m_seen < m_offset; ++k) {
            m_pending.push_back(static_cast<char>(bytes[k]));
            ++m_seen;
            decode();
        }
        return !isDone();
    }
    bool isDone() const { return m_seen >= m_offset; }
    uint32_t line() const { return m_line; }
    uint32_t column() const { return m_column; }

private:
    enum EEncoding { E_UNKNOWN, E_UTF8, E_UTF16LE, E_UTF16BE };

    unsigned char pending(size_t k) const { return static_cast<unsigned char>(m_pending[k]); }

    void decode()
    {
        if (m_encoding == E_UNKNOWN && !chooseEncoding())
            return;
        if (m_encoding == E_UTF8) {
            const unsigned char lead = pending(0);
            const size_t width = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            if (m_pending.size() < width)
                return;
            // The shifted mask keeps the payload bits of the lead byte. For 0xC3 0xA9 the width is
            // 2 and the mask 0x1F, which leaves 3; shifted by six and joined with 0x29 this gives
            // 0xE9.
            uint32_t code = width == 1 ? lead : lead & (0x7F >> width);
            for (size_t k = 1; k < width; ++k)
                code = (code << 6) | (pending(k) & 0x3F);
            character(code);
        } else {
            if (m_pending.size() < 2)
                return;
            const uint32_t unit = unitAt(0);
            // A high surrogate waits for its other half, so that the four bytes count as one
            // column. Passing on the first unit alone is enough, as it can not be a line end.
            if (unit >= 0xD800 && unit <= 0xDBFF && m_pending.size() < 4)
                return;
            character(unit);
        }
        m_pending.clear();
    }

    uint32_t unitAt(size_t k) const
    {
        return m_encoding == E_UTF16LE ? pending(k) | (pending(k + 1) << 8)
                                       : (pending(k) << 8) | pending(k + 1);
    }

    // The engine reads a byte order mark from the first bytes; without one
    // the input is UTF-8.
    bool chooseEncoding()
    {
        // A first byte that can not begin a mark settles UTF-8 at once. 0xFF, 0xFE and 0xEF wait
        // for more bytes, and three bytes that form no mark mean UTF-8 as well; those bytes are
        // kept, since they are content.
        const size_t held = m_pending.size();
        if (held >= 2 && pending(0) == 0xFF && pending(1) == 0xFE) {
            m_encoding = E_UTF16LE;
        } else if (held >= 2 && pending(0) == 0xFE && pending(1) == 0xFF) {
            m_encoding = E_UTF16BE;
        } else if (held >= 3 && pending(0) == 0xEF && pending(1) == 0xBB && pending(2) == 0xBF) {
            m_encoding = E_UTF8;
        } else if (held >= 3 || (held >= 1 && pending(0) != 0xFF && pending(0) != 0xFE &&
                                 pending(0) != 0xEF)) {
            m_encoding = E_UTF8;
            return true;
        } else {
            return false;
        }
        // The mark is dropped and false returned, so that decode does not count it as a character.
        m_pending.clear();
        return false;
    }

    void character(uint32_t code)
    {
        // The CR has already ended the line, so the LF after it is skipped. For "a", CR, LF, "b"
        // the line goes up once, to 1, and the column ends at 1.
        const bool isAfterCarriageReturn = m_isAfterCarriageReturn;
        m_isAfterCarriageReturn = code == '\r';
        if (code == '\n' && isAfterCarriageReturn)
            return;
        if (code == '\r' || code == '\n' || code == 0x85 || code == 0x2028 || code == 0x2029) {
            ++m_line;
            m_column = 0;
        } else {
            ++m_column;
        }
    }

    uint64_t m_offset;
    uint64_t m_seen = 0;
    EEncoding m_encoding = E_UNKNOWN;
    // The bytes of a character not complete yet.
    std::string m_pending;
    bool m_isAfterCarriageReturn = false;
    uint32_t m_line = 0;
    uint32_t m_column = 0;
};

} // namespace

// ---------------------------------------------------------------- readers

YamlFileReader::YamlFileReader(const std::string &fileName, int seekPosition)
    : m_seekPosition(seekPosition), m_fileName(fileName)
{
    if (!m_file.open(fileName)) {
        throw VELM_EXC(IOException, "Can not open file with test specification!")
            .addData("file", fileName)
            .addData("errno", m_file.error());
    }
    if (seekPosition < 0 || !m_file.seek(static_cast<uint64_t>(seekPosition))) {
        // Taken before the file is closed, so that the error reported is the one of the seek. A
        // negative position is refused without trying it, hence the error number set by hand.
        const int error = seekPosition < 0 ? EINVAL : m_file.error();
        m_file.close();
        throw VELM_EXC(IOException, "Can not seek file with test specification!")
            .addData("file", fileName)
            .addData("seekPos", seekPosition)
            .addData("errno", error);
    }
}

size_t YamlFileReader::read(unsigned char *buffer, size_t room)
{
    const size_t count = m_file.read(buffer, room);
    // The count alone does not tell a failed read from the end of the file, so the error is asked
    // for after each read.
    if (m_file.error() != 0) {
        throw VELM_EXC(IOException, "Can not read file with test specification!")
            .addData("file", m_fileName)
            .addData("errno", m_file.error());
    }
    return count;
}

std::string YamlFileReader::getErrorText(uint32_t line, uint32_t column,
                                         const std::string &problem, int)
{
    // Gives place and problem only, without quoting the file. The line comes in counted from 0 and
    // is shown from 1; it counts from the seek position, where reading began.
    return "[Line: " + std::to_string(line + 1) + "  Col: " + std::to_string(column) + "]" +
           "\n" + "Error: " + problem;
}

bool YamlFileReader::placeOfOffset(uint64_t offset, uint32_t &line, uint32_t &column)
{
    // Reads the input a second time from where parsing began, as the offset counts from there.
    // This moves the file position, so it fits only after a parse has failed. When false is
    // returned, line and column are untouched.
    if (!m_file.isOpen() || !m_file.seek(static_cast<uint64_t>(m_seekPosition)))
        return false;
    CPlaceCounter counter(offset);
    unsigned char buffer[64 * 1024];
    while (!counter.isDone()) {
        const size_t count = m_file.read(buffer, sizeof(buffer));
        if (count == 0)
            break;
        counter.feed(buffer, count);
    }
    if (!counter.isDone())
        return false;
    line = counter.line();
    column = counter.column();
    return true;
}

YamlStringReader::YamlStringReader(const std::string &text, int firstLine)
    : m_text(text), m_position(0), m_firstLine(firstLine)
{
}

size_t YamlStringReader::read(unsigned char *buffer, size_t room)
{
    // As a file's reader does: the engine pulls a chunk at a time, also
    // within one huge scalar.
    CInterruptCheck::throwIfInterrupted();
    size_t count = std::min(room, m_text.size() - m_position);
    // A count of 0 is how the engine learns that the input has ended.
    if (count == 0)
        return 0;
    std::memcpy(buffer, m_text.data() + m_position, count);
    m_position += count;
    return count;
}

bool YamlStringReader::placeOfOffset(uint64_t offset, uint32_t &line, uint32_t &column)
{
    // An offset equal to the size is accepted: it is the place just after the last byte.
    if (offset > m_text.size())
        return false;
    CPlaceCounter counter(offset);
    counter.feed(reinterpret_cast<const unsigned char *>(m_text.data()), static_cast<size_t>(offset));
    line = counter.line();
    column = counter.column();
    return true;
}

std::string YamlStringReader::getErrorText(uint32_t line, uint32_t column,
                                           const std::string &problem, int indentation)
{
    const std::string indent(static_cast<size_t>(indentation), ' ');
    const std::string marker =
        column == 0 ? indent + "^" : std::string(indentation + column - 1, ' ') + "^";
    auto errorBlock = [&](const std::string &mark) {
        return mark + "\n" + indent + "Error: " + problem + ERROR_BANNER;
    };

    std::string body = indent;
    body.reserve(m_text.size() * 2);
    uint32_t counter = 0;
    int lineFeeds = 0;
    size_t start = 0;
    bool atLimit = false;
    while (true) {
        size_t feed = m_text.find('\n', start);
        if (feed == std::string::npos) {
            body.append(m_text, start, std::string::npos);
            break;
        }
        body.append(m_text, start, feed + 1 - start);
        start = feed + 1;
        if (counter == line)
            body += errorBlock(marker);
        ++counter;
        if (++lineFeeds == ERROR_TEXT_LINE_LIMIT) {
            // The rest is appended in one piece without indentation. An error on a line past the
            // limit gets no block in the text, but the closing line still names its place.
            body.append(m_text, start, std::string::npos);
            atLimit = true;
            break;
        }
        body += indent;
    }
    // Either the line in question has no line feed of its own or it lies past the end of the text.
    // No block has been written yet in both cases, and the leading line feed ends the last line
    // first.
    if (!atLimit && counter <= line)
        body += errorBlock("\n" + marker);
    // A line before the first one counted (a heading the caller put above
    // the text) is shown as the first.
    const int64_t shownLine = std::max<int64_t>(1, static_cast<int64_t>(line) + m_firstLine);
    return "\n" + indent + "---\n" + body + "\n" + indent + "---\n" + indent + "[Line: " +
           std::to_string(shownLine) + "  Col: " + std::to_string(column) + "]" + "\n";
}

// ----------------------------------------------------------------- parser

namespace {

// Carries an exception of an input's read through the engine, which must
// not be unwound: the engine sees a failed read and the parse rethrows.
struct ReadContext {
    VelmYAMLInput *input;
    std::exception_ptr failure;
};

} // namespace

CYAMLParser::CYAMLParser() : m_handler(nullptr)
{
    if (!yaml_parser_initialize(&m_parser))
        VELM_THROW(IllegalStateException, "Can not initialize the YAML parser!");
}

CYAMLParser::~CYAMLParser()
{
    yaml_parser_delete(&m_parser);
}

int CYAMLParser::readHandler(void *data, unsigned char *buffer, uint32_t room, uint32_t *count)
{
    ReadContext *context = static_cast<ReadContext *>(data);
    *count = 0;
    try {
        *count = static_cast<uint32_t>(context->input->read(buffer, room));
    } catch (...) {
        context->failure = std::current_exception();
        // Zero reports a failed read. The end of the input is a success with a count of 0, so the
        // two must not be mixed up.
        return 0;
    }
    return 1;
}

void CYAMLParser::parseString(const std::string &text, int firstLine)
{
    YamlStringReader reader(text, firstLine);
    parse(reader);
}

void CYAMLParser::parseFile(const std::string &fileName, int seekPosition)
{
    YamlFileReader reader(fileName, seekPosition);
    parse(reader);
}

std::string CYAMLParser::getErrorTypeText() const
{
    // Indexed by the engine's error code, so the order of the texts must follow the codes 0 to 7.
    // Another code gets a general text, and a missing problem text is replaced, as a null pointer
    // can not be appended.
    static const char *const TEXTS[] = {"OK",
                                        "Cannot allocate or reallocate a block of memory.",
                                        "Cannot read or decode the input stream.",
                                        "Cannot scan the input stream.",
                                        "Cannot parse the input stream.",
                                        "Cannot compose a YAML document.",
                                        "Cannot write to the output stream.",
                                        "Cannot emit a YAML stream."};
    int error = static_cast<int>(m_parser.error);
    std::string text = error >= 0 && error <= 7 ? TEXTS[error] : "Unknown error.";
    return text + " " + (m_parser.problem ? m_parser.problem : "(no problem text)");
}

void CYAMLParser::parse(VelmYAMLInput &input)
{
    if (!m_handler)
        VELM_THROW(IllegalStateException, "The content handler of the YAML parser is not set!");
    // A read handler that is set shows that this object has begun a parse before, even one that
    // failed. Its engine state is not reset, so another input needs a new CYAMLParser.
    if (m_parser.read_handler)
        VELM_THROW(IllegalStateException, "A YAML parser reads one input only!");
    m_mover.setDocumentComments(m_handler->keepsDocumentComment());
    // The engine keeps a pointer to this local, so it must not be asked to read once parse has
    // returned.
    ReadContext context{&input, nullptr};
    yaml_parser_set_input(&m_parser, readHandler, &context);
    bool isDone = false;
    unsigned eventsSinceInterruptCheck = 0;
    while (true) {
        if (++eventsSinceInterruptCheck >= EVENTS_PER_INTERRUPT_CHECK) {
            eventsSinceInterruptCheck = 0;
            CInterruptCheck::throwIfInterrupted();
        }
        yaml_event_t event;
        if (!yaml_parser_parse(&m_parser, &event)) {
            yaml_event_delete(&event);
            // Tested first, because the engine knows only that a read failed: the input's own
            // exception, an interrupt for instance, would otherwise be reported as a syntax error.
            if (context.failure)
                std::rethrow_exception(context.failure);
            // The reader decodes ahead of the scanner: its failure is placed
            // at the byte it refused, not where the scanner stands.
            uint32_t line = m_parser.mark.line;
            uint32_t column = m_parser.mark.column;
            // When the offset can not be placed, line and column keep the scanner's position from
            // above.
            if (m_parser.error == YAML_READER_ERROR)
                input.placeOfOffset(m_parser.problem_offset, line, column);
            throw VELM_EXC(ParserException, "YAML syntax error")
                .addData("testSpecification",
                         input.getErrorText(line, column, getErrorTypeText(), ERROR_INDENTATION));
        }
        // Done before the push, while the event still belongs to this function: checkDepth deletes
        // it before it raises.
        checkDepth(event, input);
        // Worked out now, because the push gives the event away.
        bool end = event.type == YAML_STREAM_END_EVENT || event.type == YAML_NO_EVENT;
        if (!m_mover.push(event))
            VELM_THROW(IllegalStateException, "Out of memory while moving YAML comments!");
        yaml_event_t ready;
        // One push may make no event ready, or several, so the queue is emptied each time.
        while (m_mover.pop(ready)) {
            if (isDone) {
                // Events after the first document are not wanted, but they own memory and still
                // have to be deleted.
                yaml_event_delete(&ready);
                continue;
            }
            // Noted before handOver, which deletes the event and with it the type.
            bool isDocumentEnd = ready.type == YAML_DOCUMENT_END_EVENT;
            handOver(ready, input);
            isDone = m_isFirstDocumentOnly && isDocumentEnd;
        }
        if (end || isDone)
            break;
    }
}

void CYAMLParser::checkDepth(yaml_event_t &event, VelmYAMLInput &input)
{
    if (event.type == YAML_SEQUENCE_END_EVENT || event.type == YAML_MAPPING_END_EVENT) {
        --m_depth;
        return;
    }
    if (event.type != YAML_SEQUENCE_START_EVENT && event.type != YAML_MAPPING_START_EVENT)
        return;
    // With a limit of n, n open collections pass and the start of the next one raises.
    if (++m_depth <= MAX_NESTING_DEPTH)
        return;
    const yaml_mark_t mark = event.start_mark;
    yaml_event_delete(&event);
    throw VELM_EXC(ParserException, "YAML collections are nested too deep!")
        .addData("line", mark.line + 1)
        .addData("nestingLimit", MAX_NESTING_DEPTH)
        .addData("testSpecification",
                 input.getErrorText(mark.line, mark.column,
                                    "Collections may be nested at most " +
                                        std::to_string(MAX_NESTING_DEPTH) + " levels deep.",
                                    ERROR_INDENTATION));
}

// Takes over the event and deletes it once on each path, whether dispatch returns or throws. An
// IException is wrapped with the place in the input and passed along as the cause; other
// exceptions go on unchanged.
void CYAMLParser::handOver(yaml_event_t &event, VelmYAMLInput &input)
{
    try {
        dispatch(event);
    } catch (const IException &e) {
        // Deleting the event clears its marks too: its place is read first.
        const yaml_mark_t mark = failureMark(event, e);
        yaml_event_delete(&event);
        const char *description = "Illegal argument";
        // Any other kind of IException keeps the first description.
        if (dynamic_cast<const IOException *>(&e))
            description = "IO error";
        else if (dynamic_cast<const IllegalStateException *>(&e))
            description = "Illegal state";
        throw VELM_EXC(ParserException, description, e)
            .addData("testSpecification",
                     input.getErrorText(static_cast<uint32_t>(mark.line),
                                        static_cast<uint32_t>(mark.column), e.what(),
                                        ERROR_INDENTATION));
    } catch (...) {
        yaml_event_delete(&event);
        throw;
    }
    yaml_event_delete(&event);
}

yaml_mark_t CYAMLParser::failureMark(const yaml_event_t &event, const IException &e) const
{
    // The reader stands events ahead of the one handed over (comments are
    // settled first), so its position would name a later line. An error
    // that names the text it refused (its start line, 1-based, and column)
    // is placed there; else the node that was being read.
    uint32_t line = 0;
    uint32_t column = 0;
    yaml_mark_t mark = event.start_mark;
    if (dataNumber(e, "startLine", line) && line > 0 && dataNumber(e, "startCol", column)) {
        mark.line = line - 1;
        mark.column = column;
        return mark;
    }
    // The handler is given the event's start mark and may overwrite it; if it does not, the
    // event's own place is reported.
    m_handler->getFailedNodeMark(mark);
    return mark;
}

// Handlers see the event only during the call, as handOver deletes it afterwards; what they want
// to keep they must take before returning.
void CYAMLParser::dispatch(yaml_event_t &event)
{
    switch (event.type) {
    case YAML_NO_EVENT:
        break;
    case YAML_STREAM_START_EVENT:
        m_handler->streamStart(event.data.stream_start.encoding);
        break;
    case YAML_STREAM_END_EVENT:
        m_handler->streamEnd();
        break;
    case YAML_DOCUMENT_START_EVENT: {
        yaml_version_directive_t *version = event.data.document_start.version_directive;
        // Without a version directive the handler gets 0 and 0.
        m_handler->documentStart(version ? version->major : 0, version ? version->minor : 0,
                                 event.data.document_start.tag_directives.start,
                                 event.data.document_start.tag_directives.end);
        break;
    }
    case YAML_DOCUMENT_END_EVENT:
        // Passed on before documentEnd, while the document is still open for the handler. No
        // comment means no call.
        if (const char *comment = reinterpret_cast<const char *>(
                yaml_comment_get_text(&event.new_line_comment)))
            m_handler->documentComment(comment);
        m_handler->documentEnd();
        break;
    case YAML_ALIAS_EVENT:
        m_handler->alias(event);
        break;
    case YAML_SCALAR_EVENT:
        m_handler->scalar(event);
        break;
    case YAML_SEQUENCE_START_EVENT:
        m_handler->sequenceStart(event);
        break;
    case YAML_SEQUENCE_END_EVENT:
        m_handler->sequenceEnd();
        break;
    case YAML_MAPPING_START_EVENT:
        m_handler->mappingStart(event, m_parser.mark.line);
        break;
    case YAML_MAPPING_END_EVENT:
        m_handler->mappingEnd();
        break;
    default:
        // Raised within handOver, so the event is deleted and the exception wrapped just like one
        // from the handler.
        VELM_THROW(ParserException, "Unknown event type: ", static_cast<int>(event.type));
    }
}

} // namespace velm
