// Small record classes of the tests' own: a root with every section kind
// (two levels of sub-records, a list section, an enum, a bool, a sequence
// and a map), a record written in list form and a tree node.
#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <typeinfo>
#include <string>

#include "core/iexception.h"
#include "testspec/ctestbase.h"
#include "testspec/ctesttreenode.h"

namespace velm {
namespace testrec {

// The tables of a class of these sections (and what more adds), for the
// class's function-local static.
struct SSection {
    // The value from the class's ESection enum, under which the key, type and further settings are
    // filed.
    int id;
    const char *key;
    CTestObject::ETestObjType type;
};

// Enters the key and type of each section and then calls more, if one is given. As it runs last,
// more can rely on the sections being there and may add defaults, enumeration texts or deprecated
// ids.
inline CTestBase::SClassTables sectionTables(std::initializer_list<SSection> sections,
                                             const std::function<void(CTestBase::SClassTables &)> &more = nullptr)
{
    // The lambda captures the parameters by reference, so it is valid only during this call;
    // makeTables must run it and not keep it.
    return CTestBase::makeTables([&](CTestBase::SClassTables &tables) {
        for (const SSection &s : sections) {
            tables.keys.emplace(s.id, CYAMLScalar(s.key));
            tables.types[s.id] = s.type;
        }
        if (more)
            more(tables);
    });
}

// The deepest level of the nested records. Its sections are a scalar and a sequence, neither of
// which holds a record, so it has no createTestBase of its own.
class CInner : public CTestBase {
public:
    enum ESection { E_SECTION_NAME, E_SECTION_TAGS };
    explicit CInner(const CTestBaseSPtr &parent = CTestBaseSPtr())
        : CTestBase(parent, classTables())
    {
    }
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override
    {
        return std::make_shared<CInner>(parent);
    }

private:
    // Must be static, because the constructor calls it for the base class argument, before the
    // object itself is constructed. The local static is built at the first call and then shared by
    // all instances.
    static const SClassTables &classTables()
    {
        static const SClassTables tables = sectionTables(
            {{E_SECTION_NAME, "name", EYAMLScalar}, {E_SECTION_TAGS, "tags", EYAMLSeqence}});
        return tables;
    }
};

// The level between CRecord and CInner, with one plain section beside the nested one so that both
// kinds occur in the same record.
class CMiddle : public CTestBase {
public:
    enum ESection { E_SECTION_LABEL, E_SECTION_INNER };
    explicit CMiddle(const CTestBaseSPtr &parent = CTestBaseSPtr())
        : CTestBase(parent, classTables())
    {
    }
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override
    {
        return std::make_shared<CMiddle>(parent);
    }
    CTestBaseSPtr createTestBase(int section, size_t line) const override
    {
        // The new record gets this one as parent. The method is const while the constructor wants
        // a pointer to a non-const parent, hence the cast. shared_from_this needs an object
        // already owned by a shared_ptr, so these records must be made with make_shared and not on
        // the stack.
        if (section == E_SECTION_INNER)
            return std::make_shared<CInner>(std::const_pointer_cast<CTestBase>(shared_from_this()));
        return CTestBase::createTestBase(section, line);
    }

private:
    static const SClassTables &classTables()
    {
        static const SClassTables tables = sectionTables(
            {{E_SECTION_LABEL, "label", EYAMLScalar}, {E_SECTION_INNER, "inner", ETestBase}});
        return tables;
    }
};

class CElement : public CTestBase {
public:
    enum ESection { E_SECTION_ID, E_SECTION_VALUE };
    // size_t(-1), the largest size_t value, stands for "no line given". Records from
    // createInstance have it too, as that method passes only the parent.
    explicit CElement(const CTestBaseSPtr &parent = CTestBaseSPtr(), size_t line = size_t(-1))
        : CTestBase(parent, classTables()), m_line(line)
    {
    }
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override
    {
        return std::make_shared<CElement>(parent);
    }
    // Just counts, so that a test can tell a call that was missed from one made twice.
    void parsingEnd() override { ++m_parsingEnds; }

