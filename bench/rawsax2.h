// The yardstick of the XML readers' benchmarks: Xerces-C's SAX2 reader
// parsing a file with a handler that does nothing.
#pragma once

#include <string>

#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>

inline void parseWithEmptyHandler(const std::string &path)
{
    xercesc::DefaultHandler handler;
    xercesc::SAX2XMLReader *reader = xercesc::XMLReaderFactory::createXMLReader();
    reader->setContentHandler(&handler);
    reader->setErrorHandler(&handler);
    reader->parse(path.c_str());
    delete reader;
}
