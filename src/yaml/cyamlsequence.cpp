/*
 * Keeps an ordered list of shared YAML objects and gives access to them by index. Assignment and
 * copying duplicate the items, while add, set and assignContent store the pointers they are given,
 * so a change to such an item shows up in each holder. Most work on values goes through getScalar
 * of the item, which makes it meant for lists of scalars. Styles are stored in the engine's
 * numbering and translated on the way in and out.
 */
#include "yaml/cyamlsequence.h"

#include <stdexcept>

#include "core/cboundedregex.h"
#include "core/iexception.h"
#include "yaml/cyamlutil.h"

namespace velm {

namespace {

// The bounds error text of the element vector, as the element access of the
// platform's library words it.
const char *const SUBSCRIPT_ERROR = "invalid vector<T> subscript";

} // namespace

CYAMLSequence::CYAMLSequence()
    : CYAMLObject(EYAMLSeqence), m_isImplicit(false), m_style(yaml::YAML_ANY_SEQUENCE_STYLE)
{
}

CYAMLSequence::CYAMLSequence(const yaml::yaml_event_t &event) : CYAMLSequence()
{
    takeEventTexts(event.data.sequence_start.anchor, event.data.sequence_start.tag, event);
    m_isImplicit = int2bool(event.data.sequence_start.implicit);
    m_style = event.data.sequence_start.style;
}

CYAMLSequence::CYAMLSequence(const char *anchor, const char *tag, bool isImplicit,
                             yaml::yaml_sequence_style_t style)
    : CYAMLSequence()
{
    setAnchorAndTag(anchor, tag);
    m_isImplicit = isImplicit;
    m_style = style;
}

// Starts from a valid empty sequence and lets assign do the deep copy. A memberwise copy would
// share the items with the source.
CYAMLSequence::CYAMLSequence(const CYAMLSequence &other) : CYAMLSequence()
{
    assign(other);
}

CYAMLSequence::~CYAMLSequence()
{
    releaseDeep(m_elements);
}

CTestObjectSPtr CYAMLSequence::copy() const
{
    std::shared_ptr<CYAMLSequence> result = std::make_shared<CYAMLSequence>();
    result->assign(*this);
    return result;
}

CYAMLObject &CYAMLSequence::operator=(const CYAMLObject &source)
{
    assign(source);
    return *this;
}

CYAMLSequence &CYAMLSequence::operator=(const CYAMLSequence &source)
{
    assign(source);
    return *this;
}

// Copies each item through its own copy(), so nested collections are duplicated according to their
// own kind. An empty pointer stays an empty pointer.
void CYAMLSequence::assign(const CYAMLObject &source)
{
    if (&source == this)
        return;
    assignBase(source);
    const CYAMLSequence &other = source.getSequence();
    m_isImplicit = other.m_isImplicit;
    m_style = other.m_style;
    CYAMLObjectVector elements;
    elements.reserve(other.m_elements.size());
    for (const CYAMLObjectSPtr &element : other.m_elements)
        elements.push_back(element ? CYAMLUtil::cto2cyo(element->copy()) : CYAMLObjectSPtr());
    // The copies are built aside and swapped in at the end. If copying an item throws, the old
    // items are still in place, and a source nested inside one of them stays alive until all
    // copies are made.
    m_elements.swap(elements);
}

// Joins the scalar texts with ", ", so items a and b give "a, b" and an empty sequence gives an
// empty text. Items are not quoted, so one that contains ", " cannot be told from two.
std::string CYAMLSequence::getValue() const
{
    std::string text;
    for (size_t k = 0; k < m_elements.size(); ++k) {
        if (k > 0)
            text += ", ";
        text += m_elements[k]->getScalar().getValue();
    }
    return text;
}

// Replacing the whole sequence by one text is refused in every case; the overload with an index
// changes a single item.
void CYAMLSequence::setValue(const std::string &)
{
    VELM_THROW(IllegalStateException, "Setting string value on sequence is not valid!");
}

// Order matters: items are compared pairwise by position. The size test comes first because the
// loop indexes both vectors with the same k.
bool CYAMLSequence::equalsData(const CYAMLObject &other) const
{
    if (!equalsBase(other))
        return false;
    const CYAMLSequence &seq = other.getSequence();
    if (seq.m_elements.size() != m_elements.size())
        return false;
    for (size_t k = 0; k < m_elements.size(); ++k)
        if (!m_elements[k]->equalsData(*seq.m_elements[k]))
            return false;
    return true;
}

void CYAMLSequence::initStartEvent(yaml::yaml_event_t &event)
{
    yaml::yaml_sequence_start_event_initialize(&event, anchorOrNull(), tagOrNull(),
                                               m_isImplicit, m_style);
}

int CYAMLSequence::getStyle() const
{
    return engineToEmitterStyle(m_style);
}

// Takes the emitter's number and stores the engine's: setStyle(1) for flow stores 2, and getStyle
// gives 1 again. An unknown number such as 7 is stored as 0, any.
void CYAMLSequence::setStyle(int emitterStyle)
{
    checkConst();
    m_style = static_cast<yaml::yaml_sequence_style_t>(emitterToEngineStyle(emitterStyle));
}

// Stores the caller's own object, not a copy. Empty pointers are refused because the reading
// methods dereference the items without a test.
void CYAMLSequence::add(const CYAMLObjectSPtr &element)
{
    checkConst();
    if (!element)
        VELM_THROW(IllegalArgumentException, "Can not add an empty object to a sequence!");
    m_elements.push_back(element);
}

// Stores a copy, so later changes to the argument do not reach the sequence.
void CYAMLSequence::add(const CYAMLScalar &scalar)
{
    checkConst();
    m_elements.push_back(std::make_shared<CYAMLScalar>(scalar));
}

void CYAMLSequence::add(const yaml::yaml_event_t &scalarEvent)
{
    checkConst();
    m_elements.push_back(std::make_shared<CYAMLScalar>(scalarEvent));
}

void CYAMLSequence::insert(int index, const CYAMLScalar &scalar)
{
    checkConst();
    // An index equal to the size is allowed and appends: with 3 items, 0 to 3 are accepted.
    if (index < 0 || index > size()) {
        throw VELM_EXC(IndexOutOfBoundsException, "Sequence index to large!")
            .addData("index", static_cast<DWORD>(index))
            .addData("seqSize", size());
    }
    m_elements.insert(m_elements.begin() + index, std::make_shared<CYAMLScalar>(scalar));
}

// A const sequence still hands out a changeable scalar, because const covers the pointers and not
// the objects behind them. The reference is valid as long as something still owns the item.
CYAMLScalar &CYAMLSequence::at(int index) const
{
    if (index < 0 || index >= size()) {
        throw VELM_EXC(IndexOutOfBoundsException, "Sequence index to large!")
            .addData("idx", index)
            .addData("seqSize", size());
    }
    return m_elements[index]->getScalar();
}

// The returned pointer shares ownership, so the item survives its removal from the sequence.
CYAMLObjectSPtr CYAMLSequence::getObj(int index) const
{
    if (index < 0 || index >= size())
        throw VELM_EXC(IllegalArgumentException, SUBSCRIPT_ERROR).addData("idx", index);
    return m_elements[index];
}

void CYAMLSequence::set(int index, const CYAMLObjectSPtr &element)
{
    checkConst();
    if (!element)
        VELM_THROW(IllegalArgumentException, "Can not set an empty object in a sequence!");
    // Any negative index appends. An index equal to the size is refused, unlike in insert.
    if (index < 0) {
        m_elements.push_back(element);
        return;
    }
    if (index >= size())
        throw VELM_EXC(IllegalArgumentException, SUBSCRIPT_ERROR).addData("idx", index);
    m_elements[index] = element;
}

void CYAMLSequence::setValue(int index, const std::string &value)
{
    checkConst();
    if (index < 0) {
        m_elements.push_back(std::make_shared<CYAMLScalar>(value));
        return;
    }
    if (index >= size())
        throw VELM_EXC(IllegalArgumentException, SUBSCRIPT_ERROR).addData("idx", index);
    // Changes the existing scalar in place, so every holder of that object sees the new text.
    m_elements[index]->getScalar().setValue(value);
}

void CYAMLSequence::remove(int index)
{
    if (index < 0 || index >= size()) {
        throw VELM_EXC(IllegalArgumentException,
                       "Can't remove sequence items - the number of elements is less than the "
                       "given index!")
            .addData("size", size())
            .addData("idx", index);
    }
    m_elements.erase(m_elements.begin() + index);
}

// Shrinking drops items from the end. Growing appends a separate empty scalar for each new place:
// from 2 to 4 items adds two. Growing the vector by its own resize would leave empty pointers,
// which the other methods would dereference.
void CYAMLSequence::resize(int count)
{
    if (count < 0)
        throw VELM_EXC(IllegalSizeException, "Sequence size must not be negative!")
            .addData("size", count);
    size_t target = static_cast<size_t>(count);
    if (target < m_elements.size()) {
        m_elements.resize(target);
        return;
    }
    m_elements.reserve(target);
    while (m_elements.size() < target)
        m_elements.push_back(std::make_shared<CYAMLScalar>());
}

void CYAMLSequence::getStrVector(StrVector &texts) const
{
    texts.clear();
    for (const CYAMLObjectSPtr &element : m_elements)
        texts.push_back(element->getScalar().getValue());
}

// Returns the index of the first item whose pattern matches the whole text, or -1 if none does.
// Patterns are checked as they are reached, so a bad one behind the first match goes unreported.
int CYAMLSequence::findMatchingRegex(const std::string &text) const
{
    for (size_t k = 0; k < m_elements.size(); ++k) {
        const std::string pattern = m_elements[k]->getValue();
        CBoundedRegexSPtr regex = CBoundedRegex::get(pattern);
        // Scripts get the system's own kind, naming the bad pattern.
        if (!regex->getError().empty())
            throw VELM_EXC(IllegalArgumentException, regex->getError())
                .addData("regex", pattern)
                .addData("idx", static_cast<int>(k));
        if (regex->matchesWhole(text))
            return static_cast<int>(k);
    }
    return -1;
}

// Shares the source's items instead of copying them as assign does. Anchor, tag, style and
// implicit flag of this sequence stay as they were.
void CYAMLSequence::assignContent(const CYAMLSequence &source)
{
    checkConst();
    if (&source == this)
        return;
    m_elements = source.m_elements;
}

} // namespace velm
