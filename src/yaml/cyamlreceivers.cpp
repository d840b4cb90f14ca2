#include "yaml/cyamlreceivers.h"

#include "core/iexception.h"

namespace velm {

using namespace yaml;

namespace {

std::string textOf(const yaml_event_t &event)
{
    const char *value = reinterpret_cast<const char *>(event.data.scalar.value);
    return value ? value : "";
}

// The event's position, lines 1-based and columns 0-based.
template <class Exception>
Exception withPosition(Exception e, const yaml_event_t &event)
{
    return e.addData("startLine", static_cast<int>(event.start_mark.line + 1))
        .addData("startCol", static_cast<int>(event.start_mark.column))
        .addData("endLine", static_cast<int>(event.end_mark.line + 1))
        .addData("endCol", static_cast<int>(event.end_mark.column));
}

} // namespace

// ------------------------------------------------------------ CYAMLReceiver

void CYAMLReceiver::store(const CYAMLObjectSPtr &collection)
{
    if (m_stack.empty()) {
        if (m_root)
            VELM_THROW(IllegalStateException, "Yaml document may have only one root!");
        m_root = collection;
    } else {
        CYAMLObject &top = *m_stack.back();
        if (top.getType() == CTestObject::EYAMLSeqence) {
            top.getSequence().add(collection);
        } else if (top.getType() == CTestObject::EYAMLMap) {
            top.getMap().put(m_key, collection);
        } else {
            throw VELM_EXC(IllegalStateException,
                           "Only maps and sequences are allowed on parser stack!")
                .addData("yamlObjType", static_cast<int>(top.getType()));
        }
    }
    m_stack.push_back(collection);
}

ITestParserEventReceiverSPtr CYAMLReceiver::mappingStart(const yaml_event_t &, size_t)
{
    store(std::make_shared<CYAMLMap>());
    return shared_from_this();
}

ITestParserEventReceiverSPtr CYAMLReceiver::sequenceStart(const yaml_event_t &)
{
    store(std::make_shared<CYAMLSequence>());
    return shared_from_this();
}

ITestParserEventReceiverSPtr CYAMLReceiver::setScalarMappingKey(const yaml_event_t &event)
{
    m_key = CYAMLScalar(event);
    return shared_from_this();
}

void CYAMLReceiver::setScalarMappingValue(const yaml_event_t &event)
{
    CYAMLMap &map = m_stack.back()->getMap();
    if (map.contains(m_key.valueRef())) {
        throw withPosition(
            VELM_EXC(ParserException, "Duplicate keys are not allowed in map!")
                .addData("key", m_key.valueRef())
                .addData("value", textOf(event)),
            event);
    }
    map.put(m_key, std::make_shared<CYAMLScalar>(event));
}

void CYAMLReceiver::setSequenceScalar(const yaml_event_t &event)
{
    m_stack.back()->getSequence().add(event);
}

ITestParserEventReceiverSPtr CYAMLReceiver::collectionEnd()
{
    if (m_stack.size() > 1)
        m_stack.pop_back();
    return shared_from_this();
}

ITestParserEventReceiverSPtr CYAMLReceiver::mappingEnd()
{
    return collectionEnd();
}

ITestParserEventReceiverSPtr CYAMLReceiver::sequenceEnd()
{
    return collectionEnd();
}

// --------------------------------------------------------- CYAMLMapReceiver

CYAMLMapReceiver::CYAMLMapReceiver(const ITestParserEventReceiverSPtr &parent,
                                   const CYAMLMapSPtr &map, const std::string &section)
    : m_parent(parent), m_map(map), m_section(section), m_state(0)
{
    if (!m_map)
        VELM_THROW(IllegalArgumentException, "A map receiver needs a map to fill!");
}

ITestParserEventReceiverSPtr CYAMLMapReceiver::mappingStart(const yaml_event_t &event, size_t)
{
    if (m_state != 0)
        throw withPosition(VELM_EXC(ParserException, "Nested maps are not allowed!"), event);
    m_map->assign(CYAMLMap(event));
    // The map takes no comments from its start event.
    m_map->setNewLineComment("");
    m_map->setEndOfLineComment("");
    m_state = 1;
    return shared_from_this();
}

ITestParserEventReceiverSPtr CYAMLMapReceiver::setScalarMappingKey(const yaml_event_t &event)
{
    m_key = CYAMLScalar(event);
    if (m_state != 1) {
        throw withPosition(
            VELM_EXC(ParserException, "Key outside mapping section: " + m_key.getValue()),
            event);
    }
    return shared_from_this();
}

void CYAMLMapReceiver::setScalarMappingValue(const yaml_event_t &event)
{
    if (m_state != 1) {
        throw withPosition(VELM_EXC(ParserException,
                                    "Scalar value outside mapping section: " + m_key.getValue())
                               .addData("value", textOf(event)),
                           event);
    }
    if (m_map->contains(m_key.valueRef())) {
        throw withPosition(VELM_EXC(ParserException,
                                    "Duplicate keys are not allowed in map: " + m_key.getValue())
                               .addData("value", textOf(event)),
                           event);
    }
    m_map->put(m_key, std::make_shared<CYAMLScalar>(event));
}

ITestParserEventReceiverSPtr CYAMLMapReceiver::mappingEnd()
{
    m_state = 2;
    return m_parent;
}

void CYAMLMapReceiver::refuseSequence() const
{
    ParserException error = VELM_EXC(ParserException, "No sequences allowed inside mapping!");
    if (!m_section.empty())
        error.addData("section", m_section).addData("expected", "a mapping of scalars");
    // A sequence as the value of one of the map's keys.
    if (m_state == 1 && !m_key.isEmpty())
        error.addData("key", m_key.getValue());
    throw error;
}

ITestParserEventReceiverSPtr CYAMLMapReceiver::sequenceStart(const yaml_event_t &)
{
    refuseSequence();
}

void CYAMLMapReceiver::setSequenceScalar(const yaml_event_t &)
{
    refuseSequence();
}

ITestParserEventReceiverSPtr CYAMLMapReceiver::sequenceEnd()
{
    refuseSequence();
}

// ---------------------------------------------------- CYAMLSequenceReceiver

const char *const CYAMLSequenceReceiver::EXPECTED_SCALARS = "a sequence of scalars";

CYAMLSequenceReceiver::CYAMLSequenceReceiver(const ITestParserEventReceiverSPtr &parent,
                                             const CYAMLSequenceSPtr &sequence, const std::string &section)
    : m_parent(parent), m_sequence(sequence), m_section(section), m_state(0)
{
    if (!m_sequence)
        VELM_THROW(IllegalArgumentException, "A sequence receiver needs a sequence to fill!");
}

std::string CYAMLSequenceReceiver::nestedSequenceText(const std::string &section)
{
    return "Nested sequence not allowed in section: " + section;
}

template <class Exception>
Exception &CYAMLSequenceReceiver::withSection(Exception &error) const
{
    if (!m_section.empty())
        error.addData("section", m_section).addData("expected", EXPECTED_SCALARS);
    return error;
}

ITestParserEventReceiverSPtr CYAMLSequenceReceiver::sequenceStart(const yaml_event_t &event)
{
    if (m_state == 1 && !m_section.empty()) {
        // Refused at the first: the innermost sequence is the section's own.
        ParserException error = VELM_EXC(ParserException, nestedSequenceText(m_section));
        withSection(error).addData("index", m_sequence->size());
        throw withPosition(error, event);
    }
    if (m_state == 0) {
        m_sequence->assign(CYAMLSequence(event));
        m_sequence->setNewLineComment("");
        m_sequence->setEndOfLineComment("");
        m_innermost = m_sequence;
        m_state = 1;
    } else {
        m_enclosing.push_back(m_innermost);
        CYAMLSequenceSPtr nested = std::make_shared<CYAMLSequence>(event);
        m_innermost->add(nested);
        m_innermost = nested;
    }
    return shared_from_this();
}

void CYAMLSequenceReceiver::setSequenceScalar(const yaml_event_t &event)
{
    if (m_state != 1) {
        throw VELM_EXC(ParserException, "Value outside sequence section!")
            .addData("seqItem", textOf(event))
            .addData("section", 0);
    }
    m_innermost->add(event);
}

ITestParserEventReceiverSPtr CYAMLSequenceReceiver::sequenceEnd()
{
    if (!m_enclosing.empty()) {
        m_innermost = m_enclosing.back();
        m_enclosing.pop_back();
        return shared_from_this();
    }
    return m_parent;
}

ITestParserEventReceiverSPtr CYAMLSequenceReceiver::mappingStart(const yaml_event_t &, size_t)
{
    ParserException error = VELM_EXC(ParserException, "Sequence of scalars expected, found mapping start!");
    throw withSection(error);
}

ITestParserEventReceiverSPtr CYAMLSequenceReceiver::mappingEnd()
{
    ParserException error = VELM_EXC(ParserException, "Sequence of scalars expected, found mapping end!");
    throw withSection(error);
}

ITestParserEventReceiverSPtr CYAMLSequenceReceiver::setScalarMappingKey(const yaml_event_t &)
{
    ParserException error = VELM_EXC(ParserException, "Sequence of scalars expected, found scalar mapping key!");
    throw withSection(error);
}

void CYAMLSequenceReceiver::setScalarMappingValue(const yaml_event_t &)
{
    ParserException error = VELM_EXC(ParserException, "Sequence of scalars expected, found scalar mapping value!");
    throw withSection(error);
}

} // namespace velm
