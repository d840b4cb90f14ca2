// Helpers of the result tests: the YAML and XML text that a writer produces,
// and a check of a record class's section table.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "testspec/ctestbase.h"
#include "yaml/cstringstream.h"
#include "yaml/cyamlemitter.h"
#include "yaml/emitterfactory.h"

namespace velm {
namespace resulttest {

typedef std::function<void(const IEmitterSPtr &)> Writer;

// The YAML text of what the writer writes into one implicit document.
inline std::string yamlOf(const Writer &write)
{
    std::ostringstream out;
    IEmitterSPtr emitter = std::make_shared<CYAMLEmitter>(out);
    emitter->startStream();
    emitter->startDocument(true);
    write(emitter);
    emitter->endDocument(true);
    emitter->endStream();
    return out.str();
}

inline std::string xmlOf(const Writer &write)
{
    auto stream = std::make_shared<CStringStream>();
    IStreamSPtr sink = stream;
    IEmitterSPtr emitter = EmitterFactory::createXMLEmitter(sink);
    emitter->startStream();
    emitter->startDocument(true);
    write(emitter);
    emitter->endDocument(true);
    emitter->endStream();
    return stream->getString();
}

// A YAML emitter that also keeps every number written as a double pair, to
// check values finer than the text shows.
class CRecordingEmitter : public CYAMLEmitter {
public:
    explicit CRecordingEmitter(std::ostream &out) : CYAMLEmitter(out) {}
    using CYAMLEmitter::writeMappingPair;
    void writeMappingPair(const std::string &key, double value) override
    {
        doubles.emplace_back(key, value);
        CYAMLEmitter::writeMappingPair(key, value);
    }
    std::vector<std::pair<std::string, double>> doubles;
};

// The doubles a writer writes as pairs, in order.
inline std::vector<std::pair<std::string, double>> doublesOf(const Writer &write)
{
    std::ostringstream out;
    auto emitter = std::make_shared<CRecordingEmitter>(out);
    emitter->startStream();
    emitter->startDocument(true);
    write(emitter);
    emitter->endDocument(true);
    emitter->endStream();
    return emitter->doubles;
}

struct SSectionRow {
    int id;
    const char *key;
    CTestObject::ETestObjType kind;
};

// The class has exactly these sections, in this order, with these keys and
// kinds.
inline void expectSections(CTestBase &record, const std::vector<SSectionRow> &rows)
{
    IntVector ids;
    record.getSectionIds(ids);
    ASSERT_EQ(rows.size(), ids.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].key);
        EXPECT_EQ(rows[i].id, ids[i]);
        EXPECT_EQ(rows[i].key, record.getTagName(rows[i].id));
        EXPECT_EQ(rows[i].kind, record.getSectionType(rows[i].id));
    }
}

} // namespace resulttest
} // namespace velm
