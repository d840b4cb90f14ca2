// The order in which a wait of the SDK reads the simulator and sleeps, seen
// without a clock, so that tests of waits hold on a loaded machine: a read is
// a journal line of the simulator, a sleep the run of interrupt checks that
// CInterruptCheck::sleepMs makes around its slices.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "core/cinterruptcheck.h"
#include "simcontrol.h"

namespace velm {
namespace test {

class WaitEvents {
public:
    // Installs itself as the process's interrupt check (which never
    // interrupts) while it lives. Journal lines written from now on that
    // start with one of the prefixes are kept as reads, each as the prefix
    // it starts with; the journal itself is left as it is.
    WaitEvents(SimControl &sim, const std::vector<std::string> &prefixes)
        : m_sim(sim), m_prefixes(prefixes), m_seen(sim.journal().size())
    {
        current() = this;
        CInterruptCheck::install(&WaitEvents::check);
    }
    ~WaitEvents()
    {
        CInterruptCheck::install(nullptr);
        current() = nullptr;
    }
    WaitEvents(const WaitEvents &) = delete;
    WaitEvents &operator=(const WaitEvents &) = delete;

    // The event of one CInterruptCheck::sleepMs(milliseconds), found by making
    // one: how many checks a sleep makes is the sleep's business. Not while
    // a WaitEvents lives.
    static std::string sleepOf(DWORD milliseconds)
    {
        checksCounted() = 0;
        CInterruptCheck::install([] {
            ++checksCounted();
            return false;
        });
        CInterruptCheck::sleepMs(milliseconds);
        CInterruptCheck::install(nullptr);
        return sleepEvent(checksCounted());
    }

    // The events so far, in order.
    std::vector<std::string> take()
    {
        readJournal();
        std::vector<std::string> events;
        for (const Event &event : m_events) {
            events.push_back(event.checks == 0 ? event.read : sleepEvent(event.checks));
        }
        m_events.clear();
        return events;
    }

    // The number of reads when events are one read, then pairs of the sleep
    // and one read: a wait that polls and gives up, or ends, right after a
    // read. 0 for any other order.
    static size_t pollsOf(const std::vector<std::string> &events, const std::string &read, const std::string &sleep)
    {
        if (events.empty() || events.size() % 2 == 0) {
            return 0;
        }
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i] != (i % 2 == 0 ? read : sleep)) {
                return 0;
            }
        }
        return events.size() / 2 + 1;
    }

private:
    struct Event {
        std::string read;
        int checks = 0;
    };

    static std::string sleepEvent(int checks) { return "sleep (" + std::to_string(checks) + " checks)"; }

    static WaitEvents *&current()
    {
        static WaitEvents *events = nullptr;
        return events;
    }
    static int &checksCounted()
    {
        static int checks = 0;
        return checks;
    }

    static bool check()
    {
        WaitEvents *events = current();
        events->readJournal();
        if (events->m_events.empty() || events->m_events.back().checks == 0) {
            events->m_events.emplace_back();
        }
        ++events->m_events.back().checks;
        return false;
    }

    void readJournal()
    {
        const std::string journal = m_sim.journal();
        if (journal.size() < m_seen) {
            m_seen = 0;  // cleared meanwhile
        }
        const size_t end = journal.rfind('\n');
        if (end == std::string::npos || end + 1 <= m_seen) {
            return;
        }
        std::istringstream lines(journal.substr(m_seen, end + 1 - m_seen));
        m_seen = end + 1;
        std::string line;
        while (std::getline(lines, line)) {
            for (const std::string &prefix : m_prefixes) {
                if (line.compare(0, prefix.size(), prefix) == 0) {
                    Event read;
                    read.read = prefix;
                    m_events.push_back(read);
                    break;
                }
            }
        }
    }

    SimControl &m_sim;
    std::vector<std::string> m_prefixes;
    size_t m_seen;
    std::vector<Event> m_events;
};

}  // namespace test
}  // namespace velm
