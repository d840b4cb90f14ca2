// The names nearest to a name that was not found, for a message that
// suggests what was meant (a function, a module of the program).
#pragma once

#include <string>

#include "core/cutil.h"

namespace velm {

// The edits (insertions, deletions, substitutions) that turn one text into
// the other.
size_t editDistance(const std::string &a, const std::string &b);

// The candidates nearest to name: every one at the smallest edit distance,
// in the candidates' order and each once, where at most a third of the
// name (at least one character) differs; empty when none is that near. A
// candidate equal to name is at distance 0.
StrVector nearestNames(const std::string &name, const StrVector &candidates);

} // namespace velm
