/*
 * Stores the content of test records as a map from section id to value, driven by per-class tables
 * of keys, types, defaults and enum names. The typed getters and setSectionValue check the
 * section's type; records and lists that come in from outside are also checked for their kind and
 * for loops before they are stored. Copying, comparing and writing walk the same sections, and a
 * save can ask each record it writes whether a load would take it back. A list remembers the kind
 * of the section that holds it, so that later additions meet the same check.
 */
#include "testspec/ctestbase.h"

#include <cxxabi.h>

#include <cstdio>
#include <exception>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>
#include <unordered_set>
#include <utility>

#include "core/iexception.h"
#include "testspec/ctesttreenode.h"
#include "yaml/cyamlbool.h"
#include "yaml/cyamlemitter.h"
#include "yaml/cyamlparser.h"
#include "yaml/cyamlreceivers.h"
#include "yaml/cyamlutil.h"

namespace velm {

namespace {

// Whether the records that serialize writes on this thread are asked as
// they are written (CTestBase::writeRefusingUnloadable), and whether one
// refused.
struct SWrittenRecords {
    bool m_isAsked = false;
    bool m_isRefused = false;
};
// One state per thread, so that a save that asks its records does not make a toString on another
// thread ask as well.
thread_local SWrittenRecords t_writtenRecords;

// A class's name as its source writes it.
std::string demangled(const std::type_info &type)
{
    const char *mangled = type.name();
    int status = 0;
    char *text = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // When demangling fails, the raw name is used instead; text is null then, which free accepts.
    std::string name = status == 0 && text != nullptr ? text : mangled;
    std::free(text);
    return name;
}

// Asks the records written while it lives; the state before comes back.
class CAskingWrittenRecords {
public:
    // Starts with no refusal noted even when it lives inside another asking, so that the inner
    // write is not judged by the outer one's flag.
    CAskingWrittenRecords() : m_before(t_writtenRecords) { t_writtenRecords = SWrittenRecords{true, false}; }
    ~CAskingWrittenRecords() { t_writtenRecords = m_before; }
    CAskingWrittenRecords(const CAskingWrittenRecords &) = delete;
    CAskingWrittenRecords &operator=(const CAskingWrittenRecords &) = delete;

private:
    SWrittenRecords m_before;
};

bool isYAMLKind(CTestObject::ETestObjType type)
{
    // A range test: it holds only while the YAML kinds stand in one run of the enumeration, with
    // EYAMLScalar first and EYAMLMap last.
    return type >= CTestObject::EYAMLScalar && type <= CTestObject::EYAMLMap;
}

std::string commentOf(const CYAMLObject &object, int commentType)
{
    return commentType == CTestBase::END_OF_LINE_COMMENT ? object.getEndOfLineComment()
                                                          : object.getNewLineComment();
}

void setCommentOf(CYAMLObject &object, int commentType, const std::string &comment)
{
    if (commentType == CTestBase::END_OF_LINE_COMMENT)
        object.setEndOfLineComment(comment);
    else
        object.setNewLineComment(comment);
}

int countNames(const char *const *names)
{
    // The names must end with a nullptr; without it the loop runs past the array.
    int count = 0;
    while (names[count] != nullptr)
        ++count;
    return count;
}

// An end-of-line comment on a line of its own.
std::string asCommentLines(const std::string &endOfLine)
{
    // For example "\nnote" becomes "note\n", while an empty text stays empty. The result can be
    // put in front of another comment without the two running into one line.
    std::string lines = endOfLine;
    if (!lines.empty() && lines[0] == '\n')
        lines.erase(0, 1);
    if (!lines.empty() && lines.back() != '\n')
        lines += '\n';
    return lines;
}

std::string withId(const char *text, int id)
{
    return std::string(text) + std::to_string(id);
}

} // namespace

// ---- section values

CSectionValues::iterator CSectionValues::lowerBound(int section)
{
    // A plain forward search, which relies on the entries standing in ascending order of section.
    // For a missing section it returns the place where the section belongs, and operator[] inserts
    // there to keep that order.
    iterator it = m_entries.begin();
    while (it != m_entries.end() && it->first < section)
        ++it;
    return it;
}

// Adds an empty pointer when the section is missing, much as std::map does. The reference points
// into the entry storage and may not outlive the next insertion or removal, so the callers assign
// to it at once.
CTestObjectSPtr &CSectionValues::operator[](int section)
{
    // Most records hold a few sections: one block from the start.
    if (m_entries.capacity() == 0)
        m_entries.reserve(4);
    iterator it = lowerBound(section);
    if (it != m_entries.end() && it->first == section)
        return it->second;
    return m_entries.emplace(it, section, CTestObjectSPtr())->second;
}

size_t CSectionValues::erase(int section)
{
    iterator it = find(section);
    if (it == m_entries.end())
        return 0;
    // The value is moved out first and destroyed only when this function returns. Its destructor
    // may run a good deal of code, and by then the entry is gone and the order of the others is
    // restored.
    CTestObjectSPtr leaving = std::move(it->second);
    m_entries.erase(it);
    return 1;
}

// Keeps pointers to the tables and no copies, so the tables must outlive the record. The address
// of the key table also serves as the record's kind, which refuseOtherKind compares; a class
// therefore has to pass the same table for each of its instances.
CTestBase::CTestBase(const CTestBaseSPtr &parent, const SClassTables &tables)
    : m_parent(parent), m_keys(&tables.keys), m_types(&tables.types), m_defaults(&tables.defaults),
      m_enums(&tables.enums), m_deprecatedIds(&tables.deprecatedIds),
      m_mainMapStyle(IEmitter::EYAML_BLOCK_STYLE)
{
}

CTestBase::~CTestBase()
{
    // A record of YAML values only (most records) goes as it is: the values
    // release their own items. A deep release may have taken values out.
    bool holdsRecords = false;
    for (const auto &entry : m_values) {
        const CTestObjectSPtr &value = entry.second;
        holdsRecords = holdsRecords || (value && value->getTestObjType() >= ETestBase);
    }
    if (!holdsRecords)
        return;
    // Handed to the loop in releaseDeep instead of being destroyed in place, where each nested
    // record would put another round of destructor calls on the stack.
    std::vector<CTestObjectSPtr> values;
    values.reserve(m_values.size());
    for (auto &entry : m_values)
        values.push_back(std::move(entry.second));
    releaseDeep(values);
}

// Takes a tree of records apart with a work list instead of recursion, so that its depth does not
// matter for the stack. An object is opened only if this is its last reference; a shared one
// merely loses a reference and stays whole for its other owners. An opened record is destroyed at
// the end of its turn, when its destructor finds only empty pointers or YAML values and returns
// early. The caller's vector ends up empty.
void CTestBase::releaseDeep(std::vector<CTestObjectSPtr> &objects)
{
    std::vector<CTestObjectSPtr> pending;
    pending.swap(objects);
    while (!pending.empty()) {
        // An empty pointer, as a moved-out value leaves behind, has a use count of 0 and is passed
        // over by the test below.
        CTestObjectSPtr object = std::move(pending.back());
        pending.pop_back();
        // YAML values release their own items.
        if (object.use_count() != 1 || object->getTestObjType() < ETestBase)
            continue;
        // The kind tells records and lists apart (cast).
        if (object->getTestObjType() == ETestBase) {
            CTestBase *record = static_cast<CTestBase *>(object.get());
            // Runs while the record still holds its values; after the loop that follows, its
            // entries are empty pointers.
            record->beforeRelease();
            for (auto &entry : record->m_values)
                pending.push_back(std::move(entry.second));
        } else if (object->getTestObjType() == ETestBaseList) {
            CTestBaseList *list = static_cast<CTestBaseList *>(object.get());
            for (CTestBaseSPtr &element : list->getElements())
                pending.push_back(std::move(element));
            // Drops the moved-out pointers, so that the list's own destructor has nothing to pass
            // on.
            list->clear();
        }
    }
}

// The check for records and lists on their way into a section or a list: first for loops, then for
// the kind. A null container leaves out the loop check, for instance where copies will be stored;
// a null kind leaves out the kind check, as for a list that no section has taken. Nothing is
// changed here, so callers that ask first can refuse without leaving a half-done store. inserted
// must not be empty.
void CTestBase::admit(const CTestObject *container, const CTestBase &owner, const SKind *kind,
                      const CTestObjectSPtr &inserted)
{
    if (container != nullptr)
        refuseLoop(*container, owner, inserted);
    if (kind == nullptr)
        return;
    if (inserted->getTestObjType() != ETestBaseList) {
        refuseOtherKind(*kind, *cast(inserted));
        return;
    }
    const CTestBaseList &list = static_cast<const CTestBaseList &>(*inserted);
    // A list that another section holds keeps that section's kind, empty
    // or not: a section of this kind would fill it for both.
    if (list.m_kind != nullptr && list.m_kind->keys != kind->keys)
        throw VELM_EXC(IllegalArgumentException, CTestBaseList::MSG_LIST_OF_OTHER_KIND)
            .addData("className", demangled(*kind->ownerClass))
            .addData("section", kind->sectionKey)
            .addData("expected", demangled(*kind->recordClass))
            .addData("list", demangled(*list.m_kind->recordClass));
    // The elements are asked one by one even when the list itself passed, since a list without a
    // kind may have taken in records of different classes.
    for (const CTestBaseSPtr &element : list.m_elements)
        refuseOtherKind(*kind, *element);
}

void CTestBase::refuseOtherKind(const SKind &kind, const CTestBase &record)
{
    // The kind is the address of the key table, not the C++ type: two classes that share one table
    // count as the same kind.
    if (record.m_keys == kind.keys)
        return;
    // The record itself, assigned to: the classes of both.
    if (kind.sectionKey.empty())
        throw VELM_EXC(IllegalArgumentException, MSG_ASSIGN_OTHER_KIND)
            .addData("className", demangled(*kind.ownerClass))
            .addData("assigned", record.getClassName());
    throw VELM_EXC(IllegalArgumentException,
                   kind.isList ? CTestBaseList::MSG_ELEMENT_OF_OTHER_KIND : MSG_SECTION_OTHER_KIND)
        .addData("className", demangled(*kind.ownerClass))
        .addData("section", kind.sectionKey)
        .addData("expected", demangled(*kind.recordClass))
        .addData(kind.isList ? "element" : "record", record.getClassName());
}

// Learns what a section holds by having createTestBase make one sample record, and keeps the
// answer for the rest of the process. The cache key includes the dynamic class, because the same
// section id means different things in different classes. Lists store the address of the result in
// m_kind; that works because a std::map does not move its entries when others are added.
const CTestBase::SKind &CTestBase::kindOf(int section) const
{
    static std::mutex guard;
    static std::map<std::pair<std::type_index, int>, SKind> kinds;
    const std::pair<std::type_index, int> key(typeid(*this), section);
    {
        const std::lock_guard<std::mutex> lock(guard);
        auto found = kinds.find(key);
        if (found != kinds.end())
            return found->second;
    }
    // Made without the lock: a constructor may learn a kind of its own.
    const CTestBaseSPtr sample = createTestBase(section, static_cast<size_t>(-1));
    // A class whose createTestBase returns an empty pointer for this section is stopped here,
    // before the sample is read.
    requireRecord(sample, "createTestBase");
    auto type = m_types->find(section);
    SKind kind{sample->m_keys, &typeid(*sample), &typeid(*this), getConstTag(section).getValue(),
               type != m_types->end() && type->second == ETestBaseList};
    const std::lock_guard<std::mutex> lock(guard);
    // If another thread learned the same kind in the meantime, emplace keeps that entry and drops
    // this one, so both threads get the same reference.
    return kinds.emplace(key, std::move(kind)).first->second;
}

CTestBaseListSPtr CTestBase::newList(int section, bool isStored)
{
    CTestBaseListSPtr list = std::make_shared<CTestBaseList>(shared_from_this());
    // Only a list that goes into the record is tied to the kind of its section. One made for a
    // const read has a null m_kind, for which admit leaves out the kind check.
    if (isStored)
        list->m_kind = &kindOf(section);
    return list;
}

// Looks through all that hangs below the inserted value for the container that is about to take
// it. If the container is found there, the new link would close a loop. Each pending entry carries
// its depth, counted in records from the inserted value.
void CTestBase::refuseLoop(const CTestObject &container, const CTestBase &owner,
                           const CTestObjectSPtr &inserted)
{
    // Iterative, with every object visited once: the tree below the value
    // may be deep, and records may be shared by several lists.
    std::vector<std::pair<const CTestObject *, int>> pending{{inserted.get(), 0}};
    std::unordered_set<const CTestObject *> visited;
    while (!pending.empty()) {
        const CTestObject *object = pending.back().first;
        const int level = pending.back().second;
        pending.pop_back();
        // Tested before anything else, so that putting a list or record straight into itself is
        // caught on the first pass, where object is still the inserted value.
        if (object == &container)
            throw VELM_EXC(IllegalArgumentException, CTestBaseList::MSG_ELEMENT_CLOSES_LOOP)
                .addData("className", owner.getClassName())
                .addData("element", inserted->getTestObjType() == ETestBaseList
                                        ? std::string("list")
                                        : static_cast<const CTestBase &>(*inserted).describe());
        // An object shared by several holders is followed once, on the way by which it is reached
        // first. This also ends the search if a loop that does not contain the container is
        // already there.
        if (!visited.insert(object).second)
            continue;
        if (level > MAX_HIERARCHY_LEVEL)
            throw VELM_EXC(IllegalStateException,
                           "Unusually high hierarchy level detected.\n"
                           "It seems there is a loop in object graph.")
                .addData("className", owner.getClassName())
                .addData("hierarchyLimit", MAX_HIERARCHY_LEVEL);
        if (const CTestBase *record = dynamic_cast<const CTestBase *>(object)) {
            // A level is one record deeper, as the parent links count them.
            for (const auto &entry : record->m_values) {
                // An empty entry is treated like a YAML value: there is nothing below it to
                // follow.
                const ETestObjType type = entry.second ? entry.second->getTestObjType() : EYAMLScalar;
                if (type == ETestBase)
                    pending.emplace_back(entry.second.get(), level + 1);
                else if (type == ETestBaseList)
                    pending.emplace_back(entry.second.get(), level);
            }
        } else if (const CTestBaseList *list = dynamic_cast<const CTestBaseList *>(object)) {
            // The list itself adds no level, its elements do. A record in a list and a record held
            // directly by a section thus both count as one level below their owner.
            for (const CTestBaseSPtr &element : list->m_elements)
                pending.emplace_back(element.get(), level + 1);
        }
    }
}

// ---- identity and tables

const char *const CTestBase::MSG_ASSIGN_OTHER_KIND = "The record assigned is not of the kind of this record!";
const char *const CTestBase::MSG_SECTION_OTHER_KIND = "The record is not of the kind that this section holds!";

CTestBaseSPtr CTestBase::cast(const CTestObjectSPtr &obj)
{
    if (!obj)
        return CTestBaseSPtr();
    // Only records say they are one: the kind spares the dynamic cast that
    // every copy and read of a record makes many times.
    if (obj->getTestObjType() == ETestBase)
        return std::static_pointer_cast<CTestBase>(obj);
    CTestBaseSPtr record = std::dynamic_pointer_cast<CTestBase>(obj);
    if (!record)
        VELM_THROW(IllegalStateException, "dynamic_pointer_cast CTestObject -> CTestBase failed!");
    return record;
}

std::string CTestBase::getClassName() const
{
    return demangled(typeid(*this));
}

void CTestBase::requireRecord(const CTestBaseSPtr &record, const char *what)
{
    if (!record)
        throw VELM_EXC(IllegalArgumentException, "A record is required, but the pointer is empty!")
            .addData("argument", what);
}

void CTestBase::requireEmitter(const IEmitterSPtr &emitter)
{
    if (!emitter)
        VELM_THROW(IllegalArgumentException, "An emitter is required, but the pointer is empty!");
}

std::string CTestBase::describe() const
{
    char address[32];
    // The address tells two records of the same class apart in the messages about loops.
    std::snprintf(address, sizeof(address), "%p", static_cast<const void *>(this));
    return getClassName() + " at " + address;
}

bool CTestBase::containsSection(int section) const
{
    return m_keys->count(section) != 0;
}

int CTestBase::getSectionId(const std::string &key)
{
    // Searches the class keys by their text. Deprecated keys are found too, although the list of
    // expected keys in the error below leaves them out.
    for (const auto &entry : *m_keys) {
        if (entry.second.valueRef() == key)
            return entry.first;
    }
    throw VELM_EXC(IllegalArgumentException, "Section ID not found. Invalid section name: " + key)
        .addData("className", getClassName())
        .addData("expected", getRecordForm());
}

std::string CTestBase::getRecordForm() const
{
    // With the keys isActive and exportFormat the result is "a mapping with the keys isActive,
    // exportFormat"; the separator is left out before the first name only.
    std::string keys;
    for (const auto &entry : *m_keys) {
        if (m_deprecatedIds->count(entry.first) == 0)
            keys += (keys.empty() ? "" : ", ") + getTagName(entry.first);
    }
    return "a mapping with the keys " + keys;
}

CTestObject::ETestObjType CTestBase::getSectionType(int section)
{
    auto found = m_types->find(section);
    if (found == m_types->end())
        throw VELM_EXC(IllegalArgumentException,
                       withId("Type for section not found. Invalid section ID: ", section))
            .addData("className", getClassName());
    return found->second;
}

void CTestBase::getSectionIds(IntVector &ids)
{
    // Appends: ids that the caller's vector already holds stay in it.
    ids.reserve(ids.size() + m_keys->size());
    for (const auto &entry : *m_keys) {
        if (m_deprecatedIds->count(entry.first) == 0)
            ids.push_back(entry.first);
    }
}

void CTestBase::getDeprecatedSectionIds(IntVector &ids)
{
    for (int id : *m_deprecatedIds)
        ids.push_back(id);
}

// Counts the parent links up to the root, so a record without a parent has level 0. Other methods
// call it through checkParentChain only for the exception it throws on a chain that does not end.
int CTestBase::getHierarchyLevel()
{
    int level = 0;
    CTestBaseSPtr ancestor = getParent();
    CTestBaseSPtr last;
    while (ancestor) {
        ++level;
        // A loop in the parent links would keep this walk going for ever. A chain of exactly
        // MAX_HIERARCHY_LEVEL ancestors still passes; one more is refused.
        if (level > MAX_HIERARCHY_LEVEL) {
            CTestBaseSPtr itsParent = ancestor->getParent();
            throw VELM_EXC(IllegalStateException,
                           "Unusually high hierarchy level detected.\n"
                           "It seems there is a loop in object graph.")
                .addData("className", getClassName())
                .addData("object", ancestor->describe())
                .addData("parent", itsParent ? itsParent->describe() : std::string());
        }
        ancestor = ancestor->getParent();
    }
    return level;
}

void CTestBase::checkParentChain()
{
    // The level is not needed here, only the throw: the callers go on to climb the parents by
    // recursion, which would not end on a loop.
    getHierarchyLevel();
}

CTestTreeNodeSPtr CTestBase::getContainerTestNode()
{
    checkParentChain();
    CTestBaseSPtr parent = getParent();
    // Passes the question up the chain. A chain that runs out without an answer gives an empty
    // pointer.
    return parent ? parent->getContainerTestNode() : CTestTreeNodeSPtr();
}

bool CTestBase::isSectionMergedInParent(int section) const
{
    // Only a test specification merges sections: a record asks the one
    // that holds it.
    CTestBaseSPtr parent = getParent();
    return parent && parent->isTestSpecification() && parent->isSectionMergedInParent(section);
}

bool CTestBase::isMerged() const
{
    // The cast is needed because the walk is not declared const; it changes nothing in the record.
    const_cast<CTestBase *>(this)->checkParentChain();
    CTestBaseSPtr parent = getParent();
    // A record with no rule of its own is merged when its parent is, and one without a parent is
    // not merged.
    return parent ? parent->isMerged() : false;
}

CTestSpecificationSPtr CTestBase::getCachedMergedTestSpec(int)
{
    return CTestSpecificationSPtr();
}

bool CTestBase::isSerializedAsList(bool)
{
    // With this answer serialize writes a mapping. A class that answers true is written by
    // writeListForm as a sequence without keys.
    return false;
}

// ---- generic access

CTestObjectSPtr CTestBase::findValue(int section) const
{
    // Uses find and not operator[], which would add an empty entry: looking a section up must not
    // make it count as set.
    auto found = m_values.find(section);
    return found == m_values.end() ? CTestObjectSPtr() : found->second;
}

// A stored value is returned as it is, whatever isConst says. A missing one asked for with isConst
// is a fresh default that the record does not keep. A missing one asked for writing is created and
// stored, and from then on isSectionSet answers true for the section even if nothing is written to
// it.
CYAMLObjectSPtr CTestBase::getYAMLObj(int section, bool isConst)
{
    if (!containsSection(section))
        throw VELM_EXC(IllegalArgumentException,
                       withId("Can not get section value - invalid section ID: ", section))
            .addData("className", getClassName());
    // The declared type is checked before the storage is looked at, so a wrong call fails the same
    // way whether or not the section is set.
    ETestObjType type = getSectionType(section);
    if (!isYAMLKind(type))
        throw VELM_EXC(IllegalArgumentException,
                       "Section holds a record or a list, not a YAML value!")
            .addData("className", getClassName())
            .addData("section", section)
            .addData("type", static_cast<int>(type));
    CTestObjectSPtr stored = findValue(section);
    if (stored)
        return CYAMLUtil::cto2cyo(stored);
    // A const record stores nothing; a read for writing is refused.
    if (!isConst)
        checkConst();
    CYAMLObjectSPtr created = createYAMLObject(section, isConst);
    if (!isConst)
        m_values[section] = created;
    return created;
}

// The same three cases as in getYAMLObj, for a section that holds one record. Which class a
// missing record gets is up to the derived class's createTestBase.
CTestBaseSPtr CTestBase::getTestBase(int section, bool isConst)
{
    if (!containsSection(section))
        throw VELM_EXC(IllegalArgumentException,
                       withId("Can not get section object - invalid section ID: ", section))
            .addData("className", getClassName());
    ETestObjType type = getSectionType(section);
    if (type != ETestBase)
        throw VELM_EXC(IllegalArgumentException, "Type of section is not ETestBase!")
            .addData("className", getClassName())
            .addData("section", section)
            .addData("type", static_cast<int>(type));
    CTestObjectSPtr stored = findValue(section);
    if (stored)
        return cast(stored);
    // A const record stores nothing; a read for writing is refused.
    if (!isConst)
        checkConst();
    CTestBaseSPtr created = createTestBase(section, static_cast<size_t>(-1));
    // A record that is handed out without being stored is made const, so that a caller does not
    // write into an object that this record will never see.
    created->setConst(isConst);
    if (!isConst)
        m_values[section] = created;
    return created;
}

CTestBaseListSPtr CTestBase::getTestBaseList(int section, bool isConst)
{
    if (!containsSection(section))
        throw VELM_EXC(IllegalArgumentException,
                       withId("Can not get section list - invalid section ID: ", section))
            .addData("className", getClassName());
    ETestObjType type = getSectionType(section);
    if (type != ETestBaseList)
        throw VELM_EXC(IllegalArgumentException, "Type of section is not ETestBaseList!")
            .addData("className", getClassName())
            .addData("section", section)
            .addData("type", static_cast<int>(type));
    CTestObjectSPtr stored = findValue(section);
    if (stored)
        return CTestBaseList::cast(stored);
    // A const record stores nothing; a read for writing is refused.
    if (!isConst)
        checkConst();
    CTestBaseListSPtr created = newList(section, !isConst);
    // Sets the list's own flag to match the request; the constructor had taken it from this
    // record.
    created->setConst(isConst);
    if (!isConst)
        m_values[section] = created;
    return created;
}

CTestObjectSPtr CTestBase::getSectionValue(int section, bool isConst)
{
    if (!containsSection(section))
        throw VELM_EXC(IllegalArgumentException,
                       withId("Can not get section value - invalid section ID: ", section))
            .addData("className", getClassName());
    CTestObjectSPtr stored = findValue(section);
    if (stored)
        return stored;
    CTestObjectSPtr created;
    // Picks the way of making a missing value from the declared type, so the caller need not know
    // whether the section holds a record, a list or a YAML value.
    switch (getSectionType(section)) {
    case ETestBase:
        created = createTestBase(section, static_cast<size_t>(-1));
        break;
    case ETestBaseList:
        created = newList(section, !isConst);
        break;
    default:
        created = createYAMLObject(section, false);
        break;
    }
    if (!isConst)
        m_values[section] = created;
    return created;
}

// An empty value removes the section. Otherwise the declared type decides: a record section takes
// one record, a list section takes a whole list or one more record, and a YAML section takes a
// value of exactly its own type. The object given is stored itself, not a copy, so the caller and
// this record share it afterwards.
void CTestBase::setSectionValue(int section, const CTestObjectSPtr &value)
{
    if (!containsSection(section))
        throw VELM_EXC(IllegalArgumentException,
                       withId("Can not set section value - invalid section ID: ", section))
            .addData("className", getClassName());
    if (!value) {
        m_values.erase(section);
        return;
    }
    ETestObjType sectionType = getSectionType(section);
    ETestObjType objType = value->getTestObjType();
    if (sectionType == ETestBase) {
        CTestBaseSPtr record = CYAMLUtil::cto2ctb(value);
        // Asked before the parent is set and the value stored, so that a refused record keeps its
        // old parent and the section its old value.
        admit(this, *this, &kindOf(section), record);
        record->setParent(shared_from_this());
        m_values[section] = record;
    } else if (sectionType == ETestBaseList) {
        if (objType == ETestBaseList) {
            CTestBaseListSPtr list = std::dynamic_pointer_cast<CTestBaseList>(value);
            if (!list)
                VELM_THROW(IllegalStateException,
                           "dynamic_pointer_cast CTestObject -> CTestBaseList failed!");
            const SKind &kind = kindOf(section);
            admit(this, *this, &kind, list);
            // From here on the list checks later additions itself: add and moveElements pass
            // m_kind to admit.
            list->m_kind = &kind;
            m_values[section] = list;
            CTestBaseSPtr self = shared_from_this();
            // The list and its elements keep separate parent links. The list's own link is the
            // owner that add names in its errors; the elements use theirs to climb to the root.
            list->setParent(self);
            list->setParentToElements(self);
        } else if (objType == ETestBase) {
            // A single record is appended and does not replace the list: setting three records one
            // after the other on an unset section leaves a list of three.
            CTestBaseSPtr record = CYAMLUtil::cto2ctb(value);
            CTestObjectSPtr stored = findValue(section);
            // A list made here is stored only once it took the record.
            CTestBaseListSPtr list = stored ? CTestBaseList::cast(stored) : newList(section, true);
            // A list stored earlier may still be without a kind. It gets one before the check,
            // because admit takes a null kind as nothing to ask.
            if (list->m_kind == nullptr)
                list->m_kind = &kindOf(section);
            // A list made here holds nothing yet: a loop would close
            // through this record.
            admit(stored ? static_cast<const CTestObject *>(list.get()) : this, *this, list->m_kind, record);
            list->m_elements.push_back(record);
            if (!stored)
                m_values[section] = list;
            record->setParent(shared_from_this());
        } else {
            throw VELM_EXC(IllegalArgumentException,
                           "Only CTEstBase objects may be put into CTestBaseList!")
                .addData("className", getClassName())
                .addData("invalidObjType", static_cast<int>(objType));
        }
    } else {
        // No conversion takes place: a scalar offered to a bool or enum section is refused, not
        // parsed.
        if (objType != sectionType)
            throw VELM_EXC(IllegalArgumentException, "Assigning object of invalid type!")
                .addData("className", getClassName())
                .addData("section", section)
                .addData("sectionType", static_cast<int>(sectionType))
                .addData("objType", static_cast<int>(objType));
        m_values[section] = value;
    }
}

bool CTestBase::removeValue(int section)
{
    return m_values.erase(section) != 0;
}

bool CTestBase::isSectionSet(int section) const
{
    if (!containsSection(section))
        throw VELM_EXC(IllegalArgumentException,
                       withId("Can not set section value - invalid section ID: ", section))
            .addData("className", getClassName());
    // A stored value counts even when it is empty. isSectionEmpty makes the other distinction:
    // there, an unset section and an empty value are the same.
    return m_values.count(section) != 0;
}

bool CTestBase::isSectionEmpty(int section) const
{
    CTestObjectSPtr stored = findValue(section);
    return !stored || stored->isEmpty();
}

// Finds sections whose record is present but empty, and lists in which at least one element is
// empty. Empty YAML values and lists without elements are not reported. The ids come out in
// ascending order, each once.
void CTestBase::getNonNullEmptySections(IntVector &ids) const
{
    ids.clear();
    for (const auto &entry : m_values) {
        ETestObjType type = entry.second->getTestObjType();
        if (type == ETestBase) {
            if (entry.second->isEmpty())
                ids.push_back(entry.first);
        } else if (type == ETestBaseList) {
            CTestBaseListSPtr list = CTestBaseList::cast(entry.second);
            for (const CTestBaseSPtr &element : list->getElements()) {
                if (element->isEmpty()) {
                    ids.push_back(entry.first);
                    // One empty element is enough: a list of a filled and two empty records adds
                    // its id once, not twice.
                    break;
                }
            }
        }
    }
}

// ---- texts, numbers, bools, enums

std::string CTestBase::getTagValue(int section)
{
    return getYAMLObj(section, true)->getValue();
}

// Sets a YAML section from its text form. A scalar keeps the text, a sequence or map parses it as
// YAML, and the remaining kinds check it themselves. The section is created if it was not set.
void CTestBase::setTagValue(int section, const std::string &value)
{
    checkConst();
    CYAMLObjectSPtr object = getYAMLObj(section, false);
    switch (object->getTestObjType()) {
    case EYAMLScalar: {
        // The text stays as given, carriage returns included: a literal
        // block can not hold one, so a save writes such a text double-quoted
        // with "\r", which a load gives back.
        CYAMLScalar &scalar = object->getScalar();
        scalar.setValue(value);
        // A text with a line break asks for the literal style; for a text of one line no style is
        // set here.
        if (value.find('\n') != std::string::npos) {
            scalar.setStyle(yaml::YAML_LITERAL_SCALAR_STYLE);
            scalar.setImplicit(true, true);
        }
        break;
    }
    case EYAMLSeqence: {
        // Parsed into an object of its own, so that a text which does not parse leaves the old
        // items in place.
        CYAMLSequenceSPtr parsed = std::make_shared<CYAMLSequence>();
        CYAMLUtil::parseYAMLString(
            std::make_shared<CYAMLSequenceReceiver>(ITestParserEventReceiverSPtr(), parsed,
                                                    scalarSequenceKey(section)),
            value);
        object->getSequence().assignContent(*parsed);
        // The rule that writeKeyAndValue applies on writing, applied here to the new content at
        // once.
        if (getConstTag(section).hasEndOfLineComment())
            object->getSequence().setStyle(IEmitter::EYAML_BLOCK_STYLE);
        break;
    }
    case EYAMLMap: {
        CYAMLMapSPtr parsed = std::make_shared<CYAMLMap>();
        CYAMLUtil::parseYAMLString(
            std::make_shared<CYAMLMapReceiver>(ITestParserEventReceiverSPtr(), parsed), value);
        object->getMap().assignContent(*parsed);
        if (getConstTag(section).hasEndOfLineComment())
            object->getMap().setStyle(IEmitter::EYAML_BLOCK_STYLE);
        break;
    }
    default:
        // Bools and enums check the text themselves.
        object->setValue(value);
        break;
    }
}

int64_t CTestBase::getIntValue(int section)
{
    std::string text = getTagValue(section);
    // An unset number reads as 0 and looks the same to the caller as a written 0.
    return text.empty() ? 0 : CUtil::a2l(text);
}

ETristate CTestBase::getBoolTagValue(int section)
{
    CYAMLObjectSPtr object = getYAMLObj(section, true);
    const CYAMLBool &value = object->getBool();
    // Keeps unset apart from false. The class default is not consulted here, so a section whose
    // default is true still gives E_DEFAULT; getBoolValueAsBool is the one that resolves it.
    if (value.valueRef().empty())
        return E_DEFAULT;
    return value.getBoolValue() ? E_TRUE : E_FALSE;
}

bool CTestBase::getBoolValueAsBool(int section)
{
    CYAMLObjectSPtr object = getYAMLObj(section, true);
    const CYAMLBool &value = object->getBool();
    // An unset bool takes the class default: 1 in the table gives true, and no entry in the table
    // counts as 0, which is false.
    if (value.valueRef().empty())
        return getDefaultValue(section) != 0;
    return value.getBoolValue();
}

void CTestBase::setBoolTagValue(int section, ETristate value)
{
    switch (value) {
    case E_FALSE:
        setTagValue(section, "false");
        break;
    case E_TRUE:
        setTagValue(section, "true");
        break;
    case E_DEFAULT:
        // Stores an empty text and does not remove the section, so isSectionSet still answers true
        // while getBoolTagValue gives E_DEFAULT.
        setTagValue(section, "");
        break;
    default:
        throw VELM_EXC(IllegalArgumentException, "Unknown enum value for section of type bool!")
            .addData("className", getClassName())
            .addData("section", section)
            .addData("value", static_cast<int>(value));
    }
}

int CTestBase::getEnumTagValue(int section)
{
    return getYAMLObj(section, true)->getEnum().getEnumValue();
}

void CTestBase::setEnumTagValue(int section, int index)
{
    checkConst();
    getYAMLObj(section, false)->getEnum().setEnumValue(index);
}

std::string CTestBase::enum2Str(int section, int index) const
{
    auto found = m_enums->find(section);
    if (found == m_enums->end())
        throw VELM_EXC(IllegalArgumentException, "No enum values exist for the given sectionId!")
            .addData("className", getClassName())
            .addData("sectionId", section);
    // With four names before the closing nullptr, 3 is the last valid index and 4 is refused.
    // Setters also call this method for the range check alone and drop the text.
    if (index < 0 || index >= countNames(found->second))
        throw VELM_EXC(IllegalArgumentException, "Enum value out of bounds!")
            .addData("section", section)
            .addData("enumValue", index)
            .addData("className", getClassName());
    return found->second[index];
}

// Fills values with the names of the enumeration and returns the name of the default among them.
std::string CTestBase::getEnumValues(int section, StrVector &values) const
{
    auto found = m_enums->find(section);
    if (found == m_enums->end())
        throw VELM_EXC(IllegalArgumentException, "No enum values exist for the given sectionId!")
            .addData("className", getClassName())
            .addData("sectionId", section);
    values.clear();
    for (const char *const *name = found->second; *name != nullptr; ++name)
        values.push_back(*name);
    const int defaultIndex = getDefaultValue(section);
    try {
        // at() also refuses a negative default, since the cast turns it into a huge index. values
        // has already been filled when this throws.
        return values.at(static_cast<size_t>(defaultIndex));
    } catch (const std::out_of_range &e) {
        throw VELM_EXC(IllegalArgumentException, e.what()).addData("idx", defaultIndex);
    }
}

int CTestBase::getDefaultValue(int section) const
{
    auto type = m_types->find(section);
    if (type == m_types->end())
        throw VELM_EXC(IllegalArgumentException, "No type exists for the given sectionId!")
            .addData("className", getClassName())
            .addData("sectionId", section);
    auto found = m_defaults->find(section);
    if (found != m_defaults->end())
        return found->second;
    // Single values without an entry in the table default to 0, which is false for a bool and the
    // first name for an enum. The other kinds have no such number and are refused unless the table
    // gives one.
    if (type->second == EYAMLScalar || type->second == EYAMLBool || type->second == EYAMLEnum)
        return 0;
    throw VELM_EXC(IllegalArgumentException, "No default value exists for the given sectionId!")
        .addData("className", getClassName())
        .addData("sectionId", section);
}

// ---- sequences and maps

std::string CTestBase::getTagValue(int section, int index)
{
    return getYAMLObj(section, true)->getSequence().at(index).getValue();
}

void CTestBase::setTagValue(int section, int index, const std::string &value)
{
    checkConst();
    CYAMLObjectSPtr object = getYAMLObj(section, false);
    if (object->getTestObjType() != EYAMLSeqence)
        throw VELM_EXC(IllegalArgumentException, "Section does not identify sequence!")
            .addData("className", getClassName())
            .addData("section", section)
            .addData("index", index)
            .addData("value", value);
    object->getSequence().setValue(index, value);
}

std::string CTestBase::getTagValue(int section, const std::string &key)
{
    CYAMLObjectSPtr object = getYAMLObj(section, true);
    const CYAMLMap &map = object->getMap();
    if (!map.contains(key))
        throw VELM_EXC(IllegalArgumentException, "There is no entry in mapping for the given key.")
            .addData("className", getClassName())
            .addData("key", key);
    return map.getValue(key);
}

std::string CTestBase::getTagValueOrDefault(int section, const std::string &key)
{
    CYAMLObjectSPtr object = getYAMLObj(section, true);
    const CYAMLMap &map = object->getMap();
    // The lenient counterpart of reading by key: a missing entry gives an empty text, so the
    // caller can not tell it from an entry that is empty. getTagValue throws for a missing one.
    return map.contains(key) ? map.getValue(key) : std::string();
}

void CTestBase::setTagValue(int section, const std::string &key, const std::string &value)
{
    checkConst();
    CYAMLObjectSPtr object = getYAMLObj(section, false);
    if (object->getTestObjType() != EYAMLMap)
        throw VELM_EXC(IllegalArgumentException, "Section does not identify mapping!")
            .addData("className", getClassName())
            .addData("section", section)
            .addData("key", key)
            .addData("value", value);
    object->getMap().setValue(key, value);
}

void CTestBase::appendTagValue(int section, const std::string &key, const std::string &text)
{
    if (text.empty())
        return;
    // Adding "b" to an entry "a" gives "a\nb", while a missing or empty entry becomes just "b",
    // without a leading line break. The early return above keeps an empty text from creating an
    // entry.
    std::string current = getTagValueOrDefault(section, key);
    setTagValue(section, key, current.empty() ? text : current + "\n" + text);
}

bool CTestBase::containsMapEntry(int section, const std::string &key)
{
    return getYAMLObj(section, true)->getMap().contains(key);
}

bool CTestBase::removeMapEntry(int section, const std::string &key)
{
    return getYAMLObj(section, false)->getMap().removeEntry(key);
}

// ---- keys and comments

const CYAMLScalar &CTestBase::getConstTag(int section) const
{
    // The record's own copy of a key, if there is one, goes before the class's key, because only
    // the copy carries the comments of this record.
    auto tag = m_tags.find(section);
    if (tag != m_tags.end())
        return tag->second;
    auto key = m_keys->find(section);
    if (key == m_keys->end())
        throw VELM_EXC(IllegalArgumentException, "Unknown section when trying to get const tag!")
            .addData("className", getClassName())
            .addData("section", section);
    return key->second;
}

// The class key is shared by all records of the class, so a comment must go onto a copy kept in
// m_tags. The callers here end with dropTagWithoutComment, which takes the copy away again if no
// comment is left on it.
CYAMLScalar &CTestBase::getOrCreateTag(int section)
{
    checkConst();
    auto tag = m_tags.find(section);
    if (tag != m_tags.end())
        return tag->second;
    auto key = m_keys->find(section);
    if (key == m_keys->end())
        throw VELM_EXC(IllegalArgumentException, "Unknown section when trying to get tag!")
            .addData("className", getClassName())
            .addData("section", section);
    // The copy is modifiable although the class key is const.
    return m_tags.emplace(section, CYAMLScalar(key->second)).first->second;
}

void CTestBase::dropTagWithoutComment(int section)
{
    // equalsData compares which keys have a tag of their own, so a tag left behind without a
    // comment would make two equal records differ.
    auto tag = m_tags.find(section);
    if (tag != m_tags.end() && !tag->second.hasComment())
        m_tags.erase(tag);
}

void CTestBase::setTag(int section, const CYAMLScalar &key)
{
    checkConst();
    if (key.hasComment()) {
        // Removed first because emplace keeps an entry that is already there and would drop the
        // new key.
        m_tags.erase(section);
        m_tags.emplace(section, CYAMLScalar(key));
    } else {
        m_tags.erase(section);
    }
}

std::string CTestBase::getTagName(int section) const
{
    return getConstTag(section).getValue();
}

void CTestBase::copyCommentsFromSection(int toSection, int fromSection, const CTestBaseSPtr &from)
{
    checkConst();
    requireRecord(from, "from");
    const CYAMLScalar &source = from->getConstTag(fromSection);
    // Read into strings before the target is touched, because from may be this record and both
    // sections may use the same tag.
    std::string newLine = source.getNewLineComment();
    std::string endOfLine = source.getEndOfLineComment();
    CYAMLScalar &target = getOrCreateTag(toSection);
    target.setNewLineComment(newLine);
    target.setEndOfLineComment(endOfLine);
    dropTagWithoutComment(toSection);
}

std::string CTestBase::getComment(int section, SpecDataType dataType, CommentType commentType)
{
    if (dataType == KEY)
        return commentOf(getConstTag(section), commentType);
    CYAMLObjectSPtr value = getYAMLObj(section, true);
    return commentOf(*value, commentType);
}

void CTestBase::setComment(int section, SpecDataType dataType, CommentType commentType,
                           const std::string &comment)
{
    checkConst();
    if (dataType == KEY) {
        // Validates the id before anything changes.
        CYAMLScalar &tag = getOrCreateTag(section);
        setCommentOf(tag, commentType, comment);
        dropTagWithoutComment(section);
    } else {
        CYAMLObjectSPtr value = getYAMLObj(section, false);
        setCommentOf(*value, commentType, comment);
    }
    // A comment needs the mapping in block style. Clearing a comment does not bring an earlier
    // flow style back.
    if (!comment.empty())
        m_mainMapStyle = IEmitter::EYAML_BLOCK_STYLE;
}

void CTestBase::setComment(int section, const std::string &key, const std::string &newLineComment,
                           const std::string &endOfLineComment)
{
    checkConst();
    CYAMLObjectSPtr object = getYAMLObj(section, false);
    CYAMLMap &map = object->getMap();
    // The comment above the line belongs to the key and the one at its end to the value, which is
    // where getComment with a key looks for them. The key is changed as a copy and put back
    // through replace; the value is changed in place.
    CYAMLScalar keyCopy(map.getKeyRef(key));
    CYAMLObjectSPtr value = map.getValueRef(key);
    keyCopy.setNewLineComment(newLineComment);
    value->setEndOfLineComment(endOfLineComment);
    map.replace(keyCopy, value);
    if (!newLineComment.empty() || !endOfLineComment.empty()) {
        map.setStyle(IEmitter::EYAML_BLOCK_STYLE);
        m_mainMapStyle = IEmitter::EYAML_BLOCK_STYLE;
    }
}

void CTestBase::checkSectionIndex(const CYAMLSequence &sequence, int section, int index,
                                  const char *where, int commentType)
{
    if (index >= 0 && index < sequence.size())
        return;
    IndexOutOfBoundsException e =
        VELM_EXC(IndexOutOfBoundsException, "List index out of bounds!")
            .addData("className", getClassName())
            .addData("idx", index)
            .addData("size", sequence.size())
            .addData("section", section);
    // A non-null where only switches this extra detail on; its text is not part of the error.
    if (where != nullptr)
        e.addData("commentType", commentType);
    throw e;
}

void CTestBase::setComment(int section, int index, const std::string &newLineComment,
                           const std::string &endOfLineComment)
{
    checkConst();
    // Read as const so that a failed call does not create the section: an unset section gives a
    // temporary empty sequence, for which the check below refuses every index. When the section is
    // set, this is the stored sequence, and the changes reach the record.
    CYAMLObjectSPtr object = getYAMLObj(section, true);
    CYAMLSequence &sequence = object->getSequence();
    checkSectionIndex(sequence, section, index, nullptr, 0);
    CYAMLObjectSPtr element = sequence.getObj(index);
    element->setNewLineComment(newLineComment);
    element->setEndOfLineComment(endOfLineComment);
    if (!newLineComment.empty() || !endOfLineComment.empty()) {
        sequence.setStyle(IEmitter::EYAML_BLOCK_STYLE);
        m_mainMapStyle = IEmitter::EYAML_BLOCK_STYLE;
    }
}

std::string CTestBase::getComment(int section, const std::string &key, CommentType commentType)
{
    CYAMLObjectSPtr object = getYAMLObj(section, true);
    const CYAMLMap &map = object->getMap();
    if (commentType == END_OF_LINE_COMMENT)
        return map.getValueRef(key)->getEndOfLineComment();
    return map.getKeyRef(key).getNewLineComment();
}

std::string CTestBase::getCommentForSeqElement(int section, int index, CommentType commentType)
{
    CYAMLObjectSPtr object = getYAMLObj(section, true);
    const CYAMLSequence &sequence = object->getSequence();
    checkSectionIndex(sequence, section, index, "get", static_cast<int>(commentType));
    return commentOf(*sequence.getObj(index), commentType);
}

// ---- copies and comparison

void CTestBase::assign(const CTestObjectSPtr &src)
{
    // The section ids seen here start at 0, so -1 leaves nothing out.
    assignExcept(src, -1);
}

// Replaces the content of this record by deep copies of the source's values, all but one section.
// The old value of the skipped section is not kept either: the record ends without it. Checks and
// copies come first and the swaps last, so an exception in the copying leaves this record as it
// was.
void CTestBase::assignExcept(const CTestObjectSPtr &src, int skippedSection)
{
    if (!src)
        VELM_THROW(IllegalArgumentException, "Internal error: Can not assign null reference!");
    checkConst();
    CTestBaseSPtr source = cast(src);
    // Another kind's section ids name other sections, which this record's
    // keys can not write or read back. The copies below are of records of
    // the kinds that this record's sections take, as source's are.
    const SKind own{m_keys, &typeid(*this), &typeid(*this), std::string(), false};
    admit(nullptr, *this, &own, source);
    // Assigning a record to itself changes nothing; the steps below would
    // otherwise drop its values before reading them.
    if (source.get() == this)
        return;
    // The copies are made before anything of this record changes, so that a
    // source inside this record (or holding it) is read intact.
    CSectionValues values;
    values.reserve(source->m_values.size());
    for (const auto &entry : source->m_values) {
        if (entry.first == skippedSection)
            continue;
        CTestObjectSPtr copied = entry.second->copy();
        // A section that is set but empty in the source ends up unset here. Appending keeps the
        // entries in ascending order because the source's entries are read in that order.
        if (!copied->isEmpty())
            values.append(entry.first, std::move(copied));
    }
    std::map<int, CYAMLScalar> tags = source->m_tags;
    tags.erase(skippedSection);
    // The parent is taken over along with the content. Whoever puts the record somewhere else has
    // to set its parent afterwards, as setSectionValue does.
    m_parent = source->m_parent;
    m_mainMapStyle = source->m_mainMapStyle;
    m_trailingComment = source->m_trailingComment;
    m_tags.swap(tags);
    m_values.swap(values);
    // A copied record still names the parent of its original, since its own assign took that over.
    // Each one is pointed at this record instead.
    CTestBaseSPtr self = shared_from_this();
    for (const auto &entry : m_values) {
        if (entry.second->getTestObjType() == ETestBase)
            cast(entry.second)->setParent(self);
        else if (entry.second->getTestObjType() == ETestBaseList)
            CTestBaseList::cast(entry.second)->setParentToElements(self);
    }
}

CTestObjectSPtr CTestBase::copy() const
{
    // The new instance must have the same key table as this record, or assign refuses it as
    // another kind; a derived class therefore has to make its own class here. This record must be
    // held by a shared pointer, which shared_from_this needs.
    CTestBaseSPtr copied = createInstance(CTestBaseSPtr());
    copied->assign(std::const_pointer_cast<CTestBase>(shared_from_this()));
    return copied;
}

bool CTestBase::isEmpty() const
{
    // Works down the tree: a record that holds only empty records is empty as well. Comments on
    // the keys are not looked at.
    for (const auto &entry : m_values) {
        if (!entry.second->isEmpty())
            return false;
    }
    return true;
}

bool CTestBase::equalsData(const CTestBaseSPtr &other) const
{
    // No record at all compares equal to an empty one.
    if (!other)
        return isEmpty();
    // Goes through the declared sections and not the stored values, so that a section set on one
    // side only is noticed as well.
    for (const auto &type : *m_types) {
        const int id = type.first;
        auto tag = m_tags.find(id);
        auto otherTag = other->m_tags.find(id);
        const bool hasTag = tag != m_tags.end();
        const bool otherHasTag = otherTag != other->m_tags.end();
        // Key comments belong to the comparison: a key commented in only one of the records makes
        // them differ even if all values are equal.
        if (hasTag != otherHasTag)
            return false;
        if (hasTag && !tag->second.equalsData(otherTag->second))
            return false;

        CTestObjectSPtr value = findValue(id);
        CTestObjectSPtr otherValue = other->findValue(id);
        if (!value && !otherValue)
            continue;
        if (!value || !otherValue) {
            // An unset section and one with an empty value are equal; only content on one side
            // makes a difference.
            if (!(value ? value : otherValue)->isEmpty())
                return false;
            continue;
        }
        switch (type.second) {
        case ETestBase:
            if (!cast(value)->equalsData(cast(otherValue)))
                return false;
            break;
        case ETestBaseList:
            if (!CTestBaseList::cast(value)->equalsData(CTestBaseList::cast(otherValue)))
                return false;
            break;
        default:
            if (!CYAMLUtil::cto2cyo(value)->equalsData(*CYAMLUtil::cto2cyo(otherValue)))
                return false;
            break;
        }
    }
    return true;
}

CYAMLObjectSPtr CTestBase::createYAMLObject(int section, bool isConst)
{
    auto type = m_types->find(section);
    if (type == m_types->end())
        throw VELM_EXC(IllegalStateException, "The given section is not defined in types map!")
            .addData("className", getClassName())
            .addData("section", section);
    CYAMLObjectSPtr created;
    switch (type->second) {
    case EYAMLScalar:
        created = std::make_shared<CYAMLScalar>();
        break;
    case EYAMLBool:
        created = std::make_shared<CYAMLBool>();
        break;
    case EYAMLEnum:
        created = createEnum(section);
        break;
    case EYAMLSeqence:
        created = std::make_shared<CYAMLSequence>();
        break;
    case EYAMLMap:
        created = std::make_shared<CYAMLMap>();
        break;
    default:
        throw VELM_EXC(IllegalArgumentException, "Can not create YAML object, unknown type!")
            .addData("className", getClassName())
            .addData("sectionType", static_cast<int>(type->second))
            .addData("section", section);
    }
    created->setConst(isConst);
    return created;
}

CYAMLObjectSPtr CTestBase::createEnum(int section) const
{
    auto found = m_enums->find(section);
    if (found == m_enums->end())
        throw VELM_EXC(IllegalArgumentException,
                       "Invalid section for enum type, or enum values were not initialized!")
            .addData("className", getClassName())
            .addData("section", section);
    auto def = m_defaults->find(section);
    // Without an entry in the defaults table the first name, index 0, is the default.
    return std::make_shared<CYAMLEnum>(def == m_defaults->end() ? 0 : def->second, found->second);
}

CYAMLObjectSPtr CTestBase::createEnum(int section, const yaml::yaml_event_t &event) const
{
    auto found = m_enums->find(section);
    if (found == m_enums->end())
        throw VELM_EXC(IllegalArgumentException,
                       "Invalid section for enum type, or enum values were not initialized!")
            .addData("className", getClassName())
            .addData("section", section);
    auto def = m_defaults->find(section);
    try {
        // This constructor takes the default last, the one for a value without an event takes it
        // first.
        return std::make_shared<CYAMLEnum>(event, found->second, def == m_defaults->end() ? 0 : def->second);
    } catch (IException &e) {
        // The value alone does not tell which key it was written to.
        e.addData("section", getTagName(section));
        // Throws the caught object again with the key added, so its type and its other details are
        // kept.
        throw;
    }
}

CTestBaseSPtr CTestBase::createTestBase(int section, size_t line) const
{
    // Reached when a class declares a section of records or lists without saying how to make one.
    // Besides the getters, kindOf calls this method for its sample, so even storing a finished
    // record in such a section ends here.
    throw VELM_EXC(IllegalStateException,
                   "Method 'createTestBase()' should be implemented in the derived class!")
        .addData("className", getClassName())
        .addData("section", section)
        .addData("line", static_cast<int64_t>(line));
}

void CTestBase::assignListSection(int section, const CTestBaseSPtr &from)
{
    checkConst();
    requireRecord(from, "from");
    CTestBaseListSPtr source = from->getTestBaseList(section, true);
    // from may be of another class, whose section of this id holds another
    // kind, or no list here: refused before anything here changes.
    getTestBaseList(section, true);
    if (!source->isEmpty()) {
        const SKind &kind = kindOf(section);
        for (const CTestBaseSPtr &element : source->m_elements)
            admit(nullptr, *this, &kind, element);
    }
    copySectionTag(section, from);
    if (source->isEmpty()) {
        // An empty source leaves the section unset and not holding an empty list. The comment of
        // its key has been taken over all the same.
        m_values.erase(section);
        return;
    }
    CTestBaseListSPtr list = getTestBaseList(section, false);
    // Copies the elements. The copies still name the parent of their originals, which is why the
    // parent is set right after.
    list->assign(source);
    list->setParentToElements(shared_from_this());
}

void CTestBase::copySectionTag(int section, const CTestBaseSPtr &from)
{
    checkConst();
    requireRecord(from, "from");
    // A copy and not a reference: if from is this record, the erase below would destroy the key
    // that is being read.
    CYAMLScalar key(from->getConstTag(section));
    m_tags.erase(section);
    if (key.hasComment())
        m_tags.emplace(section, key);
}

// ---- YAML form

void CTestBase::writeSection(const IEmitterSPtr &emitter, int section, const CTestObjectSPtr &value)
{
    writeKeyAndValue(emitter, getConstTag(section), value);
}

void CTestBase::writeKeyAndValue(const IEmitterSPtr &emitter, const CYAMLScalar &key,
                                 const CTestObjectSPtr &value)
{
    emitter->write(key);
    switch (value->getTestObjType()) {
    case ETestBase:
        cast(value)->serialize(emitter);
        break;
    case ETestBaseList:
        CTestBaseList::cast(value)->serialize(emitter);
        break;
    case EYAMLSeqence:
        // A comment after the key leaves no room for a flow collection on
        // the key's line.
        if (key.hasEndOfLineComment())
            CYAMLUtil::cto2cyo(value)->getSequence().setStyle(IEmitter::EYAML_BLOCK_STYLE);
        emitter->write(*CYAMLUtil::cto2cyo(value));
        break;
    case EYAMLMap:
        if (key.hasEndOfLineComment())
            CYAMLUtil::cto2cyo(value)->getMap().setStyle(IEmitter::EYAML_BLOCK_STYLE);
        emitter->write(*CYAMLUtil::cto2cyo(value));
        break;
    default:
        emitter->write(*CYAMLUtil::cto2cyo(value));
        break;
    }
}

// Chooses what to write for a section that has a comment but no content. An empty result means
// that nothing could be written that reads back, and writeSections then moves the comment to the
// next key.
CTestObjectSPtr CTestBase::emptyValueOf(int section, const CTestObjectSPtr &value)
{
    switch (getSectionType(section)) {
    case EYAMLScalar: {
        // Plain, so that nothing but the comment follows the key.
        CYAMLScalarSPtr scalar = value ? std::make_shared<CYAMLScalar>(
                                             CYAMLUtil::cto2cyo(value)->getScalar())
                                       : std::make_shared<CYAMLScalar>();
        // Set on a copy, so the scalar stored in the record keeps its own style.
        scalar->setStyle(yaml::YAML_ANY_SCALAR_STYLE);
        scalar->setImplicit(true, true);
        return scalar;
    }
    case EYAMLSeqence:
        return value ? value : std::make_shared<CYAMLSequence>();
    case EYAMLMap:
        return value ? value : std::make_shared<CYAMLMap>();
    case ETestBase:
        // A record that was never set is stood for by an empty mapping, so that there is something
        // after the key.
        return value ? value : std::make_shared<CYAMLMap>();
    case ETestBaseList:
        // An empty list writes nothing; an empty sequence reads back as one.
        return std::make_shared<CYAMLSequence>();
    default:
        // An empty bool or enum does not read back.
        return CTestObjectSPtr();
    }
}

// Writes the sections with content, and the empty ones that have a comment to keep, in ascending
// order of id. Returns the comments for which no later key was written; the caller has to place
// them, as serialize does at the end of the mapping.
std::string CTestBase::writeSections(const IEmitterSPtr &emitter, int skippedSection)
{
    // The ids of values and of commented keys, both ascending, joined.
    std::vector<int> sections;
    sections.reserve(m_values.size() + m_tags.size());
    // Joins two ascending runs without duplicates: values in sections 1, 3 and 5 and commented
    // keys 3 and 4 give 1, 3, 4, 5.
    auto value = m_values.begin();
    for (const auto &tag : m_tags) {
        if (!tag.second.hasComment())
            continue;
        for (; value != m_values.end() && value->first < tag.first; ++value)
            sections.push_back(value->first);
        if (value != m_values.end() && value->first == tag.first)
            ++value;
        sections.push_back(tag.first);
    }
    for (; value != m_values.end(); ++value)
        sections.push_back(value->first);
    // Comments of a key that can not be written go above the next key.
    std::string carried;
    for (int section : sections) {
        if (section == skippedSection)
            continue;
        CTestObjectSPtr value = findValue(section);
        if (value && !value->isEmpty()) {
            writeKeyWithCarried(emitter, section, value, carried);
            continue;
        }
        // A conversion moved the value of an old key, and its comments too.
        if (m_deprecatedIds->count(section) != 0)
            continue;
        const CYAMLScalar &key = getConstTag(section);
        CYAMLObjectSPtr yamlValue =
            value && isYAMLKind(value->getTestObjType()) ? CYAMLUtil::cto2cyo(value) : nullptr;
        // Without content and without a comment on the key or the value, nothing would be lost, so
        // the section is left out.
        if (!key.hasComment() && !(yamlValue && yamlValue->hasComment()))
            continue;
        CTestObjectSPtr empty = emptyValueOf(section, value);
        if (empty) {
            writeKeyWithCarried(emitter, section, empty, carried);
            continue;
        }
        // Only an empty bool or enum gets here. Its comments are gathered in the order in which
        // they would have stood, the key's first and then the value's.
        carried += key.getNewLineComment() + asCommentLines(key.getEndOfLineComment());
        if (yamlValue)
            carried += yamlValue->getNewLineComment() +
                       asCommentLines(yamlValue->getEndOfLineComment());
    }
    return carried;
}

void CTestBase::writeKeyWithCarried(const IEmitterSPtr &emitter, int section,
                                    const CTestObjectSPtr &value, std::string &carried)
{
    if (carried.empty()) {
        writeSection(emitter, section, value);
        return;
    }
    // The carried lines go in front of the key's own comment, on a copy so that the record's tag
    // does not change. The copy is written by writeKeyAndValue, because writeSection would look
    // the unchanged key up again. Clearing carried makes sure that the lines are written once.
    CYAMLScalar key(getConstTag(section));
    key.setNewLineComment(carried + key.getNewLineComment());
    carried.clear();
    writeKeyAndValue(emitter, key, value);
}

void CTestBase::setTrailingComment(const std::string &commentLines)
{
    checkConst();
    m_trailingComment = commentLines;
}

void CTestBase::serializeSection(const IEmitterSPtr &emitter, int section)
{
    requireEmitter(emitter);
    // Unlike writeSections, this drops an empty section together with its comments.
    CTestObjectSPtr value = findValue(section);
    if (value && !value->isEmpty())
        writeSection(emitter, section, value);
}

void CTestBase::serialize(const IEmitterSPtr &emitter)
{
    requireEmitter(emitter);
    if (isSerializedAsList(false)) {
        writeListForm(emitter);
    } else {
        emitter->mapStart(m_mainMapStyle, false);
        const std::string carried = writeSections(emitter, -1);
        // Comments that found no later key come before the record's own trailing lines, and both
        // are handed over before the mapping is closed.
        emitter->setEndComment(carried + m_trailingComment);
        emitter->mapEnd();
    }
    // Asked once its records were, as the reader ends them.
    if (t_writtenRecords.m_isAsked) {
        try {
            refuseReadOfWritten();
        } catch (const IException &) {
            // Marks the error as a record's refusal, so that writeRefusingUnloadable can tell it
            // from an error of the writing itself, which it passes on unchanged.
            t_writtenRecords.m_isRefused = true;
            throw;
        }
    }
}

// Runs write with the check switched on, so that each record is asked as it is finished. A refusal
// met there does not know where the record stands. The walk from this record then meets it again
// and throws an error with the test and the place; the first error is thrown only if that walk
// finds nothing.
void CTestBase::writeRefusingUnloadable(const std::function<void()> &write)
{
    std::exception_ptr refusal;
    {
        const CAskingWrittenRecords asking;
        try {
            write();
        } catch (const IException &) {
            if (!t_writtenRecords.m_isRefused)
                throw;
            // Kept until the asking state has ended, so that the walk below runs with the state
            // from before.
            refusal = std::current_exception();
        }
    }
    if (refusal) {
        refuseUnloadable();
        std::rethrow_exception(refusal);
    }
}

// In the list form only the position tells which section an item belongs to, so gaps before the
// last filled section have to be written too. If of four YAML sections 0 to 3 only 2 has content,
// empty items for 0 and 1 come first, then 2, and 3 is left out.
void CTestBase::writeListForm(const IEmitterSPtr &emitter)
{
    emitter->sequenceStart(m_mainMapStyle);
    int last = -1;
    bool any = false;
    for (const auto &entry : m_values) {
        if (m_keys->count(entry.first) != 0 && !entry.second->isEmpty()) {
            // The values are visited in ascending order, so last ends as the highest section with
            // content.
            last = entry.first;
            any = true;
        }
    }
    if (any) {
        for (const auto &key : *m_keys) {
            if (key.first > last)
                break;
            CTestObjectSPtr value = findValue(key.first);
            if (value && value->getTestObjType() == ETestBase) {
                cast(value)->serialize(emitter);
            } else if (value && value->getTestObjType() == ETestBaseList) {
                CTestBaseList::cast(value)->serialize(emitter);
            } else {
                CYAMLObjectSPtr item =
                    value ? CYAMLUtil::cto2cyo(value) : createYAMLObject(key.first, false);
                // Without keys, the comment that reading moved from an item to
                // its section's key goes back above the item, so that it is
                // not lost on a round trip.
                const std::string keyComment = getConstTag(key.first).getNewLineComment();
                if (!keyComment.empty()) {
                    // The item may be the stored value itself. Without the copy it would gather
                    // the key's comment once more with each write.
                    item = CYAMLUtil::cto2cyo(item->copy());
                    item->setNewLineComment(keyComment + item->getNewLineComment());
                }
                emitter->write(*item);
            }
        }
    }
    emitter->setEndComment(m_trailingComment);
    emitter->sequenceEnd();
}

std::string CTestBase::toString() const
{
    std::ostringstream out;
    IEmitterSPtr emitter = std::make_shared<CYAMLEmitter>(out);
    emitter->startStream();
    emitter->startDocument(true);
    // Writing may turn a collection to block style (a key comment needs it);
    // that is the record's form, not a change of its content.
    const_cast<CTestBase *>(this)->serialize(emitter);
    emitter->endDocument(true);
    emitter->endStream();
    return out.str();
}

// ---- the check of a save

namespace {

// "/tests[0]/stubs[1]": the way from the record saved to the record asked.
template <class Step>
std::string placeOf(const Step *step)
{
    // The steps are linked from the innermost outwards, so they are collected first and then read
    // in reverse to give the way from the top.
    std::vector<const Step *> steps;
    for (; step != nullptr; step = step->outer)
        steps.push_back(step);
    if (steps.empty())
        return "/";
    std::string place;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        place += "/" + (*it)->owner->getTagName((*it)->section);
        // An index of -1 marks a record that its section holds directly and not in a list.
        if ((*it)->index >= 0)
            place += "[" + std::to_string((*it)->index) + "]";
    }
    return place;
}

} // namespace