    // The line handed over by CRecord::createTestBase, kept public for tests to read.
    size_t m_line;
    int m_parsingEnds = 0;

private:
    static const SClassTables &classTables()
    {
        static const SClassTables tables = sectionTables(
            {{E_SECTION_ID, "id", EYAMLScalar}, {E_SECTION_VALUE, "value", EYAMLScalar}});
        return tables;
    }
};

// The root of the sample data. Its createTestBase decides which class stands behind middle and
// elements; the other sections hold no records.
class CRecord : public CTestBase {
public:
    enum ESection {
        E_SECTION_ID,
        E_SECTION_ENABLED,
        E_SECTION_MODE,
        E_SECTION_ITEMS,
        E_SECTION_PARAMS,
        E_SECTION_MIDDLE,
        E_SECTION_ELEMENTS,
        E_SECTION_OLD,
        E_SECTION_STRICT
    };
    explicit CRecord(const CTestBaseSPtr &parent = CTestBaseSPtr())
        : CTestBase(parent, classTables())
    {
    }
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override
    {
        return std::make_shared<CRecord>(parent);
    }
    CTestBaseSPtr createTestBase(int section, size_t line) const override
    {
        // Taken before the section is looked at, so even a call that ends in the base class needs
        // a record owned by a shared_ptr.
        CTestBaseSPtr self = std::const_pointer_cast<CTestBase>(shared_from_this());
        if (section == E_SECTION_MIDDLE)
            return std::make_shared<CMiddle>(self);
        // Elements receive the line as well; the middle record is created without it.
        if (section == E_SECTION_ELEMENTS)
            return std::make_shared<CElement>(self, line);
        return CTestBase::createTestBase(section, line);
    }
    void parsingEnd() override
    {
        // Counted before the callback runs, so the callback sees 1 at the first call.
        ++m_parsingEnds;
        if (onParsingEnd)
            onParsingEnd(*this);
    }
    // Its items are the form's sequence of scalars and nested sequences.
    bool holdsNestedSequences(int section) const override { return section == E_SECTION_ITEMS; }

