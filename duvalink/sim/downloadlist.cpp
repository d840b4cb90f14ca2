/*
 * Keeps an ordered list of files with the index of its default file, and copies that state to and
 * from a tree of option nodes. Adding, removing and clearing keep the index in step with the
 * files. load writes the list into the option group as texts and store rebuilds the list from such
 * texts, so both must agree on option names and text forms.
 */
#include "downloadlist.h"

#include <climits>
#include <cstddef>
#include <cstdlib>

namespace duvasim {

namespace {

const char OPT_DEFAULT_FILE[] = "DefaultFile";
const char OPT_FILE[] = "File";
const char OPT_PATH[] = "Path";
const char OPT_LOAD_CODE[] = "LoadCode";
const char OPT_LOAD_SYMBOLS[] = "LoadSymbols";
const char OPT_CODE_OFFSET[] = "CodeOffset";
const char OPT_SYMBOLS_OFFSET[] = "SymbolsOffset";

void put(OptionNode &item, const char *name, const std::string &value)
{
    OptionNode *option = item.child(name);
    if (option != nullptr) {
        option->m_strValue = value;
    }
}

std::string get(const OptionNode &item, const char *name)
{
    const OptionNode *option = item.child(name);
    // An absent option reads as an empty text, which store then takes as 0 for an offset and false
    // for a flag.
    return option != nullptr ? option->m_strValue : std::string();
}

// Option texts are canonical: signed decimal integers, bools 1 or 0 (except
// a raw text stored through the control export).
long long number(const std::string &text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace

void DownloadList::add(const DownloadFile &file)
{
    m_files.push_back(file);
    if (m_nDefaultFile < 0) {
        m_nDefaultFile = static_cast<int>(m_files.size() - 1);
    }
}

bool DownloadList::remove(size_t index)
{
    if (index >= m_files.size()) {
        return false;
    }
    m_files.erase(m_files.begin() + static_cast<std::ptrdiff_t>(index));
    if (m_nDefaultFile >= 0) {
        const size_t defaultFile = static_cast<size_t>(m_nDefaultFile);
        if (defaultFile == index) {
            m_nDefaultFile = -1;
        } else if (defaultFile > index) {
            // The erase moved the files behind it down one place: with the default at 2, removing
            // index 0 makes it 1.
            --m_nDefaultFile;
        }
    }
    return true;
}

void DownloadList::clear()
{
    m_files.clear();
    m_nDefaultFile = -1;
    m_hasDefaultFileText = false;
}

void DownloadListOptions::load(OptionNode &group) const
{
    put(group, OPT_DEFAULT_FILE,
        m_list.m_hasDefaultFileText ? m_list.m_strDefaultFileText : std::to_string(m_list.m_nDefaultFile));
    OptionNode *files = group.child(OPT_FILE);
    if (files == nullptr || files->m_itemTemplate.empty()) {
        return;
    }
    files->m_children.clear();
    for (size_t i = 0; i < m_list.m_files.size(); ++i) {
        const DownloadFile &file = m_list.m_files[i];
        // Each item starts as a copy of the template, because put only fills options that are
        // already there.
        OptionNode item = files->m_itemTemplate.front();
        item.m_strName = std::to_string(i);
        put(item, OPT_PATH, file.m_strPath);
        put(item, OPT_LOAD_CODE, file.m_isLoadCode ? "1" : "0");
        put(item, OPT_LOAD_SYMBOLS, file.m_isLoadSymbols ? "1" : "0");
        put(item, OPT_CODE_OFFSET, std::to_string(file.m_dwCodeOffset));
        put(item, OPT_SYMBOLS_OFFSET, std::to_string(file.m_dwSymbolsOffset));
        files->m_children.push_back(item);
    }
}

void DownloadListOptions::store(const OptionNode &group)
{
    const std::string defaultFile = get(group, OPT_DEFAULT_FILE);
    const long long index = number(defaultFile);
    // Only a text that prints back the same is an index: "2" and "-1" pass, while "02", "abc"
    // (read as 0) and numbers outside int are kept as raw text.
    if (std::to_string(index) == defaultFile && index >= INT_MIN && index <= INT_MAX) {
        m_list.m_nDefaultFile = static_cast<int>(index);
        m_list.m_hasDefaultFileText = false;
    } else {
        m_list.m_hasDefaultFileText = true;
        m_list.m_strDefaultFileText = defaultFile;
    }
    const OptionNode *files = group.child(OPT_FILE);
    std::vector<DownloadFile> previous;
    // The old files move aside so that their options texts can be looked up while the list is
    // filled anew; without the option File the list stays empty.
    previous.swap(m_list.m_files);
    std::vector<bool> taken(previous.size(), false);
    if (files == nullptr) {
        return;
    }
    for (const OptionNode &item : files->m_children) {
        DownloadFile file;
        file.m_strPath = get(item, OPT_PATH);
        // The options text stays with the file while an item names it, even
        // when items were added or removed before it.
        for (size_t i = 0; i < previous.size(); ++i) {
            // Each old file gives its options text once, so two items with the same path get the
            // texts of the two old entries in order.
            if (!taken[i] && previous[i].m_strPath == file.m_strPath) {
                file.m_strOptions = previous[i].m_strOptions;
                taken[i] = true;
                break;
            }
        }
        file.m_isLoadCode = get(item, OPT_LOAD_CODE) == "1";
        file.m_isLoadSymbols = get(item, OPT_LOAD_SYMBOLS) == "1";
        file.m_dwCodeOffset = static_cast<DWORD>(number(get(item, OPT_CODE_OFFSET)));
        file.m_dwSymbolsOffset = static_cast<DWORD>(number(get(item, OPT_SYMBOLS_OFFSET)));
        m_list.m_files.push_back(file);
    }
}

}  // namespace duvasim