void CTestBase::refuseUnloadable()
{
    refuseUnloadableAt(nullptr, nullptr, 0);
}

// Asks the records below before the record itself, in the order in which serialize asks them, so
// both meet the same refusal first. The way down is kept as steps on the stack, each pointing to
// the one outside it, and is turned into text only when an error needs it.
void CTestBase::refuseUnloadableAt(const SWalkStep *step, CTestBase *test, int depth)
{
    // Every record lies inside at least one collection per level, so none
    // deeper is ever written: the writer refuses such a tree itself, and
    // the walk stays within the stack.
    if (depth > CYAMLParser::MAX_NESTING_DEPTH)
        return;
    // The innermost test around the refused record is the one named in the error.
    if (isTestSpecification())
        test = this;
    // The class's table tells which sections hold records, so that the
    // values of the others (most of a file) are not looked at.
    const TypeMap &types = typeTable();
    for (const auto &entry : m_values) {
        const auto type = types.find(entry.first);
        if (type == types.end() || (type->second != ETestBase && type->second != ETestBaseList))
            continue;
        const ETestObjType kind = entry.second->getTestObjType();
        if (kind == ETestBase) {
            const SWalkStep inner{step, this, entry.first, -1};
            static_cast<CTestBase &>(*entry.second).refuseUnloadableAt(&inner, test, depth + 1);
        } else if (kind == ETestBaseList) {
            const TestBaseVector &elements = static_cast<CTestBaseList &>(*entry.second).getElements();
            for (size_t k = 0; k < elements.size(); ++k) {
                const SWalkStep inner{step, this, entry.first, static_cast<int>(k)};
                elements[k]->refuseUnloadableAt(&inner, test, depth + 1);
            }
        }
    }
    try {
        refuseReadOfWritten();
    } catch (IException &e) {
        if (test != nullptr)
            e.addData("testId", dynamic_cast<CTestTreeNode &>(*test).getId());
        e.addData("place", placeOf(step));
        throw;
    }
}

