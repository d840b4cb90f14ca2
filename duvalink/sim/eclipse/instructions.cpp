#include "eclipse/instructions.h"

#include "eclipse/objects.h"

namespace duvasim {
namespace eclipse {

namespace {

class NoInstructions final : public solvane::IInstructions {
public:
    int size() override { return 0; }
    solvane::SInstruction *at(int) override { return nullptr; }
};

}  // namespace

std::shared_ptr<solvane::IInstructions> makeInstructions(const std::shared_ptr<const target::Program> &, uint32_t)
{
    return std::make_shared<NoInstructions>();
}

}  // namespace eclipse
}  // namespace duvasim
