// The description of a source line to find: a function, file or address,
// optionally refined by a search for a pattern near a line. The address
// controller resolves it to a file and line.
#pragma once

#include <memory>
#include <string>

namespace velm {

class CLineDescription {
public:
    // Fixed underlying types, so that any number a script passes is a value
    // that the search refuses, not undefined behaviour.
    enum EResourceType : int { E_RESOURCE_FUNCTION = 0, E_RESOURCE_FILE = 1, E_RESOURCE_ADDRESS = 2 };
    enum ESearchContext : int { E_SEARCH_ANY = 0, E_SEARCH_CODE = 1, E_SEARCH_COMMENT = 2 };
    enum EMatchingType : int { E_MATCH_PLAIN = 0, E_MATCH_REG_EX = 1, E_MATCH_TEST_POINT_ID = 2 };
    enum EFileLocation : int { ELocalHost = 0, ECorvaneHost = 1 };

    CLineDescription(EResourceType resourceType, const std::string &resourceName, int line,
                     bool isSearch, int linesRange, ESearchContext searchContext,
                     EMatchingType matchingType, const std::string &searchPattern, int lineOffset,
                     EFileLocation fileLocation = ELocalHost)
        : m_resourceType(resourceType), m_resourceName(resourceName), m_line(line),
          m_isSearch(isSearch), m_linesRange(linesRange), m_searchContext(searchContext),
          m_matchingType(matchingType), m_searchPattern(searchPattern), m_lineOffset(lineOffset),
          m_fileLocation(fileLocation)
    {
    }

    EResourceType getResourceType() const { return m_resourceType; }
    const std::string &getResourceName() const { return m_resourceName; }
    int getLine() const { return m_line; }
    bool isSearch() const { return m_isSearch; }
    int getLinesRange() const { return m_linesRange; }
    ESearchContext getSearchContext() const { return m_searchContext; }
    EMatchingType getMatchingType() const { return m_matchingType; }
    const std::string &getSearchPattern() const { return m_searchPattern; }
    int getLineOffset() const { return m_lineOffset; }
    EFileLocation getFileLocation() const { return m_fileLocation; }

    // Ten lines, each ended by a line break; the bool as 0 or 1.
    std::string toString() const
    {
        return "resourceType: " + std::to_string(m_resourceType) + "\nresourceName: " + m_resourceName +
               "\nline: " + std::to_string(m_line) + "\nisSearch: " + (m_isSearch ? "1" : "0") +
               "\nlinesRange: " + std::to_string(m_linesRange) + "\nsearchContext: " +
               std::to_string(m_searchContext) + "\nmatchingType: " + std::to_string(m_matchingType) +
               "\nsearchPattern: " + m_searchPattern + "\nlineOffset: " + std::to_string(m_lineOffset) +
               "\nsourceLocation: " + std::to_string(m_fileLocation) + "\n";
    }

private:
    EResourceType m_resourceType;
    std::string m_resourceName;
    int m_line;
    bool m_isSearch;
    int m_linesRange;
    ESearchContext m_searchContext;
    EMatchingType m_matchingType;
    std::string m_searchPattern;
    int m_lineOffset;
    EFileLocation m_fileLocation;
};

typedef std::shared_ptr<CLineDescription> CLineDescriptionSPtr;

} // namespace velm