// Answers for one of two views. As read, a section counts as soon as it is set. Otherwise it
// counts only if writing this record would put its key into the file and a load would find
// something under it.
bool CTestBase::holdsKey(int section, EReadView view) const
{
    if (view == E_AS_READ)
        return isSectionSet(section);
    CTestObjectSPtr value = findValue(section);
    if (value && !value->isEmpty())
        return true;
    // As writeSections decides: an empty value is written only to keep a
    // comment, never under an old key; an empty bool or enum is not
    // written, and an empty list is read back as none.
    if (m_deprecatedIds->count(section) != 0)
        return false;
    switch (typeTable().at(section)) {
    case EYAMLBool:
    case EYAMLEnum:
    case ETestBaseList:
        return false;
    default:
        break;
    }
    if (getConstTag(section).hasComment())
        return true;
    return value && isYAMLKind(value->getTestObjType()) && CYAMLUtil::cto2cyo(value)->hasComment();
}

// Makes the checks on this record's own sections that a load would make: the kind of the elements
// in its lists, and no sequence inside a sequence that takes scalars. Records inside are not
// entered, because serialize and the walk ask each of them in turn. The class's own rules come
// last, in refuseAsWritten.
void CTestBase::refuseReadOfWritten()
{
    const TypeMap &types = typeTable();
    for (const auto &entry : m_values) {
        const auto type = types.find(entry.first);
        // An element of another kind, which only C++ that writes a list's
        // element vector itself puts there, is written as a record that
        // its load refuses or reads as another one.
        if (type != types.end() && type->second == ETestBaseList &&
            entry.second->getTestObjType() == ETestBaseList) {
            const CTestBaseList &list = static_cast<const CTestBaseList &>(*entry.second);
            // A list that was never given a kind is measured by the section in which it stands.
            admit(nullptr, *this, list.m_kind != nullptr ? list.m_kind : &kindOf(entry.first), entry.second);
            continue;
        }
        // Left out are sections that do not hold a plain sequence and those for which the class
        // allows nested ones.
        if (type == types.end() || type->second != EYAMLSeqence || holdsNestedSequences(entry.first) ||
            entry.second->getTestObjType() != EYAMLSeqence)
            continue;
        const CYAMLSequence &items = static_cast<const CYAMLObject &>(*entry.second).getSequence();
        for (int k = 0; k < items.size(); ++k) {
            if (items.getObj(k)->getTestObjType() == EYAMLSeqence) {
                const std::string key = getTagName(entry.first);
                throw VELM_EXC(ParserException, CYAMLSequenceReceiver::nestedSequenceText(key))
                    .addData("section", key)
                    .addData("expected", CYAMLSequenceReceiver::EXPECTED_SCALARS)
                    .addData("index", k);
            }
        }
    }
    refuseAsWritten();
}

