// Records of numbered sections and lists of records: the one framework on
// which every record class of the test model is built. A class declares its
// sections once, in static tables (key, kind, default, enumeration names,
// deprecated ids); access, copying, comparison, comments and the YAML form
// are written here once over those tables.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/cutil.h"
#include "yaml/cyamlenum.h"
#include "yaml/cyamlmap.h"
#include "yaml/cyamlscalar.h"
#include "yaml/cyamlsequence.h"
#include "yaml/engine/velm_yaml_engine.h"
#include "yaml/iemitter.h"

namespace velm {

// The value of a bool section: unset (E_DEFAULT) lets the class default
// apply.
enum ETristate : int { E_FALSE = 0, E_TRUE = 1, E_DEFAULT = 2 };

class CTestBase;
class CTestBaseList;
class IException;
class CTestTreeNode;
class CTestSpecification;
typedef std::shared_ptr<CTestBase> CTestBaseSPtr;
typedef std::shared_ptr<const CTestBase> CTestBaseCSPtr;
typedef std::shared_ptr<CTestBaseList> CTestBaseListSPtr;
typedef std::shared_ptr<const CTestBaseList> CTestBaseListCSPtr;
typedef std::shared_ptr<CTestTreeNode> CTestTreeNodeSPtr;
typedef std::shared_ptr<CTestSpecification> CTestSpecificationSPtr;
typedef std::vector<CTestBaseSPtr> TestBaseVector;
typedef TestBaseVector::iterator TestBaseVectorIt;
typedef TestBaseVector::const_iterator TestBaseVectorCIt;

#ifndef SWIG
// The values of a record's sections in ascending id order. A record holds a
// handful, so one sorted block serves them better than a tree node each.
// Internal to records: scripts never see it.
class CSectionValues {
public:
    typedef std::pair<int, CTestObjectSPtr> value_type;
    typedef std::vector<value_type>::iterator iterator;
    typedef std::vector<value_type>::const_iterator const_iterator;

    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void reserve(size_t count) { m_entries.reserve(count); }
    void swap(CSectionValues &other) { m_entries.swap(other.m_entries); }

    iterator find(int section)
    {
        iterator it = lowerBound(section);
        return it != m_entries.end() && it->first == section ? it : m_entries.end();
    }
    const_iterator find(int section) const
    {
        return const_cast<CSectionValues *>(this)->find(section);
    }
    size_t count(int section) const { return find(section) != end() ? 1 : 0; }
    CTestObjectSPtr &operator[](int section);
    // A value for a section above every section held (a copy made in id
    // order).
    void append(int section, CTestObjectSPtr value) { m_entries.emplace_back(section, std::move(value)); }
    // The value leaves the block before it is released, so that its release
    // finds the block in order.
    size_t erase(int section);

private:
    iterator lowerBound(int section);

    std::vector<value_type> m_entries;
};
#endif

class CTestBase : public CTestObject, public std::enable_shared_from_this<CTestBase> {
public:
    static const char *const MSG_ASSIGN_OTHER_KIND;
    static const char *const MSG_SECTION_OTHER_KIND;

    enum CommentType : int { NEW_LINE_COMMENT = 0, END_OF_LINE_COMMENT = 1 };
    enum SpecDataType : int { KEY = 0, VALUE = 1, LIST_ITEM = 2 };
    enum : int { EMayBeEmpty = 0, EMandatory = 1 };

    // Every walk up the parent links stops after this many ancestors: more
    // can only be a loop in the links.
    static constexpr int MAX_HIERARCHY_LEVEL = 10000;

    // The class tables; one instance of each per concrete class.
    typedef std::map<int, CYAMLScalar> KeyMap;
    typedef std::map<int, ETestObjType> TypeMap;
    typedef std::map<int, int> DefaultMap;
    typedef std::map<int, const char *const *> EnumMap;
    typedef std::set<int> IdSet;
    struct SClassTables {
        KeyMap keys;
        TypeMap types;
        DefaultMap defaults;
        EnumMap enums;
        IdSet deprecatedIds;
    };
    // The one way a class gets its tables: fill runs once, and the tables
    // are only read after. A class keeps the result in a const
    // function-local static, whose initialisation C++ runs once whichever
    // thread makes the first record, so that threads making their first
    // records at once neither fill nor read a half-filled table.
    template <class Fill>
    static SClassTables makeTables(Fill fill)
    {
        SClassTables tables;
        fill(tables);
        for (auto &entry : tables.keys)
            entry.second.setConst(true);
        return tables;
    }

