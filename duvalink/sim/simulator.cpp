/*
 * Holds the one process-wide state that a test prepares and the simulated library's calls consume.
 * Planned failures, overrides and the interrupt wait in fields until the matching take method
 * applies them and uses them up, so one plan affects one call. Args builds the comma-separated
 * argument text in the form that takePlannedFailure matches plans against. Sessions are kept as
 * plain pointers and are told here when their connection is lost.
 */
#include "simulator.h"

#include <algorithm>
#include <csignal>
#include <cinttypes>
#include <cstdio>

#include "session.h"

namespace duvasim {

// Called before each append, so the first value gets no separator: hex(16).str(nullptr) gives
// 0x10, NULL.
void Args::next()
{
    if (!m_strText.empty()) {
        m_strText += ", ";
    }
}

Args &Args::hex(uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "0x%" PRIX64, value);
    next();
    m_strText += text;
    return *this;
}

Args &Args::num(int64_t value)
{
    next();
    m_strText += std::to_string(value);
    return *this;
}

Args &Args::str(const char *text)
{
    next();
    if (text == nullptr) {
        m_strText += "NULL";
    } else {
        // The quotes keep the string "NULL" apart from a null pointer, which is written bare.
        m_strText += '"';
        m_strText += text;
        m_strText += '"';
    }
    return *this;
}

Args &Args::ptr(const void *pointer)
{
    next();
    // Only null or not null is written, as an address would differ from run to run.
    m_strText += pointer != nullptr ? "ptr" : "NULL";
    return *this;
}

Args &Args::raw(const std::string &text)
{
    next();
    m_strText += text;
    return *this;
}

Simulator &Simulator::instance()
{
    static Simulator simulator;
    return simulator;
}

Simulator::Simulator()
{
    // Gives the version fields their first values, since the class declares them without
    // initializers.
    reset();
}

void Simulator::reset()
{
    // Sessions are cut off before the instances are reset. They stay registered, because only
    // removeSession takes them out of the list.
    for (Session *session : m_sessions) {
        session->cutOff();
    }
    m_instances.reset();
    m_byIDEMajor = DEFAULT_IDE_MAJOR;
    m_byIDEMinor = DEFAULT_IDE_MINOR;
    m_wIDEBuild = DEFAULT_IDE_BUILD;
    m_dwServerVersion = DEFAULT_SERVER_VERSION;
    m_dwLibraryVersion = DEFAULT_LIBRARY_VERSION;
    m_failures.clear();
    clearLastMessage();
    m_journal.clear();
    m_hasListSizeOverride = false;
    m_dwPathKindOverride = 0;
    m_isFillNextText = false;
    m_dwCallsBeforeInterrupt = 0;
}

void Simulator::takePlannedInterrupt()
{
    // Zero is tested first so that the unsigned counter can't wrap. A plan of 3 counts 2, 1, 0 and
    // raises in the third call, with the plan already used up when the handler runs.
    if (m_dwCallsBeforeInterrupt != 0 && --m_dwCallsBeforeInterrupt == 0) {
        raise(SIGINT);
    }
}

bool Simulator::takeFillNextTextBuffer()
{
    const bool isFill = m_isFillNextText;
    m_isFillNextText = false;
    return isFill;
}

void Simulator::answerNextPathAs(DWORD kind)
{
    // A kind with no bit inside the mask leaves 0, which means that nothing is pending.
    m_dwPathKindOverride = kind & SIDEInfo::fiPathMask;
}

void Simulator::takePathKindOverride(DWORD &kind)
{
    if (m_dwPathKindOverride != 0) {
        kind = m_dwPathKindOverride;
        m_dwPathKindOverride = 0;
    }
}

void Simulator::overrideNextListSize(DWORD size)
{
    // A separate flag is needed because 0 is itself a size that can be planned.
    m_hasListSizeOverride = true;
    m_dwListSizeOverride = size;
}

void Simulator::takeListSizeOverride(DWORD &size)
{
    if (m_hasListSizeOverride) {
        size = m_dwListSizeOverride;
        m_hasListSizeOverride = false;
    }
}

void Simulator::setIDEVersion(BYTE major, BYTE minor, WORD build)
{
    m_byIDEMajor = major;
    m_byIDEMinor = minor;
    m_wIDEBuild = build;
}

void Simulator::failNext(const std::string &operation, HRESULT code, const std::string &message)
{
    m_failures.push_back(PlannedFailure{operation, code, message});
}

bool Simulator::takePlannedFailure(const std::string &operation, HRESULT &code, const std::string &arguments)
{
    // The line has no closing parenthesis, so a plan "Read(0x10" matches the arguments "0x10, 4"
    // but also "0x100".
    const std::string line = operation + "(" + arguments;
    auto found = std::find_if(m_failures.begin(), m_failures.end(),
                              [&operation, &line](const PlannedFailure &failure) {
                                  const std::string &planned = failure.m_strOperation;
                                  if (planned.find('(') != std::string::npos) {
                                      return line.compare(0, planned.size(), planned) == 0;
                                  }
                                  return planned == operation;
                              });
    // The search runs from the oldest plan, so two plans for one operation are used in the order
    // they were made.
    if (found == m_failures.end()) {
        return false;
    }
    code = found->m_hrCode;
    setLastMessage(DUVALINK_S_MSG_FAIL, found->m_strMessage);
    // Erasing invalidates found, so its code and message are taken first.
    m_failures.erase(found);
    return true;
}

void Simulator::setLastMessage(HRESULT kind, const std::string &text)
{
    if (text.empty()) {
        // Without text the kind falls back to S_OK whatever was passed, so a failure planned with
        // an empty message clears the previous one.
        m_hrMessageKind = S_OK;
        m_strMessage.clear();
    } else {
        m_hrMessageKind = kind;
        m_strMessage = text;
    }
}

void Simulator::journal(const std::string &operation, const std::string &arguments)
{
    m_journal.append(operation, arguments);
}

const char *Simulator::journalText()
{
    // The copy lives in a member so that the returned pointer outlasts this call; the next call
    // replaces it.
    m_strJournalCopy = m_journal.text();
    return m_strJournalCopy.c_str();
}

void Simulator::addSession(Session *session)
{
    m_sessions.push_back(session);
}

void Simulator::removeSession(Session *session)
{
    m_sessions.erase(std::remove(m_sessions.begin(), m_sessions.end(), session), m_sessions.end());
}

void Simulator::loseConnection(DWORD processId)
{
    for (Session *session : m_sessions) {
        if (session->isAttached() && (processId == 0 || session->attachedProcessId() == processId)) {
            // cutOff must not add or remove sessions, as that would invalidate this loop's
            // iterator.
            session->cutOff();
        }
    }
}

}  // namespace duvasim
