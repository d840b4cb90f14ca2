/*
 * Holds what the kinds of YAML value have in common: a type, an anchor, a tag and two comments.
 * The four texts live in one heap block that exists only while at least one of them is not empty;
 * setText creates it, releaseIfEmpty drops it, and equalsBase relies on that. The getters for a
 * certain kind raise here, and a derived class overrides the one for its own kind, as CYAMLMap
 * does with getMap. Assignment by pointer or operator ends in the virtual assign, so that derived
 * classes copy their own fields too.
 */
#include "yaml/cyamlobject.h"

#include "core/iexception.h"
#include "yaml/cyamlbool.h"
#include "yaml/cyamlenum.h"
#include "yaml/cyamlmap.h"
#include "yaml/cyamlscalar.h"
#include "yaml/cyamlsequence.h"
#include "yaml/cyamlutil.h"

namespace velm {

namespace {

// text() returns a reference even when there is no block, so it needs a string that outlives the
// call.
const std::string EMPTY;

std::string commentText(const yaml::yaml_comment_t &comment)
{
    // The last pointer stands one past the final byte; a missing or empty range gives an empty
    // text.
    if (!comment.start || comment.last <= comment.start)
        return std::string();
    // Up to the first NUL, as the engine's text accessor reads it.
    const char *start = reinterpret_cast<const char *>(comment.start);
    size_t length = static_cast<size_t>(comment.last - comment.start);
    size_t k = 0;
    while (k < length && start[k] != '\0')
        ++k;
    return std::string(start, k);
}

} // namespace

bool CYAMLObject::STexts::allEmpty() const
{
    for (const std::string &t : text)
        if (!t.empty())
            return false;
    return true;
}

CYAMLObject::CYAMLObject(ETestObjType type) : m_type(type) {}

CYAMLObject::CYAMLObject(const CYAMLObject &other) : CTestObject(), m_type(other.m_type)
{
    // The block has a single owner, so the copy gets its own; no block stays no block.
    if (other.m_texts)
        m_texts.reset(new STexts(*other.m_texts));
}

CYAMLObject::~CYAMLObject() = default;

void CYAMLObject::releaseDeep(std::vector<CYAMLObjectSPtr> &values)
{
    // Take three maps nested in one another: the outer one hands its value to the list and is
    // destroyed holding only null pointers, then the next one does the same. The call depth stays
    // the same however deep the tree is.
    std::vector<CYAMLObjectSPtr> pending;
    pending.swap(values);
    while (!pending.empty()) {
        // Moved and not copied, so that the list itself no longer counts: a use count of 1 then
        // means that nothing else holds the value. If something does, only this reference is
        // dropped and the children stay where they are.
        CYAMLObjectSPtr value = std::move(pending.back());
        pending.pop_back();
        // Scalars, most of a tree, hold nothing to take out.
        if (value.use_count() != 1 || value->getType() < EYAMLSeqence)
            continue;
        if (CYAMLSequence *sequence = dynamic_cast<CYAMLSequence *>(value.get())) {
            for (CYAMLObjectSPtr &element : sequence->m_elements)
                pending.push_back(std::move(element));
            sequence->m_elements.clear();
        } else if (CYAMLMap *map = dynamic_cast<CYAMLMap *>(value.get())) {
            for (auto &entry : map->m_entries)
                pending.push_back(std::move(entry.second.value));
        }
    }
}

const std::string &CYAMLObject::text(int which) const
{
    return m_texts ? m_texts->text[which] : EMPTY;
}

// An empty value never creates the block, but clearing a text does not drop it either. Callers
// that may have cleared the last text call releaseIfEmpty afterwards.
void CYAMLObject::setText(int which, const std::string &value)
{
    if (value.empty()) {
        if (m_texts)
            m_texts->text[which].clear();
        return;
    }
    if (!m_texts)
        m_texts.reset(new STexts());
    m_texts->text[which] = value;
}

void CYAMLObject::releaseIfEmpty()
{
    if (m_texts && m_texts->allEmpty())
        m_texts.reset();
}

void CYAMLObject::takeEventTexts(const yaml::yaml_char_t *anchor, const yaml::yaml_char_t *tag,
                                 const yaml::yaml_event_t &event)
{
    setAnchorAndTag(reinterpret_cast<const char *>(anchor), reinterpret_cast<const char *>(tag));
    setText(NEW_LINE_COMMENT, commentText(event.new_line_comment));
    setText(END_OF_LINE_COMMENT, commentText(event.end_of_line_comment));
}

void CYAMLObject::setAnchorAndTag(const char *anchor, const char *tag)
{
    // Null and empty both mean absent; anchorOrNull and tagOrNull turn an empty text back into
    // null.
    setText(ANCHOR, anchor ? anchor : "");
    setText(TAG, tag ? tag : "");
    releaseIfEmpty();
}

// The pointer leads into the stored text, so it is good only until the text changes or the object
// goes.
const yaml::yaml_char_t *CYAMLObject::anchorOrNull() const
{
    const std::string &t = text(ANCHOR);
    return t.empty() ? nullptr : reinterpret_cast<const yaml::yaml_char_t *>(t.c_str());
}

const yaml::yaml_char_t *CYAMLObject::tagOrNull() const
{
    const std::string &t = text(TAG);
    return t.empty() ? nullptr : reinterpret_cast<const yaml::yaml_char_t *>(t.c_str());
}

void CYAMLObject::assign(const CTestObjectSPtr &source)
{
    CTestObject::assign(source);
    if (!source)
        VELM_THROW(IllegalArgumentException, "Can not assign from an empty object pointer!");
    // Dispatched to the derived class: for a map this ends in CYAMLMap::assign, which clones the
    // values as well.
    assign(*CYAMLUtil::cto2cyo(source));
}

CYAMLObject &CYAMLObject::operator=(const CYAMLObject &source)
{
    assign(source);
    return *this;
}

void CYAMLObject::assign(const CYAMLObject &source)
{
    assignBase(source);
}

void CYAMLObject::assignBase(const CYAMLObject &source)
{
    if (&source == this)
        return;
    checkConst();
    m_type = source.m_type;
    if (!source.m_texts) {
        // A source without a block must leave none here, or equalsBase would tell the two apart.
        m_texts.reset();
        return;
    }
    if (!m_texts)
        m_texts.reset(new STexts());
    *m_texts = *source.m_texts;
}

std::string CYAMLObject::getValue() const
{
    throw VELM_EXC(IllegalArgumentException,
                   "Method getValue() is not implemented for this YAML object!")
        .addData("CYAMLObjType", static_cast<int>(m_type));
}

CYAMLScalar &CYAMLObject::getScalar()
{
    VELM_THROW(IllegalStateException, "This object is not a scalar. Type = ",
               static_cast<int>(m_type));
}

const CYAMLScalar &CYAMLObject::getScalar() const
{
    // The non-const getter is virtual, so the override of a derived class answers and the raise
    // stays in one place. The const getters for the other kinds work the same way.
    return const_cast<CYAMLObject *>(this)->getScalar();
}

CYAMLBool &CYAMLObject::getBool()
{
    VELM_THROW(IllegalStateException, "This object is not a bool. Type = ",
               static_cast<int>(m_type));
}

const CYAMLBool &CYAMLObject::getBool() const
{
    return const_cast<CYAMLObject *>(this)->getBool();
}

CYAMLEnum &CYAMLObject::getEnum()
{
    VELM_THROW(IllegalStateException, "This object is not enum. Type = ",
               static_cast<int>(m_type));
}

const CYAMLEnum &CYAMLObject::getEnum() const
{
    return const_cast<CYAMLObject *>(this)->getEnum();
}

CYAMLSequence &CYAMLObject::getSequence()
{
    VELM_THROW(IllegalStateException, "This object is not a sequence. Type = ",
               static_cast<int>(m_type));
}

const CYAMLSequence &CYAMLObject::getSequence() const
{
    return const_cast<CYAMLObject *>(this)->getSequence();
}

CYAMLMap &CYAMLObject::getMap()
{
    VELM_THROW(IllegalStateException, "This object is not a map. Type = ",
               static_cast<int>(m_type));
}

const CYAMLMap &CYAMLObject::getMap() const
{
    return const_cast<CYAMLObject *>(this)->getMap();
}

bool CYAMLObject::hasComment() const
{
    return hasNewLineComment() || hasEndOfLineComment();
}

bool CYAMLObject::hasNewLineComment() const
{
    return !text(NEW_LINE_COMMENT).empty();
}

bool CYAMLObject::hasEndOfLineComment() const
{
    return !text(END_OF_LINE_COMMENT).empty();
}

bool CYAMLObject::equalsData(const CYAMLObject &other) const
{
    return equalsBase(other);
}

bool CYAMLObject::equalsBase(const CYAMLObject &other) const
{
    // A side without a block can not equal one that has a block, since a block holds at least one
    // text that is not empty. Were empty blocks kept, a comment set and then cleared would make
    // two equal values differ.
    if (!m_texts)
        return !other.m_texts && m_type == other.m_type;
    if (!other.m_texts || m_type != other.m_type)
        return false;
    for (int k = 0; k < TEXT_COUNT; ++k)
        if (m_texts->text[k] != other.m_texts->text[k])
            return false;
    return true;
}

std::string CYAMLObject::getAnchor() const
{
    return text(ANCHOR);
}

std::string CYAMLObject::getTag() const
{
    return text(TAG);
}

std::string CYAMLObject::getNewLineComment() const
{
    return text(NEW_LINE_COMMENT);
}

std::string CYAMLObject::getEndOfLineComment() const
{
    return text(END_OF_LINE_COMMENT);
}

void CYAMLObject::setNewLineComment(const std::string &comment)
{
    checkConst();
    // Empty text stays empty when normalized, so setting it removes the comment.
    setText(NEW_LINE_COMMENT, normalizeComment(comment));
    releaseIfEmpty();
}

void CYAMLObject::setEndOfLineComment(const std::string &comment)
{
    checkConst();
    setText(END_OF_LINE_COMMENT, normalizeComment(comment));
    releaseIfEmpty();
}

// Works line by line: "a", CR LF, CR LF, "  b" becomes "# a", an empty line and "  # b", each
// ended by a line feed. A last line without a line end gets one, and text already in this form
// comes back unchanged, so normalizing twice does no harm.
std::string CYAMLObject::normalizeComment(const std::string &comment)
{
    std::string out;
    size_t start = 0;
    while (start < comment.size()) {
        size_t end = comment.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = comment.size();
        std::string line = comment.substr(start, end - start);
        size_t blanks = line.find_first_not_of(" \t");
        // A blank line stays one, as a file's comment keeps it when read.
        if (blanks == std::string::npos)
            line.clear();
        else if (line[blanks] != '#')
            line.insert(blanks, "# ");
        out += line;
        out += '\n';
        // One line end: LF, CR or CR LF.
        if (end < comment.size() && comment[end] == '\r' && end + 1 < comment.size() &&
            comment[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return out;
}

bool CYAMLObject::int2bool(int value)
{
    if (value == 0)
        return false;
    if (value == 1)
        return true;
    throw VELM_EXC(IllegalArgumentException, "Value of attribute is not boolean!")
        .addData("value", value);
}

} // namespace velm