void CTestBase::addSourcePlace(IException &error, const CYAMLObject &value)
{
    // A nested sequence has no place of its own: its first scalar stands
    // where it starts.
    const CYAMLObject *first = &value;
    // Goes down through the first items: for [[a, b], c] it ends at a. An empty sequence also ends
    // the walk, and then no place is added, as it holds no scalar.
    while (first->getTestObjType() == CTestObject::EYAMLSeqence && first->getSequence().size() > 0)
        first = first->getSequence().getObj(0).get();
    if (first->getTestObjType() != CTestObject::EYAMLScalar)
        return;
    const CYAMLScalar &scalar = first->getScalar();
    // A source line of 0 stands for no known place, so the error gets no position then.
    if (scalar.getSourceLine() != 0)
        error.addData("startLine", scalar.getSourceLine()).addData("startCol", scalar.getSourceColumn());
}

// ---- lists

CTestBaseList::CTestBaseList() = default;

CTestBaseList::CTestBaseList(const CTestBaseSPtr &parent) : m_parent(parent)
{
    CTestBase::requireRecord(parent, "parent");
    // A list made for a const record starts out const as well. The flag is taken over once and
    // does not follow later changes of the parent.
    setConst(parent->isConst());
}

CTestBaseList::~CTestBaseList()
{
    // As in the destructor of CTestBase, the elements go to the loop in releaseDeep, so that a
    // deep tree is not destroyed by nested destructor calls.
    std::vector<CTestObjectSPtr> elements(std::make_move_iterator(m_elements.begin()),
                                          std::make_move_iterator(m_elements.end()));
    CTestBase::releaseDeep(elements);
}

