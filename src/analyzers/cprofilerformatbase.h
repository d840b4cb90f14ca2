// The file format of a profiler export, as the IDE's export option names it,
// and the five formats with their own options.
#pragma once

#include <memory>
#include <string>

namespace velm {

class CIDEController;
class CProfilerController2;
typedef std::shared_ptr<CProfilerController2> CProfilerController2SPtr;

// Format objects are always owned through shared pointers made for their
// concrete class, so the base needs no virtual destructor.
class CProfilerFormatBase {
public:
    enum EExportFormat : int { EFmtText = 0, EFmtXML = 1, EFmtCSV = 2, EFmtText1 = 3, EFmtBTF = 4 };

    EExportFormat getExportFormat() const { return m_exportFormat; }
    std::string getExportFormatAsStr() const;

    // Writes the format's own options of the document named fileName (the
    // name goes into the path bare).
    virtual void setOptions(CIDEController &ideController, const std::string &fileName) = 0;

protected:
    explicit CProfilerFormatBase(EExportFormat exportFormat) : m_exportFormat(exportFormat) {}
    ~CProfilerFormatBase() = default;

private:
    EExportFormat m_exportFormat;
};

typedef std::shared_ptr<CProfilerFormatBase> CProfilerFormatBaseSPtr;

class CProfilerTextExportFormat : public CProfilerFormatBase {
public:
    CProfilerTextExportFormat() : CProfilerFormatBase(EFmtText) {}
    void setOptions(CIDEController &ideController, const std::string &fileName) override;
};

// Its options are whatever the IDE's Text1 export knows, passed by name.
class CProfilerText1ExportFormat : public CProfilerFormatBase {
public:
    CProfilerText1ExportFormat() : CProfilerFormatBase(EFmtText1) {}
    void setOptions(CIDEController &ideController, const std::string &fileName) override;
    std::string getOption(const CProfilerController2SPtr &controller, const std::string &optionName);
    CProfilerText1ExportFormat &setOption(const CProfilerController2SPtr &controller, const std::string &optionName,
                                          const std::string &value);
};

class CProfilerCSVExportFormat : public CProfilerFormatBase {
public:
    CProfilerCSVExportFormat() : CProfilerFormatBase(EFmtCSV), m_delimiter(",") {}
    void setOptions(CIDEController &ideController, const std::string &fileName) override;
    CProfilerCSVExportFormat &setDelimiter(const std::string &delimiter);
    std::string getDelimiter() const { return m_delimiter; }

private:
    std::string m_delimiter;
};

class CProfilerXMLExportFormat : public CProfilerFormatBase {
public:
    CProfilerXMLExportFormat() : CProfilerFormatBase(EFmtXML), m_isTimelineBinary(false), m_isUseIndent(false) {}
    void setOptions(CIDEController &ideController, const std::string &fileName) override;
    // The time line then goes to the export file's name followed by ".BIN".
    CProfilerXMLExportFormat &setTimelineBinary(bool isTimelineBinary);
    CProfilerXMLExportFormat &setUseIndent(bool isUseIndent);
    bool isTimelineBinary() const { return m_isTimelineBinary; }
    bool isUseIndent() const { return m_isUseIndent; }

private:
    bool m_isTimelineBinary;
    bool m_isUseIndent;
};

class CProfilerBTFExportFormat : public CProfilerFormatBase {
public:
    CProfilerBTFExportFormat() : CProfilerFormatBase(EFmtBTF) {}
    void setOptions(CIDEController &ideController, const std::string &fileName) override;
};

typedef std::shared_ptr<CProfilerTextExportFormat> CProfilerTextExportFormatSPtr;
typedef std::shared_ptr<CProfilerText1ExportFormat> CProfilerText1ExportFormatSPtr;
typedef std::shared_ptr<CProfilerCSVExportFormat> CProfilerCSVExportFormatSPtr;
typedef std::shared_ptr<CProfilerXMLExportFormat> CProfilerXMLExportFormatSPtr;
typedef std::shared_ptr<CProfilerBTFExportFormat> CProfilerBTFExportFormatSPtr;

}  // namespace velm
