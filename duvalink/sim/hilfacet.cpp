/*
 * Serves the HIL calls of a session by translating between "path:value" texts and the words that
 * stand for the channels in the target's memory. Each call takes the library lock, enters the
 * session with its arguments, and then looks up the HIL unit of the attached instance. Read and
 * Write split their text into lines, resolve each path through usableChannel and convert values
 * with valueText or parseValue. The helpers that can fail set the session's message themselves and
 * hand the code back through result, so their callers just return it.
 */
#include "hilfacet.h"
#include "librarylock.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hilunit.h"
#include "session.h"
#include "simtext.h"

namespace duvasim {

namespace {

const char OP_GET_INFO[] = "DuvalinkHIL::GetInfo";
const char OP_READ[] = "DuvalinkHIL::Read";
const char OP_WRITE[] = "DuvalinkHIL::Write";
const char OP_ACTION[] = "DuvalinkHIL::Action";

const char MSG_NULL_ARGUMENT[] = "A required argument is null.";
const char MSG_NO_MODULE[] = "The IDE has no HIL module.";
const char MSG_SMALL_REQUEST[] = "The HIL request needs %u bytes; %u were given.";
const char MSG_UNKNOWN_PATH[] = "No HIL channel has the path '%s'.";
const char MSG_NOT_AVAILABLE[] = "HIL channel '%s' is not available.";
const char MSG_INPUT[] = "HIL channel '%s' is an input; only outputs can be written.";
const char MSG_NO_SEPARATOR[] = "'%s' is not of the form path:value.";
const char MSG_BAD_DIGITAL[] = "'%s' is no value of the digital channel '%s' (0 or 1).";
const char MSG_BAD_ANALOG[] = "'%s' is no value of the analog channel '%s'.";
const char MSG_OUT_OF_RANGE[] = "%s is outside the range %g to %g of HIL channel '%s'.";
const char MSG_TOO_LONG[] = "The values need %zu bytes; the buffer holds %u.";
const char MSG_BAD_ACTION[] = "Unknown HIL action %u with flags 0x%X.";
const char MSG_ACTION_STRING[] = "HIL actions named by text are not available in the simulator.";

// A value text in the journal on one line: line breaks written as \n.
std::string quotedLines(const char *text)
{
    if (text == nullptr) {
        return "NULL";
    }
    std::string quoted = "\"";
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p == '\n') {
            quoted += "\\n";
        } else if (*p == '\r') {
            quoted += "\\r";
        } else {
            quoted += *p;
        }
    }
    return quoted + "\"";
}