CTestBaseListSPtr CTestBaseList::cast(const CTestObjectSPtr &obj)
{
    if (!obj)
        return CTestBaseListSPtr();
    if (obj->getTestObjType() == ETestBaseList)
        return std::static_pointer_cast<CTestBaseList>(obj);
    CTestBaseListSPtr list = std::dynamic_pointer_cast<CTestBaseList>(obj);
    if (!list)
        VELM_THROW(IllegalStateException,
                   "dynamic_pointer_cast CTestObject -> CTestBaseList failed!");
    return list;
}

const char *const CTestBaseList::MSG_ELEMENT_OF_OTHER_KIND =
    "The element is not of the kind that this list holds!";
const char *const CTestBaseList::MSG_LIST_OF_OTHER_KIND =
    "The list holds records of another kind than this section!";
const char *const CTestBaseList::MSG_ELEMENT_CLOSES_LOOP =
    "A record or list can not hold itself, directly or through the records it holds!";

void CTestBaseList::add(int index, CTestBaseSPtr element)
{
    // Every walk of a list reads its elements; an empty one has nothing.
    CTestBase::requireRecord(element, "element");
    const CTestBaseSPtr owner = getParent();
    // A list without a parent has no owner to name in an error, so the element stands in for it.
    CTestBase::admit(this, owner ? *owner : *element, m_kind, element);
    // An index outside the list appends, negative ones included: in a list of three, 1 inserts
    // before the second element, while 3 and -1 both add at the end. This differs from get, where
    // -1 is the last element. The element's parent is left as it was and is for the caller to set.
    if (index >= 0 && index < size())
        m_elements.insert(m_elements.begin() + index, element);
    else
        m_elements.push_back(element);
}

