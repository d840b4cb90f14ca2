// One entry of the XML emitter's tag stack and of the table emitter's path
// stack: where in the YAML-shaped event stream the emitter stands.
#pragma once

#include <string>

namespace velm {

struct SEmitterStackEntry {
    enum EMode : int {
        MODE_SEQUENCE = 1,   // inside a sequence, items expected
        MODE_MAP_KEY = 2,    // inside a map, a key is expected
        MODE_MAP_VALUE = 3   // a key has been written, its value is expected
    };

    SEmitterStackEntry(const std::string &tag, int mode, bool isPairFormat)
        : m_strTag(tag), m_nMode(mode), m_isPairFormat(isPairFormat)
    {
    }

    std::string m_strTag;
    int m_nMode;
    bool m_isPairFormat;
};

}  // namespace velm
