/*
 * A claim pairs a shared pointer to the set of names with an iterator to its entry, which claim()
 * inserts and release() erases through giveBack(). The shared pointer keeps the set alive for its
 * claims, and a null one marks a claim that holds nothing.
 */
#include "core/crecordednames.h"

#include <utility>

namespace velm {

CRecordedNames::CClaim::CClaim(std::shared_ptr<CRecordedNames> names, Held name)
    : m_names(std::move(names)), m_name(name)
{
}

CRecordedNames::CClaim::~CClaim()
{
    release();
}

CRecordedNames::CClaim::CClaim(CClaim &&other) noexcept : m_names(std::move(other.m_names)), m_name(other.m_name)
{
    other.m_names.reset();
}

CRecordedNames::CClaim &CRecordedNames::CClaim::operator=(CClaim &&other) noexcept
{
    if (this != &other) {
        // The old name goes back first, while m_names still leads to its set.
        release();
        m_names = std::move(other.m_names);
        m_name = other.m_name;
        other.m_names.reset();
    }
    return *this;
}

const std::string &CRecordedNames::CClaim::name() const
{
    static const std::string none;
    return m_names ? *m_name : none;
}

void CRecordedNames::CClaim::release()
{
    if (m_names) {
        // Must precede the reset, which may destroy the set and its mutex.
        m_names->giveBack(m_name);
        m_names.reset();
    }
}

CRecordedNames::CClaim CRecordedNames::claim(const std::string &wanted)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // One walk of the set for a name that no live object holds (most).
    auto held = m_held.insert(wanted);
    // With "a" and "a_2" held, a claim for "a" gets "a_3".
    for (unsigned number = 2; !held.second; ++number) {
        held = m_held.insert(wanted + "_" + std::to_string(number));
    }
    return CClaim(shared_from_this(), held.first);
}

bool CRecordedNames::isHeld(const std::string &name) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_held.count(name) != 0;
}

void CRecordedNames::giveBack(CClaim::Held name)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_held.erase(name);
}

}  // namespace velm
