#include "core/crecordednames.h"

#include <utility>

namespace velm {

CRecordedNames::CClaim::CClaim(std::shared_ptr<CRecordedNames> names, std::string name)
    : m_names(std::move(names)), m_strName(std::move(name))
{
}

CRecordedNames::CClaim::~CClaim()
{
    release();
}

CRecordedNames::CClaim::CClaim(CClaim &&other) noexcept
    : m_names(std::move(other.m_names)), m_strName(std::move(other.m_strName))
{
    other.m_names.reset();
    other.m_strName.clear();
}

CRecordedNames::CClaim &CRecordedNames::CClaim::operator=(CClaim &&other) noexcept
{
    if (this != &other) {
        release();
        m_names = std::move(other.m_names);
        m_strName = std::move(other.m_strName);
        other.m_names.reset();
        other.m_strName.clear();
    }
    return *this;
}

void CRecordedNames::CClaim::release()
{
    if (m_names) {
        m_names->giveBack(m_strName);
        m_names.reset();
    }
    m_strName.clear();
}

CRecordedNames::CClaim CRecordedNames::claim(const std::string &wanted)
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::string name = wanted;
    for (unsigned number = 2; m_held.count(name) != 0; ++number) {
        name = wanted + "_" + std::to_string(number);
    }
    m_held.insert(name);
    return CClaim(shared_from_this(), name);
}

bool CRecordedNames::isHeld(const std::string &name) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_held.count(name) != 0;
}

void CRecordedNames::giveBack(const std::string &name)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_held.erase(name);
}

}  // namespace velm
