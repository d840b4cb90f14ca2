// The primary download list of a simulated IDE: the files a download loads,
// and which of them carries the symbols. The IDE shows the same list as its
// options below "/IDE/Debug.DownloadFiles": the list "File" (one item per
// file with Path, LoadCode, LoadSymbols, CodeOffset, SymbolsOffset) and
// "DefaultFile", the index of the default file or -1. DownloadListOptions
// binds the two views, so that a change through either shows in the other.
#pragma once

#include <string>
#include <vector>

#include "duvalink.h"
#include "options.h"

namespace duvasim {

struct DownloadFile {
    std::string m_strPath;
    bool m_isLoadCode = true;
    bool m_isLoadSymbols = true;
    DWORD m_dwCodeOffset = 0;
    DWORD m_dwSymbolsOffset = 0;
};

struct DownloadList {
    std::vector<DownloadFile> m_files;
    int m_nDefaultFile = -1;
};

// The option group "/IDE/Debug.DownloadFiles" kept in a DownloadList.
class DownloadListOptions : public OptionBinding {
public:
    static constexpr const char *URL = "/IDE/Debug.DownloadFiles";

    explicit DownloadListOptions(DownloadList &list) : m_list(list) {}

    void load(OptionNode &group) const override;
    void store(const OptionNode &group) override;

private:
    DownloadList &m_list;
};

}  // namespace duvasim
