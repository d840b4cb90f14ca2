/*
 * Turns a stream of YAML parse events into a tree of records. Handlers that return a receiver name
 * the one to take the next event: the same one to go on, a new child to descend into a nested
 * value, or the parent once the value has ended. A record's receiver remembers the current section
 * between a key event and its value event, so the key handler must run first; in the list form a
 * running position takes the key's place. The list receiver makes one element per mapping and
 * hands it to a fresh record receiver, whose end leads back to the list.
 */
#include "testspec/ctestbasereceivers.h"

#include "core/iexception.h"
#include "yaml/cyamlbool.h"
#include "yaml/cyamlreceivers.h"
#include "yaml/cyamlutil.h"

namespace velm {

using namespace yaml;

namespace {

// Takes the bytes up to the first NUL. A null pointer becomes empty text, because building a
// std::string from null is undefined.
std::string textOf(const yaml_event_t &event)
{
    const char *value = reinterpret_cast<const char *>(event.data.scalar.value);
    return value ? value : "";
}

// Call it only for a mapping start event: the event's data is a union, so for another event type
// these bytes mean something else.
IEmitter::EYamlStyle mappingStyle(const yaml_event_t &event)
{
    return static_cast<IEmitter::EYamlStyle>(
        engineToEmitterStyle(static_cast<int>(event.data.mapping_start.style)));
}

IEmitter::EYamlStyle sequenceStyle(const yaml_event_t &event)
{
    return static_cast<IEmitter::EYamlStyle>(
        engineToEmitterStyle(static_cast<int>(event.data.sequence_start.style)));
}

const char EXPECTED_FORM[] = "expected";
const char LIST_FORM[] = "a sequence of mappings, one per element";

// The form the value of a section of the record takes.
std::string sectionForm(CTestBase &record, int section)
{
    // A negative section is never looked up; it takes the default branch, which describes the
    // record as a whole.
    switch (section < 0 ? -1 : record.getSectionType(section)) {
    case CTestObject::EYAMLScalar:
    case CTestObject::EYAMLEnum:
        return "a scalar";
    case CTestObject::EYAMLBool:
        return "a bool: true or false";
    case CTestObject::EYAMLSeqence:
        return "a sequence of scalars";
    case CTestObject::EYAMLMap:
        return "a mapping of scalars";
    case CTestObject::ETestBaseList:
        return LIST_FORM;
    default:
        return record.getRecordForm();
    }
}

// Names the list section and its form; places the error at the list's key
// when the key's place is known, for a mapping given in place of the list
// is refused only at the key or end after it.
void addListForm(IException &error, const CTestBase &owner, int section, const CYAMLScalar &key,
                 bool isAtKey)
{
    error.addData("section", owner.getTagName(section)).addData(EXPECTED_FORM, LIST_FORM);
    if (isAtKey && key.getSourceLine() != 0) {
        error.addData("startLine", key.getSourceLine())
            .addData("startCol", key.getSourceColumn());
    }
}

} // namespace

// -------------------------------------------------------- CTestBaseReceiver

CTestBaseReceiver::CTestBaseReceiver(const ITestParserEventReceiverSPtr &parent,
                                     const CTestBaseSPtr &testBase, const CYAMLScalar &sectionKey)
    : m_parent(parent), m_testBase(testBase), m_section(-1), m_sectionType(-1),
      m_sectionKey(sectionKey)
{
}

// This is what refuses a repeated key. It must run before the new value is stored, or it would
// find that value instead of the earlier one. A section whose earlier value counts as empty may be
// set again.
void CTestBaseReceiver::throwIfNotEmpty(int section)
{
    if (!m_testBase->isSectionEmpty(section))
        throw VELM_EXC(IllegalStateException, "Section is already defined in test case!")
            .addData("sectionId", section)
            .addData("sectionName", m_testBase->getTagName(section));
}

// Both paths throw, so callers need no return after the call.
void CTestBaseReceiver::refuseSequence()
{
    // Before its first key the sequence stands for the record itself.
    if (m_key.isEmpty()) {
        throw VELM_EXC(ParserException, "Sequence not allowed in section: " + m_sectionKey.getValue())
            .addData(EXPECTED_FORM, m_testBase->getRecordForm());
    }
    throw VELM_EXC(ParserException, "Sequence not allowed in section: " + m_key.getValue())
        .addData(EXPECTED_FORM, sectionForm(*m_testBase, m_section));
}

ITestParserEventReceiverSPtr CTestBaseReceiver::mappingStart(const yaml_event_t &event, size_t)
{
    // A mapping is accepted only before the first key, as the record's own start. Nested mappings
    // go to the child receivers made in setScalarMappingKey, and m_key stays set after its value,
    // so the check holds for the rest of the record.
    if (!m_key.isEmpty())
        VELM_THROW(ParserException, "Mapping not allowed after tag: " + m_key.getValue());
    m_testBase->setMainMapStyle(mappingStyle(event));
    return shared_from_this();
}

// Decides who takes the value that follows. For a sequence, map or nested record an empty object
// is stored in the section first, and a child receiver then fills that object through the same
// pointer. For a scalar, bool or enum this receiver stays in charge, and m_section and
// m_sectionType carry the choice over to setScalarMappingValue.
ITestParserEventReceiverSPtr CTestBaseReceiver::setScalarMappingKey(const yaml_event_t &event)
{
    m_key = CYAMLScalar(event);
    m_section = m_testBase->getSectionId(m_key.getValue());
    m_testBase->setTag(m_section, m_key);
    m_sectionType = m_testBase->getSectionType(m_section);
    ITestParserEventReceiverSPtr self = shared_from_this();
    switch (m_sectionType) {
    case CTestObject::EYAMLSeqence: {
        CYAMLSequenceSPtr sequence = std::make_shared<CYAMLSequence>();
        throwIfNotEmpty(m_section);
        m_testBase->setSectionValue(m_section, sequence);
        return std::make_shared<CYAMLSequenceReceiver>(self, sequence, m_testBase->scalarSequenceKey(m_section));
    }
    case CTestObject::EYAMLMap: {
        CYAMLMapSPtr map = std::make_shared<CYAMLMap>();
        throwIfNotEmpty(m_section);
        m_testBase->setSectionValue(m_section, map);
        return std::make_shared<CYAMLMapReceiver>(self, map, m_key.getValue());
    }
    case CTestObject::ETestBase: {
        // The largest size_t stands where the list receiver passes a line, as a key event arrives
        // without a line argument.
        CTestBaseSPtr child = m_testBase->createTestBase(m_section, static_cast<size_t>(-1));
        throwIfNotEmpty(m_section);
        m_testBase->setSectionValue(m_section, child);
        return std::make_shared<CTestBaseReceiver>(self, child, m_key);
    }
    // Nothing is checked or stored yet: the list receiver stores the elements one by one as their
    // mappings start.
    case CTestObject::ETestBaseList:
        return std::make_shared<CTestBaseListReceiver>(self, m_testBase, m_section, m_key);
    default:
        return self;
    }
}

// Relies on the section chosen by the last key. For "runOnTCInit: true" the key event selects
// section 2 of type EYAMLBool and returns this receiver; the value event then builds a CYAMLBool
// and stores it in section 2.
void CTestBaseReceiver::setScalarMappingValue(const yaml_event_t &event)
{
    CYAMLObjectSPtr value;
    switch (m_sectionType) {
    case CTestObject::EYAMLScalar:
        throwIfNotEmpty(m_section);
        value = std::make_shared<CYAMLScalar>(event);
        break;
    case CTestObject::EYAMLBool:
        throwIfNotEmpty(m_section);
        value = std::make_shared<CYAMLBool>(event);
        break;
    case CTestObject::EYAMLEnum:
        throwIfNotEmpty(m_section);
        value = m_testBase->createEnum(m_section, event);
        break;
    default:
        throw VELM_EXC(IllegalStateException, "Invalid section type for mapping value!")
            .addData("sectionType", m_sectionType)
            .addData("value", textOf(event))
            .addData("startLine", static_cast<int>(event.start_mark.line + 1))
            .addData("startCol", static_cast<int>(event.start_mark.column))
            .addData("endLine", static_cast<int>(event.end_mark.line + 1))
            .addData("endCol", static_cast<int>(event.end_mark.column));
    }
    m_testBase->setSectionValue(m_section, value);
}

// parsingEnd runs once every section has been read, so a record can adjust sections that depend on
// each other, as CTestCoverage does. A record without a parent returns null here.
ITestParserEventReceiverSPtr CTestBaseReceiver::mappingEnd()
{
    m_testBase->parsingEnd();
    return m_parent;
}

// Plays two parts in the list form. The first start opens the record itself and moves m_section
// from -1 to 0; a later one is the value of the section at the current position. With [a, [b, c],
// d], a fills section 0, the inner sequence section 1, which must have type EYAMLSeqence, and d
// section 2.
ITestParserEventReceiverSPtr CTestBaseReceiver::sequenceStart(const yaml_event_t &event)
{
    if (!m_testBase->isSerializedAsList(true))
        refuseSequence();
    if (m_section == -1) {
        m_testBase->setMainMapStyle(sequenceStyle(event));
        m_section = 0;
        return shared_from_this();
    }
    m_sectionType = m_testBase->getSectionType(m_section);
    if (m_sectionType != CTestObject::EYAMLSeqence)
        VELM_THROW(ParserException, "Sequence not allowed in section: " + std::to_string(m_section));
    // Unlike the key form, no sequence is created here: the one the record already returns for
    // this section is filled.
    CYAMLObjectSPtr stored = m_testBase->getYAMLObj(m_section, false);
    CYAMLSequenceSPtr sequence = std::dynamic_pointer_cast<CYAMLSequence>(stored);
    if (!sequence)
        throw VELM_EXC(IllegalStateException, "Can not cast CYAMLObjectSPtr to CYAMLSequenceSPtr!")
            .addData("testObj", stored->getValue());
    ITestParserEventReceiverSPtr child =
        std::make_shared<CYAMLSequenceReceiver>(shared_from_this(), sequence,
                                                m_testBase->scalarSequenceKey(m_section));
    // The child was created in answer to this event and has not seen it, so it is passed on by
    // hand. The position moves on now, since control comes back only after the child's end, when
    // the next item belongs to the next section.
    ITestParserEventReceiverSPtr next = child->sequenceStart(event);
    ++m_section;
    return next;
}

void CTestBaseReceiver::setSequenceScalar(const yaml_event_t &event)
{
    if (!m_testBase->isSerializedAsList(true))
        refuseSequence();
    // A scalar that arrives before any position is set starts at section 0, just as sequenceStart
    // would have set it.
    if (m_section == -1)
        m_section = 0;
    m_sectionType = m_testBase->getSectionType(m_section);
    CYAMLObjectSPtr value;
    switch (m_sectionType) {
    case CTestObject::EYAMLScalar:
        value = std::make_shared<CYAMLScalar>(event);
        break;
    case CTestObject::EYAMLBool:
        value = std::make_shared<CYAMLBool>(event);
        break;
    case CTestObject::EYAMLEnum:
        value = m_testBase->createEnum(m_section, event);
        break;
    default:
        throw VELM_EXC(IllegalStateException,
                       "Invalid section type for test base serialized as list!")
            .addData("section", m_section)
            .addData("sectionType", m_sectionType);
    }
    // Without keys, the comment above an item belongs to its section.
    m_testBase->setComment(m_section, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT,
                           value->getNewLineComment());
    // Cleared once it has been passed to the key, so that key and value do not both carry the same
    // comment.
    value->setNewLineComment("");
    m_testBase->setSectionValue(m_section, value);
    ++m_section;
}

void CTestBaseReceiver::setDocumentComment(const std::string &commentLines)
{
    m_testBase->setTrailingComment(commentLines);
}

// The number of items is not checked: sections beyond the last item simply get no value from the
// list.
ITestParserEventReceiverSPtr CTestBaseReceiver::sequenceEnd()
{
    if (!m_testBase->isSerializedAsList(true))
        refuseSequence();
    m_testBase->parsingEnd();
    return m_parent;
}

// ---------------------------------------------------- CTestBaseListReceiver

CTestBaseListReceiver::CTestBaseListReceiver(const ITestParserEventReceiverSPtr &parent,
                                             const CTestBaseSPtr &owner, int section,
                                             const CYAMLScalar &sectionKey)
    : m_parent(parent), m_owner(owner), m_section(section), m_sectionKey(sectionKey)
{
}

// Stores the element in the owner before it is filled; each further mapping repeats this for the
// same section. The start event ends here and never reaches the element's receiver, so the style
// that CTestBaseReceiver::mappingStart would set is set here instead.
ITestParserEventReceiverSPtr CTestBaseListReceiver::mappingStart(const yaml_event_t &event,
                                                                 size_t line)
{
    CTestBaseSPtr element = m_owner->createTestBase(m_section, line);
    m_owner->setSectionValue(m_section, element);
    ITestParserEventReceiverSPtr receiver =
        std::make_shared<CTestBaseReceiver>(shared_from_this(), element);
    element->setMainMapStyle(mappingStyle(event));
    return receiver;
}

ITestParserEventReceiverSPtr CTestBaseListReceiver::setScalarMappingKey(const yaml_event_t &)
{
    // The key after a mapping that stood in place of the list.
    ParserException error = VELM_EXC(ParserException, "Mapping scalar not allowed CTestBase list!");
    // The flag places the error at the list's key, as the event in hand is only the innocent key
    // that follows. The variable has the concrete type, so the throw below raises a
    // ParserException although addListForm sees an IException.
    addListForm(error, *m_owner, m_section, m_sectionKey, true);
    throw error;
}

// Refuses a scalar given as the value of the list's key. Here the event itself is the misplaced
// value, so the key's position is not added.
void CTestBaseListReceiver::setScalarMappingValue(const yaml_event_t &)
{
    ParserException error = VELM_EXC(ParserException, "Mapping scalar not allowed CTestBase list!");
    addListForm(error, *m_owner, m_section, m_sectionKey, false);
    throw error;
}

ITestParserEventReceiverSPtr CTestBaseListReceiver::mappingEnd()
{
    // The end of the record that held a mapping in place of the list.
    ParserException error = VELM_EXC(ParserException, "Mapping end not allowed CTestBase list!");
    addListForm(error, *m_owner, m_section, m_sectionKey, true);
    throw error;
}

// Creates nothing, so an empty list goes straight on to sequenceEnd and leaves the owner as it
// was.
ITestParserEventReceiverSPtr CTestBaseListReceiver::sequenceStart(const yaml_event_t &)
{
    return shared_from_this();
}

void CTestBaseListReceiver::setSequenceScalar(const yaml_event_t &)
{
    ParserException error = VELM_EXC(ParserException, "Sequence scalar not allowed in CTestBase list!");
    addListForm(error, *m_owner, m_section, m_sectionKey, false);
    throw error;
}

// The owner's parsingEnd is not called, because the owner may have more sections to read; its own
// receiver calls it at the end.
ITestParserEventReceiverSPtr CTestBaseListReceiver::sequenceEnd()
{
    return m_parent;
}

} // namespace velm
