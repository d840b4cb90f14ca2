/*
 * Keeps a tree of named options, made of groups, lists and values stored as text, and reads,
 * changes, saves and restores it through URLs such as /IDE/Debug.DownloadFiles.File[0].Path.
 * Public methods mostly enter through locateConst or locateMutable, which first let the bindings
 * load into m_root and then walk the path with locate. Setters pass text through canonicalValue
 * (setRaw does not), and a change ends with storeBindings. A second tree, m_committed, holds the
 * state that revert copies back. Saved text gives list sizes before values, because a value line
 * can only be read once its list item exists.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace duvasim {

namespace {

const char MSG_UNKNOWN_OPTION[] = "Unknown option: ";
const char MSG_NOT_A_VALUE[] = "The option is a group or a list, not a value: ";
const char MSG_NOT_A_LIST[] = "The option is not a dynamic list: ";
const char MSG_NOT_A_GROUP[] = "The option is not a group: ";
// formatMessage passes an unsigned, a string and an unsigned in that order, so the placeholders of
// a pattern used with it must follow that order. A pattern may stop early, as
// MSG_BAD_WORKSPACE_LINE does, and the spare argument is then ignored.
const char MSG_BAD_INDEX[] = "Index %u is out of range for the list %s of %u items.";
const char MSG_BAD_URL[] = "An option URL starts with '/' and a destination: ";
const char MSG_BAD_MAP_ENTRY[] = "Options map entry without a value separator: ";
const char MSG_BAD_WORKSPACE_LINE[] = "Unreadable workspace line %u: %s";
// save writes this as the first line and load refuses text whose first line differs, so changing
// it makes workspaces already saved unreadable.
const char WORKSPACE_MAGIC[] = "[CorvaneSimulatorWorkspace 1]";
// Stands at the end of a path, before '=', to tell a list size from a value: "File#=2" sizes the
// list, while "File[0].Path=x" sets a value in it. Writers and readers share it.
const char LIST_SIZE_MARK = '#';
const char DOCUMENT_DESTINATION[] = "Document";

// The default is stored as given, without canonicalValue, so it should already be text that its
// type can parse.
OptionNode value(const std::string &name, OptionType type, const std::string &defaultValue,
                 const std::string &info)
{
    OptionNode node;
    node.m_strName = name;
    node.m_kind = OptionNode::VALUE;
    node.m_type = type;
    node.m_strDefault = defaultValue;
    node.m_strValue = defaultValue;
    node.m_strInfo = info;
    return node;
}

OptionNode group(const std::string &name, std::vector<OptionNode> children)
{
    OptionNode node;
    node.m_strName = name;
    node.m_kind = OptionNode::GROUP;
    node.m_children = std::move(children);
    return node;
}

// The template is an unnamed group, and every item is a copy of it that gets its position as its
// name. The template must stay in place even when the list is empty, since later additions and
// resizes copy m_itemTemplate.front().
OptionNode list(const std::string &name, std::vector<OptionNode> itemOptions, size_t seededItems)
{
    OptionNode node;
    node.m_strName = name;
    node.m_kind = OptionNode::LIST;
    node.m_itemTemplate.push_back(group("", std::move(itemOptions)));
    for (size_t i = 0; i < seededItems; ++i) {
        node.m_children.push_back(node.m_itemTemplate.front());
        node.m_children.back().m_strName = std::to_string(i);
    }
    return node;
}

OptionNode bit(const char *name, const char *info)
{
    return value(name, OptionType::BOOL, "0", info);
}

// Every option path that the SDK and its users name, at its default.
OptionNode seededTree()
{
    OptionNode stackUsage = group("StackUsage", {
        bit("Use", "Measure the stack usage"),
        value("Pattern", OptionType::INTEGER, "204", "Fill pattern byte"),
        value("Position", OptionType::TEXT, "End", "Where the measured area lies"),
        value("Start", OptionType::TEXT, "", "Start of the measured area"),
        value("End", OptionType::TEXT, "", "End of the measured area"),
    });
    OptionNode debugging = group("Debugging", {
        bit("DisableIRQ_Step", "Disable interrupts while stepping"),
        bit("DisableIRQ_StepOver", "Disable interrupts while stepping over"),
        bit("DisableIRQ_RunUntilReturn", "Disable interrupts while running until return"),
        bit("DisableIRQ_RunUntil", "Disable interrupts while running until an address"),
        bit("DisableIRQ_Run", "Disable interrupts while running"),
    });
    // DefaultFile starts at -1, which getInteger hands out as the DWORD 4294967295. The File list
    // starts empty, so File[0] is unknown until an item is added or the list is sized.
    OptionNode downloadFiles = group("DownloadFiles", {
        value("DefaultFile", OptionType::INTEGER, "-1", "Index of the download file with symbols"),
        list("File", {
            value("Path", OptionType::TEXT, "", "Download file"),
            value("LoadCode", OptionType::BOOL, "1", "Download the code"),
            value("LoadSymbols", OptionType::BOOL, "1", "Load the symbols"),
            value("CodeOffset", OptionType::INTEGER, "0", "Offset added to code addresses"),
            value("SymbolsOffset", OptionType::INTEGER, "0", "Offset added to symbol addresses"),
        }, 0),
    });
    // The default of VagueFloatPrecision keeps its long spelling only until the option is set.
    // Setting the same number again goes through floatText, which finds that 15 digits are enough
    // and stores "1e-05".
    OptionNode format = group("Format", {
        value("CharDisplay", OptionType::TEXT, "ASCII", "How characters are shown"),
        bit("ANSI", "ANSI characters"),
        bit("Hex", "Show numbers in hexadecimal"),
        value("BinaryDisplay", OptionType::TEXT, "", "How binary numbers are shown"),
        bit("DisplayPointerMemArea", "Show the memory area of pointers"),
        value("CharArraysAsString", OptionType::BOOL, "1", "Show char arrays as strings"),
        bit("DereferenceStringPointers", "Show the text a char pointer points to"),
        value("AddressDisplay", OptionType::TEXT, "HexPrefix", "How addresses are shown"),
        value("EnumDisplay", OptionType::TEXT, "Both", "How enumerators are shown"),
        bit("DisplayCollapsedArrayStruct", "Show collapsed arrays and structures"),
        value("VagueFloatPrecision", OptionType::FLOAT, "1.0000000000000001e-05",
              "Precision of float comparisons"),
    });
    OptionNode ide = group("IDE", {
        group("Debug", {stackUsage, debugging, downloadFiles, group("Symbols", {format})}),
    });
    // Cores starts with one item, so a path through Cores[0] resolves in a new tree without any
    // listAdd.
    OptionNode kadro = group("KADRO", {
        group("MC", {list("Cores", {group("Common", {value("UseSWBPs", OptionType::BOOL, "0",
                                                           "Use software breakpoints")})},
                          1)}),
    });
    // The three empty groups must exist, because locate looks up the destination among the
    // children of the root before anything else. Without the Document entry a document URL would
    // fail before m_pDocuments is asked.
    return group("", {ide, kadro, group("HIL", {}), group("Plugin", {}), group("Document", {})});
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Signed decimal or 0x hexadecimal, as far as a DWORD or an int reaches.
bool parseInteger(const std::string &text, int64_t &number)
{
    // number is written only on success and then lies between -2147483648 and 4294967295. As an
    // example, " -0x10 " is trimmed to "-0x10", start becomes 1, first becomes 3, magnitude
    // reaches 16 and number is -16.
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    const std::string digits = text.substr(begin, end - begin);
    if (digits.empty()) {
        return false;
    }
    const bool negative = digits[0] == '-';
    const size_t start = (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
    int base = 10;
    size_t first = start;
    // At least one character must follow the prefix for it to count. A bare "0x" is therefore read
    // as decimal and refused at the 'x'.
    if (digits.size() > start + 2 && digits[start] == '0' && (digits[start + 1] == 'x' || digits[start + 1] == 'X')) {
        base = 16;
        first += 2;
    }
    // Catches a sign with nothing after it, such as "-".
    if (first >= digits.size()) {
        return false;
    }
    uint64_t magnitude = 0;
    for (size_t i = first; i < digits.size(); ++i) {
        const char c = digits[i];
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        magnitude = magnitude * base + digit;
        // Checked after each digit rather than at the end: magnitude is at most 0xFFFFFFFF before
        // a step, so the next multiplication cannot overflow 64 bits however long the text is.
        if (magnitude > 0xFFFFFFFFull) {
            return false;
        }
    }
    if (negative) {
        // The negative side ends at the smallest 32-bit int, while the positive side reaches the
        // largest DWORD, so "-2147483649" is refused and "4294967295" is accepted.
        if (magnitude > 0x80000000ull) {
            return false;
        }
        number = -static_cast<int64_t>(magnitude);
    } else {
        number = static_cast<int64_t>(magnitude);
    }
    return true;
}

bool parseFloat(const std::string &text, double &number)
{
    if (text.empty()) {
        return false;
    }
    char *end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // make a good number fail. With it cleared, "1e999" is refused as out of range.
    errno = 0;
    number = std::strtod(text.c_str(), &end);
    while (*end != '\0' && isBlank(*end)) {
        ++end;
    }
    return *end == '\0' && end != text.c_str() && errno != ERANGE;
}

// Changes only the ASCII letters, so the result does not depend on the locale.
std::string upper(const std::string &text)
{
    std::string result = text;
    for (char &c : result) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return result;
}

// One level of a path: its name and, for a list item, the index.
struct Level {
    std::string m_strName;
    // Needed because index 0 is valid: "File[0]" and "File" would otherwise look the same.
    bool m_hasIndex = false;
    DWORD m_dwIndex = 0;
};

// Accepts three forms: a plain name, a name with a decimal index, and a name whose bracket holds a
// word. "File[12]" gives the name "File" and index 12, while "Events[Simple]" keeps its whole text
// as the name and has no index. Whether the index exists is left to the caller, which knows the
// list.
bool parseLevel(const std::string &text, Level &level)
{
    const size_t open = text.find('[');
    if (open == std::string::npos) {
        level.m_strName = text;
        // An empty level, as between the separators of "A..B", is refused here, as is a ']'
        // without its '['.
        return !text.empty() && text.find(']') == std::string::npos;
    }
    if (text.back() != ']' || open == 0) {
        return false;
    }
    // A key that is a name ("Events[Simple]") picks a group of that whole name.
    const char key = open + 1 < text.size() ? text[open + 1] : ']';
    if ((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z')) {
        level.m_strName = text;
        return text.find('[', open + 1) == std::string::npos && text.find(']') == text.size() - 1;
    }
    level.m_strName = text.substr(0, open);
    int64_t index = 0;
    const std::string digits = text.substr(open + 1, text.size() - open - 2);
    // The digit test comes first because parseInteger alone would also take signs, blanks and
    // hexadecimal. It also refuses "File[0][1]", where the text between the outer brackets is
    // "0][1".
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
        !parseInteger(digits, index)) {
        return false;
    }
    level.m_hasIndex = true;
    level.m_dwIndex = static_cast<DWORD>(index);
    return true;
}

// Item names must equal their positions, since collectValues and collectLists build paths from the
// names while locate picks items by position. Run this after each insertion, removal or resize
// that can leave the two apart.
void renumber(OptionNode &listNode)
{
    for (size_t i = 0; i < listNode.m_children.size(); ++i) {
        listNode.m_children[i].m_strName = std::to_string(i);
    }
}

// Every value below node as "path" and value, paths relative to node.
void collectValues(const OptionNode &node, const std::string &prefix, char pathSeparator,
                   std::vector<std::pair<std::string, const OptionNode *>> &values)
{
    for (const OptionNode &child : node.m_children) {
        // An item adds its index straight to the list's path, which is why a list is entered
        // without a separator after its name: "File" becomes "File[0]" and then "File[0].Path".
        if (node.m_kind == OptionNode::LIST) {
            const std::string itemPath = prefix + "[" + child.m_strName + "]";
            collectValues(child, itemPath + pathSeparator, pathSeparator, values);
            continue;
        }
        const std::string path = prefix + child.m_strName;
        if (child.m_kind == OptionNode::VALUE) {
            // The entry points into the tree itself, so it is valid only while no list on the way
            // to it changes and no subtree above it is replaced.
            values.emplace_back(path, &child);
        } else if (child.m_kind == OptionNode::LIST) {
            collectValues(child, path, pathSeparator, values);
        } else {
            collectValues(child, path + pathSeparator, pathSeparator, values);
        }
    }
}

// Gives path and size for each list, empty ones included, which collectValues cannot show as they
// hold no values. The '.' written here has to match DEFAULT_PATH_SEPARATOR, with which the readers
// split these paths.
void collectLists(const OptionNode &node, const std::string &prefix,
                  std::vector<std::pair<std::string, size_t>> &lists)
{
    for (const OptionNode &child : node.m_children) {
        if (node.m_kind == OptionNode::LIST) {
            collectLists(child, prefix + "[" + child.m_strName + "].", lists);
            continue;
        }
        const std::string path = prefix + child.m_strName;
        if (child.m_kind == OptionNode::LIST) {
            // The outer list is recorded before the lists inside its items. Sizing a list replaces
            // its items, so the opposite order would throw away the inner sizes when read back.
            lists.emplace_back(path, child.m_children.size());
            collectLists(child, path, lists);
        } else if (child.m_kind == OptionNode::GROUP) {
            collectLists(child, path + ".", lists);
        }
    }
}

// Keeps a value on one line, as the saved formats have one entry per line. Backslashes are doubled
// so that C:\new is written as C:\\new; left single, its "\n" would come back as a line break.
std::string escapeLine(const std::string &text)
{
    std::string result;
    for (char c : text) {
        switch (c) {
        case '\\':
            result += "\\\\";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        default:
            result += c;
        }
    }
    return result;
}

std::string unescapeLine(const std::string &text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            // The character after a backslash is consumed together with it, so a doubled backslash
            // followed by 'n' gives a backslash and an 'n', not a line break. Unknown pairs lose
            // the backslash, and a lone one at the end of the text stays.
            result += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            result += text[i];
        }
    }
    return result;
}

std::string formatMessage(const char *pattern, unsigned a, const std::string &b, unsigned c)
{
    // snprintf cuts longer text at 511 characters and still ends it with a null, so a very long
    // URL or line shortens the message.
    char text[512];
    std::snprintf(text, sizeof(text), pattern, a, b.c_str(), c);
    return text;
}

}  // namespace

OptionNode *OptionNode::child(const std::string &name)
{
    for (OptionNode &each : m_children) {
        if (each.m_strName == name) {
            return &each;
        }
    }
    return nullptr;
}

const OptionNode *OptionNode::child(const std::string &name) const
{
    // The cast is harmless to a const node because the other overload only searches and changes
    // nothing.
    return const_cast<OptionNode *>(this)->child(name);
}

OptionResult OptionResult::failure(HRESULT code, const std::string &message)
{
    OptionResult result;
    result.m_hrCode = code;
    result.m_strMessage = message;
    return result;
}

std::string floatText(double value)
{
    char text[64];
    // Takes the fewest digits from 15 to 17 that read back as the same double; 17 are enough for
    // any finite one. So 0.1 gives "0.1" at once, a third needs 16 digits, and 0.1 + 0.2 needs 17
    // and gives 0.30000000000000004.
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(text, sizeof(text), "%.*g", precision, value);
        // NaN is unequal even to itself, so it needs its own test to stop at the first round.
        if (std::strtod(text, nullptr) == value || std::isnan(value)) {
            break;
        }
    }
    return text;
}

OptionNode optionValue(const std::string &name, OptionType type, const std::string &defaultValue,
                       const std::string &info)
{
    return value(name, type, defaultValue, info);
}

OptionNode optionGroup(const std::string &name, std::vector<OptionNode> children)
{
    return group(name, std::move(children));
}

OptionNode optionList(const std::string &name, std::vector<OptionNode> itemOptions, size_t seededItems)
{
    return list(name, std::move(itemOptions), seededItems);
}

// Writes the lines that readGroupLine takes back one at a time. Paths are relative to the group,
// so the text can be read into another group of the same shape.
std::string groupText(const OptionNode &group)
{
    std::string text;
    std::vector<std::pair<std::string, size_t>> lists;
    collectLists(group, std::string(), lists);
    for (const auto &each : lists) {
        text += each.first + LIST_SIZE_MARK + "=" + std::to_string(each.second) + "\n";
    }
    std::vector<std::pair<std::string, const OptionNode *>> values;
    collectValues(group, std::string(), OptionTree::DEFAULT_PATH_SEPARATOR, values);
    for (const auto &each : values) {
        text += each.first + "=" + escapeLine(each.second->m_strValue) + "\n";
    }
    return text;
}

// Applies a single line and leaves the group as it was when it returns false, but lines applied
// before it stay. A caller that wants all or nothing should read into a copy.
bool readGroupLine(OptionNode &group, const std::string &line, std::string &error)
{
    // Only the first '=' separates, so a value may contain more of them.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
        error = "no '=' in the line";
        return false;
    }
    std::string path = line.substr(0, equals);
    const std::string text = unescapeLine(line.substr(equals + 1));
    const bool isListSize = !path.empty() && path.back() == LIST_SIZE_MARK;
    if (isListSize) {
        path.pop_back();
    }
    OptionNode *node = &group;
    std::stringstream levels(path);
    std::string levelText;
    while (std::getline(levels, levelText, OptionTree::DEFAULT_PATH_SEPARATOR)) {
        Level level;
        // A name can be looked up only in a group. A path that goes on below a value, or through a
        // list without an index, therefore ends as an unknown option.
        node = parseLevel(levelText, level) && node->m_kind == OptionNode::GROUP ? node->child(level.m_strName)
                                                                                 : nullptr;
        if (node != nullptr && level.m_hasIndex) {
            node = node->m_kind == OptionNode::LIST && level.m_dwIndex < node->m_children.size()
                       ? &node->m_children[level.m_dwIndex]
                       : nullptr;
        }
        if (node == nullptr) {
            error = "unknown option " + path;
            return false;
        }
    }
    int64_t size = 0;
    if (isListSize) {
        // The kind is tested first, as only a list has a template to copy. With an empty path, as
        // in "#=3", node is still the group itself and is refused here.
        if (node->m_kind != OptionNode::LIST || !parseInteger(text, size) || size < 0) {
            error = "not a list size of a list: " + line;
            return false;
        }
        // assign replaces all items with fresh copies of the template, so values read into this
        // list earlier are lost. The size line has to come before them.
        node->m_children.assign(static_cast<size_t>(size), node->m_itemTemplate.front());
        renumber(*node);
        return true;
    }
    if (node->m_kind != OptionNode::VALUE) {
        error = MSG_NOT_A_VALUE + path;
        return false;
    }
    std::string canonical;
    if (!canonicalValue(node->m_type, text, canonical, error)) {
        return false;
    }
    node->m_strValue = canonical;
    return true;
}

// Brings equal inputs to one spelling: "0x10" and "+16" both become "16" for an integer, and
// "true" becomes "1" for a bool. On failure canonical is left alone and error tells why.
bool canonicalValue(OptionType type, const std::string &text, std::string &canonical, std::string &error)
{
    switch (type) {
    case OptionType::TEXT:
        canonical = text;
        return true;
    case OptionType::INTEGER: {
        int64_t number = 0;
        if (!parseInteger(text, number)) {
            error = "Not an integer value: '" + text + "'";
            return false;
        }
        canonical = std::to_string(number);
        return true;
    }
    case OptionType::FLOAT: {
        double number = 0.0;
        if (!parseFloat(text, number)) {
            error = "Not a floating-point value: '" + text + "'";
            return false;
        }
        canonical = floatText(number);
        return true;
    }
    case OptionType::BOOL: {
        const std::string word = upper(text);
        if (word == "1" || word == "TRUE") {
            canonical = "1";
        } else if (word == "0" || word == "FALSE") {
            canonical = "0";
        } else {
            error = "Not a bool value (1, 0, TRUE or FALSE): '" + text + "'";
            return false;
        }
        return true;
    }
    }
    // Reached only for a type outside the cases above, and then error stays unset.
    return false;
}

OptionTree::OptionTree() : m_root(seededTree())
{
    // A copy is taken at once so that revert has the defaults to go back to before the first
    // commit.
    m_committed = m_root;
}

// The pointer is used again at later lookups and changes, so it must stay valid for as long as the
// tree is used. Binding stores straight away, which runs store on the earlier bindings as well.
void OptionTree::bind(const std::string &url, OptionBinding *binding)
{
    m_bindings.emplace_back(url, binding);
    storeBindings();
}

void OptionTree::loadBindings() const
{
    for (const auto &binding : m_bindings) {
        // Calls locate directly, because locateConst itself starts with loadBindings and would
        // recurse without end. A URL that finds nothing is skipped and tried again next time, so a
        // binding to a list item takes effect once that item exists.
        Location location = locate(m_root, binding.first, DEFAULT_PATH_SEPARATOR);
        if (location.m_pNode != nullptr) {
            binding.second->load(*location.m_pNode);
        }
    }
}

void OptionTree::storeBindings()
{
    for (const auto &binding : m_bindings) {
        Location location = locate(m_root, binding.first, DEFAULT_PATH_SEPARATOR);
        if (location.m_pNode != nullptr) {
            binding.second->store(*location.m_pNode);
        }
    }
}

// The part up to the second '/' names the destination and the rest is split by the separator. For
// "/IDE/Debug.Symbols" destEnd is 4, the destination is "IDE" and the levels are "Debug" and
// "Symbols". It works on the root it is given, so the same URL can be looked up in m_root and in
// m_committed. Either m_pNode or m_strError is set.
OptionTree::Location OptionTree::locate(OptionNode &root, const std::string &url, char pathSeparator) const
{
    Location location;
    if (url.size() < 2 || url[0] != '/') {
        location.m_strError = MSG_BAD_URL + url;
        return location;
    }
    const size_t destEnd = url.find('/', 1);
    const std::string destination = url.substr(1, destEnd == std::string::npos ? std::string::npos : destEnd - 1);
    OptionNode *node = root.child(destination);
    if (node == nullptr) {
        location.m_strError = MSG_UNKNOWN_OPTION + url;
        return location;
    }
    std::string path = destEnd == std::string::npos ? std::string() : url.substr(destEnd + 1);
    if (m_pDocuments != nullptr && destination == DOCUMENT_DESTINATION) {
        std::string rest;
        // With a document provider present, nodes below this destination come from the provider
        // and not from root. It takes the path after the destination, and the walk goes on with
        // what it puts in rest.
        node = m_pDocuments->findDocument(path, rest);
        if (node == nullptr) {
            location.m_strError = MSG_UNKNOWN_OPTION + url;
            return location;
        }
        path = rest;
    }
    // A separator of 0 stands for the default one.
    const char separator = pathSeparator != 0 ? pathSeparator : DEFAULT_PATH_SEPARATOR;
    size_t start = 0;
    // An empty path skips the loop, so "/IDE" gives the destination group itself.
    while (start < path.size()) {
        size_t end = path.find(separator, start);
        if (end == std::string::npos) {
            end = path.size();
        }
        Level level;
        if (!parseLevel(path.substr(start, end - start), level) || node->m_kind == OptionNode::VALUE) {
            location.m_strError = MSG_UNKNOWN_OPTION + url;
            return location;
        }
        // The children of a list are reached only by an index in the same level as the list's
        // name, so "File.0" does not resolve.
        node = node->m_kind == OptionNode::GROUP ? node->child(level.m_strName) : nullptr;
        if (node == nullptr) {
            location.m_strError = MSG_UNKNOWN_OPTION + url;
            return location;
        }
        if (level.m_hasIndex) {
            if (node->m_kind != OptionNode::LIST || level.m_dwIndex >= node->m_children.size()) {
                location.m_strError = MSG_UNKNOWN_OPTION + url;
                return location;
            }
            node = &node->m_children[level.m_dwIndex];
        }
        // Steps over the separator. One at the very end of the path leaves nothing to read, so
        // "/IDE/Debug." finds the same node as "/IDE/Debug".
        start = end + 1;
    }
    location.m_pNode = node;
    return location;
}

// result is written only on failure, so callers pass a fresh one and can return it unchanged as
// success. The bindings load before the walk, so that the node is looked up in the tree as they
// leave it.
const OptionNode *OptionTree::locateConst(const std::string &url, char pathSeparator, OptionResult &result) const
{
    loadBindings();
    Location location = locate(m_root, url, pathSeparator);
    if (location.m_pNode == nullptr) {
        result = OptionResult::failure(DUVALINK_E_ERROR, location.m_strError);
    }
    return location.m_pNode;
}

OptionNode *OptionTree::locateMutable(const std::string &url, char pathSeparator, OptionResult &result)
{
    return const_cast<OptionNode *>(locateConst(url, pathSeparator, result));
}

// Returns null for an unknown URL and drops the reason. The pointer leads into the tree, so do not
// keep it across a change to a list, a revert or a load.
const OptionNode *OptionTree::find(const std::string &url, char pathSeparator) const
{
    OptionResult ignored;
    return locateConst(url, pathSeparator, ignored);
}

OptionResult OptionTree::getText(const std::string &url, char pathSeparator, std::string &text) const
{
    OptionResult result;
    const OptionNode *node = locateConst(url, pathSeparator, result);
    if (node == nullptr) {
        return result;
    }
    if (node->m_kind != OptionNode::VALUE) {
        return OptionResult::failure(DUVALINK_E_NOT_SIMPLE_TYPE, MSG_NOT_A_VALUE + url);
    }
    text = node->m_strValue;
    return result;
}

// Works on the text of any value option, whatever its type. "2.75" is no integer, so it is read as
// a float and cut to 2; value is left alone when neither reading fits.
OptionResult OptionTree::getInteger(const std::string &url, char pathSeparator, DWORD &value) const
{
    std::string text;
    OptionResult result = getText(url, pathSeparator, text);
    if (!result.ok()) {
        return result;
    }
    int64_t number = 0;
    double real = 0.0;
    if (parseInteger(text, number)) {
        // A negative number wraps to its 32-bit pattern, so "-1" becomes 4294967295.
        value = static_cast<DWORD>(number);
    } else if (parseFloat(text, real) && std::isfinite(real) && real > -2147483649.0 && real < 4294967296.0) {
        // Goes through int64_t because converting a negative double straight to an unsigned type
        // is undefined. The bounds above leave a whole part that fits an int or a DWORD.
        value = static_cast<DWORD>(static_cast<int64_t>(real));
    } else {
        return OptionResult::failure(E_INVALIDARG, "The option has no integer value: " + url);
    }
    return result;
}

OptionResult OptionTree::getFloat(const std::string &url, char pathSeparator, double &value) const
{
    std::string text;
    OptionResult result = getText(url, pathSeparator, text);
    if (!result.ok()) {
        return result;
    }
    if (!parseFloat(text, value)) {
        return OptionResult::failure(E_INVALIDARG, "The option has no floating-point value: " + url);
    }
    return result;
}

// A value that does not suit the option's type is refused before the node is touched.
OptionResult OptionTree::setText(const std::string &url, char pathSeparator, const std::string &text)
{
    OptionResult result;
    OptionNode *node = locateMutable(url, pathSeparator, result);
    if (node == nullptr) {
        return result;
    }
    if (node->m_kind != OptionNode::VALUE) {
        return OptionResult::failure(DUVALINK_E_NOT_SIMPLE_TYPE, MSG_NOT_A_VALUE + url);
    }
    std::string canonical;
    std::string error;
    if (!canonicalValue(node->m_type, text, canonical, error)) {
        return OptionResult::failure(E_INVALIDARG, error + " for " + url);
    }
    node->m_strValue = canonical;
    // Without this the next lookup would run loadBindings while the bound object had not been told
    // of the change, and the new text could be replaced.
    storeBindings();
    return result;
}

// Stores the text without checking or respelling it, whatever the option's type. getInteger and
// getFloat may fail afterwards if the text is not a number.
OptionResult OptionTree::setRaw(const std::string &url, const std::string &text)
{
    OptionResult result;
    OptionNode *node = locateMutable(url, DEFAULT_PATH_SEPARATOR, result);
    if (node == nullptr) {
        return result;
    }
    if (node->m_kind != OptionNode::VALUE) {
        return OptionResult::failure(DUVALINK_E_NOT_SIMPLE_TYPE, MSG_NOT_A_VALUE + url);
    }
    node->m_strValue = text;
    storeBindings();
    return result;
}

OptionResult OptionTree::setInteger(const std::string &url, char pathSeparator, DWORD value)
{
    // The value is unsigned here, so 0xFFFFFFFF is stored as "4294967295" and not as "-1".
    return setText(url, pathSeparator, std::to_string(value));
}

// Looks at the option's type first, because the text of a float such as "2.75" would be refused by
// a bool or an integer option. Groups and lists fall through to setText, which reports them.
OptionResult OptionTree::setFloat(const std::string &url, char pathSeparator, double value)
{
    OptionResult result;
    const OptionNode *node = locateConst(url, pathSeparator, result);
    if (node == nullptr) {
        return result;
    }
    if (node->m_kind == OptionNode::VALUE && node->m_type == OptionType::BOOL) {
        // As the integer 7 is no bool, neither is 2.75.
        if (value != 0.0 && value != 1.0) {
            return OptionResult::failure(E_INVALIDARG,
                                         "Not a bool value (1, 0, TRUE or FALSE): '" + floatText(value) + "' for " + url);
        }
        return setText(url, pathSeparator, value == 1.0 ? "1" : "0");
    }
    if (node->m_kind == OptionNode::VALUE && node->m_type == OptionType::INTEGER) {
        // Integers take the whole part of a float that they can hold.
        if (!std::isfinite(value) || value <= -2147483649.0 || value >= 4294967296.0) {
            return OptionResult::failure(E_INVALIDARG, "The value does not fit the integer option " + url);
        }
        // The cast cuts toward zero: 2.75 is stored as "2" and -2.75 as "-2". The bounds are
        // exclusive and one step outside the range, so -2147483648.5 still passes and becomes
        // -2147483648.
        return setText(url, pathSeparator, std::to_string(static_cast<int64_t>(value)));
    }
    return setText(url, pathSeparator, floatText(value));
}

OptionResult OptionTree::listSize(const std::string &url, char pathSeparator, DWORD &size) const
{
    OptionResult result;
    const OptionNode *node = locateConst(url, pathSeparator, result);
    if (node == nullptr) {
        return result;
    }
    if (node->m_kind != OptionNode::LIST) {
        return OptionResult::failure(DUVALINK_E_ERROR, MSG_NOT_A_LIST + url);
    }
    size = static_cast<DWORD>(node->m_children.size());
    return result;
}

// Inserts a default item before index, or at the end when index is ALL or equals the size. Later
// items move up by one: adding at 1 to a list of two makes the old File[1] into File[2], so URLs
// held by callers may then mean another item.
OptionResult OptionTree::listAdd(const std::string &url, char pathSeparator, DWORD index, DWORD &newIndex)
{
    OptionResult result;
    OptionNode *node = locateMutable(url, pathSeparator, result);
    if (node == nullptr) {
        return result;
    }
    if (node->m_kind != OptionNode::LIST) {
        return OptionResult::failure(DUVALINK_E_ERROR, MSG_NOT_A_LIST + url);
    }
    const size_t size = node->m_children.size();
    if (index != ALL && index > size) {
        return OptionResult::failure(E_INVALIDARG, formatMessage(MSG_BAD_INDEX, index, url, static_cast<unsigned>(size)));
    }
    const size_t at = index == ALL ? size : index;
    node->m_children.insert(node->m_children.begin() + static_cast<std::ptrdiff_t>(at), node->m_itemTemplate.front());
    renumber(*node);
    newIndex = static_cast<DWORD>(at);
    storeBindings();
    return result;
}

// Removing an item moves the later ones down by one, so to remove several by index start from the
// highest. ALL empties the list and succeeds on an empty one too.
OptionResult OptionTree::listRemove(const std::string &url, char pathSeparator, DWORD index)
{
    OptionResult result;
    OptionNode *node = locateMutable(url, pathSeparator, result);
    if (node == nullptr) {
        return result;
    }
    if (node->m_kind != OptionNode::LIST) {
        return OptionResult::failure(DUVALINK_E_ERROR, MSG_NOT_A_LIST + url);
    }
    const size_t size = node->m_children.size();
    if (index == ALL) {
        node->m_children.clear();
    } else if (index < size) {
        node->m_children.erase(node->m_children.begin() + index);
        renumber(*node);
    } else {
        return OptionResult::failure(E_INVALIDARG, formatMessage(MSG_BAD_INDEX, index, url, static_cast<unsigned>(size)));
    }
    storeBindings();
    return result;
}

// Lists path and value pairs below a group or list, either all of them or those in names, in the
// order of names. Paths are relative to url and use the caller's path separator; for a list URL
// they begin with the index, as in "[0].Path".
OptionResult OptionTree::getMap(const std::string &url, const std::string &names, char pathSeparator,
                                char valueSeparator, char optionSeparator, std::string &text) const
{
    OptionResult result;
    const OptionNode *node = locateConst(url, pathSeparator, result);
    if (node == nullptr) {
        return result;
    }
    const char pathSep = pathSeparator != 0 ? pathSeparator : DEFAULT_PATH_SEPARATOR;
    const char valueSep = valueSeparator != 0 ? valueSeparator : DEFAULT_VALUE_SEPARATOR;
    const char optionSep = optionSeparator != 0 ? optionSeparator : DEFAULT_OPTION_SEPARATOR;
    if (node->m_kind == OptionNode::VALUE) {
        return OptionResult::failure(DUVALINK_E_ERROR, MSG_NOT_A_GROUP + url);
    }
    std::vector<std::pair<std::string, const OptionNode *>> values;
    collectValues(*node, std::string(), pathSep, values);
    text.clear();
    auto append = [&](const std::string &path, const std::string &value) {
        // Works as the test for the first entry, as each entry holds at least its value separator
        // and so leaves text non-empty. The separator then stands between entries and not after
        // the last.
        if (!text.empty()) {
            text += optionSep;
        }
        text += path + valueSep + value;
    };
    if (names.empty()) {
        for (const auto &entry : values) {
            append(entry.first, entry.second->m_strValue);
        }
        return result;
    }
    std::stringstream wanted(names);
    std::string name;
    while (std::getline(wanted, name, optionSep)) {
        if (name.empty()) {
            continue;
        }
        bool found = false;
        for (const auto &entry : values) {
            // The spelling has to match exactly, including the path separator, since names are
            // compared with the collected paths and not parsed.
            if (entry.first == name) {
                append(name, entry.second->m_strValue);
                found = true;
                break;
            }
        }
        if (!found) {
            return OptionResult::failure(DUVALINK_E_ERROR, MSG_UNKNOWN_OPTION + url + "/" + name);
        }
    }
    return result;
}

// Runs in two passes: the first checks every entry and collects the canonical values, the second
// writes them. One bad entry therefore leaves the whole tree unchanged.
OptionResult OptionTree::setMap(const std::string &url, const std::string &assignments, char pathSeparator,
                                char valueSeparator, char optionSeparator)
{
    OptionResult result;
    const OptionNode *node = locateConst(url, pathSeparator, result);
    if (node == nullptr) {
        return result;
    }
    const char pathSep = pathSeparator != 0 ? pathSeparator : DEFAULT_PATH_SEPARATOR;
    const char valueSep = valueSeparator != 0 ? valueSeparator : DEFAULT_VALUE_SEPARATOR;
    const char optionSep = optionSeparator != 0 ? optionSeparator : DEFAULT_OPTION_SEPARATOR;
    std::vector<std::pair<std::string, const OptionNode *>> values;
    collectValues(*node, std::string(), pathSep, values);
    std::vector<std::pair<std::string, std::string>> accepted;
    std::stringstream entries(assignments);
    std::string entry;
    while (std::getline(entries, entry, optionSep)) {
        // When entries are separated by newlines and the text has CRLF line ends, a '\r' is left
        // at the end of each entry and would become part of the value.
        if (!entry.empty() && entry.back() == '\r') {
            entry.pop_back();
        }
        if (entry.empty()) {
            continue;
        }
        // Splits at the first separator, so the value may contain it again but the path may not.
        const size_t separator = entry.find(valueSep);
        if (separator == std::string::npos) {
            return OptionResult::failure(E_INVALIDARG, MSG_BAD_MAP_ENTRY + entry);
        }
        const std::string path = entry.substr(0, separator);
        const std::string text = entry.substr(separator + 1);
        const OptionNode *target = nullptr;
        for (const auto &each : values) {
            if (each.first == path) {
                target = each.second;
            }
        }
        if (target == nullptr) {
            return OptionResult::failure(DUVALINK_E_ERROR, MSG_UNKNOWN_OPTION + url + "/" + path);
        }
        std::string canonical;
        std::string error;
        if (!canonicalValue(target->m_type, text, canonical, error)) {
            return OptionResult::failure(E_INVALIDARG, error + " for " + url + "/" + path);
        }
        accepted.emplace_back(path, canonical);
    }
    // Assignments are written in their given order, so the last one wins when a path occurs twice.
    // The pointers in values are still good, because nothing since collectValues has changed the
    // shape of the tree.
    for (const auto &assignment : accepted) {
        for (auto &each : values) {
            if (each.first == assignment.first) {
                const_cast<OptionNode *>(each.second)->m_strValue = assignment.second;
            }
        }
    }
    storeBindings();
    return result;
}

// Makes the current state of one subtree the one that revert returns to. The whole node is copied,
// so a list takes its size and items along.
OptionResult OptionTree::commit(const std::string &url)
{
    OptionResult result;
    OptionNode *node = locateMutable(url, DEFAULT_PATH_SEPARATOR, result);
    if (node == nullptr) {
        return result;
    }
    Location committed = locate(m_committed, url, DEFAULT_PATH_SEPARATOR);
    if (committed.m_pNode != nullptr) {
        *committed.m_pNode = *node;
    } else {
        // The group did not exist at the last commit (a new list item).
        m_committed = m_root;
    }
    return result;
}

void OptionTree::commitAll()
{
    // The other commit gets this from locateMutable. Here no lookup takes place, so the bindings
    // have to be loaded by hand before the copy.
    loadBindings();
    m_committed = m_root;
}

// Copies the committed subtree over the current one, undoing additions and removals in lists along
// with values. It fails for a list item added since the last commit, as its index does not exist
// there.
OptionResult OptionTree::revert(const std::string &url)
{
    OptionResult result;
    OptionNode *node = locateMutable(url, DEFAULT_PATH_SEPARATOR, result);
    if (node == nullptr) {
        return result;
    }
    Location committed = locate(m_committed, url, DEFAULT_PATH_SEPARATOR);
    if (committed.m_pNode == nullptr) {
        return OptionResult::failure(DUVALINK_E_ERROR, "Nothing committed to revert to: " + url);
    }
    *node = *committed.m_pNode;
    storeBindings();
    return result;
}

std::string OptionTree::save() const
{
    // The tree is walked directly and not through locateConst, so the bindings must be loaded here
    // for their options to be saved as they are now.
    loadBindings();
    std::string text = std::string(WORKSPACE_MAGIC) + "\n";
    std::vector<std::pair<std::string, size_t>> lists;
    // The sizes of all destinations come before the first value. On load a size line resets its
    // list, so it must not follow values of that list.
    for (const OptionNode &destination : m_root.m_children) {
        collectLists(destination, "/" + destination.m_strName + "/", lists);
    }
    for (const auto &each : lists) {
        text += each.first + LIST_SIZE_MARK + "=" + std::to_string(each.second) + "\n";
    }
    for (const OptionNode &destination : m_root.m_children) {
        std::vector<std::pair<std::string, const OptionNode *>> values;
        collectValues(destination, std::string(), DEFAULT_PATH_SEPARATOR, values);
        for (const auto &each : values) {
            text += "/" + destination.m_strName + "/" + each.first + "=" + escapeLine(each.second->m_strValue) + "\n";
        }
    }
    return text;
}

void OptionTree::resetToDefaults()
{
    // Sizes recorded by fitList outlive the new tree, since they are kept apart from it and
    // applied again. That happens before the copy to m_committed, so that revert finds the same
    // items.
    m_root = seededTree();
    applyFittedLists();
    m_committed = m_root;
    storeBindings();
}

// For a list whose length is set from outside and not by the saved text. The count is remembered
// under the URL and applied again after a reset or a load; a second call for the same URL replaces
// it.
OptionResult OptionTree::fitList(const std::string &url, size_t count)
{
    OptionResult result;
    const OptionNode *node = locateConst(url, DEFAULT_PATH_SEPARATOR, result);
    if (node == nullptr) {
        return result;
    }
    if (node->m_kind != OptionNode::LIST) {
        return OptionResult::failure(DUVALINK_E_ERROR, MSG_NOT_A_LIST + url);
    }
    m_fittedLists[url] = count;
    applyFittedLists();
    storeBindings();
    return result;
}

// A recorded URL that leads to no list in the present tree is skipped but stays recorded, so it
// can apply again to a later tree.
void OptionTree::applyFittedLists()
{
    for (const auto &fitted : m_fittedLists) {
        OptionResult result;
        OptionNode *node = locateMutable(fitted.first, DEFAULT_PATH_SEPARATOR, result);
        if (node == nullptr || node->m_kind != OptionNode::LIST) {
            continue;
        }
        // Items that stay keep their values; new ones start at the defaults.
        node->m_children.resize(fitted.second, node->m_itemTemplate.front());
        renumber(*node);
    }
}

// Reads what save wrote. The first line must be the magic one, blank lines are skipped, and the
// first unreadable line or unknown option ends the load with its line number.
OptionResult OptionTree::load(const std::string &text)
{
    // Read into a fresh tree first, so that a bad file changes nothing.
    OptionTree fresh;
    std::stringstream lines(text);
    std::string line;
    unsigned number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // Accepts files with CRLF line ends. A '\r' that belongs to a value is not lost here, as
        // escapeLine has written it as a backslash and 'r'.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (number == 1) {
            if (line != WORKSPACE_MAGIC) {
                return OptionResult::failure(DUVALINK_E_ERROR, "Not a workspace file of this IDE.");
            }
            continue;
        }
        if (line.empty()) {
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            return OptionResult::failure(DUVALINK_E_ERROR, formatMessage(MSG_BAD_WORKSPACE_LINE, number, line, 0));
        }
        std::string url = line.substr(0, equals);
        const std::string value = unescapeLine(line.substr(equals + 1));
        OptionResult result;
        if (!url.empty() && url.back() == LIST_SIZE_MARK) {
            url.pop_back();
            int64_t size = 0;
            // The lookup and the changes go to fresh, which has no bindings of its own, so no
            // bound object hears of the new values while the text is still being checked.
            OptionNode *node = fresh.locateMutable(url, DEFAULT_PATH_SEPARATOR, result);
            if (node == nullptr || node->m_kind != OptionNode::LIST || !parseInteger(value, size) || size < 0) {
                return OptionResult::failure(DUVALINK_E_ERROR, formatMessage(MSG_BAD_WORKSPACE_LINE, number, line, 0));
            }
            node->m_children.assign(static_cast<size_t>(size), node->m_itemTemplate.front());
            renumber(*node);
        } else if (!fresh.setText(url, DEFAULT_PATH_SEPARATOR, value).ok()) {
            return OptionResult::failure(DUVALINK_E_ERROR, formatMessage(MSG_BAD_WORKSPACE_LINE, number, line, 0));
        }
    }
    // Empty text gives no line at all, so the check of the first line never ran.
    if (number == 0) {
        return OptionResult::failure(DUVALINK_E_ERROR, "Not a workspace file of this IDE.");
    }
    // Only the root is taken over, so the bindings and fitted sizes of this tree remain. A fitted
    // size overrides the one in the text: items beyond it are cut and missing ones come from the
    // template.
    m_root = fresh.m_root;
    applyFittedLists();
    // Copied after the lists are fitted, so the loaded state counts as committed and revert goes
    // back to it.
    m_committed = m_root;
    storeBindings();
    return OptionResult();
}

}  // namespace duvasim
