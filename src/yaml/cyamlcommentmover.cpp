/*
 * Sorts the comment text of a YAML event stream by running the events through two queues. push()
 * takes an event, lifts its comment text off and spreads that text over m_pending, m_heldEndOfLine
 * and the deferred strings; an event with no text, met while none waits, goes through passOn()
 * instead. m_held is either empty or begins with a scalar or alias whose end-of-line comment may
 * still grow. release() writes that comment and moves the queue to m_ready, from which pop() hands
 * events out. One push() can make no event ready or several, and the stream end event is what
 * frees the last ones.
 */
#include "yaml/cyamlcommentmover.h"

#include <cstring>

namespace velm {

using namespace yaml;

namespace {

std::string commentOf(const yaml_comment_t &comment)
{
    if (!comment.start || comment.last <= comment.start)
        return std::string();
    return std::string(reinterpret_cast<const char *>(comment.start),
                       static_cast<size_t>(comment.last - comment.start));
}

// Builds the text in a temporary engine comment and copies that to the target. Empty text counts
// as success and clears the target if it has a buffer.
bool setComment(yaml_comment_t &comment, const std::string &text)
{
    if (text.empty()) {
        if (comment.start)
            yaml_comment_clear(&comment);
        return true;
    }
    yaml_comment_t source;
    std::memset(&source, 0, sizeof(source));
    // The extra byte is for the closing zero, which last leaves out: "# a" takes 4 bytes and has a
    // length of 3.
    if (!yaml_comment_initialize(&source, static_cast<uint32_t>(text.size() + 1)))
        return false;
    std::memcpy(source.start, text.data(), text.size());
    source.start[text.size()] = '\0';
    source.last = source.pointer = source.start + text.size();
    yaml_comment_copy(&comment, &source);
    yaml_comment_delete(&source);
    return comment.start != nullptr;
}

bool isEmpty(const yaml_comment_t &comment)
{
    return !comment.start || comment.last <= comment.start;
}

bool holdsComments(const yaml_event_t &event)
{
    return event.type == YAML_SCALAR_EVENT || event.type == YAML_ALIAS_EVENT;
}

// A mapping value left out (after a key without ":", say) has no text, and
// the reader places it at the token after it: the comment lines read with it
// stood before that token, not above the value.
bool isOmittedValue(const yaml_event_t &event, bool isMappingValue)
{
    // A quoted empty string is a value that somebody wrote, and its style keeps it out here; so
    // does an anchor or a tag.
    return isMappingValue && event.type == YAML_SCALAR_EVENT && event.data.scalar.length == 0 &&
           event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE && !event.data.scalar.anchor &&
           !event.data.scalar.tag;
}

yaml_event_t takeOver(yaml_event_t &event)
{
    // The copy and the record share the same heap pointers, so the record is zeroed to leave one
    // owner.
    yaml_event_t taken = event;
    std::memset(static_cast<void *>(&event), 0, sizeof(event));
    return taken;
}

} // namespace

CYAMLCommentMover::~CYAMLCommentMover()
{
    // Events that were not popped still belong to the queues. Iteration starts at the queue's
    // front index, so those already handed out are not deleted again.
    for (CEventQueue *queue : {&m_held, &m_ready})
        for (yaml_event_t &event : *queue)
            yaml_event_delete(&event);
}

void CYAMLCommentMover::add(const std::string &text)
{
    if (text.empty())
        return;
    // Deferred text came earlier in the input, so it is placed first. The order matters for the
    // test below too, since it can fill m_pending and so send this text to the waiting lines.
    resolveDeferred();
    if (!m_held.empty() && m_pending.empty())
        m_heldEndOfLine += text;
    else
        m_pending += text;
}

void CYAMLCommentMover::resolveDeferred()
{
    // The members are emptied before add() runs, because add() calls back into this method; the
    // inner call then finds nothing and the recursion ends.
    std::string deferred, lines;
    deferred.swap(m_deferred);
    lines.swap(m_deferredLines);
    add(deferred);
    m_pending += lines;
}

bool CYAMLCommentMover::isMappingValue(const yaml_event_t &event)
{
    switch (event.type) {
    case YAML_SCALAR_EVENT:
    case YAML_ALIAS_EVENT:
    case YAML_SEQUENCE_START_EVENT:
    case YAML_MAPPING_START_EVENT: {
        // The parent's flag flips before a new level is pushed. In "a: {b: c}" the key a gives
        // false, the inner mapping gives true and sets the outer level back to expecting a key,
        // then b gives false and c true.
        const bool value = !m_levels.empty() && m_levels.back().m_isAtValue;
        if (!m_levels.empty() && m_levels.back().m_isMapping)
            m_levels.back().m_isAtValue = !value;
        if (event.type == YAML_SEQUENCE_START_EVENT)
            m_levels.push_back({false, false});
        else if (event.type == YAML_MAPPING_START_EVENT)
            m_levels.push_back({true, false});
        return value;
    }
    case YAML_SEQUENCE_END_EVENT:
    case YAML_MAPPING_END_EVENT:
        if (!m_levels.empty())
            m_levels.pop_back();
        return false;
    default:
        return false;
    }
}

bool CYAMLCommentMover::push(yaml_event_t &source)
{
    yaml_event_t event = takeOver(source);
    // isMappingValue() changes m_levels, so it has to run once for each event, before the short
    // way out below; a skipped event would swap keys and values from there on.
    const bool omittedValue = isOmittedValue(event, isMappingValue(event));
    if (isEmpty(event.new_line_comment) && isEmpty(event.end_of_line_comment) &&
        m_pending.empty() && m_deferred.empty() && m_deferredLines.empty())
        return passOn(event);
    const std::string newLine = commentOf(event.new_line_comment);
    const std::string endOfLine = commentOf(event.end_of_line_comment);
    // The first bytes, up to the split, belong to what came before the event, the rest to the
    // event itself. With a split of 4, "# a\n# b" gives "# a\n" and "# b". The limit keeps
    // substr() from throwing on a split past the end.
    const size_t endOfLineSplit =
        std::min<size_t>(event.end_of_line_comment_before, endOfLine.size());
    const size_t newLineSplit = std::min<size_t>(event.new_line_comment_before, newLine.size());
    if (event.new_line_comment.start)
        yaml_comment_clear(&event.new_line_comment);
    if (event.end_of_line_comment.start)
        yaml_comment_clear(&event.end_of_line_comment);
    const std::string own = endOfLine.substr(endOfLineSplit);

    add(endOfLine.substr(0, endOfLineSplit));
    if (holdsComments(event)) {
        std::string ownLine, linesAfter;
        if ((!m_deferred.empty() || !m_deferredLines.empty()) &&
            event.start_mark.line == m_deferredLine) {
            ownLine.swap(m_deferred);
            linesAfter.swap(m_deferredLines);
        } else {
            resolveDeferred();
        }
        // The previous scalar must be settled before m_heldEndOfLine is overwritten for this one
        // further down.
        if (!release()) {
            yaml_event_delete(&event);
            return false;
        }
        m_pending += newLine.substr(0, newLineSplit);
        if (omittedValue && ownLine.empty() && own.empty()) {
            // Its comment lines go on to the next item (a comment on its
            // line stands after them, so they stay above it then).
            m_pending += linesAfter + newLine.substr(newLineSplit);
        } else {
            if (!setComment(event.new_line_comment, m_pending)) {
                yaml_event_delete(&event);
                return false;
            }
            // Comment lines read while looking past the scalar follow it.
            m_pending = linesAfter + newLine.substr(newLineSplit);
        }
        m_heldEndOfLine = ownLine + own;
        m_held.push_back(event);
        return true;
    }

    const std::string linesBefore = newLine.substr(0, newLineSplit);
    const std::string linesAfter = newLine.substr(newLineSplit);
    if (!linesBefore.empty()) {
        resolveDeferred();
        m_pending += linesBefore;
    }
    const bool starts = event.type == YAML_MAPPING_START_EVENT ||
                        event.type == YAML_SEQUENCE_START_EVENT ||
                        event.type == YAML_DOCUMENT_START_EVENT;
    // An older deferred comment is placed first, as there is room for one. Whether the new one
    // belongs to the next scalar is not known until that scalar's line is seen.
    if (starts && (!own.empty() || !linesAfter.empty())) {
        resolveDeferred();
        m_deferred = own;
        m_deferredLines = linesAfter;
        m_deferredLine = event.start_mark.line;
    } else {
        add(own);
        if (!linesAfter.empty()) {
            resolveDeferred();
            m_pending += linesAfter;
        }
    }
    if (m_isDocumentComments && event.type == YAML_DOCUMENT_END_EVENT) {
        resolveDeferred();
        // The comment is set before the event is queued, because the queue stores a copy of the
        // record.
        if (!setComment(event.new_line_comment, m_pending)) {
            yaml_event_delete(&event);
            return false;
        }
        m_pending.clear();
    }
    const bool ends = event.type == YAML_STREAM_END_EVENT;
    // With no scalar held, the event can go straight to m_ready without overtaking another.
    if (m_held.empty()) {
        if (ends)
            resolveDeferred();
        m_ready.push_back(event);
        return true;
    }
    m_held.push_back(event);
    if (ends) {
        resolveDeferred();
        // Comment lines after the last scalar stand below its line.
        if (!m_pending.empty()) {
            if (m_heldEndOfLine.empty())
                m_heldEndOfLine = "\n";
            m_heldEndOfLine += m_pending;
            m_pending.clear();
        }
        // On failure the event is not deleted here: it already sits in m_held, and the destructor
        // frees it.
        return release();
    }
    return true;
}

bool CYAMLCommentMover::passOn(yaml_event_t &event)
{
    // Most events carry no comment and find none waiting: they only take
    // their place in the queues, as the general path would put them.
    if (event.new_line_comment.start)
        yaml_comment_clear(&event.new_line_comment);
    // A comment can have a buffer and yet no text, so both are cleared even on this path.
    if (event.end_of_line_comment.start)
        yaml_comment_clear(&event.end_of_line_comment);
    if (holdsComments(event)) {
        if (!release()) {
            yaml_event_delete(&event);
            return false;
        }
        m_held.push_back(event);
        return true;
    }
    if (m_held.empty()) {
        m_ready.push_back(event);
        return true;
    }
    m_held.push_back(event);
    return event.type != YAML_STREAM_END_EVENT || release();
}

bool CYAMLCommentMover::release()
{
    if (m_held.empty())
        return true;
    // The front is the scalar or alias that m_heldEndOfLine was gathered for. On failure nothing
    // has moved, and the queue keeps its events.
    if (!setComment(m_held.front().end_of_line_comment, m_heldEndOfLine))
        return false;
    m_heldEndOfLine.clear();
    while (!m_held.empty()) {
        m_ready.push_back(m_held.front());
        m_held.pop_front();
    }
    return true;
}

bool CYAMLCommentMover::pop(yaml_event_t &event)
{
    if (m_ready.empty())
        return false;
    event = m_ready.front();
    m_ready.pop_front();
    return true;
}

} // namespace velm