CTestBaseSPtr CTestBaseList::get(int index)
{
    // In a list of three, -1 becomes 2 and -3 becomes 0, while -4 becomes -1 and is refused below.
    int position = index < 0 ? index + size() : index;
    try {
        // A position below 0 wraps to a huge one, which at() refuses.
        return m_elements.at(static_cast<size_t>(position));
    } catch (const std::out_of_range &e) {
        throw VELM_EXC(IllegalArgumentException, e.what()).addData("idx", index);
    }
}

int CTestBaseList::find(const CTestBaseSPtr &element) const
{
    for (size_t k = 0; k < m_elements.size(); ++k) {
        // Compares pointers and not content, so an equal copy of an element is not found.
        if (m_elements[k] == element)
            return static_cast<int>(k);
    }
    return -1;
}

void CTestBaseList::remove(int index)
{
    if (m_elements.empty())
        throw VELM_EXC(IllegalStateException, "Can not remove element from empty list!")
            .addData("index", index);
    // The same range as get: a negative index counts from the end. Any other
    // index is refused instead of removing some element the caller did not
    // name.
    int position = index < 0 ? index + size() : index;
    if (position < 0 || position >= size())
        throw VELM_EXC(IndexOutOfBoundsException, "List index out of bounds!")
            .addData("index", index)
            .addData("size", size());
    m_elements.erase(m_elements.begin() + position);
}