    ~CTestBase() override;

    // CTestObject
    void assign(const CTestObjectSPtr &src) override;
    ETestObjType getTestObjType() const override { return ETestBase; }
    CTestObjectSPtr copy() const override;
    bool isEmpty() const override;
    std::string toString() const override;

    virtual CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const = 0;
    virtual bool equalsData(const CTestBaseSPtr &other) const;
    virtual CTestTreeNodeSPtr getContainerTestNode();
    virtual bool isSectionMergedInParent(int section) const;
    virtual bool isMerged() const;
    virtual bool isTestSpecification() { return false; }
    // The root of a test file above its test specifications, which is not a
    // tree node itself; lower folders ask this instead of knowing its class.
    virtual bool isTestBench() const { return false; }
    virtual CTestSpecificationSPtr getCachedMergedTestSpec(int);
    virtual void serialize(const IEmitterSPtr &emitter);
    virtual std::string validate() { return std::string(); }
    virtual void setMainMapStyle(IEmitter::EYamlStyle style) { m_mainMapStyle = style; }
    virtual void setSectionValue(int section, const CTestObjectSPtr &value);
    virtual void parsingEnd() {}
    // Whether a sequence section holds sequences among its items (an old
    // form that names a function and its list of parameters); every other
    // sequence section holds scalars only, which its reading and saving
    // check.
    virtual bool holdsNestedSequences(int section) const
    {
        (void)section;
        return false;
    }
    // The key that names a sequence section whose items are scalars only,
    // as the reader of its YAML is given it to refuse nested sequences;
    // empty for a section that holds them.
    std::string scalarSequenceKey(int section) const
    {
        return holdsNestedSequences(section) ? std::string() : getTagName(section);
    }
    virtual CYAMLObjectSPtr createEnum(int section, const yaml::yaml_event_t &event) const;
    virtual CYAMLObjectSPtr createEnum(int section) const;
    virtual CTestBaseSPtr createTestBase(int section, size_t line) const;
    virtual void setComment(int section, int index, const std::string &newLineComment,
                            const std::string &endOfLineComment);
    virtual void setComment(int section, SpecDataType dataType, CommentType commentType,
                            const std::string &comment);
    virtual std::string getComment(int section, SpecDataType dataType, CommentType commentType);
    virtual int getDefaultValue(int section) const;
    virtual std::string getEnumValues(int section, StrVector &values) const;
    virtual bool isSerializedAsList(bool setListForm);

    // Identity and tables
    static CTestBaseSPtr cast(const CTestObjectSPtr &obj);
    std::string getClassName() const;
    CTestBaseSPtr getParent() const { return m_parent.lock(); }
    void setParent(CTestBaseSPtr parent) { m_parent = parent; }
    // True when the record had a parent that has been released since (an
    // empty parent link is not such a one).
    bool isParentReleased() const
    {
        const std::weak_ptr<CTestBase> none;
        return m_parent.expired() && (m_parent.owner_before(none) || none.owner_before(m_parent));
    }
    IEmitter::EYamlStyle getMainMapStyle() const { return m_mainMapStyle; }
    bool containsSection(int section) const;
    // A key that is not one of the class raises IllegalArgumentException
    // with the data item "expected" naming the keys that are.
    int getSectionId(const std::string &key);
#ifndef SWIG
    // The form a record of this class takes, with its keys, as errors name
    // it: "a mapping with the keys ...".
    std::string getRecordForm() const;
#endif
    ETestObjType getSectionType(int section);
    void getSectionIds(IntVector &ids);
    void getDeprecatedSectionIds(IntVector &ids);
    int getHierarchyLevel();

