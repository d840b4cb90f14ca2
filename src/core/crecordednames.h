// The variable names under which the objects of one connection stand in its
// recordings. An object that a recording makes by a line of its own holds
// its name here for as long as it lives: a second live object that would
// get the same name gets one of its own, so that each recorded line replays
// on the object it was made for.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace velm {

class CRecordedNames : public std::enable_shared_from_this<CRecordedNames> {
public:
    // A name held for one object; given back when the claim goes.
    class CClaim {
    public:
        CClaim() = default;
        ~CClaim();
        CClaim(CClaim &&other) noexcept;
        CClaim &operator=(CClaim &&other) noexcept;
        CClaim(const CClaim &) = delete;
        CClaim &operator=(const CClaim &) = delete;

        // Empty for a claim that holds nothing.
        const std::string &name() const;

    private:
        friend class CRecordedNames;
        typedef std::set<std::string>::const_iterator Held;
        CClaim(std::shared_ptr<CRecordedNames> names, Held name);
        void release();

        // The name as the set holds it: no other claim erases it, and the
        // set's changes leave it in place.
        std::shared_ptr<CRecordedNames> m_names;
        Held m_name;
    };

    // wanted while no live claim holds it; else the first of wanted + "_2",
    // wanted + "_3", ... that none holds.
    CClaim claim(const std::string &wanted);
    // Whether a live claim holds the name.
    bool isHeld(const std::string &name) const;

private:
    void giveBack(CClaim::Held name);

    // Objects of one connection may be made and dropped on several threads.
    mutable std::mutex m_lock;
    std::set<std::string> m_held;
};

typedef std::shared_ptr<CRecordedNames> CRecordedNamesSPtr;

}  // namespace velm
