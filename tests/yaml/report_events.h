// A small report as the report writer hands it to an emitter: two test
// results, each a document with a map under the row key "testResult" holding
// typed pairs, a sequence and a nested map. Driven through IEmitter only.
#pragma once

#include <cstdint>

#include "yaml/iemitter.h"

namespace velm {
namespace test {

inline void emitReportRecords(IEmitter &emitter)
{
    emitter.startDocument(true);
    emitter.mapStart(IEmitter::EYAML_BLOCK_STYLE);
    emitter.writeString("testResult");
    emitter.mapStart();
    emitter.writeMappingPair("testId", "case<1>");
    emitter.writeMappingPair("passed", false);
    emitter.writeMappingPair("time", 0.25);
    emitter.writeMappingPair("steps", uint32_t(12));
    emitter.writeMappingPair("offset", int64_t(-3));
    emitter.writeString("errors");
    emitter.sequenceStart();
    emitter.writeString("a < b & \"c\"");
    emitter.writeString("x");
    emitter.sequenceEnd();
    emitter.writeString("coverage");
    emitter.mapStart();
    emitter.writeString("lines");
    emitter.writeString("80");
    emitter.mapEnd();
    emitter.mapEnd();
    emitter.mapEnd();
    emitter.endDocument(true);

    emitter.startDocument(true);
    emitter.mapStart(IEmitter::EYAML_BLOCK_STYLE);
    emitter.writeString("testResult");
    emitter.mapStart();
    emitter.writeMappingPair("testId", "case2");
    emitter.writeMappingPair("passed", true);
    emitter.writeMappingPair("time", 1e-05);
    emitter.writeMappingPair("steps", uint64_t(7));
    emitter.writeString("note");
    emitter.writeString("R&D");
    emitter.mapEnd();
    emitter.mapEnd();
    emitter.endDocument(true);
}

}  // namespace test
}  // namespace velm