    // Generic access and storage
    CYAMLObjectSPtr getYAMLObj(int section, bool isConst);
    CTestBaseSPtr getTestBase(int section, bool isConst);
    CTestBaseListSPtr getTestBaseList(int section, bool isConst);
    CTestObjectSPtr getSectionValue(int section, bool isConst);
    bool removeValue(int section);
    bool isSectionSet(int section) const;
    bool isSectionEmpty(int section) const;
    void getNonNullEmptySections(IntVector &ids) const;

    // Text and numbers
    std::string getTagValue(int section);
    void setTagValue(int section, const std::string &value);
    int64_t getIntValue(int section);

    // Bools
    ETristate getBoolTagValue(int section);
    bool getBoolValueAsBool(int section);
    void setBoolTagValue(int section, ETristate value);

    // Enumerations
    int getEnumTagValue(int section);
    void setEnumTagValue(int section, int index);
    std::string enum2Str(int section, int index) const;

    // Sequences
    std::string getTagValue(int section, int index);
    void setTagValue(int section, int index, const std::string &value);

    // Maps
    std::string getTagValue(int section, const std::string &key);
    std::string getTagValueOrDefault(int section, const std::string &key);
    void setTagValue(int section, const std::string &key, const std::string &value);
    void appendTagValue(int section, const std::string &key, const std::string &text);
    bool containsMapEntry(int section, const std::string &key);
    bool removeMapEntry(int section, const std::string &key);

    // Keys
    const CYAMLScalar &getConstTag(int section) const;
    CYAMLScalar &getOrCreateTag(int section);
    void setTag(int section, const CYAMLScalar &key);
    std::string getTagName(int section) const;
    void copyCommentsFromSection(int toSection, int fromSection, const CTestBaseSPtr &from);

    // Comments of map entries and sequence elements
    void setComment(int section, const std::string &key, const std::string &newLineComment,
                    const std::string &endOfLineComment);
    std::string getComment(int section, const std::string &key, CommentType commentType);
    std::string getCommentForSeqElement(int section, int index, CommentType commentType);

    // Copies
    CYAMLObjectSPtr createYAMLObject(int section, bool isConst);
    void assignListSection(int section, const CTestBaseSPtr &from);
    void copySectionTag(int section, const CTestBaseSPtr &from);

    // YAML form
    void serializeSection(const IEmitterSPtr &emitter, int section);
    // Comment lines below the record's last value: the lines that end the
    // document the record was read from.
    const std::string &getTrailingComment() const { return m_trailingComment; }
    void setTrailingComment(const std::string &commentLines);

    // Refuses an empty pointer where a record is needed (scripts pass None).
    static void requireRecord(const CTestBaseSPtr &record, const char *what);
    // The same for the emitter that a record is written to.
    static void requireEmitter(const IEmitterSPtr &emitter);

    // The record's class and address, to name it in an error without
    // writing it out (writing a record whose links loop never ends).
    std::string describe() const;

#ifndef SWIG
    // The check of a save before anything is written: raises what the
    // reader would raise at the end of a record (its parsingEnd) when it
    // reads back what serialize writes. Every record written is asked, in
    // the order in which the reader ends them: the records of its sections
    // in id order before the record itself. The error gains the data items
    // "testId" (within a test specification, the ID of the innermost one)
    // and "place" (the record's place in the document written, "/" for
    // this record, as "/tests[0]/stubs[1]").
    void refuseUnloadable();
    // Runs write, which serializes this record into a file, while every
    // record written is asked as refuseUnloadable() asks it, as it is
    // written: the file's records are walked once. A record that its load
    // would refuse ends write with the exception of refuseUnloadable(),
    // which then walks the records again to name the test and the place.
    // Only for a file that takes nothing until it is complete (written
    // beside the target): a device would have taken the text before.
    void writeRefusingUnloadable(const std::function<void()> &write);
#endif

protected:
    CTestBase(const CTestBaseSPtr &parent, const SClassTables &tables);

