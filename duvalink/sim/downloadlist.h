// A download list of a simulated IDE: the files a download loads, and which
// of them is the default file. The primary list is one list seen two ways:
// DuvalinkDebug2::Download edits and downloads it, and the IDE shows it as its
// options below "/IDE/Debug.DownloadFiles": the list "File" (one item per
// file with Path, LoadCode, LoadSymbols, CodeOffset, SymbolsOffset) and
// "DefaultFile", the index of the default file or -1. DownloadListOptions
// binds the two views, so that a change through either shows in the other.
// The target list is a second DownloadList without options.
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
    // The options text the file was added with; the options do not show it.
    std::string m_strOptions;

    // A full download takes the files that load code or symbols.
    bool isInFullDownload() const { return m_isLoadCode || m_isLoadSymbols; }
};

struct DownloadList {
    std::vector<DownloadFile> m_files;
    int m_nDefaultFile = -1;
    // A raw text stored in the option DefaultFile, which it shows instead
    // of the index until an index is written again or the list is emptied.
    bool m_hasDefaultFileText = false;
    std::string m_strDefaultFileText;

    // Appends a file; a list without default file takes it as the default.
    void add(const DownloadFile &file);
    // Removes one file, keeping the default on the file it named (none when
    // that file goes); false when there is no such file.
    bool remove(size_t index);
    void clear();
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
