/*
 * Holds back changes to objects flagged const: assign copies nothing and ignores its argument, so
 * the check is its whole effect.
 */
#include "yaml/ctestobject.h"

#include "core/iexception.h"

namespace velm {

void CTestObject::assign(const CTestObjectSPtr &)
{
    checkConst();
}

void CTestObject::checkConst() const
{
    if (m_isConst) {
        VELM_THROW(IllegalStateException,
                   "Assigning to const CTest... object! Use getOrCreate...() methods to get a "
                   "modifiable instance!");
    }
}

} // namespace velm
