/*
 * Turns the parser's flat event stream into calls on a chain of receivers. The position says what
 * the next node means, and a stack of saved positions restores it when a collection ends.
 * Receivers return the receiver for what follows, which replaces the current one, while the root
 * receiver is kept for document comments. Alongside this, the handler records where the current
 * node starts, so that an error can be placed there.
 */
#include "yaml/cyamltestcontenthandler.h"

#include "core/iexception.h"

namespace velm {

using namespace yaml;

CYAMLTestContentHandler::CYAMLTestContentHandler(const ITestParserEventReceiverSPtr &rootReceiver)
    : m_position(OUTSIDE), m_receiver(rootReceiver), m_root(rootReceiver), m_rootSeen(false),
      m_aliasBytes(0), m_keyMark(), m_nodeMark(), m_hasNodeMark(false)
{
}

// The caller's mark is left untouched when the result is false.
bool CYAMLTestContentHandler::getFailedNodeMark(yaml_mark_t &mark) const
{
    if (m_hasNodeMark)
        mark = m_nodeMark;
    return m_hasNodeMark;
}

void CYAMLTestContentHandler::setNodeMark(const yaml_mark_t &mark)
{
    m_nodeMark = mark;
    m_hasNodeMark = true;
}

bool CYAMLTestContentHandler::keepsDocumentComment() const
{
    return m_root && m_root->keepsDocumentComment();
}

void CYAMLTestContentHandler::documentComment(const std::string &commentLines)
{
    if (m_root)
        m_root->setDocumentComment(commentLines);
}

// The stream and document events clear the node mark, so that an error raised between nodes is not
// placed at an earlier node.
void CYAMLTestContentHandler::streamStart(yaml_encoding_t)
{
    m_hasNodeMark = false;
}

void CYAMLTestContentHandler::streamEnd()
{
    m_hasNodeMark = false;
}

void CYAMLTestContentHandler::documentStart(int, int, yaml_tag_directive_t *,
                                            yaml_tag_directive_t *)
{
    // The root flag is not reset here, so a root in a second document of the same parse is refused
    // by receiver().
    m_hasNodeMark = false;
}

void CYAMLTestContentHandler::documentEnd()
{
    m_hasNodeMark = false;
}

// Must be called before the position changes, since the test for a second root depends on it. A
// receiver that returned an empty pointer as its successor is caught here, not dereferenced.
ITestParserEventReceiver &CYAMLTestContentHandler::receiver()
{
    if (m_position == OUTSIDE && m_rootSeen)
        VELM_THROW(IllegalStateException, "Yaml document may have only one root!");
    if (!m_receiver)
        VELM_THROW(IllegalStateException, "No receiver for YAML events after the root has ended!");
    return *m_receiver;
}

void CYAMLTestContentHandler::alias(const yaml_event_t &event)
{
    const char *name = reinterpret_cast<const char *>(event.data.alias.anchor);
    setNodeMark(event.start_mark);
    std::map<std::string, std::string>::const_iterator it =
        m_anchors.find(name ? name : "");
    // The map is filled by scalar() alone, so an alias to an anchored collection ends here too, as
    // does one that comes before its anchor.
    if (it == m_anchors.end())
        VELM_THROW(ParserException, "Undefined anchor: " + std::string(name ? name : ""));
    m_aliasBytes += it->second.size();
    // The sum runs over the whole parse, not per alias. With an anchored text of 1 MiB, 16 aliases
    // reach the limit exactly and pass, and the 17th throws.
    if (m_aliasBytes > ALIAS_EXPANSION_LIMIT) {
        throw VELM_EXC(ParserException, "Aliases expand to too much text!")
            .addData("limit", static_cast<uint64_t>(ALIAS_EXPANSION_LIMIT))
            .addData("anchor", it->first);
    }
    // A plain scalar of the recorded text that keeps the alias' position
    // and comments; it borrows the alias' buffers.
    yaml_event_t substitute = event;
    substitute.type = YAML_SCALAR_EVENT;
    // Without an anchor, scalar() does not record the text again, so the map entry whose buffer is
    // borrowed below stays unchanged during the call.
    substitute.data.scalar.anchor = nullptr;
    substitute.data.scalar.tag = nullptr;
    substitute.data.scalar.value =
        reinterpret_cast<yaml_char_t *>(const_cast<char *>(it->second.c_str()));
    substitute.data.scalar.length = static_cast<uint32_t>(it->second.size());
    // The recorded text carries no tag or quoting, so an alias to a quoted scalar arrives as an
    // untagged one with style any.
    substitute.data.scalar.plain_implicit = 1;
    substitute.data.scalar.quoted_implicit = 1;
    substitute.data.scalar.style = YAML_ANY_SCALAR_STYLE;
    scalar(substitute);
}

// Within a mapping, scalars alternate between key and value, and the position flips after each.
// The receiver call comes first, so the position moves on only if it did not throw.
void CYAMLTestContentHandler::scalar(const yaml_event_t &event)
{
    const char *value = reinterpret_cast<const char *>(event.data.scalar.value);
    setNodeMark(event.start_mark);
    if (m_position == AT_KEY)
        m_keyMark = event.start_mark;
    if (m_position == OUTSIDE && !m_rootSeen) {
        VELM_THROW(ParserException,
                   "Standalone scalar not allowed. It should be member of mapping or sequence: " +
                       std::string(value ? value : ""));
    }
    ITestParserEventReceiver &current = receiver();
    // An anchor used again replaces the earlier text, so later aliases get the newest one.
    if (event.data.scalar.anchor)
        m_anchors[reinterpret_cast<const char *>(event.data.scalar.anchor)] =
            value ? std::string(value, event.data.scalar.length) : std::string();
    switch (m_position) {
    case IN_SEQUENCE:
        current.setSequenceScalar(event);
        break;
    case AT_KEY:
        // The key decides who receives the value, so the receiver changes here; a scalar value
        // leaves it as it is.
        m_receiver = current.setScalarMappingKey(event);
        m_position = AT_VALUE;
        break;
    case AT_VALUE:
        current.setScalarMappingValue(event);
        m_position = AT_KEY;
        break;
    default:
        break;
    }
}

void CYAMLTestContentHandler::setCollectionMark(const yaml_event_t &event)
{
    // A mapping's value is refused at its key: a block collection starts on
    // the line after it.
    setNodeMark(m_position == AT_VALUE ? m_keyMark : event.start_mark);
}

// Saves the position that applies after the collection, not the current one. For "k: [a]" the
// sequence starts at AT_VALUE, so AT_KEY is saved and the next scalar after the end is read as a
// key.
void CYAMLTestContentHandler::startCollection(int position)
{
    m_collectionMarks.push_back(m_nodeMark);
    int back = m_position == AT_KEY ? AT_VALUE : m_position == AT_VALUE ? AT_KEY : m_position;
    m_savedPositions.push_back(back);
    m_position = position;
}

int CYAMLTestContentHandler::endCollection()
{
    if (m_savedPositions.empty())
        VELM_THROW(IllegalStateException, "Collection end without its start!");
    m_position = m_savedPositions.back();
    m_savedPositions.pop_back();
    // What the end of a record finds wrong belongs to the record, which the
    // end event alone would place on the line after it.
    if (!m_collectionMarks.empty()) {
        setNodeMark(m_collectionMarks.back());
        m_collectionMarks.pop_back();
    }
    // Back outside means the outermost collection has closed; from now on receiver() refuses
    // another root.
    if (m_position == OUTSIDE)
        m_rootSeen = true;
    return m_position;
}

void CYAMLTestContentHandler::sequenceStart(const yaml_event_t &event)
{
    // The order matters: the mark and the root test need the old position, and startCollection
    // then pushes that mark and changes the position.
    setCollectionMark(event);
    ITestParserEventReceiver &current = receiver();
    startCollection(IN_SEQUENCE);
    m_receiver = current.sequenceStart(event);
}

void CYAMLTestContentHandler::sequenceEnd()
{
    // This copy keeps the ending receiver alive while its successor replaces it in m_receiver.
    ITestParserEventReceiverSPtr current = m_receiver;
    // Done before the receiver is told, so that an error it throws at the end is placed at the
    // start of the collection.
    endCollection();
    if (!current)
        VELM_THROW(IllegalStateException, "No receiver for YAML events after the root has ended!");
    m_receiver = current->sequenceEnd();
}

void CYAMLTestContentHandler::mappingStart(const yaml_event_t &event, size_t line)
{
    setCollectionMark(event);
    ITestParserEventReceiver &current = receiver();
    startCollection(AT_KEY);
    m_receiver = current.mappingStart(event, line);
}

void CYAMLTestContentHandler::mappingEnd()
{
    ITestParserEventReceiverSPtr current = m_receiver;
    // As for a sequence, the position and mark are restored first, so a record found incomplete by
    // mappingEnd is reported where it began.
    endCollection();
    if (!current)
        VELM_THROW(IllegalStateException, "No receiver for YAML events after the root has ended!");
    m_receiver = current->mappingEnd();
}

} // namespace velm