void CTestBaseList::setParentToElements(CTestBaseSPtr parent)
{
    for (const CTestBaseSPtr &element : m_elements)
        element->setParent(parent);
}

void CTestBaseList::moveElements(CTestBaseListSPtr other)
{
    checkConst();
    if (!other)
        VELM_THROW(IllegalArgumentException, "Internal error: Can not assign null reference!");
    // Moving a list into itself changes nothing; done in steps it would
    // empty the list.
    if (other.get() == this)
        return;
    const CTestBaseSPtr owner = getParent();
    // All elements are checked before the first change, so a refusal leaves both lists whole.
    for (const CTestBaseSPtr &element : other->m_elements) {
        CTestBase::requireRecord(element, "element");
        CTestBase::admit(this, owner ? *owner : *element, m_kind, element);
    }
    // Replaces what this list held. The records themselves change hands without being copied, and
    // their parent links stay as they were.
    m_elements = other->m_elements;
    other->m_elements.clear();
}

void CTestBaseList::assign(const CTestObjectSPtr &src)
{
    if (!src)
        VELM_THROW(IllegalArgumentException, "Internal error: Can not assign null reference!");
    if (src->getTestObjType() != ETestBaseList)
        throw VELM_EXC(IllegalArgumentException,
                       "Can not assign object of given type to CTestBaseList.")
            .addData("srcObjType", static_cast<int>(src->getTestObjType()));
    checkConst();
    // Only lists are of the list kind (checked above).
    CTestBaseListSPtr source = std::static_pointer_cast<CTestBaseList>(src);
    if (source.get() == this)
        return;
    // Copies close no loop: only their kind is asked.
    for (const CTestBaseSPtr &element : source->m_elements)
        CTestBase::admit(nullptr, *element, m_kind, element);
    // Built aside and swapped in at the end, so that a copy that throws leaves the old elements in
    // place. The copies still name the parent of their originals until the caller sets a new one.
    TestBaseVector copies;
    copies.reserve(source->m_elements.size());
    for (const CTestBaseSPtr &element : source->m_elements)
        copies.push_back(CTestBase::cast(element->copy()));
    m_elements.swap(copies);
}