    const KeyMap &keyTable() const { return *m_keys; }
    const TypeMap &typeTable() const { return *m_types; }
    // The stored sections in ascending id order.
    const CSectionValues &sectionValues() const { return m_values; }
    // assign, leaving out one section of src (-1: none): this record's value
    // and tag of that section go as well.
    void assignExcept(const CTestObjectSPtr &src, int skippedSection);
    // Checks the parent links for a loop (and throws on one) before a
    // recursive walk up them.
    void checkParentChain();
    // The section written as key and value; the caller has the mapping.
    void writeSection(const IEmitterSPtr &emitter, int section, const CTestObjectSPtr &value);
    // Every section with a value, in id order, except the skipped one (-1:
    // none). A key or empty value with a comment is written with an empty
    // value, so that the comment stays.
    // Returns the comments of keys that could not be written (an empty bool
    // or enum does not read back), for the caller to write below.
    std::string writeSections(const IEmitterSPtr &emitter, int skippedSection);

    // Which record the refusals of reading judge: the record as the reader
    // filled it (parsingEnd), or the record as a read of what serialize
    // writes would find it (refuseUnloadable, before a save).
    enum EReadView { E_AS_READ, E_AS_WRITTEN };

    // The refusals of this record's own parsingEnd, judged E_AS_WRITTEN.
    // A class whose parsingEnd refuses anything overrides it, calling the
    // same refuse functions that its parsingEnd calls, in the same order.
    virtual void refuseAsWritten() {}
    // Whether the reader finds the section's key: as read, when the key was
    // read; as written, when serialize writes a value that the reader
    // stores (one that is not empty, or an empty one written to keep a
    // comment, which a bool, an enum or a list does not get).
    bool holdsKey(int section, EReadView view) const;

    // Nothing when the value has no place (set through the API, or an
    // empty sequence).
    static void addSourcePlace(IException &error, const CYAMLObject &value);

    // Called on a record that is about to go while its section values are
    // still in place: the deep release below takes them out before the
    // record's own destructor runs.
    virtual void beforeRelease() {}

private:
    friend class CTestBaseList;

    // One step down from the record saved: the section of the record
    // above, and the element's index when the section is a list (else -1).
    struct SWalkStep {
        const SWalkStep *outer;
        const CTestBase *owner;
        int section;
        int index;
    };
    // refuseUnloadable on a record depth levels below the one saved; test
    // is the innermost test specification around it, if any.
    void refuseUnloadableAt(const SWalkStep *step, CTestBase *test, int depth);
    // What the reader refuses of this record, judged E_AS_WRITTEN, in the
    // order it refuses it: a list element of another kind and a nested
    // sequence in a section of scalars while it reads the section, then the
    // record's own refusals at its end.
    void refuseReadOfWritten();

    // Releases section values and list elements one level at a time: the
    // values of a record or list that nothing else holds are taken out
    // before it goes, so that releasing deeply derived tests never recurses.
    static void releaseDeep(std::vector<CTestObjectSPtr> &objects);
#ifndef SWIG
    // What a section that holds records takes: records of one kind, which
    // share their class's key table (a class derived from the kind reads
    // and writes as the kind does), as createTestBase makes them. Learnt
    // once per class and section, for createTestBase answers by class and
    // section alone, and kept for the program's life: a list names the kind
    // that its section gave it.
    struct SKind {
        const KeyMap *keys;
        const std::type_info *recordClass;
        const std::type_info *ownerClass;
        // Empty for the kind of a record that is assigned to.
        std::string sectionKey;
        bool isList;
    };
    const SKind &kindOf(int section) const;

