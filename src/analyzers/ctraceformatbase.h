// The file format of a trace export, as the IDE's export option names it,
// and the four formats with their own options. The binary format also tells
// the binary reader how to read a file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace velm {

class CIDEController;

// Format objects are always owned through shared pointers made for their
// concrete class, so the base needs no virtual destructor.
class CTraceFormatBase {
public:
    // The kind is also reported as a plain number when getExportFormatAsStr refuses it.
    enum EExportFormat : int { EFmtText = 0, EFmtCSV = 1, EFmtBinary = 2, EFmtXML = 3 };

    EExportFormat getExportFormat() const { return m_exportFormat; }
    // The text follows from the kind given to the constructor, so the four formats below inherit
    // this version and do not override it.
    virtual std::string getExportFormatAsStr() const;

    // Writes the format's own options of the document named fileName (the
    // name goes into the path bare).
    virtual void setOptions(CIDEController &ideController, const std::string &fileName) = 0;

protected:
    // The concrete class passes its own kind, and there is no setter, so the kind always fits the
    // options that setOptions writes.
    explicit CTraceFormatBase(EExportFormat exportFormat) : m_exportFormat(exportFormat) {}
    // Being protected, it makes a delete through a base pointer outside the class fail to compile.
    // A shared pointer made for the concrete class remembers how to destroy that class even after
    // conversion to CTraceFormatBaseSPtr, so the CSV separator string, for one, is still released.
    ~CTraceFormatBase() = default;

private:
    EExportFormat m_exportFormat;
};

typedef std::shared_ptr<CTraceFormatBase> CTraceFormatBaseSPtr;

class CTraceTextExportFormat : public CTraceFormatBase {
public:
    // Without a call of setContentLen, 30 is the number that goes out as Text.ContentLen.
    CTraceTextExportFormat() : CTraceFormatBase(EFmtText), m_contentLen(30) {}
    void setOptions(CIDEController &ideController, const std::string &fileName) override;
    // Returns the concrete type, not the base, so that a chain can go on with setters the base
    // does not have.
    CTraceTextExportFormat &setContentLen(int contentLen);
    int getContentLen() const { return m_contentLen; }

private:
    int m_contentLen;
};

class CTraceCSVExportFormat : public CTraceFormatBase {
public:
    // By default a comma separates the columns, the header row is on and the function tree is off.
    CTraceCSVExportFormat() : CTraceFormatBase(EFmtCSV), m_separator(","), m_isColumnHeaders(true), m_isFunctionTree(false) {}
    void setOptions(CIDEController &ideController, const std::string &fileName) override;
    CTraceCSVExportFormat &setSeparator(const std::string &separator);
    CTraceCSVExportFormat &setColumnHeaders(bool isColumnHeaders);
    CTraceCSVExportFormat &setFunctionTree(bool isFunctionTree);
    std::string getSeparator() const { return m_separator; }
    bool isColumnHeaders() const { return m_isColumnHeaders; }
    bool isFunctionTree() const { return m_isFunctionTree; }

private:
    std::string m_separator;
    bool m_isColumnHeaders;
    bool m_isFunctionTree;
};

// A set of independent on/off switches; the constructor chooses the defaults and setOptions writes
// them all.
class CTraceXMLExportFormat : public CTraceFormatBase {
public:
    CTraceXMLExportFormat();
    void setOptions(CIDEController &ideController, const std::string &fileName) override;

    CTraceXMLExportFormat &setIndex(bool is);
    CTraceXMLExportFormat &setTime(bool is);
    CTraceXMLExportFormat &setTraceSourceId(bool is);
    CTraceXMLExportFormat &setAddress(bool is);
    CTraceXMLExportFormat &setMemArea(bool is);
    CTraceXMLExportFormat &setData(bool is);
    CTraceXMLExportFormat &setBusStatus(bool is);
    CTraceXMLExportFormat &setDasm(bool is);
    CTraceXMLExportFormat &setDasmData(bool is);
    CTraceXMLExportFormat &setDasmAddress(bool is);
    CTraceXMLExportFormat &setFunction(bool is);
    CTraceXMLExportFormat &setLabel(bool is);
    CTraceXMLExportFormat &setSourceLine(bool is);
    CTraceXMLExportFormat &setActivity(bool is);
    CTraceXMLExportFormat &setAUX(bool is);
    CTraceXMLExportFormat &setOCT(bool is);
    CTraceXMLExportFormat &setUseIndent(bool is);

