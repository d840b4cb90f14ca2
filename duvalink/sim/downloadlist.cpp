#include "downloadlist.h"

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
    return option != nullptr ? option->m_strValue : std::string();
}

// Option texts are canonical already: signed decimal integers, bools 1 or 0.
long long number(const std::string &text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace

void DownloadListOptions::load(OptionNode &group) const
{
    put(group, OPT_DEFAULT_FILE, std::to_string(m_list.m_nDefaultFile));
    OptionNode *files = group.child(OPT_FILE);
    if (files == nullptr || files->m_itemTemplate.empty()) {
        return;
    }
    files->m_children.clear();
    for (size_t i = 0; i < m_list.m_files.size(); ++i) {
        const DownloadFile &file = m_list.m_files[i];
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
    m_list.m_nDefaultFile = static_cast<int>(number(get(group, OPT_DEFAULT_FILE)));
    const OptionNode *files = group.child(OPT_FILE);
    m_list.m_files.clear();
    if (files == nullptr) {
        return;
    }
    for (const OptionNode &item : files->m_children) {
        DownloadFile file;
        file.m_strPath = get(item, OPT_PATH);
        file.m_isLoadCode = get(item, OPT_LOAD_CODE) == "1";
        file.m_isLoadSymbols = get(item, OPT_LOAD_SYMBOLS) == "1";
        file.m_dwCodeOffset = static_cast<DWORD>(number(get(item, OPT_CODE_OFFSET)));
        file.m_dwSymbolsOffset = static_cast<DWORD>(number(get(item, OPT_SYMBOLS_OFFSET)));
        m_list.m_files.push_back(file);
    }
}

}  // namespace duvasim