    // The one door of every way a record or a list is filled (add, insert,
    // move, assign, a section's value, the reader): refuses the value when
    // container is reachable from it (whatever the parent links say), for
    // that would close a loop that every later walk follows without end,
    // and refuses a record of another kind than kind (a list's elements one
    // by one, and a list that is of another kind), which would be written
    // as something its load refuses or reads as another record. The walk
    // goes down at most MAX_HIERARCHY_LEVEL levels; owner names the
    // container in the error. No container: copies, which close no loop;
    // no kind: a list that no section holds, which takes any record until
    // one does. Nothing changes before it returns.
    static void admit(const CTestObject *container, const CTestBase &owner, const SKind *kind,
                      const CTestObjectSPtr &inserted);
    static void refuseLoop(const CTestObject &container, const CTestBase &owner,
                           const CTestObjectSPtr &inserted);
    static void refuseOtherKind(const SKind &kind, const CTestBase &record);
    // A new empty list for the section, which takes the section's kind when
    // it is to be stored.
    CTestBaseListSPtr newList(int section, bool isStored);
#endif
    CTestObjectSPtr findValue(int section) const;
    void writeKeyAndValue(const IEmitterSPtr &emitter, const CYAMLScalar &key,
                          const CTestObjectSPtr &value);
    // Writes the section with the carried comments above its key.
    void writeKeyWithCarried(const IEmitterSPtr &emitter, int section,
                             const CTestObjectSPtr &value, std::string &carried);
    // The value written for a section that holds none but has a comment;
    // empty for a kind whose empty value does not read back.
    CTestObjectSPtr emptyValueOf(int section, const CTestObjectSPtr &value);
    void writeListForm(const IEmitterSPtr &emitter);
    // Drops the instance tag when none of its comments is left.
    void dropTagWithoutComment(int section);
    void checkSectionIndex(const CYAMLSequence &sequence, int section, int index,
                           const char *where, int commentType);

    CSectionValues m_values;
    std::map<int, CYAMLScalar> m_tags;
    std::weak_ptr<CTestBase> m_parent;
    const KeyMap *m_keys;
    const TypeMap *m_types;
    const DefaultMap *m_defaults;
    const EnumMap *m_enums;
    const IdSet *m_deprecatedIds;
    IEmitter::EYamlStyle m_mainMapStyle;
    std::string m_trailingComment;
};

class CTestBaseList : public CTestObject, public std::enable_shared_from_this<CTestBaseList> {
public:
    static const char *const MSG_ELEMENT_OF_OTHER_KIND;
    static const char *const MSG_LIST_OF_OTHER_KIND;
    static const char *const MSG_ELEMENT_CLOSES_LOOP;

    CTestBaseList();
    explicit CTestBaseList(const CTestBaseSPtr &parent);
    ~CTestBaseList() override;

    void assign(const CTestObjectSPtr &src) override;
    ETestObjType getTestObjType() const override { return ETestBaseList; }
    CTestObjectSPtr copy() const override;
    bool isEmpty() const override { return m_elements.empty(); }
    std::string toString() const override;
    virtual bool equalsData(const CTestBaseListSPtr &other) const;
    virtual void clearEmptySections() {}

    static CTestBaseListSPtr cast(const CTestObjectSPtr &obj);

    // Refuses, with IllegalArgumentException, an element of another kind
    // than the section that holds the list takes and an element that holds
    // this list, directly or deeper down, which would close a loop that
    // every later walk follows without end; so do moveElements and assign.
    void add(int index, CTestBaseSPtr element);
    CTestBaseSPtr get(int index);
    int find(const CTestBaseSPtr &element) const;
    void remove(int index);
    void clear() { m_elements.clear(); }
    int size() const { return static_cast<int>(m_elements.size()); }
    TestBaseVectorIt begin() { return m_elements.begin(); }
    TestBaseVectorIt end() { return m_elements.end(); }
    TestBaseVector &getElements() { return m_elements; }
    CTestBaseSPtr getParent() const { return m_parent.lock(); }
    void setParent(CTestBaseSPtr &parent) { m_parent = parent; }
    void setParentToElements(CTestBaseSPtr parent);
    void moveElements(CTestBaseListSPtr other);
    void serialize(const IEmitterSPtr &emitter);

private:
    friend class CTestBase;

    std::weak_ptr<CTestBase> m_parent;
    TestBaseVector m_elements;
#ifndef SWIG
    // The kind of the section that holds the list; none until one does.
    const CTestBase::SKind *m_kind = nullptr;
#endif
};

#ifndef SWIG
// A record as its class, empty when it is of another: the cast of each
// record class. Most casts name the record's own class, which the type
// finds at once, without the walk of a dynamic cast.
template <class Record>
std::shared_ptr<Record> recordCast(const CTestBaseSPtr &record)
{
    if (record && typeid(*record) == typeid(Record))
        return std::static_pointer_cast<Record>(record);
    return std::dynamic_pointer_cast<Record>(record);
}
#endif

} // namespace velm
