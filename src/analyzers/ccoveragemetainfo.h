// The information block of a coverage export.
#pragma once

#include <memory>
#include <string>

namespace velm {

class CCoverageMetaInfo;
typedef std::shared_ptr<CCoverageMetaInfo> CCoverageMetaInfoSPtr;

// Holds the texts just as they stand in the file; date and time are not parsed or checked. The
// content handler fills one object between the start and the end of an info element and then hands
// it to CCoverageData2. A document without that element yields no object at all.
class CCoverageMetaInfo {
public:
    const std::string &getName() const { return m_name; }
    const std::string &getId() const { return m_id; }
    const std::string &getDate() const { return m_date; }
    const std::string &getTime() const { return m_time; }
    const std::string &getSoftware() const { return m_software; }
    const std::string &getHardware() const { return m_hardware; }
    const std::string &getDescription() const { return m_description; }
    const std::string &getComment() const { return m_comment; }

    // The writing side, for the export reader.
    void setName(const std::string &text) { m_name = text; }
    void setId(const std::string &text) { m_id = text; }
    void setDate(const std::string &text) { m_date = text; }
    void setTime(const std::string &text) { m_time = text; }
    void setSoftware(const std::string &text) { m_software = text; }
    void setHardware(const std::string &text) { m_hardware = text; }
    void setDescription(const std::string &text) { m_description = text; }
    void setComment(const std::string &text) { m_comment = text; }

private:
    // A field stays empty when its element is absent, so absent and empty elements look alike. A
    // repeated element overwrites the earlier text.
    std::string m_name;
    std::string m_id;
    std::string m_date;
    std::string m_time;
    std::string m_software;
    std::string m_hardware;
    std::string m_description;
    std::string m_comment;
};

} // namespace velm