CTestObjectSPtr CTestBaseList::copy() const
{
    // Starts without a parent and without a kind, so assign takes the elements unasked: they come
    // from this list as it stands. The new owner has to set the parent.
    CTestBaseListSPtr copied = std::make_shared<CTestBaseList>();
    copied->assign(std::const_pointer_cast<CTestBaseList>(shared_from_this()));
    // A copy that a record stores holds the kind of its section still.
    copied->m_kind = m_kind;
    return copied;
}

bool CTestBaseList::equalsData(const CTestBaseListSPtr &other) const
{
    if (!other)
        return isEmpty();
    if (other->m_elements.size() != m_elements.size())
        return false;
    // Compared position by position: the same records in another order are not equal.
    for (size_t k = 0; k < m_elements.size(); ++k) {
        if (!m_elements[k]->equalsData(other->m_elements[k]))
            return false;
    }
    return true;
}

void CTestBaseList::serialize(const IEmitterSPtr &emitter)
{
    CTestBase::requireEmitter(emitter);
    // Nothing at all is written for an empty list, not even empty brackets. A key written before
    // it would be left without a value, which is why emptyValueOf gives an empty sequence for such
    // a section.
    if (m_elements.empty())
        return;
    emitter->sequenceStart(IEmitter::EYAML_BLOCK_STYLE);
    for (const CTestBaseSPtr &element : m_elements)
        element->serialize(emitter);
    emitter->sequenceEnd();
}

std::string CTestBaseList::toString() const
{
    // An empty list would write no node into the document, so the empty text is returned before an
    // emitter is started.
    if (m_elements.empty())
        return std::string();
    std::ostringstream out;
    IEmitterSPtr emitter = std::make_shared<CYAMLEmitter>(out);
    emitter->startStream();
    emitter->startDocument(true);
    const_cast<CTestBaseList *>(this)->serialize(emitter);
    emitter->endDocument(true);
    emitter->endStream();
    return out.str();
}

} // namespace velm
