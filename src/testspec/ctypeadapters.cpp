/*
 * Lets callers read and edit scalar, sequence and map values of a test record, or free-standing
 * YAML values, by index, key and plain text. Each adapter works through the shared pointer
 * m_value, and nested values are reached by making a further adapter from an element. Nested
 * values go in through setObject and putObject, which first refuse a value that would close a
 * loop. Resizing, removing and moving call checkConst before they touch the collection.
 */
#include "testspec/ctypeadapters.h"

#include <sstream>

#include "core/iexception.h"
#include "yaml/cyamlbool.h"
#include "yaml/cyamlemitter.h"
#include "yaml/cyamlreceivers.h"
#include "yaml/cyamlutil.h"

namespace velm {

namespace {

// True when the value is the target or holds it at any depth.
bool holds(const CYAMLObject &value, const CYAMLObject *target)
{
    // Compares addresses, not contents: a separate value with equal contents is no loop.
    if (&value == target)
        return true;
    // Searches depth first and skips empty pointers. Any type other than sequence and map has no
    // items, so it falls through to false.
    if (value.getTestObjType() == CTestObject::EYAMLSeqence) {
        for (const CYAMLObjectSPtr &element : value.getSequence().getElements()) {
            if (element && holds(*element, target))
                return true;
        }
    } else if (value.getTestObjType() == CTestObject::EYAMLMap) {
        for (const auto &entry : value.getMap().getEntries()) {
            if (entry.second.value && holds(*entry.second.value, target))
                return true;
        }
    }
    return false;
}

// A value put into a collection that it holds itself would make every
// later walk of the collection (writing, copying, comparing) endless.
void refuseLoop(const CYAMLObjectSPtr &inserted, const CYAMLObjectSPtr &into)
{
    // The search runs inside the inserted value for the collection that receives it. If list A
    // already holds map B, putting A into B is refused, while putting B into A a second time
    // passes, since that closes no loop. An empty pointer passes too.
    if (inserted && holds(*inserted, into.get()))
        VELM_THROW(IllegalArgumentException,
                   "A YAML value can not be inserted into itself or into one of its own items!");
}

std::string commentOf(const CYAMLObject &object, CTestBase::CommentType commentType)
{
    // Any comment type other than END_OF_LINE_COMMENT yields the new-line comment.
    return commentType == CTestBase::END_OF_LINE_COMMENT ? object.getEndOfLineComment()
                                                          : object.getNewLineComment();
}

} // namespace

// ----------------------------------------------------------- CScalarAdapter

CScalarAdapter::CScalarAdapter(CTestBaseSPtr testBase, int section, bool isConst)
    : m_value((CTestBase::requireRecord(testBase, "testBase"), testBase->getYAMLObj(section, isConst)))
{
}

std::string CScalarAdapter::getValue() const
{
    return m_value->getValue();
}

bool CScalarAdapter::getBoolValue() const
{
    return m_value->getBool().getBoolValue();
}

std::string CScalarAdapter::getComment(CTestBase::CommentType commentType) const
{
    return commentOf(*m_value, commentType);
}

void CScalarAdapter::setValue(const std::string &value)
{
    m_value->setValue(value);
}

void CScalarAdapter::setComment(CTestBase::CommentType commentType, const std::string &comment)
{
    if (commentType == CTestBase::END_OF_LINE_COMMENT)
        m_value->setEndOfLineComment(comment);
    else
        m_value->setNewLineComment(comment);
}

std::string CScalarAdapter::toString() const
{
    return m_value->getScalar().getValue();
}

// --------------------------------------------------------- CSequenceAdapter

CSequenceAdapter::CSequenceAdapter() : m_value(std::make_shared<CYAMLSequence>()) {}

// The comma operator makes requireRecord run before testBase is dereferenced within the same
// initialiser.
CSequenceAdapter::CSequenceAdapter(CTestBaseSPtr testBase, int section, bool isConst)
    : m_value((CTestBase::requireRecord(testBase, "testBase"), testBase->getYAMLObj(section, isConst)))
{
}

CSequenceAdapter::CSequenceAdapter(CYAMLObjectSPtr value) : m_value(value)
{
    // The pointer is tested before its type is asked for; an empty one is reported as type -1.
    if (!m_value || m_value->getTestObjType() != CTestObject::EYAMLSeqence)
        throw VELM_EXC(IllegalArgumentException,
                       "Object is not of type sequence (see CYAMLObject for enum)!")
            .addData("type", m_value ? static_cast<int>(m_value->getTestObjType()) : -1);
}

int CSequenceAdapter::size() const
{
    return sequence().size();
}

CYAMLScalar &CSequenceAdapter::scalarAt(int index) const
{
    // Turns whatever IException the lookup raises into IllegalArgumentException and adds the
    // index, so the methods that read or change a single scalar report a bad index alike.
    try {
        return sequence().at(index);
    } catch (const IException &e) {
        throw VELM_EXC(IllegalArgumentException, e.getDescription()).addData("idx", index);
    }
}

std::string CSequenceAdapter::getValue(int index) const
{
    return scalarAt(index).getValue();
}

std::string CSequenceAdapter::getComment(CTestBase::CommentType commentType, int index) const
{
    return commentOf(scalarAt(index), commentType);
}

void CSequenceAdapter::getStrVector(StrVector &texts) const
{
    sequence().getStrVector(texts);
}

CMapAdapterSPtr CSequenceAdapter::getMapAdapter(int index) const
{
    // The adapter's constructor does the type check: an element that is no map raises
    // IllegalArgumentException.
    return std::make_shared<CMapAdapter>(sequence().getObj(index));
}

CSequenceAdapterSPtr CSequenceAdapter::getSeqAdapter(int index) const
{
    return std::make_shared<CSequenceAdapter>(sequence().getObj(index));
}

void CSequenceAdapter::resize(int newSize)
{
    if (newSize < 0)
        throw VELM_EXC(IllegalArgumentException, "Size of a sequence can not be negative!")
            .addData("size", newSize);
    // Asked before the resize, so a refusal leaves the sequence at its old size.
    m_value->checkConst();
    sequence().resize(newSize);
}

void CSequenceAdapter::add(int index, const std::string &value)
{
    add(index, value, "", "");
}

void CSequenceAdapter::add(int index, const std::string &value, const std::string &newLineComment,
                           const std::string &endOfLineComment)
{
    // The scalar gets its comments before it goes in, so one insertion carries the value and both
    // comments.
    CYAMLScalar scalar(value);
    scalar.setNewLineComment(newLineComment);
    scalar.setEndOfLineComment(endOfLineComment);
    // Any negative index appends, while 0 inserts in front of the first element.
    if (index < 0)
        sequence().add(scalar);
    else
        sequence().insert(index, scalar);
}

void CSequenceAdapter::setValue(int index, const std::string &value)
{
    scalarAt(index).setValue(value);
}

void CSequenceAdapter::setValue(int index, const std::string &value,
                                const std::string &newLineComment,
                                const std::string &endOfLineComment)
{
    // The element is looked up once, before the first write, so a refused index changes neither
    // value nor comments.
    CYAMLScalar &element = scalarAt(index);
    element.setValue(value);
    element.setNewLineComment(newLineComment);
    element.setEndOfLineComment(endOfLineComment);
}

void CSequenceAdapter::setObject(int index, const CYAMLObjectSPtr &value)
{
    // Both overloads of setValue that take an adapter end here, so sequences and maps get the same
    // loop check before the old element is replaced.
    refuseLoop(value, m_value);
    sequence().set(index, value);
}

void CSequenceAdapter::setValue(int index, CSequenceAdapter &value)
{
    setObject(index, value.m_value);
}

void CSequenceAdapter::setValue(int index, CMapAdapter &value)
{
    setObject(index, value.getYAMLObject());
}

void CSequenceAdapter::setComment(int index, const std::string &newLineComment,
                                  const std::string &endOfLineComment)
{
    // A negative index does not mean the end here, as it does in add and remove. It is refused
    // together with the actual size, whereas an index that the lookup refuses comes out of
    // scalarAt as IllegalArgumentException.
    if (index < 0)
        throw VELM_EXC(IndexOutOfBoundsException, "Can not set comment for index out of bounds!")
            .addData("index", index)
            .addData("actualSize", size());
    CYAMLScalar &element = scalarAt(index);
    element.setNewLineComment(newLineComment);
    element.setEndOfLineComment(endOfLineComment);
}

void CSequenceAdapter::remove(int index)
{
    // Must come before the index is worked out: with no elements, a negative index would turn into
    // 0 - 1 = -1.
    if (size() == 0)
        throw VELM_EXC(IllegalStateException, "Can not remove element from empty list!")
            .addData("index", index);
    m_value->checkConst();
    // Any negative index means the last element: with three elements, both -1 and -5 remove index
    // 2.
    sequence().remove(index < 0 ? size() - 1 : index);
}

void CSequenceAdapter::assign(CSequenceAdapterSPtr other)
{
    if (!other)
        VELM_THROW(IllegalArgumentException, "Internal error: Can not assign null reference!");
    // Two adapters can share one value; assigning it to itself has nothing to do, so the call is
    // skipped.
    if (other->m_value == m_value)
        return;
    m_value->assign(*other->m_value);
}

bool CSequenceAdapter::equalsData(CSequenceAdapterSPtr other) const
{
    // An empty pointer compares as unequal instead of raising an exception, unlike in assign.
    return other && m_value->equalsData(*other->m_value);
}

std::string CSequenceAdapter::toString() const
{
    return m_value->getValue();
}

// -------------------------------------------------------------- CMapAdapter

const char *const CMapAdapter::MSG_PARSE_NOT_A_MAP =
    "YAML text of a map adapter must hold a map at its root!";

// Starts with a new empty map that belongs to no record.
CMapAdapter::CMapAdapter() : m_value(std::make_shared<CYAMLMap>()) {}

CMapAdapter::CMapAdapter(CTestBaseSPtr testBase, int section, bool isConst)
    : m_value((CTestBase::requireRecord(testBase, "testBase"), testBase->getYAMLObj(section, isConst)))
{
}

CMapAdapter::CMapAdapter(CYAMLObjectSPtr value) : m_value(value)
{
    if (!m_value || m_value->getTestObjType() != CTestObject::EYAMLMap)
        throw VELM_EXC(IllegalArgumentException,
                       "Object is not of type mapping (see CYAMLObject for enum)!")
            .addData("type", m_value ? static_cast<int>(m_value->getTestObjType()) : -1);
}

int CMapAdapter::size() const
{
    return map().size();
}

bool CMapAdapter::contains(const std::string &key) const
{
    return map().contains(key);
}

std::string CMapAdapter::getValue(const std::string &key) const
{
    return map().getValue(key);
}

std::string CMapAdapter::getComment(CTestBase::CommentType commentType,
                                    const std::string &key) const
{
    // The two comments live in different places: the end-of-line comment is read from the value,
    // the new-line comment from the key.
    if (commentType == CTestBase::END_OF_LINE_COMMENT)
        return map().getValueRef(key)->getScalar().getEndOfLineComment();
    return map().getKeyRef(key).getNewLineComment();
}

void CMapAdapter::getStrStrMap(StrStrMap &out) const
{
    map().getStrStrMap(out);
}

void CMapAdapter::getKeys(StrVector &keys) const
{
    map().getKeys(keys);
}

std::string CMapAdapter::getKey(size_t position) const
{
    const StrVector &keys = map().getKeys();
    // The position is unsigned, so a negative number passed in becomes a huge one and is refused
    // here. With three keys, 0 to 2 are valid.
    if (position >= keys.size())
        throw VELM_EXC(IndexOutOfBoundsException, "Map key index out of bounds!")
            .addData("index", static_cast<uint64_t>(position))
            .addData("size", static_cast<int>(keys.size()));
    return keys[position];
}

int CMapAdapter::getKeyIndex(const std::string &key) const
{
    return map().getKeyIndex(key);
}

CMapAdapterSPtr CMapAdapter::getMapAdapter(const std::string &key) const
{
    return std::make_shared<CMapAdapter>(map().getValueRef(key));
}

CSequenceAdapterSPtr CMapAdapter::getSeqAdapter(const std::string &key) const
{
    return std::make_shared<CSequenceAdapter>(map().getValueRef(key));
}

void CMapAdapter::setValue(const std::string &key, const std::string &value)
{
    map().setValue(key, value);
}

void CMapAdapter::setValue(const std::string &key, const std::string &value,
                           const std::string &newLineComment, const std::string &endOfLineComment)
{
    // The value goes first because setComment looks up both key and value, and a new key has no
    // entry until then.
    map().setValue(key, value);
    setComment(key, newLineComment, endOfLineComment);
}

void CMapAdapter::putObject(const std::string &key, const CYAMLObjectSPtr &value)
{
    // The check precedes put, so a refused value leaves the map as it was.
    refuseLoop(value, m_value);
    map().put(CYAMLScalar(key), value);
}

void CMapAdapter::setValue(const std::string &key, CMapAdapter &value)
{
    putObject(key, value.m_value);
}

void CMapAdapter::setValue(const std::string &key, CSequenceAdapter &value)
{
    putObject(key, value.getYAMLObject());
}

void CMapAdapter::setComment(const std::string &key, const std::string &newLineComment,
                             const std::string &endOfLineComment)
{
    CYAMLMap &target = map();
    // Works on a copy of the key, which reaches the map only through replace at the end. The
    // shared pointer taken next keeps the value alive meanwhile.
    CYAMLScalar keyCopy(target.getKeyRef(key));
    CYAMLObjectSPtr value = target.getValueRef(key);
    keyCopy.setNewLineComment(newLineComment);
    const CTestObject::ETestObjType type = value->getTestObjType();
    // Where the comment goes depends on how the entry is written. In "key: 5 # note" it follows
    // the value and belongs to it. A block map or sequence starts on the next line, so a comment
    // behind "key:" belongs to the key.
    if (type == CTestObject::EYAMLScalar || type == CTestObject::EYAMLBool ||
        type == CTestObject::EYAMLEnum)
        value->setEndOfLineComment(endOfLineComment);
    else
        keyCopy.setEndOfLineComment(endOfLineComment);
    // Puts the changed key copy back with the same value; without this step the comments set on
    // the copy would be lost.
    target.replace(keyCopy, value);
}

void CMapAdapter::renameKey(const std::string &oldKey, const std::string &newKey)
{
    CYAMLMap &target = map();
    const CYAMLScalar &old = target.getKeyRef(oldKey);
    CYAMLScalar renamed(newKey);
    // Both comments are copied before the rename, since old refers to a key inside the map that
    // the rename replaces.
    renamed.setNewLineComment(old.getNewLineComment());
    renamed.setEndOfLineComment(old.getEndOfLineComment());
    target.renameKey(CYAMLScalar(oldKey), renamed);
}

bool CMapAdapter::removeEntry(const std::string &key)
{
    // Runs before the key is looked up, so the constant check applies even when the key is absent.
    m_value->checkConst();
    return map().removeEntry(key);
}

void CMapAdapter::removeAll()
{
    m_value->checkConst();
    map().removeAll();
}

bool CMapAdapter::insertKey(const std::string &key, const StrVector &precedingKeys)
{
    return map().insertKey(key, precedingKeys);
}

bool CMapAdapter::moveKey(const std::string &key, const StrVector &precedingKeys)
{
    m_value->checkConst();
    return map().moveKey(key, precedingKeys);
}

std::string CMapAdapter::serialize() const
{
    std::ostringstream out;
    CYAMLEmitter emitter(out);
    // Wraps the map in a full stream with one document, the form that parse takes back.
    emitter.startStream();
    emitter.startDocument(true);
    emitter.write(*m_value);
    emitter.endDocument(true);
    emitter.endStream();
    return out.str();
}

void CMapAdapter::parse(const std::string &yaml)
{
    auto receiver = std::make_shared<CYAMLReceiver>();
    CYAMLUtil::parseYAMLString(receiver, yaml);
    CYAMLObjectSPtr root = receiver->getRoot();
    // A text without any node is an empty map.
    if (!root) {
        // Only this adapter turns to the new map. The one it held before is not emptied, so a
        // record or adapter sharing it keeps the old entries.
        m_value = std::make_shared<CYAMLMap>();
        return;
    }
    // Thrown before m_value changes, so the adapter keeps its old map when the text holds, say, a
    // list at its root.
    if (root->getTestObjType() != CTestObject::EYAMLMap)
        throw VELM_EXC(IllegalArgumentException, MSG_PARSE_NOT_A_MAP)
            .addData("type", static_cast<int>(root->getTestObjType()));
    m_value = root;
}

void CMapAdapter::assign(CMapAdapterSPtr other)
{
    if (!other)
        VELM_THROW(IllegalArgumentException, "Internal error: Can not assign null reference!");
    if (other->m_value == m_value)
        return;
    // Works on the value already held, unlike parse, which swaps the pointer, so others sharing
    // this map see the result.
    m_value->assign(*other->m_value);
}

bool CMapAdapter::equalsData(CMapAdapterSPtr other) const
{
    return other && m_value->equalsData(*other->m_value);
}

std::string CMapAdapter::toString() const
{
    return m_value->getValue();
}

} // namespace velm
