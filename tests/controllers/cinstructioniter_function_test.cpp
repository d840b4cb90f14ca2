// The iterator over a function's instructions, whose range the address
// controller finds by the function's name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controllers/caddresscontroller.h"
#include "controllers/cdatacontroller2.h"
#include "controllers/cinstructioniter.h"
#include "controllers/csoccodeinfo.h"
#include "core/iexception.h"
#include "targetfixture.h"

namespace velm {
namespace test {
namespace {

class CInstructionIterFunctionTest : public TargetFixture {
protected:
    // The order is fixed: the base fixture is set up first, and the data controller has to exist
    // before the code info is loaded through it.
    void SetUp() override
    {
        TargetFixture::SetUp();
        load();
        m_dataCtrl = std::make_shared<CDataController2>(m_connection);
        m_addrCtrl = std::make_shared<CAddressController>(m_connection);
        m_codeInfo = m_soc.loadCodeInfo(m_dataCtrl, "");
    }

    CDataController2SPtr m_dataCtrl;
    CAddressControllerSPtr m_addrCtrl;
    CSOCCodeInfo m_soc;
    CPartitionCodeInfoSPtr m_codeInfo;
};

TEST_F(CInstructionIterFunctionTest, walksEveryInstructionOfTheFunctionAndNoOther)
{
    const std::string functions[] = {"square", "divide", "main"};
    for (const std::string &name : functions) {
        SCOPED_TRACE(name);
        BYTE area = 0;
        ADDRESS_64 address = 0;
        DWORD size = 0;
        SType type = {0, 0};
        // The expected range is asked from the debug interface directly, so the iterator is
        // measured against a source other than its own lookup. The assertion stops the test on
        // failure, since address and size would be meaningless below.
        ASSERT_EQ(S_OK, m_connection->getClient()->getDuvalinkDebug()->GetAddress(
                            DuvalinkDebug::gafFunctions, name.c_str(), &area, &address, &size, &type));
        CInstructionIter iter(m_codeInfo, m_addrCtrl, name);
        std::vector<ADDRESS_64> addresses;
        std::string last;
        while (iter.hasNext()) {
            const CInstruction instruction = iter.next();
            addresses.push_back(instruction.getAddress());
            last = instruction.getOpCode();
        }
        // Instructions take 8 bytes here. A function of 24 bytes would give three, at address,
        // address + 8 and address + 16, the last being address + size - 8.
        ASSERT_EQ(size / 8, addresses.size());
        EXPECT_EQ(address, addresses.front());
        EXPECT_EQ(address + size - 8, addresses.back());
        EXPECT_EQ("ret", last);
        // The end address is not in the range, yet branching to it is allowed and leaves the
        // iterator with nothing to read.
        EXPECT_FALSE(iter.isAddressInRange(address + size));
        iter.branch(address + size);
        EXPECT_FALSE(iter.hasNext());
    }
}

TEST_F(CInstructionIterFunctionTest, theLookupIsRecordedAndAnUnknownFunctionRefused)
{
    record();
    CInstructionIter iter(m_codeInfo, m_addrCtrl, "square");
    // Building the iterator from a name costs exactly one recorded symbol lookup.
    EXPECT_EQ(1u, recorded("addrCtrl.getSymbolInfo(").size());
    try {
        // The lookup takes place in the constructor, so an unknown name fails there and no
        // iterator comes into being.
        CInstructionIter unknown(m_codeInfo, m_addrCtrl, "nowhere");
        FAIL() << "no exception";
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ("Symbol 'nowhere' not found!", e.getDescription());
    }
}

}  // namespace
}  // namespace test
}  // namespace velm
