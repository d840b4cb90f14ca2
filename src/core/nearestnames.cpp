/*
 * Finds which known names come closest to one that was not found. nearestNames() measures each
 * candidate with editDistance(), unless its length rules it out. It restarts its list when a
 * nearer one turns up, so only ties for the smallest distance remain.
 */
#include "core/nearestnames.h"

#include <algorithm>
#include <vector>

namespace velm {

size_t editDistance(const std::string &a, const std::string &b)
{
    // Two rows stand in for the full table: previous holds the distances from the first i - 1
    // characters of a to every prefix of b.
    std::vector<size_t> previous(b.size() + 1);
    std::vector<size_t> current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        previous.swap(current);
    }
    return previous[b.size()];
}

StrVector nearestNames(const std::string &name, const StrVector &candidates)
{
    // A name that differs more was meant as another.
    const size_t allowed = std::max<size_t>(1, name.size() / 3);
    StrVector nearest;
    // One above the limit, so the first accepted candidate always starts the list: 7 characters
    // allow 2 edits, and this starts at 3.
    size_t nearestDistance = allowed + 1;
    for (const std::string &candidate : candidates) {
        // Lengths alone already tell most names apart.
        const size_t lengthGap =
            candidate.size() > name.size() ? candidate.size() - name.size() : name.size() - candidate.size();
        // An equal gap must pass, as it can still tie.
        if (lengthGap > nearestDistance) {
            continue;
        }
        const size_t distance = editDistance(candidate, name);
        if (distance > allowed) {
            continue;
        }
        if (distance < nearestDistance) {
            nearest.clear();
            nearestDistance = distance;
        }
        if (distance == nearestDistance && std::find(nearest.begin(), nearest.end(), candidate) == nearest.end()) {
            nearest.push_back(candidate);
        }
    }
    return nearest;
}

} // namespace velm