    bool isIndex() const { return m_isIndex; }
    bool isTime() const { return m_isTime; }
    bool isTraceSourceId() const { return m_isTraceSourceId; }
    bool isAddress() const { return m_isAddress; }
    bool isMemArea() const { return m_isMemArea; }
    bool isData() const { return m_isData; }
    bool isBusStatus() const { return m_isBusStatus; }
    bool isDasm() const { return m_isDasm; }
    bool isDasmData() const { return m_isDasmData; }
    bool isDasmAddress() const { return m_isDasmAddress; }
    bool isFunction() const { return m_isFunction; }
    bool isLabel() const { return m_isLabel; }
    bool isSourceLine() const { return m_isSourceLine; }
    bool isActivity() const { return m_isActivity; }
    bool isAUX() const { return m_isAUX; }
    bool isOCT() const { return m_isOCT; }
    bool isUseIndent() const { return m_isUseIndent; }

private:
    // Members are initialised in the order declared here, so keep the constructor's list in the
    // same order. A new switch needs a member, a constructor entry, a setter with its getter, and
    // a row in the table of setOptions.
    bool m_isIndex;
    bool m_isTime;
    bool m_isTraceSourceId;
    bool m_isAddress;
    bool m_isMemArea;
    bool m_isData;
    bool m_isBusStatus;
    bool m_isDasm;
    bool m_isDasmData;
    bool m_isDasmAddress;
    bool m_isFunction;
    bool m_isLabel;
    bool m_isSourceLine;
    bool m_isActivity;
    bool m_isAUX;
    bool m_isOCT;
    bool m_isUseIndent;
};

class CTraceBinExportFormat : public CTraceFormatBase {
public:
    // The numbers 1 and 2 become "Version1" and "Version2" in the option.
    enum EHeaderVersion : int { EHeaderVer1 = 1, EHeaderVer2 = 2 };
    // One bit per item of a sample.
    enum EPresenceFlags : int {
        // The XML content handler marks the items it has read in a sample with these same bits, so
        // changing a value affects samples from XML as well as the binary options. All ten
        // together make 1023, which fits the 16-bit mask.
        EDataItem = 1,
        EAddressItem = 2,
        EMemAreaItem = 4,
        ETimeStampItem = 8,
        EBusStatusItem = 16,
        ESampleIndexItem = 32,
        EOCDItem = 64,
        EAUXItem = 128,
        EPresenceFlagsItem = 256,
        ETraceSourceIdItem = 512
    };

    CTraceBinExportFormat();
    void setOptions(CIDEController &ideController, const std::string &fileName) override;

    CTraceBinExportFormat &setHeader(bool isHeader);
    CTraceBinExportFormat &setHeaderVersion(EHeaderVersion headerVersion);
    // This count and the two below describe the layout of a binary file and are not written as
    // options, so setting them does not alter what the IDE exports.
    CTraceBinExportFormat &setNumOfCpuBuses(int numOfCpuBuses);
    CTraceBinExportFormat &setNumMAUs(int numMAUs);
    CTraceBinExportFormat &setNumBusStatusBytes(int numBusStatusBytes);
    // Replaces all presence flags.
    CTraceBinExportFormat &setTraceItemFlags(uint16_t presenceFlags);
    // Takes one enumerator at a time; for a combination, setTraceItemFlags accepts the ORed
    // number.
    CTraceBinExportFormat &addTraceItem(EPresenceFlags item);
    CTraceBinExportFormat &removeTraceItem(EPresenceFlags item);
    // Tells whether the item's bit is set; setOptions asks it for the ten item options.
    bool isTraceItem(EPresenceFlags item) const;

    bool isHeader() const { return m_isHeader; }
    EHeaderVersion getHeaderVersion() const { return m_headerVersion; }
    int getNumOfCpuBuses() const { return m_numOfCpuBuses; }
    int getNumMAUs() const { return m_numMAUs; }
    int getNumBusStatusBytes() const { return m_numBusStatusBytes; }
    uint16_t getPresenceFlags() const { return m_presenceFlags; }
    std::string getHeaderVersionAsStr() const;

private:
    bool m_isHeader;
    EHeaderVersion m_headerVersion;
    int m_numOfCpuBuses;
    int m_numMAUs;
    int m_numBusStatusBytes;
    // Sixteen bits, as in setTraceItemFlags; the enum's operators yield int, so results are cast
    // back before they are stored.
    uint16_t m_presenceFlags;
};

// Keeps the binary getters reachable without a cast, and converts implicitly to
// CTraceFormatBaseSPtr where any format is accepted.
typedef std::shared_ptr<CTraceBinExportFormat> CTraceBinExportFormatSPtr;

} // namespace velm
