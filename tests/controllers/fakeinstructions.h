// A global-symbols object of the plug-in interface that holds only an
// instruction list, for the tests of the code-information classes. It is
// deleted on its last Release, so that a use after that is a use after free
// that the sanitizer reports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "duvalink.h"

namespace velm {
namespace test {

struct InstructionSpec {
    ADDRESS_64 address;
    BYTE size;
    WORD flags;
    ADDRESS_64 jumpTarget;
    BYTE memAccessSize;
    std::string opCode;
};

class FakeInstruction final : public solvane::SInstruction {
public:
    explicit FakeInstruction(const InstructionSpec &spec) : m_strOpCode(spec.opCode)
    {
        m_aAddress = spec.address;
        m_aJumpTarget = spec.jumpTarget;
        m_wFlags = spec.flags;
        m_byInstrSize = spec.size;
        m_byMemAccessSize = spec.memAccessSize;
    }
    const char *OpCode() override { return m_strOpCode.c_str(); }

private:
    std::string m_strOpCode;
};

class FakeInstructions final : public solvane::IInstructions {
public:
    int size() override { return static_cast<int>(m_items.size()); }
    solvane::SInstruction *at(int index) override
    {
        return index >= 0 && index < size() ? m_items[index].get() : nullptr;
    }

    std::vector<std::unique_ptr<FakeInstruction>> m_items;
};

class FakeGlobals final : public solvane::IGlobals {
public:
    // releases counts the final Release; it must outlive the object.
    FakeGlobals(const std::vector<InstructionSpec> &specs, int *releases) : m_pReleases(releases)
    {
        for (const InstructionSpec &spec : specs) {
            m_instructions.m_items.push_back(std::make_unique<FakeInstruction>(spec));
        }
    }
    HRESULT QueryInterface(const IID &, void **object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    DWORD AddRef() override { return ++m_dwRefs; }
    DWORD Release() override
    {
        const DWORD left = --m_dwRefs;
        if (left == 0) {
            ++*m_pReleases;
            delete this;
        }
        return left;
    }
    solvane::IVariables *Variables() override { return nullptr; }
    solvane::IVariables *Labels() override { return nullptr; }
    solvane::IModules *Modules() override { return nullptr; }
    solvane::IFunctions *Functions() override { return nullptr; }
    solvane::ITypes *Types() override { return nullptr; }
    solvane::ITypedefs *Typedefs() override { return nullptr; }
    solvane::IMacros *Macros() override { return nullptr; }
    solvane::IInstructions *Instructions() override { return &m_instructions; }

private:
    ~FakeGlobals() = default;

    DWORD m_dwRefs = 1;
    int *m_pReleases;
    FakeInstructions m_instructions;
};

// count instructions of 8 bytes from base, each sequential, texts "op<i>".
inline std::vector<InstructionSpec> evenInstructions(int count, ADDRESS_64 base)
{
    std::vector<InstructionSpec> specs;
    for (int i = 0; i < count; ++i) {
        specs.push_back({base + 8u * static_cast<ADDRESS_64>(i), 8, 0, 0, 0, "op" + std::to_string(i)});
    }
    return specs;
}

}  // namespace test
}  // namespace velm
