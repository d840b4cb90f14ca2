<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <!-- Turns a coverage XML export of the IDE into Cobertura XML for CI
       servers: a package per download file (image), a class per source file
       (module), a method per function. Totals and rates come from the
       export's own counters, so they agree with what the IDE shows; lines
       come from the functions' line statistics, or, where the export has
       none, from the module's source lines and their coverage markers.
       A condition counts as two branches, its true and its false outcome. -->
  <xsl:output method="xml" encoding="UTF-8" indent="yes"/>

  <xsl:key name="folderPath" match="folder" use="string(abs_path)"/>
  <!-- A line of a function, by its module and number: one line element per
       source line of a class, however many functions share it. -->
  <xsl:key name="moduleLine" match="fn/ln"
           use="concat(generate-id(ancestor::module[1]), '|', normalize-space(sn))"/>

  <xsl:template match="/">
    <xsl:apply-templates select="coverage"/>
  </xsl:template>

  <xsl:template match="coverage">
    <xsl:variable name="totals" select="images[1]"/>
    <coverage>
      <xsl:call-template name="rateAttributes">
        <xsl:with-param name="stat" select="$totals"/>
      </xsl:call-template>
      <xsl:call-template name="countAttributes">
        <xsl:with-param name="stat" select="$totals"/>
      </xsl:call-template>
      <xsl:attribute name="complexity">0</xsl:attribute>
      <xsl:attribute name="version">velmora</xsl:attribute>
      <xsl:attribute name="timestamp">
        <xsl:call-template name="timestamp">
          <xsl:with-param name="date" select="normalize-space(info/date)"/>
          <xsl:with-param name="time" select="normalize-space(info/time)"/>
        </xsl:call-template>
      </xsl:attribute>
      <sources>
        <xsl:for-each select="images//folder[generate-id() = generate-id(key('folderPath', string(abs_path))[1])]">
          <xsl:if test="string(abs_path)">
            <source><xsl:value-of select="abs_path"/></source>
          </xsl:if>
        </xsl:for-each>
      </sources>
      <packages>
        <xsl:apply-templates select="images/image"/>
      </packages>
    </coverage>
  </xsl:template>

  <xsl:template match="image">
    <package name="{name}">
      <xsl:call-template name="rateAttributes">
        <xsl:with-param name="stat" select="."/>
      </xsl:call-template>
      <xsl:attribute name="complexity">0</xsl:attribute>
      <classes>
        <xsl:apply-templates select=".//module"/>
      </classes>
    </package>
  </xsl:template>

  <xsl:template match="module">
    <xsl:variable name="fileName">
      <xsl:choose>
        <xsl:when test="string(rel_path)"><xsl:value-of select="rel_path"/></xsl:when>
        <xsl:otherwise><xsl:value-of select="name"/></xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xsl:variable name="moduleId" select="generate-id()"/>
    <class name="{name}" filename="{$fileName}">
      <xsl:call-template name="rateAttributes">
        <xsl:with-param name="stat" select="."/>
      </xsl:call-template>
      <xsl:attribute name="complexity">0</xsl:attribute>
      <methods>
        <xsl:apply-templates select="fn"/>
      </methods>
      <lines>
        <xsl:choose>
          <xsl:when test="fn/ln">
            <xsl:for-each select="fn/ln[generate-id() =
                                        generate-id(key('moduleLine', concat($moduleId, '|', normalize-space(sn)))[1])]">
              <xsl:sort select="sn" data-type="number"/>
              <xsl:call-template name="functionLines">
                <xsl:with-param name="lines" select="key('moduleLine', concat($moduleId, '|', normalize-space(sn)))"/>
              </xsl:call-template>
            </xsl:for-each>
          </xsl:when>
          <xsl:otherwise>
            <xsl:for-each select="src/l[m != 'e']">
              <xsl:sort select="n" data-type="number"/>
              <xsl:apply-templates select="." mode="sourceLine"/>
            </xsl:for-each>
          </xsl:otherwise>
        </xsl:choose>
      </lines>
    </class>
  </xsl:template>

  <xsl:template match="fn">
    <method name="{name}" signature="">
      <xsl:call-template name="rateAttributes">
        <xsl:with-param name="stat" select="."/>
      </xsl:call-template>
      <xsl:attribute name="complexity">0</xsl:attribute>
      <lines>
        <xsl:for-each select="ln">
          <xsl:sort select="sn" data-type="number"/>
          <xsl:call-template name="functionLines">
            <xsl:with-param name="lines" select="."/>
          </xsl:call-template>
        </xsl:for-each>
      </lines>
    </method>
  </xsl:template>

  <!-- The line statistics of one source line, one per function on it: their
       execution counts and conditions added up. -->
  <xsl:template name="functionLines">
    <xsl:param name="lines"/>
    <xsl:call-template name="line">
      <xsl:with-param name="number" select="normalize-space($lines[1]/sn)"/>
      <xsl:with-param name="hits" select="sum($lines/ec[normalize-space() != ''])"/>
      <xsl:with-param name="branches" select="2 * sum($lines/cn[normalize-space() != ''])"/>
      <xsl:with-param name="covered"
                      select="sum($lines/cn1[normalize-space() != '']) + sum($lines/cn0[normalize-space() != '']) +
                              2 * sum($lines/cn01[normalize-space() != ''])"/>
    </xsl:call-template>
  </xsl:template>

  <!-- A module's source line: only its coverage marker, and the markers of
       its instructions when the export has them. A marker starting with 1
       belongs to a condition: t taken, nt not taken, b both, n never, m mixed. -->
  <xsl:template match="l" mode="sourceLine">
    <xsl:variable name="marker" select="normalize-space(m)"/>
    <xsl:variable name="conditions" select="al[starts-with(normalize-space(m), '1')]"/>
    <xsl:variable name="isExecuted">
      <xsl:choose>
        <xsl:when test="al">
          <xsl:if test="al[normalize-space(m) != '0n' and normalize-space(m) != '1n']">1</xsl:if>
        </xsl:when>
        <xsl:when test="$marker != '0n' and $marker != '1n'">1</xsl:when>
      </xsl:choose>
    </xsl:variable>
    <xsl:call-template name="line">
      <xsl:with-param name="number" select="normalize-space(n)"/>
      <xsl:with-param name="hits" select="number($isExecuted = '1')"/>
      <xsl:with-param name="branches">
        <xsl:choose>
          <xsl:when test="al"><xsl:value-of select="2 * count($conditions)"/></xsl:when>
          <xsl:when test="starts-with($marker, '1')">2</xsl:when>
          <xsl:otherwise>0</xsl:otherwise>
        </xsl:choose>
      </xsl:with-param>
      <xsl:with-param name="covered">
        <xsl:choose>
          <xsl:when test="al">
            <xsl:value-of select="count($conditions[normalize-space(m) = '1t' or normalize-space(m) = '1nt']) +
                                  2 * count($conditions[normalize-space(m) = '1b'])"/>
          </xsl:when>
          <xsl:when test="$marker = '1t' or $marker = '1nt' or $marker = '1m'">1</xsl:when>
          <xsl:when test="$marker = '1b'">2</xsl:when>
          <xsl:otherwise>0</xsl:otherwise>
        </xsl:choose>
      </xsl:with-param>
    </xsl:call-template>
  </xsl:template>

  <xsl:template name="line">
    <xsl:param name="number"/>
    <xsl:param name="hits"/>
    <xsl:param name="branches"/>
    <xsl:param name="covered"/>
    <line number="{$number}" hits="{$hits}">
      <xsl:if test="$branches &gt; 0">
        <xsl:attribute name="branch">true</xsl:attribute>
        <xsl:attribute name="condition-coverage">
          <xsl:value-of select="concat(floor(100 * $covered div $branches), '% (', $covered, '/', $branches, ')')"/>
        </xsl:attribute>
      </xsl:if>
    </line>
  </xsl:template>

  <xsl:template name="countAttributes">
    <xsl:param name="stat"/>
    <xsl:attribute name="lines-covered">
      <xsl:value-of select="number(concat('0', normalize-space($stat/lx)))"/>
    </xsl:attribute>
    <xsl:attribute name="lines-valid">
      <xsl:value-of select="number(concat('0', normalize-space($stat/l)))"/>
    </xsl:attribute>
    <xsl:attribute name="branches-covered">
      <xsl:call-template name="branchesCovered"><xsl:with-param name="stat" select="$stat"/></xsl:call-template>
    </xsl:attribute>
    <xsl:attribute name="branches-valid">
      <xsl:value-of select="2 * number(concat('0', normalize-space($stat/cn)))"/>
    </xsl:attribute>
  </xsl:template>

  <xsl:template name="branchesCovered">
    <xsl:param name="stat"/>
    <xsl:value-of select="number(concat('0', normalize-space($stat/cn1))) +
                          number(concat('0', normalize-space($stat/cn0))) +
                          2 * number(concat('0', normalize-space($stat/cn01)))"/>
  </xsl:template>

  <xsl:template name="rateAttributes">
    <xsl:param name="stat"/>
    <xsl:attribute name="line-rate">
      <xsl:call-template name="rate">
        <xsl:with-param name="covered" select="number(concat('0', normalize-space($stat/lx)))"/>
        <xsl:with-param name="valid" select="number(concat('0', normalize-space($stat/l)))"/>
      </xsl:call-template>
    </xsl:attribute>
    <xsl:attribute name="branch-rate">
      <xsl:call-template name="rate">
        <xsl:with-param name="covered">
          <xsl:call-template name="branchesCovered"><xsl:with-param name="stat" select="$stat"/></xsl:call-template>
        </xsl:with-param>
        <xsl:with-param name="valid" select="2 * number(concat('0', normalize-space($stat/cn)))"/>
      </xsl:call-template>
    </xsl:attribute>
  </xsl:template>

  <!-- Nothing to cover counts as fully covered, as Cobertura itself has it. -->
  <xsl:template name="rate">
    <xsl:param name="covered"/>
    <xsl:param name="valid"/>
    <xsl:choose>
      <xsl:when test="$valid &gt; 0">
        <xsl:value-of select="format-number($covered div $valid, '0.####')"/>
      </xsl:when>
      <xsl:otherwise>1</xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- Milliseconds since 1970 of the export's date (YYYY-MM-DD) and time
       (HH:MM:SS), taken as UTC since the export names no zone; 0 when the
       export has no date or it is malformed. -->
  <xsl:template name="timestamp">
    <xsl:param name="date"/>
    <xsl:param name="time"/>
    <xsl:variable name="year" select="number(substring($date, 1, 4))"/>
    <xsl:variable name="month" select="number(substring($date, 6, 2))"/>
    <xsl:variable name="day" select="number(substring($date, 9, 2))"/>
    <xsl:variable name="seconds">
      <xsl:choose>
        <xsl:when test="string-length($time) = 8 and substring($time, 3, 1) = ':' and substring($time, 6, 1) = ':' and
                        number(substring($time, 1, 2)) &lt; 24 and number(substring($time, 4, 2)) &lt; 60 and
                        number(substring($time, 7, 2)) &lt; 61">
          <xsl:value-of select="3600 * substring($time, 1, 2) + 60 * substring($time, 4, 2) + substring($time, 7, 2)"/>
        </xsl:when>
        <xsl:otherwise>0</xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xsl:choose>
      <xsl:when test="string-length($date) = 10 and substring($date, 5, 1) = '-' and substring($date, 8, 1) = '-' and
                      $year &gt;= 1970 and $month &gt;= 1 and $month &lt;= 12 and $day &gt;= 1 and $day &lt;= 31 and
                      floor($year) = $year and floor($month) = $month and floor($day) = $day">
        <!-- Days from the civil date, counting years from March so that the
             leap day ends a year. -->
        <xsl:variable name="y" select="$year - number($month &lt;= 2)"/>
        <xsl:variable name="era" select="floor($y div 400)"/>
        <xsl:variable name="yearOfEra" select="$y - 400 * $era"/>
        <xsl:variable name="shiftedMonth" select="$month + 9 - 12 * number($month &gt; 2)"/>
        <xsl:variable name="dayOfYear" select="floor((153 * $shiftedMonth + 2) div 5) + $day - 1"/>
        <xsl:variable name="dayOfEra"
                      select="365 * $yearOfEra + floor($yearOfEra div 4) - floor($yearOfEra div 100) + $dayOfYear"/>
        <xsl:variable name="days" select="146097 * $era + $dayOfEra - 719468"/>
        <xsl:value-of select="format-number((86400 * $days + $seconds) * 1000, '0')"/>
      </xsl:when>
      <xsl:otherwise>0</xsl:otherwise>
    </xsl:choose>
  </xsl:template>

</xsl:stylesheet>
