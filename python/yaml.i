// YAML and emitters: the emitter interface, its output streams and the
// factory that makes emitters over a stream. An emitter holds its stream, so
// either may be dropped first by a script.
%{
#include "yaml/ctestobject.h"
#include "yaml/cyamlutil.h"
#include "yaml/cfilestream.h"
#include "yaml/cstringstream.h"
#include "yaml/emitterfactory.h"
#include "yaml/iemitter.h"
#include "yaml/istream.h"
%}

%include <std_shared_ptr.i>
%shared_ptr(velm::CTestObject)
%shared_ptr(velm::IStream)
%shared_ptr(velm::CStringStream)
%shared_ptr(velm::CFileStream)
%shared_ptr(velm::IEmitter)

// The standard stream inside a sink is for the emitters only.
%ignore velm::IStream::getOutputStream;
%ignore velm::CStringStream::getOutputStream;
%ignore velm::CFileStream::getOutputStream;

// YAML values do not reach scripts directly; the operations that take them
// stay inside the library.
%ignore velm::IEmitter::writeScalar;
%ignore velm::IEmitter::write;
%ignore velm::IEmitter::writeMapOfScalars;
%ignore velm::IEmitter::writeSequenceStart;
%ignore velm::IEmitter::writeMapStart;
%ignore velm::IEmitter::writeMappingPair(const std::string &, const CYAMLObject &);
%ignore velm::IEmitter::writeMappingPair(const CYAMLObject &, const CYAMLObject &);
%ignore velm::IEmitter::writeMappingPair(const std::string &, const char *);

// Fixed texts of the classes stay inside the library.
%ignore velm::IEmitter::MSG_KEY_WITHOUT_ENTRY;
%ignore velm::IEmitter::MSG_UNKNOWN_TYPE;
%ignore velm::IEmitter::MSG_NO_STREAM;
%ignore velm::IEmitter::MSG_OUTPUT_FAILED;
%ignore velm::CFileStream::MSG_CAN_NOT_OPEN;
%ignore velm::CFileStream::MSG_CAN_NOT_WRITE;

// The concrete XML emitter is not a script type: scripts get it as IEmitter.
%ignore velm::EmitterFactory::createXMLEmitter;
%rename(createXMLEmitter) velm::EmitterFactory::createXMLEmitterAsIEmitter;
%extend velm::EmitterFactory {
    static velm::IEmitterSPtr createXMLEmitterAsIEmitter(velm::IStreamSPtr &stream)
    {
        return velm::EmitterFactory::createXMLEmitter(stream);
    }
}

// The root of the test object model: its kinds and const flag. YAML values
// reach scripts through the test model's adapters, not as objects.
%ignore velm::CTestObject::operator=;
%ignore velm::CTestObject::isConst;
%include "yaml/ctestobject.h"

%include "yaml/istream.h"
%include "yaml/cstringstream.h"
%include "yaml/cfilestream.h"
VELM_BOOL_BESIDE_NUMBERS_BEGIN(value)
%include "yaml/iemitter.h"
VELM_BOOL_BESIDE_NUMBERS_END(value)
%include "yaml/emitterfactory.h"

// The YAML utilities take records, so they come in with the test model
// (testspec.i).
