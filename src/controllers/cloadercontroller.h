// Loads code and symbols into the target: the IDE's own download, a
// download of symbols only, a direct download of one file, the IDE's two
// download lists (add, remove, clear, enumerate, download one entry), and
// the verification of the last download.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controllers/cdownloadconfiguration.h"
#include "controllers/downloadlistmember.h"
#include "core/wrapperbase.h"
#include "platform/wintypes.h"

namespace velm {

class CLoaderController : public WrapperBase {
public:
    enum DownloadListType : int { DLIST_PRIMARY = 0, DLIST_TARGET = 1 };
    typedef std::vector<DownloadListMember> DownloadListVector;

    // The size of the library's fixed file-name and options buffers.
    static constexpr DWORD TEXT_BUFFER_SIZE = 512;
    // List entries travel as the low eight bits of the flag word.
    static constexpr int MAX_LIST_INDEX = 255;

    static const char *const MSG_INVALID_LIST_TYPE;
    static const char *const MSG_DOWNLOAD_FAILED;
    static const char *const MSG_DOWNLOAD_NO_CODE_FAILED;
    static const char *const MSG_VERIFY_FAILED;
    static const char *const MSG_VERIFY_NOT_AVAILABLE;
    static const char *const MSG_INDEX_OUT_OF_RANGE;
    static const char *const MSG_TEXT_TOO_LONG;

    explicit CLoaderController(ConnectionMgrSPtr connectionMgr);
    virtual ~CLoaderController();

    // 0 for S_OK, 1 for another success code.
    int download();
    int downloadWithoutCode();

    // 1 for S_FALSE, else 0.
    int targetDownload(CDownloadConfiguration &config, const std::string &file, const std::string &cmdLineOptions);
    int targetDownload(CDownloadConfiguration::DownloadFileFormats format, const std::string &file);

    int downloadFromList(DownloadListType listType, const std::string &file, bool isRealTime);
    // fileIndex 0 to 255, else IndexOutOfBoundsException.
    int downloadFromList(DownloadListType listType, int fileIndex, bool isRealTime);

    // fileName and options must fit the library's 512-byte buffers
    // (511 characters), else IllegalArgumentException.
    void addToDownloadList(DownloadListType listType, const std::string &fileName, bool isAbsolutePath,
                           const std::string &options);
    void addToDownloadList(CDownloadConfiguration &config, DownloadListType listType, const std::string &fileName,
                           const std::string &options);
    // 0 when removed, 1 when the list had no such entry. fileIndex 0 to 255.
    int removeFromDownloadList(DownloadListType listType, int fileIndex);
    void clearDownloadList(DownloadListType listType);
    // The first 256 entries; the reference stays valid until the next call.
    DownloadListVector &getDownloadList(DownloadListType listType, bool isAbsolutePath);

    void verifyDownload();

    static DWORD enum2dlFlags(DownloadListType listType);

private:
    int downloadCode(DWORD code, const char *message, const char *method);
    static DWORD listIndex(int fileIndex);

    DownloadListVector m_downloadList;
};

typedef std::shared_ptr<CLoaderController> CLoaderControllerSPtr;

}  // namespace velm
