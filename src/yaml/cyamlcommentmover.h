// Moves the comments of parse events onto the scalars (and aliases) that can
// keep them, so that none is lost and their order stays: a scalar takes the
// comment lines that came since the previous scalar (a mapping value left out
// has no line to stand below them and passes them on) and the end-of-line
// comments of its own lines; end-of-line comments of later lines up to the
// next scalar end the lines of that scalar, and comment lines after the last
// scalar follow it below its line (its end-of-line comment then starts with
// a line feed when nothing stood on its own line), or, for a reader that
// keeps them, go with the document's end. Other events leave without
// comments. Depends on the engine only and throws nothing.
#pragma once

#include <string>
#include <vector>

#include "yaml/engine/velm_yaml_engine.h"

namespace velm {

class CYAMLCommentMover {
public:
    CYAMLCommentMover() = default;
    ~CYAMLCommentMover();
    CYAMLCommentMover(const CYAMLCommentMover &) = delete;
    CYAMLCommentMover &operator=(const CYAMLCommentMover &) = delete;

    // Takes the event over (the caller's record is emptied). False when
    // memory runs out; the event is then deleted.
    bool push(yaml::yaml_event_t &event);
    // The next event whose comments are settled, in input order; the caller
    // owns it. False when none is ready.
    bool pop(yaml::yaml_event_t &event);
    // With true, the comment lines after a document's last scalar go to the
    // document's end event instead of ending that scalar: a reader that keeps
    // the document's own comments then loses none when the last value goes.
    void setDocumentComments(bool isDocumentComments) { m_isDocumentComments = isDocumentComments; }

private:
    // Events in input order. Taken from the front by an index, so that the
    // block is reused for the whole parse instead of a block allocated and
    // freed every few events.
    class CEventQueue {
    public:
        bool empty() const { return m_front == m_events.size(); }
        yaml::yaml_event_t &front() { return m_events[m_front]; }
        void push_back(const yaml::yaml_event_t &event) { m_events.push_back(event); }
        void pop_front()
        {
            if (++m_front == m_events.size()) {
                m_events.clear();
                m_front = 0;
            }
        }
        std::vector<yaml::yaml_event_t>::iterator begin() { return m_events.begin() + m_front; }
        std::vector<yaml::yaml_event_t>::iterator end() { return m_events.end(); }

    private:
        std::vector<yaml::yaml_event_t> m_events;
        size_t m_front = 0;
    };

    // Whether the node that the event starts is the value of a mapping
    // entry; follows the collections as their events pass.
    bool isMappingValue(const yaml::yaml_event_t &event);
    // The path of an event without comments while none waits.
    bool passOn(yaml::yaml_event_t &event);
    bool release();
    // Adds comment text where the next comment in input order belongs: to
    // the held scalar's line while no comment line waits, else to the
    // waiting lines.
    void add(const std::string &text);
    void resolveDeferred();

    // New-line comments waiting for the next scalar, joined in input order.
    std::string m_pending;
    // The last scalar and the events after it, held until no more comments
    // can belong to the scalar's line.
    CEventQueue m_held;
    std::string m_heldEndOfLine;
    CEventQueue m_ready;
    // The end-of-line comment that a collection start read on its line: it
    // ends the line of the collection's first scalar when that stands on the
    // same line.
    std::string m_deferred;
    // Comment lines that an event other than a scalar read below its first
    // line while looking ahead: they follow the next scalar when that stands
    // on the event's first line.
    std::string m_deferredLines;
    uint32_t m_deferredLine = 0;
    bool m_isDocumentComments = false;
    // Per open collection: whether it is a mapping, and then whether its
    // next node is a value.
    struct SLevel {
        bool m_isMapping;
        bool m_isAtValue;
    };
    std::vector<SLevel> m_levels;
};

} // namespace velm