std::string trimmed(const std::string &text)
{
    // The carriage return counts as a blank, so one left at the end of a line does not become part
    // of a path or a value. For a text of blanks only, first is npos and substr must not be
    // reached.
    const size_t first = text.find_first_not_of(" \t\r");
    const size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The non-empty lines of a text, trimmed.
std::vector<std::string> linesOf(const char *text)
{
    std::vector<std::string> lines;
    std::string rest = text;
    size_t start = 0;
    // The condition is <= so that the last line is taken even without a separator after it. For a
    // text of 5 characters and no separator, end becomes 5 and start 6, which ends the loop. An
    // empty text gives no lines.
    while (start <= rest.size()) {
        size_t end = rest.find(DuvalinkHIL::cPathValuePairSeparator, start);
        if (end == std::string::npos) {
            end = rest.size();
        }
        const std::string line = trimmed(rest.substr(start, end - start));
        if (!line.empty()) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    return lines;
}

float floatOf(uint32_t word)
{
    float value = 0.0f;
    // Copies the bits instead of converting the number: an analog channel's word holds the float's
    // own pattern, so 1.0 is 0x3F800000.
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

uint32_t wordOf(float value)
{
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

// The shortest text that reads back as the same float.
std::string floatText(float value)
{
    char text[32];
    // Nine significant digits are enough to restore any finite float, so the loop stops there at
    // the latest. 0.1f already matches as "0.1" with one digit; 2.5f fails as "2" and matches as
    // "2.5" with two. A NaN equals nothing, so it runs through all nine precisions and keeps the
    // last text.
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(text, sizeof(text), "%.*g", precision, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) {
            break;
        }
    }
    return text;
}

std::string valueText(const HILChannel &channel, uint32_t word)
{
    if (channel.isAnalog()) {
        return floatText(floatOf(word));
    }
    // The target's program can store any word here, so everything but 0 reads as 1.
    return word != 0 ? "1" : "0";
}

// The word a value text gives the channel; false with the IDE's message set
// when it gives none.
bool parseValue(const HILChannel &channel, const std::string &text, uint32_t &word, HRESULT &result)
{
    if (!channel.isAnalog()) {
        // The match is exact: "01", "1.0" and an empty value are refused.
        if (text != "0" && text != "1") {
            result = Session::fail(E_INVALIDARG, formatText(MSG_BAD_DIGITAL, text.c_str(), channel.m_strName.c_str()));
            return false;
        }
        word = text == "1" ? 1 : 0;
        return true;
    }
    char *end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // refuse a good number. The checks below refuse an empty text (end has not moved), trailing
    // characters as in "3V", and "inf" and "nan", which strtod itself accepts.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(value)) {
        result = Session::fail(E_INVALIDARG, formatText(MSG_BAD_ANALOG, text.c_str(), channel.m_strName.c_str()));
        return false;
    }
    // The limits count only when the minimum is below the maximum, so a channel with 0 and 0 takes
    // every number that passed the checks above. Both ends belong to the range: with 0 to 10, "10"
    // passes and "10.5" is refused.
    if (channel.m_dAMin < channel.m_dAMax && (value < channel.m_dAMin || value > channel.m_dAMax)) {
        result = Session::fail(E_INVALIDARG, formatText(MSG_OUT_OF_RANGE, text.c_str(), channel.m_dAMin,
                                                    channel.m_dAMax, channel.m_strName.c_str()));
        return false;
    }
    word = wordOf(static_cast<float>(value));
    return true;
}

// The channel of a path that may be used; -1 with the IDE's message set.
int usableChannel(const HILUnit &unit, const std::string &path, HRESULT &result)
{
    // On success result is left as it was; a caller must test the returned position and not
    // result.
    const int position = unit.find(path);
    if (position < 0) {
        result = Session::fail(DUVALINK_E_BAD_ID, formatText(MSG_UNKNOWN_PATH, path.c_str()));
        return -1;
    }
    if (!unit.channels()[static_cast<size_t>(position)].isAvailable()) {
        result = Session::fail(DUVALINK_E_NOT_AVAILABLE, formatText(MSG_NOT_AVAILABLE, path.c_str()));
        return -1;
    }
    return position;
}

// The unit of the attached instance; null with the IDE's message set when
// the instance has no HIL module.
HILUnit *presentUnit(Session &session, HRESULT &result)
{
    // The attached instance is used without a null check, so call this only after m_session.enter
    // has succeeded. The pointer leads into the instance's own state and is not the caller's to
    // free.
    HILUnit &unit = session.attachedInstance()->m_ide->m_hil;
    if (!unit.isPresent()) {
        result = Session::fail(DUVALINK_E_NOT_AVAILABLE, MSG_NO_MODULE);
        return nullptr;
    }
    return &unit;
}

}  // namespace

HRESULT HILFacet::GetInfo(DWORD size, SHILInfo *info)
{
    const LibraryLock lock;
    Args args;
    args.num(size);
    args.raw(info != nullptr ? "{flags=" + Args().hex(info->m_dwFlags).text() + "}" : "NULL");
    HRESULT result = S_OK;
    if (!m_session.enter(OP_GET_INFO, args, true, result)) {
        return result;
    }
    if (info == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    if (size < sizeof(SHILInfo)) {
        return Session::fail(E_INVALIDARG,
                             formatText(MSG_SMALL_REQUEST, static_cast<unsigned>(sizeof(SHILInfo)), size));
    }
    HILUnit *unit = presentUnit(m_session, result);
    if (unit == nullptr) {
        return result;
    }
    // m_dwFlags carries the wish in and the outcome back, so it is saved before it is cleared.
    // Clearing the pointers as well keeps a caller from using old ones when a part was not asked
    // for or the unit has no channels.
    const DWORD wanted = info->m_dwFlags;
    info->m_dwFlags = 0;
    info->m_pDescriptor = nullptr;
    info->m_pChannels = nullptr;
    // A unit without channels has nothing to describe: no object, no flag.
    if (unit->channels().empty()) {
        return S_OK;
    }
    if ((wanted & SHILInfo::hiDescriptor) != 0) {
        // Each newInfo makes an object of its own with a reference count of 1. A caller asking for
        // both parts gets two objects and must release both.
        info->m_pDescriptor = unit->newInfo();
        info->m_dwFlags |= SHILInfo::hiDescriptor;
    }
    if ((wanted & SHILInfo::hiChannels) != 0) {
        info->m_pChannels = unit->newInfo();
        info->m_dwFlags |= SHILInfo::hiChannels;
    }
    return S_OK;
}

HRESULT HILFacet::Read(DWORD reserved1, DWORD reserved2, const char *paths, char *buffer, DWORD size)
{
    const LibraryLock lock;
    Args args;
    args.hex(reserved1).hex(reserved2).raw(quotedLines(paths)).ptr(buffer).num(size);
    HRESULT result = S_OK;
    if (!m_session.enter(OP_READ, args, true, result)) {
        return result;
    }
    // A null buffer with size 0 passes here; a non-empty answer then fails the size check further
    // down.
    if (paths == nullptr || (buffer == nullptr && size > 0)) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    HILUnit *unit = presentUnit(m_session, result);
    if (unit == nullptr) {
        return result;
    }
    std::vector<std::string> asked = linesOf(paths);
    // No paths means all available channels, by qualified name. Unavailable ones are left out
    // here, since usableChannel would refuse the whole request for one of them.
    if (asked.empty()) {
        for (const HILChannel &each : unit->channels()) {
            if (each.isAvailable()) {
                asked.push_back(each.m_strQualifiedName);
            }
        }
    }
    const target::Memory &memory = m_session.attachedInstance()->target().memory();
    std::string answer;
    for (const std::string &path : asked) {
        // The first unusable path ends the call before the buffer is touched, so the caller never
        // gets part of the values.
        const int position = usableChannel(*unit, path, result);
        if (position < 0) {
            return result;
        }
        uint32_t word = 0;
        memory.load(HILUnit::address(static_cast<size_t>(position)), 4, word);
        if (!answer.empty()) {
            answer += DuvalinkHIL::cPathValuePairSeparator;
        }
        // The path is repeated as the caller wrote it: asked for AIN0 the line begins with AIN0,
        // although the channel's qualified name is HIL.AIN.AIN0.
        answer += path + DuvalinkHIL::cValueSeparator +
                  valueText(unit->channels()[static_cast<size_t>(position)], word);
    }
    // Like the IDE's other texts: terminated when there is room, filling the
    // buffer unterminated when the text fits exactly.
    if (answer.size() > size) {
        // The size in the message includes the terminator: 10 bytes of text for a buffer of 9 are
        // reported as needing 11.
        return Session::fail(DUVALINK_E_SIZE, formatText(MSG_TOO_LONG, answer.size() + 1, size));
    }
    std::memcpy(buffer, answer.data(), answer.size());
    if (answer.size() < size) {
        buffer[answer.size()] = '\0';
    }
    return S_OK;
}

HRESULT HILFacet::Write(DWORD reserved1, DWORD reserved2, const char *values)
{
    const LibraryLock lock;
    Args args;
    args.hex(reserved1).hex(reserved2).raw(quotedLines(values));
    HRESULT result = S_OK;
    if (!m_session.enter(OP_WRITE, args, true, result)) {
        return result;
    }
    if (values == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    HILUnit *unit = presentUnit(m_session, result);
    if (unit == nullptr) {
        return result;
    }
    // All values or none: every pair is checked before the first is written.
    std::vector<std::pair<size_t, uint32_t>> words;
    for (const std::string &line : linesOf(values)) {
        // The first separator splits the line, and the blanks around both halves are trimmed, so
        // "DOUT0 : 1" is accepted.
        const size_t separator = line.find(DuvalinkHIL::cValueSeparator);
        if (separator == std::string::npos) {
            return Session::fail(E_INVALIDARG, formatText(MSG_NO_SEPARATOR, line.c_str()));
        }
        const std::string path = trimmed(line.substr(0, separator));
        const int position = usableChannel(*unit, path, result);
        if (position < 0) {
            return result;
        }
        const HILChannel &channel = unit->channels()[static_cast<size_t>(position)];
        if (!channel.isOutput()) {
            return Session::fail(E_INVALIDARG, formatText(MSG_INPUT, path.c_str()));
        }
        uint32_t word = 0;
        if (!parseValue(channel, trimmed(line.substr(separator + 1)), word, result)) {
            return result;
        }
        // Keeps the position, which is what the address is computed from; the lock held for the
        // whole call keeps the table and these positions in step.
        words.emplace_back(static_cast<size_t>(position), word);
    }
    target::Memory &memory = m_session.attachedInstance()->target().memory();
    // Stored in the order of the text, so when a channel is named twice the later value stays.
    for (const auto &each : words) {
        memory.store(HILUnit::address(each.first), 4, each.second);
    }
    return S_OK;
}

HRESULT HILFacet::Action(DWORD flags, DWORD action, const char *text)
{
    const LibraryLock lock;
    Args args;
    args.hex(flags).num(action).str(text);
    HRESULT result = S_OK;
    if (!m_session.enter(OP_ACTION, args, true, result)) {
        return result;
    }
    // Comes before the flags are looked at: without a HIL module even an unknown action is
    // answered as not available.
    if (presentUnit(m_session, result) == nullptr) {
        return result;
    }
    if (flags == DuvalinkHIL::afActionString) {
        return Session::fail(E_NOTIMPL, MSG_ACTION_STRING);
    }
    // Values take effect when written, so a snapshot and a commit have
    // nothing left to do.
    if (flags == DuvalinkHIL::afNone && (action == DuvalinkHIL::aSnapshot || action == DuvalinkHIL::aCommit)) {
        return S_OK;
    }
    return Session::fail(E_INVALIDARG, formatText(MSG_BAD_ACTION, action, flags));
}

}  // namespace duvasim
