// The file format of a coverage export, as the IDE's export option names it,
// and the four formats scripts make without arguments.
#pragma once

#include <memory>
#include <string>

namespace velm {

class CIDEController;

class CCoverageFormatBase {
public:
    enum EExportFormat : int { EFmtHTML = 0, EFmtText = 1, EFmtXML = 2, EFmtCSV = 3, EFmtGCOV = 4 };

    static const char *const MSG_INVALID_FORMAT;

    explicit CCoverageFormatBase(EExportFormat exportFormat);
    virtual ~CCoverageFormatBase();

    EExportFormat getExportFormat() const { return m_exportFormat; }
    std::string getExportFormatAsStr() const;

    // Writes the format option of the document named fileName; the name goes
    // into the path bare, even when it holds a blank.
    virtual void setOptions(CIDEController &ideController, const std::string &fileName);

private:
    EExportFormat m_exportFormat;
};

typedef std::shared_ptr<CCoverageFormatBase> CCoverageFormatBaseSPtr;

class CCoverageHTMLExportFormat : public CCoverageFormatBase {
public:
    CCoverageHTMLExportFormat() : CCoverageFormatBase(EFmtHTML) {}
};

class CCoverageTextExportFormat : public CCoverageFormatBase {
public:
    CCoverageTextExportFormat() : CCoverageFormatBase(EFmtText) {}
};

class CCoverageXMLExportFormat : public CCoverageFormatBase {
public:
    CCoverageXMLExportFormat() : CCoverageFormatBase(EFmtXML) {}
};

class CCoverageCSVExportFormat : public CCoverageFormatBase {
public:
    CCoverageCSVExportFormat() : CCoverageFormatBase(EFmtCSV) {}
};

typedef std::shared_ptr<CCoverageHTMLExportFormat> CCoverageHTMLExportFormatSPtr;
typedef std::shared_ptr<CCoverageTextExportFormat> CCoverageTextExportFormatSPtr;
typedef std::shared_ptr<CCoverageXMLExportFormat> CCoverageXMLExportFormatSPtr;
typedef std::shared_ptr<CCoverageCSVExportFormat> CCoverageCSVExportFormatSPtr;

}  // namespace velm
