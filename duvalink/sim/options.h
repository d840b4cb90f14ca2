// The option tree of one simulated IDE: options addressed by URLs ("/IDE/"
// then a path such as "Debug.StackUsage.Use"), with typed values and
// defaults, groups, dynamic lists whose items are groups made from a
// template, a committed state to revert to, the option-map texts, and the
// text form kept in workspace files.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "duvalink.h"

namespace duvasim {

enum class OptionType { TEXT, INTEGER, FLOAT, BOOL };

struct OptionNode {
    enum Kind { GROUP, VALUE, LIST };

    std::string m_strName;
    Kind m_kind = GROUP;
    OptionType m_type = OptionType::TEXT;
    // Values in their canonical text: integers in signed decimal, floats in
    // the shortest text that reads back exactly, bools "1" or "0".
    std::string m_strValue;
    std::string m_strDefault;
    std::string m_strInfo;
    // GROUP: its options; LIST: its items, each a GROUP named by its index.
    std::vector<OptionNode> m_children;
    // LIST: one GROUP that every new item copies.
    std::vector<OptionNode> m_itemTemplate;

    OptionNode *child(const std::string &name);
    const OptionNode *child(const std::string &name) const;
};

// A group whose values are kept elsewhere (the download list): load copies
// them into the tree before every request, store takes the tree's back after
// every request that changed something.
class OptionBinding {
public:
    virtual ~OptionBinding() = default;
    virtual void load(OptionNode &group) const = 0;
    virtual void store(const OptionNode &group) = 0;
};

// The "Document" destination: every open document keeps its own options
// group, found by the document's name at the start of the path.
class OptionDocuments {
public:
    virtual ~OptionDocuments() = default;
    // The options of the open document that path starts with (its name in
    // double quotes, or bare), and in rest the path after the name and its
    // '/'; null when path names no open document.
    virtual OptionNode *findDocument(const std::string &path, std::string &rest) const = 0;
};

// The outcome of one request: S_OK or a failure code with the IDE's message.
struct OptionResult {
    HRESULT m_hrCode = S_OK;
    std::string m_strMessage;

    bool ok() const { return m_hrCode == S_OK; }
    static OptionResult failure(HRESULT code, const std::string &message);
};

class OptionTree {
public:
    // The tree with every option the IDE knows, at its default.
    OptionTree();
    OptionTree(const OptionTree &) = delete;
    OptionTree &operator=(const OptionTree &) = delete;

    // Values of the option (a VALUE node) as text, integer or float.
    OptionResult getText(const std::string &url, char pathSeparator, std::string &text) const;
    OptionResult getInteger(const std::string &url, char pathSeparator, DWORD &value) const;
    OptionResult getFloat(const std::string &url, char pathSeparator, double &value) const;
    OptionResult setText(const std::string &url, char pathSeparator, const std::string &text);
    OptionResult setInteger(const std::string &url, char pathSeparator, DWORD value);
    OptionResult setFloat(const std::string &url, char pathSeparator, double value);
    // The text as the option's value, whatever its type, as a faulty IDE
    // might hold it.
    OptionResult setRaw(const std::string &url, const std::string &text);

    // Dynamic lists. ALL (0xFFFFFFFF) adds at the end or removes every item.
    static constexpr DWORD ALL = 0xFFFFFFFF;
    OptionResult listSize(const std::string &url, char pathSeparator, DWORD &size) const;
    OptionResult listAdd(const std::string &url, char pathSeparator, DWORD index, DWORD &newIndex);
    OptionResult listRemove(const std::string &url, char pathSeparator, DWORD index);

    // "path:value" entries of the options below the group at url, relative
    // to it; names lists the paths wanted (all values when empty).
    OptionResult getMap(const std::string &url, const std::string &names, char pathSeparator,
                        char valueSeparator, char optionSeparator, std::string &text) const;
    // Writes every entry, or none when one of them is refused.
    OptionResult setMap(const std::string &url, const std::string &assignments, char pathSeparator,
                        char valueSeparator, char optionSeparator);

    // The committed state: what a revert goes back to.
    OptionResult commit(const std::string &url);
    OptionResult revert(const std::string &url);
    void commitAll();

    // The node at url, or null; for the descriptor of an option.
    const OptionNode *find(const std::string &url, char pathSeparator) const;

    // The text form kept in workspace files: one line per list size and per
    // value; read back over the defaults.
    std::string save() const;
    OptionResult load(const std::string &text);
    // Every option back to its default; lists keep their seeded items.
    void resetToDefaults();
    // The list at url keeps count items, now and after every reset to the
    // defaults or load of a workspace: lists that follow something the IDE
    // knows, such as its per-core options its cores.
    OptionResult fitList(const std::string &url, size_t count);

    // The group at url reads and writes through binding (not owned).
    void bind(const std::string &url, OptionBinding *binding);
    // Options below "/Document/" are those of documents (not owned).
    void attachDocuments(const OptionDocuments *documents) { m_pDocuments = documents; }

    static constexpr char DEFAULT_PATH_SEPARATOR = '.';
    static constexpr char DEFAULT_VALUE_SEPARATOR = ':';
    static constexpr char DEFAULT_OPTION_SEPARATOR = '\n';

private:
    struct Location {
        OptionNode *m_pNode = nullptr;
        std::string m_strError;
    };

    Location locate(OptionNode &root, const std::string &url, char pathSeparator) const;
    const OptionNode *locateConst(const std::string &url, char pathSeparator, OptionResult &result) const;
    OptionNode *locateMutable(const std::string &url, char pathSeparator, OptionResult &result);
    void loadBindings() const;
    void storeBindings();
    void applyFittedLists();

    mutable OptionNode m_root;
    OptionNode m_committed;
    std::vector<std::pair<std::string, OptionBinding *>> m_bindings;
    std::map<std::string, size_t> m_fittedLists;
    const OptionDocuments *m_pDocuments = nullptr;
};

// Conversion of one value to the option's type; false and a message when the
// text does not fit it.
bool canonicalValue(OptionType type, const std::string &text, std::string &canonical, std::string &error);
std::string floatText(double value);

// Builders of option nodes for trees kept outside the IDE's own (a list
// starts with seededItems items made from its item options).
OptionNode optionValue(const std::string &name, OptionType type, const std::string &defaultValue,
                       const std::string &info);
OptionNode optionGroup(const std::string &name, std::vector<OptionNode> children);
OptionNode optionList(const std::string &name, std::vector<OptionNode> itemOptions, size_t seededItems);

// The values below a group as text lines, paths relative to it: one
// "path#=size" line per list, then one "path=value" line per value.
std::string groupText(const OptionNode &group);
// Reads one such line into the group; false and the reason when the line
// names no option of the group or its value does not fit.
bool readGroupLine(OptionNode &group, const std::string &line, std::string &error);

}  // namespace duvasim
