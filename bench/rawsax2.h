// The yardstick of the XML readers' benchmarks: Xerces-C's SAX2 reader
// parsing a file with a handler that does nothing.
//
// The readers scan progressively (parseFirst, then parseNext one token at a
// time), because each pauses after a statistic, event or sample and resumes
// when it is asked for the next; so the reference of all their ratios is
// that same progressive scan. The library's whole parse() is kept for the
// coverage benchmark's comparison of the two, which on these files cost
// about the same.
#pragma once

#include <memory>
#include <string>

#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>

// The name of the reference in the benchmarks' counters (vs_progressive_sax2).
inline const char *rawSax2Reference()
{
    return "progressive_sax2";
}

// The library's whole parse() of path.
inline void parseWithEmptyHandler(const std::string &path)
{
    xercesc::DefaultHandler handler;
    std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    reader->setContentHandler(&handler);
    reader->setErrorHandler(&handler);
    reader->parse(path.c_str());
}

// The reference: path scanned token by token to its end, as the readers
// scan it, reader made and freed included.
inline void parseProgressivelyWithEmptyHandler(const std::string &path)
{
    xercesc::DefaultHandler handler;
    std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    reader->setContentHandler(&handler);
    reader->setErrorHandler(&handler);
    xercesc::XMLPScanToken token;
    bool isMore = reader->parseFirst(path.c_str(), token);
    while (isMore)
        isMore = reader->parseNext(token);
}
