// The symbol records: what their constructors set, including the fields
// that the default constructors leave to the implementation (zeros), and
// member-wise copies.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "controllers/cfunction.h"
#include "controllers/cmodule.h"
#include "controllers/ctype.h"
#include "controllers/ctypedef.h"
#include "controllers/cvariable.h"

namespace velm {
namespace {

// Builds a record in memory full of garbage, so that a field its default
// constructor forgot shows the garbage instead of a lucky zero.
template <class Record>
class OnDirtyMemory {
public:
    OnDirtyMemory()
    {
        // The fill has to come before the placement new, because the constructor may leave a field
        // untouched and only bytes written earlier can show that.
        std::memset(m_storage, 0xA5, sizeof(m_storage));
        // Default-initialised: value-initialisation would zero the memory first.
        m_record = new (m_storage) Record;
    }
    // Placement new has no matching delete, so the destructor is called by hand. The storage
    // itself is a member and goes away with the wrapper.
    ~OnDirtyMemory() { m_record->~Record(); }
    // A member-wise copy would take over m_record, which points into the other wrapper's
    // m_storage, and the same record would then be destroyed twice.
    OnDirtyMemory(const OnDirtyMemory &) = delete;
    OnDirtyMemory &operator=(const OnDirtyMemory &) = delete;

    const Record &operator*() const { return *m_record; }
    const Record *operator->() const { return m_record; }

private:
    // An unsigned char array has alignment 1 by itself. Constructing a Record in it is only
    // defined with the alignment of Record.
    alignas(Record) unsigned char m_storage[sizeof(Record)];
    Record *m_record;
};

TEST(SymbolRecordsTest, fieldsTheDefaultConstructorsLeaveUnsetAreZero)
{
    OnDirtyMemory<CVariable> variable;
    EXPECT_EQ("", variable->getName());
    EXPECT_EQ(0u, variable->getNumBytes());
    EXPECT_EQ(0u, variable->getArrayDimension());
    EXPECT_EQ(solvane::IVariable::tSimple, variable->getTypeAsEnum());
    EXPECT_EQ("", variable->getScope());

    OnDirtyMemory<CType> type;
    const solvane::SType2 descriptor = type->getType();
    const solvane::SType2 zero{};
    // Comparing bytes covers the whole descriptor without naming its fields, so a field added to
    // SType2 is checked too.
    EXPECT_EQ(0, std::memcmp(&zero, &descriptor, sizeof(descriptor)));
    EXPECT_EQ("", type->getName());

    OnDirtyMemory<CFunction> function;
    EXPECT_EQ(0, function->getModuleIndex());
    EXPECT_TRUE(function->getParameters().empty());
    // Starts with one element, so that an empty result proves the getter replaces the caller's
    // content instead of appending to it or leaving it alone.
    AddressVector calls{1};
    function->getCallsToFunction(calls);
    EXPECT_TRUE(calls.empty());
}

TEST(SymbolRecordsTest, variableConstructorsAndSize)
{
    const CVariable listed("n", "\"a.c#\"n", "int [4]", 16, solvane::IVariable::tArray);
    EXPECT_EQ("n", listed.getName());
    EXPECT_EQ("\"a.c#\"n", listed.getQualifiedName());
    EXPECT_EQ("int [4]", listed.getType());
    EXPECT_EQ(16u, listed.getNumBytes());
    EXPECT_EQ(listed.getNumBytes(), listed.getSize());
    EXPECT_EQ(solvane::IVariable::tArray, listed.getTypeAsEnum());
    // This constructor takes no dimension and no scope. The dimension stays 0 even though the type
    // text says "int [4]", so it is not parsed from the text.
    EXPECT_EQ(0u, listed.getArrayDimension());
    EXPECT_EQ("", listed.getScope());

    // The dimension 4 and the size 16 differ, so the checks below would notice if the two numbers
    // were swapped.
    const CVariable composite("s.a", "s.a", "int [4]", 4, 16, solvane::IVariable::tArray, "main", 0x20000010);
    // Constructed empty first, so that the next line runs the copy assignment and not the copy
    // constructor.
    CVariable copy;
    copy = composite;
    EXPECT_EQ(4u, copy.getArrayDimension());
    EXPECT_EQ(16u, copy.getSize());
    EXPECT_EQ("main", copy.getScope());
}

TEST(SymbolRecordsTest, functionModuleTypeAndTypedefCopies)
{
    VariableVector parameters{CVariable("v", "v", "int", 4, solvane::IVariable::tSimple)};
    VariableVector locals;
    AddressVector callsTo{0x10100, 0x10200};
    AddressVector callsFrom{0x10400};
    const CFunction function("f", "\"a.c#\"f", "ns", "int", 3, parameters, locals, callsTo, callsFrom);
    CFunction copy(function);
    // Emptied after the construction. The two addresses expected further down show that the
    // function keeps its own list.
    callsTo.clear();
    EXPECT_EQ("f", copy.getName());
    EXPECT_EQ("\"a.c#\"f", copy.getQualifiedName());
    EXPECT_EQ("ns", copy.getScope());
    EXPECT_EQ("int", copy.getReturnType());
    EXPECT_EQ(3, copy.getModuleIndex());
    // Has to be an ASSERT: with an empty vector the next line would index past the end.
    ASSERT_EQ(1u, copy.getParameters().size());
    EXPECT_EQ("v", copy.getParameters()[0].getName());
    EXPECT_TRUE(copy.getLocalVars().empty());
    // The leftover 7 must vanish in the first call, and the two addresses of that call must vanish
    // in the second.
    AddressVector out{7};
    copy.getCallsToFunction(out);
    EXPECT_EQ((AddressVector{0x10100, 0x10200}), out);
    copy.getCallsFromFunction(out);
    EXPECT_EQ((AddressVector{0x10400}), out);

    const CModule module("C:\\src\\", "a.c");
    EXPECT_EQ("C:\\src\\", module.getPath());
    EXPECT_EQ("a.c", module.getName());

    solvane::SType2 descriptor{};
    descriptor.m_byType2 = solvane::SType2::t2Array;
    descriptor.m_dw1 = 4;
    descriptor.m_dw2 = 2;
    const CType type("short [4]", &descriptor);
    // Changed after the construction. The type must still report 4, which proves that it copied
    // the descriptor and did not keep the pointer.
    descriptor.m_dw1 = 9;
    EXPECT_EQ("short [4]", type.getName());
    EXPECT_EQ(4u, type.getType().m_dw1);
    EXPECT_EQ(2u, type.getType().m_dw2);
    EXPECT_EQ(solvane::SType2::t2Array, type.getType().m_byType2);

    const CTypedef definition("count_t", "unsigned int");
    const CTypedef other = definition;
    EXPECT_EQ("count_t", other.getTypedefName());
    EXPECT_EQ("unsigned int", other.getTypeName());
}

}  // namespace
}  // namespace velm