    // Defined in testrecords.cpp and closed by a nullptr, since the tables get only the pointer
    // and no length.
    static const char *const s_modeNames[];
    int m_parsingEnds = 0;
    // Lets a test act on the record at the moment parsing ends. It is empty unless set, and
    // parsingEnd checks that before the call.
    std::function<void(CRecord &)> onParsingEnd;

private:
    static const SClassTables &classTables()
    {
        static const SClassTables tables = sectionTables(
            {{E_SECTION_ID, "id", EYAMLScalar},
             {E_SECTION_ENABLED, "enabled", EYAMLBool},
             {E_SECTION_MODE, "mode", EYAMLEnum},
             {E_SECTION_ITEMS, "items", EYAMLSeqence},
             {E_SECTION_PARAMS, "params", EYAMLMap},
             {E_SECTION_MIDDLE, "middle", ETestBase},
             {E_SECTION_ELEMENTS, "elements", ETestBaseList},
             {E_SECTION_OLD, "old", EYAMLScalar},
             {E_SECTION_STRICT, "strict", EYAMLBool}},
            [](SClassTables &tables) {
                // Only enabled gets a default among the two bool sections; strict has none, so
                // both situations can be tested.
                tables.defaults[E_SECTION_ENABLED] = 1;
                // Counted from zero, entry 2 of s_modeNames is "fast". A name inserted before it
                // would change which text this default points to.
                tables.defaults[E_SECTION_MODE] = 2;
                tables.enums[E_SECTION_MODE] = s_modeNames;
                // The section keeps its ordinary key and type; being deprecated is an additional
                // mark on its id.
                tables.deprecatedIds.insert(E_SECTION_OLD);
            });
        return tables;
    }
};

// A call in the compact list form: [func, [params], retVal].
class CCall : public CTestBase {
public:
    // The first three follow the order of the list form. sync has no position there, which gives
    // tests a section that the list can't hold.
    enum ESection { E_SECTION_FUNC, E_SECTION_PARAMS, E_SECTION_RET, E_SECTION_SYNC };
    explicit CCall(const CTestBaseSPtr &parent = CTestBaseSPtr())
        : CTestBase(parent, classTables())
    {
    }
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override
    {
        return std::make_shared<CCall>(parent);
    }
    // Passing true switches the list form on and it stays on; passing false only asks. Nothing in
    // this class switches it off again, but the flag is public.
    bool isSerializedAsList(bool setListForm) override
    {
        if (setListForm)
            m_readAsList = true;
        return m_readAsList;
    }
    bool m_readAsList = false;

private:
    static const SClassTables &classTables()
    {
        static const SClassTables tables = sectionTables(
            {{E_SECTION_FUNC, "func", EYAMLScalar},
             {E_SECTION_PARAMS, "params", EYAMLSeqence},
             {E_SECTION_RET, "retVal", EYAMLScalar},
             {E_SECTION_SYNC, "sync", EYAMLBool}});
        return tables;
    }
};

// A tree node whose children are of the same class, so a tree of any depth can be built or read
// with this one type.
class CNode : public CTestTreeNode {
public:
    enum ESection { E_SECTION_ID, E_SECTION_CHILDREN };
    explicit CNode(const CTestBaseSPtr &parent = CTestBaseSPtr())
        : CTestTreeNode(parent, classTables())
    {
        // Set in the body because a constructor's initializer list can't name a member of the base
        // class.
        m_childrenSection = E_SECTION_CHILDREN;
    }
    // The node starts without a parent; addChildAndSetParent is the way to hang it into a tree.
    static std::shared_ptr<CNode> make(const std::string &id)
    {
        auto node = std::make_shared<CNode>();
        node->setTagValue(E_SECTION_ID, id);
        return node;
    }
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override
    {
        return std::make_shared<CNode>(parent);
    }
    CTestBaseSPtr createTestBase(int section, size_t line) const override
    {
        if (section == E_SECTION_CHILDREN)
            return std::make_shared<CNode>(std::const_pointer_cast<CTestBase>(shared_from_this()));
        // Goes straight to CTestBase for other sections, past the direct base CTestTreeNode.
        return CTestBase::createTestBase(section, line);
    }
    int deleteChild(CTestTreeNodeSPtr child) override { return removeChild(child, E_SECTION_CHILDREN); }
    CTestBaseListSPtr getChildren(bool isConst) override
    {
        return getTestBaseList(E_SECTION_CHILDREN, isConst);
    }
    void addChildAndSetParent(int index, CTestTreeNodeSPtr child) override
    {
        addChild(index, child, E_SECTION_CHILDREN, true);
    }
    // Asks for the const view, as a query has no need to change the node. The result is
    // dereferenced unchecked, so getChildren(true) must return a list even for a node without
    // children.
    bool hasChildren() override { return !getChildren(true)->isEmpty(); }
    std::string getId() override { return getTagValue(E_SECTION_ID); }
    std::string getUILabel() override { return getId(); }
    bool isGroup() override { return false; }

private:
    static const SClassTables &classTables()
    {
        static const SClassTables tables = sectionTables(
            {{E_SECTION_ID, "id", EYAMLScalar}, {E_SECTION_CHILDREN, "tests", ETestBaseList}});
        return tables;
    }
};

// Whether the object refuses changes.
inline bool isConstObject(const CTestObject &object)
{
    // checkConst reports only by throwing, so the exception is turned into the answer. An
    // exception of another type is no answer and goes on to the caller.
    try {
        object.checkConst();
    } catch (const IllegalStateException &) {
        return true;
    }
    return false;
}

// What an action raised: "Kind: description" and the data items in order,
// each as "name=value".
struct SFailure {
    // The class name without its leading "velm::", or "nothing thrown", or "std: " with the text
    // of another standard exception. In the last two cases message and data stay empty.
    std::string kind;
    std::string message;
    std::vector<std::string> data;
};

inline SFailure failureOf(const std::function<void()> &action)
{
    SFailure failure;
    try {
        action();
        // Reached only if the action returned normally, so a test that expects an error gets a
        // readable mismatch instead of an empty kind.
        failure.kind = "nothing thrown";
    } catch (const IException &e) {
        int status = 0;
        // typeid on the caught reference gives the class actually thrown, provided IException is
        // polymorphic. The demangled name is allocated with malloc and so released with free; on
        // failure it is null, which free accepts, and the raw type name is used.
        char *name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        failure.kind = status == 0 ? name : typeid(e).name();
        std::free(name);
        // Removes the prefix only at the start, so velm::testrec::X would become testrec::X.
        if (failure.kind.compare(0, 6, "velm::") == 0)
            failure.kind.erase(0, 6);
        failure.message = e.getDescription();
        // The error's own items stand four blanks in at the start of a
        // line; items of a message carried in a value stand deeper.
        const std::string data = "\n" + e.getData();
        size_t at = 0;
        // The added line break lets an item on the first line match too. For "\n    __key__: 7\n"
        // the match is at 0 and at becomes 1; the name starts at 7 and ends at 10, the value
        // starts at 14 and the line ends at 15, giving "key=7".
        while ((at = data.find("\n    __", at)) != std::string::npos) {
            ++at;
            size_t nameEnd = data.find("__: ", at + 6);
            size_t lineEnd = data.find('\n', nameEnd);
            failure.data.push_back(data.substr(at + 6, nameEnd - at - 6) + "=" +
                                   data.substr(nameEnd + 4, lineEnd - nameEnd - 4));
            // Stays on the line break itself, because the next item's match begins with it. If the
            // last line has no break, lineEnd is npos: substr then takes the rest of the text and
            // the next find ends the loop.
            at = lineEnd;
        }
    } catch (const std::exception &e) {
        failure.kind = std::string("std: ") + e.what();
    }
    return failure;
}

} // namespace testrec
} // namespace velm
