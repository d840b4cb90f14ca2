/*
 * Seeds the stack of a stopped target with a fill pattern and later finds how deep the program has
 * overwritten it. A request first checks the operation, the program and the CPU, then reads the
 * options into an area and a pattern, evaluating the bounds as expressions of the program. The
 * first check that fails ends the request before any stack byte is touched. Nothing is kept here
 * between requests, so a measurement means something only when the same area was seeded with the
 * same pattern before.
 */
#include "stackusage.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "instance.h"
#include "session.h"
#include "target/evaluator.h"
#include "target/target.h"

namespace duvasim {

namespace {

const char OPT_USE[] = "/IDE/Debug.StackUsage.Use";
const char OPT_PATTERN[] = "/IDE/Debug.StackUsage.Pattern";
const char OPT_POSITION[] = "/IDE/Debug.StackUsage.Position";
const char OPT_START[] = "/IDE/Debug.StackUsage.Start";
const char OPT_END[] = "/IDE/Debug.StackUsage.End";
const char POSITION_END[] = "End";

const char MSG_NO_PROGRAM[] = "No program is downloaded.";
const char MSG_CPU_RUNNING[] = "The CPU is running; stop it first.";
const char MSG_BAD_OPERATION[] = "Unknown stack-usage operation %u.";
const char MSG_NOT_USED[] = "The stack usage is not measured: the option /IDE/Debug.StackUsage.Use is off.";
const char MSG_BAD_PATTERN[] = "The stack-usage fill pattern %u is not a byte.";
const char MSG_BAD_POSITION[] =
    "The stack grows down from the end of its area: the stack-usage position must be 'End', not '%s'.";
const char MSG_BAD_BOUND[] = "The stack-usage %s '%s' can not be evaluated: %s";
const char MSG_NOT_A_NUMBER[] = "it is not a number";
const char MSG_BAD_AREA[] = "The stack-usage area 0x%08X..0x%08X is not a part of the stack 0x%08X..0x%08X.";

// The stack part to work on, from m_dwStart up to but not including m_dwEnd, so its size is the
// plain difference.
struct Area {
    DWORD m_dwStart = 0;
    DWORD m_dwEnd = 0;
    BYTE m_byPattern = 0;
};

// For patterns with %u or %X only. Callers pass 0 for unused places, which selects this overload;
// printf ignores surplus arguments.
std::string messageOf(const char *pattern, unsigned first, unsigned second, unsigned third, unsigned fourth)
{
    char text[256];
    std::snprintf(text, sizeof(text), pattern, first, second, third, fourth);
    return text;
}

// For patterns with %s only. The larger buffer leaves room for option texts and reasons, and
// anything past 1023 bytes is cut.
std::string messageOf(const char *pattern, const std::string &first, const std::string &second = std::string(),
                   const std::string &third = std::string())
{
    char text[1024];
    std::snprintf(text, sizeof(text), pattern, first.c_str(), second.c_str(), third.c_str());
    return text;
}

std::string option(const Instance &instance, const char *url)
{
    std::string text;
    instance.m_ide->m_options.getText(url, OptionTree::DEFAULT_PATH_SEPARATOR, text);
    return text;
}

// A bound of the area: an expression of the program, or the stack's own
// bound when the option is empty.
HRESULT bound(target::Target &target, const char *name, const std::string &text, DWORD whenEmpty, DWORD &value)
{
    // An option holding only spaces or tabs counts as empty too.
    if (text.find_first_not_of(" \t") == std::string::npos) {
        value = whenEmpty;
        return S_OK;
    }
    target::TypedValue typed;
    std::string reason;
    if (!target.evaluator().evaluate(text, typed, reason)) {
        return Session::fail(E_INVALIDARG, messageOf(MSG_BAD_BOUND, name, text, reason));
    }
    // Only integers and addresses have bits that can be used as an address; the bits of a
    // floating-point value, for example, would give a meaningless bound.
    if (typed.m_byType != target::Evaluator::TYPE_UNSIGNED && typed.m_byType != target::Evaluator::TYPE_SIGNED &&
        typed.m_byType != target::Evaluator::TYPE_ADDRESS) {
        return Session::fail(E_INVALIDARG, messageOf(MSG_BAD_BOUND, name, text, MSG_NOT_A_NUMBER));
    }
    // Keeps the low 32 bits; whether the value lies in the stack is checked by measuredArea once
    // both bounds are known.
    value = static_cast<DWORD>(typed.m_qwBits);
    return S_OK;
}

HRESULT measuredArea(Instance &instance, target::Target &target, Area &area)
{
    if (option(instance, OPT_USE) != "1") {
        return Session::fail(DUVALINK_E_ERROR, MSG_NOT_USED);
    }
    DWORD pattern = 0;
    instance.m_ide->m_options.getInteger(OPT_PATTERN, OptionTree::DEFAULT_PATH_SEPARATOR, pattern);
    // Checked before the cast, which would silently turn 256 into 0.
    if (pattern > 0xFF) {
        return Session::fail(E_INVALIDARG, messageOf(MSG_BAD_PATTERN, pattern, 0, 0, 0));
    }
    area.m_byPattern = static_cast<BYTE>(pattern);
    const std::string position = option(instance, OPT_POSITION);
    // The comparison is exact, so "end" and an empty text are refused as well.
    if (position != POSITION_END) {
        return Session::fail(E_INVALIDARG, messageOf(MSG_BAD_POSITION, position));
    }
    HRESULT result = bound(target, "start", option(instance, OPT_START), target::Memory::STACK_BASE, area.m_dwStart);
    // The end is evaluated only after a good start, so the message kept is that of the first bad
    // bound.
    if (result == S_OK) {
        result = bound(target, "end", option(instance, OPT_END), target::Memory::STACK_TOP, area.m_dwEnd);
    }
    if (result != S_OK) {
        return result;
    }
    // These limits keep the pointers that request computes inside the stack's bytes. Refusing
    // equal bounds means the measured size is at least 1.
    if (area.m_dwStart < target::Memory::STACK_BASE || area.m_dwEnd > target::Memory::STACK_TOP ||
        area.m_dwStart >= area.m_dwEnd) {
        return Session::fail(E_INVALIDARG, messageOf(MSG_BAD_AREA, area.m_dwStart, area.m_dwEnd,
                                                  target::Memory::STACK_BASE, target::Memory::STACK_TOP));
    }
    return S_OK;
}

}  // namespace

HRESULT StackUsageMeter::request(Instance &instance, target::Target &target, DWORD operation, SStackUsage &usage)
{
    if (operation != OP_SEED && operation != OP_MEASURE) {
        return Session::fail(E_INVALIDARG, messageOf(MSG_BAD_OPERATION, operation, 0, 0, 0));
    }
    if (!target.hasCode()) {
        return Session::fail(DUVALINK_E_NOT_AVAILABLE, MSG_NO_PROGRAM);
    }
    if (target.isRunning()) {
        return Session::fail(DUVALINK_E_NOT_AVAILABLE, MSG_CPU_RUNNING);
    }
    Area area;
    const HRESULT result = measuredArea(instance, target, area);
    if (result != S_OK) {
        return result;
    }
    target::Region &stack = target.memory().region(target::Memory::REGION_STACK);
    // Target addresses become host pointers by subtracting the region's base; last points one past
    // the area's final byte.
    uint8_t *const first = stack.m_bytes.data() + (area.m_dwStart - stack.m_base);
    uint8_t *const last = stack.m_bytes.data() + (area.m_dwEnd - stack.m_base);
    DWORD deepest = area.m_dwEnd;
    if (operation == OP_SEED) {
        // Only the free part: what lies above SP belongs to the running calls.
        const DWORD sp = target.cpu().reg(target::REG_SP);
        // SP may lie outside the chosen area, so it is clamped. For an area 0x100..0x200, SP 0x180
        // fills 0x80 bytes and reports 0x80 used; SP 0x80 fills nothing and reports 0x100; SP
        // 0x300 fills everything and reports 0.
        deepest = std::min(std::max(sp, area.m_dwStart), area.m_dwEnd);
        std::fill(first, first + (deepest - area.m_dwStart), area.m_byPattern);
    } else {
        // The stack grows down, so the first changed byte from the low end is the deepest one. In
        // an area 0x100..0x200 a first change at 0x1C0 gives 0x40 used; with no change the search
        // stops at last and gives 0. A byte written with the pattern's own value counts as
        // untouched.
        const uint8_t *const lost = std::find_if(first, last, [&](uint8_t byte) { return byte != area.m_byPattern; });
        deepest = area.m_dwStart + static_cast<DWORD>(lost - first);
    }
    usage.m_dwBase = area.m_dwStart;
    usage.m_dwSize = area.m_dwEnd - area.m_dwStart;
    usage.m_dwUsed = area.m_dwEnd - deepest;
    return S_OK;
}

}  // namespace duvasim
