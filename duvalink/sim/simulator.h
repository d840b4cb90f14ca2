// The state of the stand-in library shared by every root object of the
// process: the IDE instances, the versions they report, the failures a test
// planned, the message the IDE holds and the journal of calls.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "duvalink.h"
#include "instance.h"
#include "journal.h"

namespace duvasim {

class Session;

// Builds the argument text of one journal line.
class Args {
public:
    Args &hex(uint64_t value);
    Args &num(int64_t value);
    Args &str(const char *text);
    Args &ptr(const void *pointer);
    Args &raw(const std::string &text);
    const std::string &text() const { return m_strText; }

private:
    void next();
    std::string m_strText;
};

class Simulator {
public:
    static constexpr BYTE DEFAULT_IDE_MAJOR = 9;
    static constexpr BYTE DEFAULT_IDE_MINOR = 12;
    static constexpr WORD DEFAULT_IDE_BUILD = 288;
    static constexpr DWORD DEFAULT_SERVER_VERSION = 0x11102;
    // 9.12.288, revision 0, packed as Duvalink_GetInfo reports it.
    static constexpr DWORD DEFAULT_LIBRARY_VERSION = (9u << 27) | (12u << 22) | (288u << 12);
    // The journal keeps the most recent lines of at most this many bytes,
    // in blocks of about JOURNAL_BLOCK bytes.
    static constexpr size_t JOURNAL_LIMIT = 8 * 1024 * 1024;
    static constexpr size_t JOURNAL_BLOCK = 128 * 1024;

    static Simulator &instance();

    void reset();

    InstanceRegistry &instances() { return m_instances; }

    void setIDEVersion(BYTE major, BYTE minor, WORD build);
    BYTE ideMajor() const { return m_byIDEMajor; }
    BYTE ideMinor() const { return m_byIDEMinor; }
    WORD ideBuild() const { return m_wIDEBuild; }
    void setServerVersion(DWORD version) { m_dwServerVersion = version; }
    DWORD serverVersion() const { return m_dwServerVersion; }
    void setLibraryVersion(DWORD packedVersion) { m_dwLibraryVersion = packedVersion; }
    DWORD libraryVersion() const { return m_dwLibraryVersion; }

    void failNext(const std::string &operation, HRESULT code, const std::string &message);
    // True and the planned code when the next call of the operation was
    // planned to fail; the plan is used up and the message set. A plan
    // named with "(" matches a call whose journal line starts with it.
    bool takePlannedFailure(const std::string &operation, HRESULT &code,
                            const std::string &arguments = std::string());

    void setLastMessage(HRESULT kind, const std::string &text);
    void clearLastMessage() { setLastMessage(S_OK, std::string()); }
    HRESULT lastMessageKind() const { return m_hrMessageKind; }
    const std::string &lastMessage() const { return m_strMessage; }

    // SIGINT is raised in the calling thread at the start of the library's
    // call that many calls from now (1: the next), as Ctrl-C coming at that
    // moment; 0 drops the plan.
    void interruptAtCall(DWORD calls) { m_dwCallsBeforeInterrupt = calls; }
    // Counts one call down and raises SIGINT when it is the planned one.
    void takePlannedInterrupt();

    void journal(const std::string &operation, const std::string &arguments);
    const char *journalText();
    void clearJournal() { m_journal.clear(); }

    // The next list-size answer reports size instead of the true count, as
    // a faulty IDE might.
    void overrideNextListSize(DWORD size);
    // Replaces size when an override is pending, and uses it up.
    void takeListSizeOverride(DWORD &size);

    // The next path request of DuvalinkIDE3::GetInfo answers the path of
    // this kind (0x10, 0x20, 0x30) whatever kind was asked for.
    void answerNextPathAs(DWORD kind);
    // Replaces kind when such an answer is pending, and uses it up.
    void takePathKindOverride(DWORD &kind);

    // The next text written into a caller's buffer fills the whole buffer
    // without a terminator, as a faulty IDE might; take uses the plan up.
    void fillNextTextBuffer() { m_isFillNextText = true; }
    bool takeFillNextTextBuffer();

    void addSession(Session *session);
    void removeSession(Session *session);
    // Marks the sessions attached to the instance (0: to any) as cut off.
    void loseConnection(DWORD processId);

private:
    Simulator();

    struct PlannedFailure {
        std::string m_strOperation;
        HRESULT m_hrCode;
        std::string m_strMessage;
    };

    InstanceRegistry m_instances;
    BYTE m_byIDEMajor;
    BYTE m_byIDEMinor;
    WORD m_wIDEBuild;
    DWORD m_dwServerVersion;
    DWORD m_dwLibraryVersion;
    std::vector<PlannedFailure> m_failures;
    HRESULT m_hrMessageKind;
    std::string m_strMessage;
    Journal m_journal{JOURNAL_LIMIT, JOURNAL_BLOCK};
    std::string m_strJournalCopy;
    std::vector<Session *> m_sessions;
    bool m_hasListSizeOverride = false;
    DWORD m_dwListSizeOverride = 0;
    DWORD m_dwPathKindOverride = 0;
    bool m_isFillNextText = false;
    DWORD m_dwCallsBeforeInterrupt = 0;
};

}  // namespace duvasim
