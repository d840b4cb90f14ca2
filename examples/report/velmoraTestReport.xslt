<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" id="velmoraTestReportXslt"
                xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <!-- Turns a test report (full or errors only, stylesheet referenced or
       embedded) into one HTML page. The report writer drops the first line
       when it embeds this file, so the root element must start on line 2 and
       keep the id that the report's processing instruction names. -->
  <xsl:output method="html" encoding="UTF-8" indent="yes"/>

  <xsl:variable name="builtInPrefix" select="'&lt;built-in&gt;'"/>
  <xsl:variable name="defaultCss" select="'blue.css'"/>
  <xsl:variable name="main" select="/reportDoc/main"/>
  <xsl:variable name="config" select="$main/reportConfig"/>
  <xsl:variable name="isErrorsOnly" select="$config/reportContents = 'errorsOnly'"/>
  <xsl:variable name="isHidePassedTests" select="$config/htmlViewMode = 'errorsOnly'"/>
  <!-- The style element that an embedding report carries before this
       stylesheet; a referencing report names its CSS file instead. -->
  <xsl:variable name="embeddedStyle" select="/reportDoc/*[local-name() = 'style']"/>

  <xsl:template match="/">
    <html>
      <head>
        <meta charset="UTF-8"/>
        <title>
          <xsl:call-template name="pageTitle"/>
        </title>
        <xsl:choose>
          <xsl:when test="$embeddedStyle">
            <style type="text/css" id="velmoraReportStyle">
              <xsl:value-of select="$embeddedStyle"/>
            </style>
          </xsl:when>
          <xsl:otherwise>
            <link rel="stylesheet" type="text/css" id="velmoraReportStyle">
              <xsl:attribute name="href">
                <xsl:call-template name="cssFileName"/>
              </xsl:attribute>
            </link>
          </xsl:otherwise>
        </xsl:choose>
      </head>
      <body>
        <div id="velmoraReport">
          <xsl:attribute name="class">
            <xsl:text>report</xsl:text>
            <xsl:if test="$isErrorsOnly"> errorsOnly</xsl:if>
          </xsl:attribute>
          <xsl:if test="string($config/xmlLogoImage)">
            <img class="logo" alt="logo" src="{$config/xmlLogoImage}"/>
          </xsl:if>
          <h1>
            <xsl:call-template name="pageTitle"/>
          </h1>
          <xsl:if test="$isErrorsOnly">
            <p class="note">Errors only: test results show their failing parts.</p>
          </xsl:if>
          <xsl:apply-templates select="$main/reportStatistic"/>
          <xsl:apply-templates select="$config"/>
          <xsl:call-template name="groupResults"/>
          <xsl:call-template name="testResults"/>
        </div>
      </body>
    </html>
  </xsl:template>

  <!-- The copy of this stylesheet inside an embedding report is no content. -->
  <xsl:template match="*[local-name() = 'stylesheet']"/>

  <xsl:template name="pageTitle">
    <xsl:choose>
      <xsl:when test="string($config/xmlReportHeader)">
        <xsl:value-of select="$config/xmlReportHeader"/>
      </xsl:when>
      <xsl:otherwise>Test report</xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="cssFileName">
    <xsl:variable name="css" select="string($config/cssFile)"/>
    <xsl:choose>
      <xsl:when test="starts-with($css, $builtInPrefix)">
        <xsl:value-of select="normalize-space(substring-after($css, $builtInPrefix))"/>
      </xsl:when>
      <xsl:when test="normalize-space($css) != ''">
        <xsl:value-of select="$css"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="$defaultCss"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- True for the texts that the writers use for true: bool pairs give 1,
       record sections give true. -->
  <xsl:template name="isTrue">
    <xsl:param name="value"/>
    <xsl:if test="$value = '1' or $value = 'true'">1</xsl:if>
  </xsl:template>

  <!-- A qualified name ("file.c#"name,,download file) as the plain name
       with its source file beside it; the whole name stays in the title. -->
  <xsl:template name="functionName">
    <xsl:param name="name"/>
    <xsl:variable name="quote">"</xsl:variable>
    <xsl:variable name="local">
      <xsl:choose>
        <xsl:when test="contains($name, ',,')"><xsl:value-of select="substring-before($name, ',,')"/></xsl:when>
        <xsl:otherwise><xsl:value-of select="$name"/></xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <!-- A name that starts with '#' names no file (a system test). -->
    <xsl:variable name="hasFile" select="contains($local, '#') and not(starts-with($local, '#'))"/>
    <xsl:variable name="file">
      <xsl:if test="$hasFile">
        <xsl:value-of select="translate(substring-before($local, '#'), $quote, '')"/>
      </xsl:if>
    </xsl:variable>
    <xsl:variable name="plain">
      <xsl:choose>
        <xsl:when test="$hasFile"><xsl:value-of select="translate(substring-after($local, '#'), $quote, '')"/></xsl:when>
        <xsl:otherwise><xsl:value-of select="$local"/></xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <span class="functionName">
      <xsl:if test="$name != $plain">
        <xsl:attribute name="title"><xsl:value-of select="$name"/></xsl:attribute>
      </xsl:if>
      <xsl:value-of select="$plain"/>
    </span>
    <xsl:if test="string($file)">
      <xsl:text> </xsl:text>
      <span class="fileName"><xsl:value-of select="$file"/></span>
    </xsl:if>
  </xsl:template>

  <!-- Statistics -->

  <xsl:template match="reportStatistic">
    <xsl:variable name="tests" select="number(noOfTests)"/>
    <xsl:variable name="errors" select="number(allErrors)"/>
    <div id="statistics" class="block statistics">
      <h2>Statistics</h2>
      <p class="summary">
        <xsl:attribute name="data-status">
          <xsl:choose>
            <xsl:when test="$errors &gt; 0">failed</xsl:when>
            <xsl:otherwise>passed</xsl:otherwise>
          </xsl:choose>
        </xsl:attribute>
        <span class="count" id="summaryTests"><xsl:value-of select="$tests"/></span>
        <xsl:text> tests, </xsl:text>
        <span class="count passed" id="summaryPassed"><xsl:value-of select="$tests - $errors"/></span>
        <xsl:text> passed, </xsl:text>
        <span class="count failed" id="summaryFailures"><xsl:value-of select="failures"/></span>
        <xsl:text> failed, </xsl:text>
        <span class="count error" id="summaryErrors"><xsl:value-of select="exceptionErrors"/></span>
        <xsl:text> with exceptions</xsl:text>
      </p>
      <table class="values">
        <xsl:for-each select="*">
          <tr data-statistic="{local-name()}">
            <xsl:if test="local-name() != 'noOfTests' and number(.) &gt; 0">
              <xsl:attribute name="class">bad</xsl:attribute>
            </xsl:if>
            <th><xsl:value-of select="local-name()"/></th>
            <td class="number"><xsl:value-of select="."/></td>
          </tr>
        </xsl:for-each>
      </table>
    </div>
  </xsl:template>

  <!-- Configuration -->

  <xsl:template match="reportConfig">
    <div id="configuration" class="block configuration">
      <h2>Configuration</h2>
      <table class="values">
        <xsl:for-each select="*[not(*)]">
          <tr data-config="{local-name()}">
            <th><xsl:value-of select="local-name()"/></th>
            <td><xsl:value-of select="."/></td>
          </tr>
        </xsl:for-each>
      </table>
      <xsl:for-each select="*[*]">
        <h3><xsl:value-of select="local-name()"/></h3>
        <xsl:apply-templates select="." mode="tree"/>
      </xsl:for-each>
    </div>
  </xsl:template>

  <!-- Group results -->

  <xsl:template name="groupResults">
    <xsl:if test="$main/groupResult">
      <div id="groupResults" class="block groupResults">
        <h2>Group results</h2>
        <table class="overview">
          <tr>
            <th>group</th><th>status</th><th>test cases</th><th>passed</th><th>failed</th>
            <th>errors</th><th>functions</th><th>failed sections</th>
          </tr>
          <xsl:for-each select="$main/groupResult">
            <xsl:variable name="status">
              <xsl:call-template name="groupStatus"/>
            </xsl:variable>
            <tr class="{$status}" data-group-id="{id}">
              <td><a href="#group-{count(preceding-sibling::groupResult) + 1}"><xsl:value-of select="id"/></a></td>
              <td class="status"><xsl:value-of select="$status"/></td>
              <td class="number"><xsl:value-of select="resultData/noOfTestCasesInGroup"/></td>
              <td class="number"><xsl:value-of select="resultData/passedTestCases"/></td>
              <td class="number"><xsl:value-of select="resultData/failedTestCases"/></td>
              <td class="number"><xsl:value-of select="resultData/errorTestCases"/></td>
              <td class="number"><xsl:value-of select="resultData/noOfFunctionsInGroup"/></td>
              <td><xsl:value-of select="failedSections"/></td>
            </tr>
          </xsl:for-each>
        </table>
        <xsl:apply-templates select="$main/groupResult"/>
      </div>
    </xsl:if>
  </xsl:template>

  <xsl:template name="groupStatus">
    <xsl:variable name="isException">
      <xsl:call-template name="isTrue"><xsl:with-param name="value" select="isGroupException"/></xsl:call-template>
    </xsl:variable>
    <xsl:variable name="isError">
      <xsl:call-template name="isTrue"><xsl:with-param name="value" select="isGroupError"/></xsl:call-template>
    </xsl:variable>
    <xsl:choose>
      <xsl:when test="$isException = '1'">error</xsl:when>
      <xsl:when test="$isError = '1'">failed</xsl:when>
      <xsl:otherwise>passed</xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="groupResult">
    <xsl:variable name="status">
      <xsl:call-template name="groupStatus"/>
    </xsl:variable>
    <xsl:variable name="data" select="resultData"/>
    <div id="group-{count(preceding-sibling::groupResult) + 1}" class="result groupResult {$status}" data-group-id="{id}" data-status="{$status}">
      <h3>
        <span class="id"><xsl:value-of select="id"/></span>
        <xsl:text> </xsl:text>
        <span class="status"><xsl:value-of select="$status"/></span>
      </h3>
      <xsl:if test="string(desc)">
        <p class="description"><xsl:value-of select="desc"/></p>
      </xsl:if>
      <xsl:if test="string(resultComment)">
        <p class="comment"><xsl:value-of select="resultComment"/></p>
      </xsl:if>
      <xsl:if test="string($data/exception)">
        <pre class="exception"><xsl:value-of select="$data/exception"/></pre>
      </xsl:if>
      <xsl:if test="string(failedSections)">
        <p class="failedSections">Failed sections: <xsl:value-of select="failedSections"/></p>
      </xsl:if>
      <table class="counts">
        <tr><th></th><th>in group</th><th>with tests</th><th>passed</th><th>failed</th><th>errors</th></tr>
        <tr data-counts="testCases">
          <th>test cases</th>
          <td class="number"><xsl:value-of select="$data/noOfTestCasesInGroup"/></td>
          <td></td>
          <xsl:call-template name="countCells">
            <xsl:with-param name="passed" select="$data/passedTestCases"/>
            <xsl:with-param name="failed" select="$data/failedTestCases"/>
            <xsl:with-param name="errors" select="$data/errorTestCases"/>
          </xsl:call-template>
        </tr>
        <tr data-counts="functions">
          <th>functions</th>
          <td class="number"><xsl:value-of select="$data/noOfFunctionsInGroup"/></td>
          <td class="number"><xsl:value-of select="$data/funcsWTestCases"/></td>
          <xsl:call-template name="countCells">
            <xsl:with-param name="passed" select="$data/passedFunctions"/>
            <xsl:with-param name="failed" select="$data/failedFunctions"/>
            <xsl:with-param name="errors" select="$data/errorFunctions"/>
          </xsl:call-template>
        </tr>
        <tr data-counts="modules">
          <th>modules</th>
          <td class="number"><xsl:value-of select="$data/noOfModulesInGroup"/></td>
          <td class="number"><xsl:value-of select="$data/modulesWTestCases"/></td>
          <xsl:call-template name="countCells">
            <xsl:with-param name="passed" select="$data/passedModules"/>
            <xsl:with-param name="failed" select="$data/failedModules"/>
            <xsl:with-param name="errors" select="$data/errorModules"/>
          </xsl:call-template>
        </tr>
        <tr data-counts="partitions">
          <th>partitions</th>
          <td class="number"><xsl:value-of select="$data/noOfPartitionsInGroup"/></td>
          <td class="number"><xsl:value-of select="$data/partitionsWTestCases"/></td>
          <xsl:call-template name="countCells">
            <xsl:with-param name="passed" select="$data/passedPartitions"/>
            <xsl:with-param name="failed" select="$data/failedPartitions"/>
            <xsl:with-param name="errors" select="$data/errorPartitions"/>
          </xsl:call-template>
        </tr>
      </table>
      <xsl:if test="$data/minTestCasesForFunc">
        <p class="perFunction">
          <xsl:text>Test cases per function: min </xsl:text>
          <xsl:value-of select="$data/minTestCasesForFunc"/>
          <xsl:text>, average </xsl:text>
          <xsl:value-of select="$data/avgTestCasesForFunc"/>
          <xsl:text>, max </xsl:text>
          <xsl:value-of select="$data/maxTestCasesForFunc"/>
        </p>
      </xsl:if>
      <xsl:if test="$data/funcStats/item">
        <table class="funcStats">
          <tr>
            <th>function</th><th>passed</th><th>failed</th><th>errors</th>
            <th>bytes</th><th>executed</th><th>conditions</th><th>true</th><th>false</th><th>both</th>
            <th>executions</th>
          </tr>
          <xsl:for-each select="$data/funcStats/item">
            <tr data-function="{qualFuncName}">
              <td>
                <xsl:call-template name="functionName">
                  <xsl:with-param name="name" select="qualFuncName"/>
                </xsl:call-template>
              </td>
              <xsl:call-template name="countCells">
                <xsl:with-param name="passed" select="passedTestCases"/>
                <xsl:with-param name="failed" select="failedTestCases"/>
                <xsl:with-param name="errors" select="errorTestCases"/>
              </xsl:call-template>
              <td class="number"><xsl:value-of select="cvrgBytesAll"/></td>
              <td class="number"><xsl:value-of select="cvrgBytesExecuted"/></td>
              <td class="number"><xsl:value-of select="cvrgCondAll"/></td>
              <td class="number"><xsl:value-of select="cvrgCondTrue"/></td>
              <td class="number"><xsl:value-of select="cvrgCondFalse"/></td>
              <td class="number"><xsl:value-of select="cvrgCondBoth"/></td>
              <td class="number"><xsl:value-of select="cvrgExecutionCount"/></td>
            </tr>
          </xsl:for-each>
        </table>
      </xsl:if>
      <xsl:for-each select="$data/coverageAll | $data/coverageTestedOnly">
        <xsl:call-template name="section">
          <xsl:with-param name="isFailed">
            <xsl:call-template name="isTrue"><xsl:with-param name="value" select="isError"/></xsl:call-template>
          </xsl:with-param>
        </xsl:call-template>
      </xsl:for-each>
      <xsl:for-each select="filter | $data/testCasesPerModule | $data/testCasesPerPartition |
                            $data/scriptErrors | $data/scriptOutput | $data/analyzerFile | $data/cvrgExportFile |
                            $data/diagrams | $data/resultComment | $data/defaultDownloadFile">
        <xsl:call-template name="section">
          <xsl:with-param name="isFailed">
            <xsl:if test="local-name() = 'scriptErrors'">1</xsl:if>
          </xsl:with-param>
        </xsl:call-template>
      </xsl:for-each>
    </div>
  </xsl:template>

  <xsl:template name="countCells">
    <xsl:param name="passed"/>
    <xsl:param name="failed"/>
    <xsl:param name="errors"/>
    <td class="number passed"><xsl:value-of select="$passed"/></td>
    <td class="number failed">
      <xsl:if test="number($failed) &gt; 0"><xsl:attribute name="class">number failed bad</xsl:attribute></xsl:if>
      <xsl:value-of select="$failed"/>
    </td>
    <td class="number error">
      <xsl:if test="number($errors) &gt; 0"><xsl:attribute name="class">number error bad</xsl:attribute></xsl:if>
      <xsl:value-of select="$errors"/>
    </td>
  </xsl:template>

  <!-- Test results -->

  <xsl:template name="testResults">
    <div id="testResults" class="block testResults">
      <h2>Test results</h2>
      <table class="overview">
        <tr><th>test</th><th>function</th><th>status</th><th>failed sections</th></tr>
        <xsl:for-each select="$main/testResult">
          <xsl:variable name="status">
            <xsl:call-template name="testStatus"/>
          </xsl:variable>
          <tr class="{$status}" data-test-id="{testId}" data-status="{$status}">
            <td><a href="#test-{count(preceding-sibling::testResult) + 1}"><xsl:value-of select="testId"/></a></td>
            <td>
              <xsl:call-template name="functionName">
                <xsl:with-param name="name" select="function"/>
              </xsl:call-template>
            </td>
            <td class="status"><xsl:value-of select="$status"/></td>
            <td><xsl:call-template name="failedSectionNames"/></td>
          </tr>
        </xsl:for-each>
      </table>
      <xsl:choose>
        <xsl:when test="$isHidePassedTests">
          <xsl:apply-templates select="$main/testResult[isError = '1' or isException = '1']"/>
        </xsl:when>
        <xsl:otherwise>
          <xsl:apply-templates select="$main/testResult"/>
        </xsl:otherwise>
      </xsl:choose>
    </div>
  </xsl:template>

  <xsl:template name="testStatus">
    <xsl:choose>
      <xsl:when test="isException = '1' or isException = 'true'">error</xsl:when>
      <xsl:when test="isError = '1' or isError = 'true'">failed</xsl:when>
      <xsl:otherwise>passed</xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- Whether a part of a test result failed: by its flag in a full report;
       an errors-only report has no flags and writes failing parts only,
       except the expression lists, which it writes whole. -->
  <xsl:template name="isPartFailed">
    <xsl:param name="part" select="."/>
    <xsl:variable name="result" select="$part/.."/>
    <xsl:variable name="name" select="local-name($part)"/>
    <xsl:variable name="flags"
                  select="$result/*[($name = 'preConditionResults' and local-name() = 'isPreConditionError') or
                                    ($name = 'assertResults' and local-name() = 'isExprError') or
                                    ($name = 'coverage' and local-name() = 'isCoverageError') or
                                    (($name = 'profiler' or $name = 'codeProfiler') and local-name() = 'isProfilerCodeError') or
                                    (($name = 'profiler' or $name = 'dataProfiler') and local-name() = 'isProfilerDataError') or
                                    ($name = 'scriptErrors' and local-name() = 'isScriptError') or
                                    ($name = 'stubResults' and local-name() = 'isStubError') or
                                    ($name = 'testPoints' and local-name() = 'isTestPointError') or
                                    ($name = 'stackUsage' and local-name() = 'isStackUsageError')]"/>
    <xsl:choose>
      <xsl:when test="$flags">
        <xsl:if test="$flags[. = '1' or . = 'true']">1</xsl:if>
      </xsl:when>
      <xsl:when test="$name = 'preConditionResults' or $name = 'assertResults'">
        <xsl:if test="$part/item[isError = 'true' or isError = '1']">1</xsl:if>
      </xsl:when>
      <xsl:when test="$name = 'codeProfiler' or $name = 'dataProfiler' or $name = 'coverage'">
        <xsl:if test="$part/*">1</xsl:if>
      </xsl:when>
      <xsl:when test="$name = 'scriptErrors' or $name = 'stubResults' or $name = 'testPoints' or
                      $name = 'stackUsage'">1</xsl:when>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="partLabel">
    <xsl:param name="name"/>
    <xsl:choose>
      <xsl:when test="$name = 'preConditionResults'">Pre-conditions</xsl:when>
      <xsl:when test="$name = 'assertResults'">Assertions</xsl:when>
      <xsl:when test="$name = 'coverage'">Coverage</xsl:when>
      <xsl:when test="$name = 'profiler'">Profiler</xsl:when>
      <xsl:when test="$name = 'codeProfiler'">Profiler code</xsl:when>
      <xsl:when test="$name = 'dataProfiler'">Profiler data</xsl:when>
      <xsl:when test="$name = 'scriptErrors'">Script errors</xsl:when>
      <xsl:when test="$name = 'scriptOutput'">Script output</xsl:when>
      <xsl:when test="$name = 'stubResults'">Stubs</xsl:when>
      <xsl:when test="$name = 'testPoints'">Test points</xsl:when>
      <xsl:when test="$name = 'stackUsage'">Stack usage</xsl:when>
      <xsl:when test="$name = 'log'">Log</xsl:when>
      <xsl:when test="$name = 'trace'">Trace</xsl:when>
      <xsl:when test="$name = 'diagrams'">Diagrams</xsl:when>
      <xsl:when test="$name = 'tests'">Test specification</xsl:when>
      <xsl:otherwise><xsl:value-of select="$name"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- The failing parts of the current test result, as labels. -->
  <xsl:template name="failedSectionNames">
    <xsl:if test="isTargetExceptionError = '1' or isTargetExceptionError = 'true'">
      <span class="failedSection" data-section="targetException">Target exception</span>
      <xsl:text> </xsl:text>
    </xsl:if>
    <xsl:if test="isException = '1' or isException = 'true'">
      <span class="failedSection" data-section="exception">Exception</span>
      <xsl:text> </xsl:text>
    </xsl:if>
    <xsl:for-each select="*[*]">
      <xsl:variable name="isFailed">
        <xsl:call-template name="isPartFailed"/>
      </xsl:variable>
      <xsl:if test="$isFailed = '1'">
        <span class="failedSection" data-section="{local-name()}">
          <xsl:call-template name="partLabel">
            <xsl:with-param name="name" select="local-name()"/>
          </xsl:call-template>
        </span>
        <xsl:text> </xsl:text>
      </xsl:if>
    </xsl:for-each>
  </xsl:template>

  <xsl:template match="testResult">
    <xsl:variable name="status">
      <xsl:call-template name="testStatus"/>
    </xsl:variable>
    <div id="test-{count(preceding-sibling::testResult) + 1}" class="result testResult {$status}" data-test-id="{testId}" data-status="{$status}">
      <h3>
        <span class="id"><xsl:value-of select="testId"/></span>
        <xsl:text> </xsl:text>
        <span class="function">
          <xsl:call-template name="functionName">
            <xsl:with-param name="name" select="function"/>
          </xsl:call-template>
        </span>
        <xsl:text> </xsl:text>
        <span class="status"><xsl:value-of select="$status"/></span>
      </h3>
      <xsl:if test="string(description)">
        <p class="description"><xsl:value-of select="description"/></p>
      </xsl:if>
      <table class="values">
        <xsl:for-each select="tags | baseTests | resultComment">
          <xsl:if test="string(.)">
            <tr><th><xsl:value-of select="local-name()"/></th><td><xsl:value-of select="."/></td></tr>
          </xsl:if>
        </xsl:for-each>
      </table>
      <xsl:if test="$status != 'passed'">
        <p class="failedSections">
          <xsl:text>Failed: </xsl:text>
          <xsl:call-template name="failedSectionNames"/>
        </p>
      </xsl:if>
      <xsl:if test="isException = '1' or isException = 'true'">
        <pre class="exception"><xsl:value-of select="exceptionStr"/></pre>
      </xsl:if>
      <xsl:if test="isTargetExceptionError = '1' or isTargetExceptionError = 'true'">
        <p class="targetException bad">
          <xsl:choose>
            <xsl:when test="string(targetExceptionStr)"><xsl:value-of select="targetExceptionStr"/></xsl:when>
            <xsl:otherwise>Target exception was expected, but not thrown.</xsl:otherwise>
          </xsl:choose>
        </p>
      </xsl:if>
      <xsl:if test="string(tests)">
        <details class="section" data-section="tests">
          <summary>Test specification</summary>
          <pre><xsl:value-of select="tests"/></pre>
        </details>
      </xsl:if>
      <xsl:for-each select="*[*]">
        <xsl:call-template name="section">
          <xsl:with-param name="isFailed">
            <xsl:call-template name="isPartFailed"/>
          </xsl:with-param>
        </xsl:call-template>
      </xsl:for-each>
    </div>
  </xsl:template>

  <!-- One part of a result, open when it failed. -->
  <xsl:template name="section">
    <xsl:param name="isFailed"/>
    <details data-section="{local-name()}">
      <xsl:attribute name="class">
        <xsl:text>section</xsl:text>
        <xsl:if test="$isFailed = '1'"> failedSection</xsl:if>
      </xsl:attribute>
      <xsl:if test="$isFailed = '1'">
        <xsl:attribute name="open">open</xsl:attribute>
      </xsl:if>
      <summary>
        <xsl:call-template name="partLabel">
          <xsl:with-param name="name" select="local-name()"/>
        </xsl:call-template>
      </summary>
      <xsl:apply-templates select="." mode="section"/>
    </details>
  </xsl:template>

  <xsl:template match="*" mode="section">
    <xsl:apply-templates select="." mode="tree"/>
  </xsl:template>

  <!-- Coverage of a test: per function each criterion with its expected and
       measured percentage, marked failed by its own flag; a group's coverage
       checks the same way. A full report writes fractions and flags; an
       errors-only report writes percentages and only the failing criteria. -->
  <xsl:template match="testResult/coverage" mode="section">
    <xsl:apply-templates select="files"/>
    <xsl:for-each select="results/item | item">
      <xsl:call-template name="coverageTable"/>
    </xsl:for-each>
  </xsl:template>

  <xsl:template match="coverageAll | coverageTestedOnly" mode="section">
    <xsl:call-template name="coverageTable"/>
  </xsl:template>

  <xsl:template name="coverageTable">
    <xsl:variable name="isFull" select="boolean(isError)"/>
    <table class="coverage" data-function="{funcName}">
      <caption>
        <xsl:call-template name="functionName">
          <xsl:with-param name="name" select="funcName"/>
        </xsl:call-template>
      </caption>
      <tr><th>criterion</th><th>expected</th><th>measured</th><th>result</th></tr>
      <xsl:for-each select="bytesExecuted | sourceLinesExecuted | branchesExecuted | branchesTaken |
                            branchesNotTaken | branchesBoth">
        <xsl:variable name="name" select="local-name()"/>
        <xsl:variable name="flagName" select="concat('is', translate(substring($name, 1, 1), 'bs', 'BS'),
                                                     substring($name, 2), 'Error')"/>
        <xsl:variable name="isFailed" select="not($isFull) or ../*[local-name() = $flagName] = '1' or
                                              ../*[local-name() = $flagName] = 'true'"/>
        <xsl:variable name="scale">
          <xsl:choose>
            <xsl:when test="$isFull">100</xsl:when>
            <xsl:otherwise>1</xsl:otherwise>
          </xsl:choose>
        </xsl:variable>
        <xsl:variable name="status">
          <xsl:choose>
            <xsl:when test="$isFailed">failed</xsl:when>
            <xsl:otherwise>passed</xsl:otherwise>
          </xsl:choose>
        </xsl:variable>
        <tr data-criterion="{$name}" data-status="{$status}">
          <xsl:if test="$isFailed">
            <xsl:attribute name="class">bad</xsl:attribute>
          </xsl:if>
          <th>
            <xsl:call-template name="criterionLabel">
              <xsl:with-param name="name" select="$name"/>
            </xsl:call-template>
          </th>
          <td class="number expected">
            <xsl:call-template name="percent">
              <xsl:with-param name="value" select="expected * $scale"/>
            </xsl:call-template>
          </td>
          <td class="number measured">
            <xsl:call-template name="percent">
              <xsl:with-param name="value" select="measuredRel * $scale"/>
            </xsl:call-template>
            <xsl:call-template name="coverageCount"/>
          </td>
          <td class="outcome"><xsl:value-of select="$status"/></td>
        </tr>
      </xsl:for-each>
    </table>
  </xsl:template>

  <!-- Profiler of a test: per area the rows that have limits; every other
       measured value collapsed into one table of time kinds. A full report
       nests the areas in profiler, an errors-only report writes its failing
       areas directly and empties the rows without a failure. -->
  <xsl:template match="testResult/profiler" mode="section">
    <xsl:apply-templates select="files"/>
    <xsl:apply-templates select="codeProfiler/item | dataProfiler/item" mode="profilerArea"/>
  </xsl:template>

  <xsl:template match="testResult/codeProfiler | testResult/dataProfiler" mode="section">
    <xsl:apply-templates select="item" mode="profilerArea"/>
  </xsl:template>

  <xsl:template match="item" mode="profilerArea">
    <xsl:variable name="measured" select="measuredProfilerResults/item"/>
    <xsl:variable name="limited" select="$measured/*/*[string(expectedLowerBound) or string(expectedUpperBound)] |
                                         $measured/hits[string(expectedLowerBound) or string(expectedUpperBound)]"/>
    <xsl:variable name="unlimited" select="$measured/*/*[measuredTime and
                                           not(string(expectedLowerBound) or string(expectedUpperBound))] |
                                           $measured/hits[measuredTime and
                                           not(string(expectedLowerBound) or string(expectedUpperBound))]"/>
    <div class="profilerArea" data-area="{funcName | varName}">
      <h4>
        <xsl:choose>
          <xsl:when test="funcName">
            <xsl:call-template name="functionName">
              <xsl:with-param name="name" select="funcName"/>
            </xsl:call-template>
          </xsl:when>
          <xsl:otherwise>
            <xsl:call-template name="functionName">
              <xsl:with-param name="name" select="varName"/>
            </xsl:call-template>
          </xsl:otherwise>
        </xsl:choose>
        <xsl:if test="string(specifiedValue)">
          <span class="areaValue"> = <xsl:value-of select="specifiedValue"/></span>
        </xsl:if>
      </h4>
      <xsl:choose>
        <xsl:when test="$limited">
          <table class="profilerLimits">
            <tr><th>limit</th><th>lower bound</th><th>upper bound</th><th>measured</th><th>result</th></tr>
            <xsl:for-each select="$limited">
              <xsl:variable name="kind">
                <xsl:if test="local-name() != 'hits'"><xsl:value-of select="local-name(..)"/></xsl:if>
              </xsl:variable>
              <tr data-limit="{normalize-space(concat($kind, ' ', local-name()))}">
                <xsl:attribute name="data-status">
                  <xsl:choose>
                    <xsl:when test="result = 'ERR_NONE'">passed</xsl:when>
                    <xsl:otherwise>failed</xsl:otherwise>
                  </xsl:choose>
                </xsl:attribute>
                <xsl:if test="result != 'ERR_NONE'">
                  <xsl:attribute name="class">bad</xsl:attribute>
                </xsl:if>
                <th>
                  <xsl:if test="string($kind)">
                    <xsl:call-template name="profilerLabel">
                      <xsl:with-param name="name" select="$kind"/>
                    </xsl:call-template>
                    <xsl:text>, </xsl:text>
                  </xsl:if>
                  <xsl:call-template name="profilerLabel">
                    <xsl:with-param name="name" select="local-name()"/>
                  </xsl:call-template>
                </th>
                <td class="number"><xsl:value-of select="expectedLowerBound"/></td>
                <td class="number"><xsl:value-of select="expectedUpperBound"/></td>
                <td class="number">
                  <xsl:call-template name="profilerTime">
                    <xsl:with-param name="value" select="measuredTime"/>
                  </xsl:call-template>
                </td>
                <td class="outcome">
                  <xsl:call-template name="profilerLabel">
                    <xsl:with-param name="name" select="result"/>
                  </xsl:call-template>
                </td>
              </tr>
            </xsl:for-each>
          </table>
        </xsl:when>
        <xsl:otherwise>
          <p class="note">No limits set.</p>
        </xsl:otherwise>
      </xsl:choose>
      <xsl:if test="$unlimited">
        <details class="allValues">
          <summary>All measured values</summary>
          <xsl:variable name="kinds" select="$measured/*[*][local-name() != 'hits']"/>
          <table class="profilerValues">
            <tr>
              <th></th>
              <xsl:for-each select="$kinds">
                <th>
                  <xsl:call-template name="profilerLabel">
                    <xsl:with-param name="name" select="local-name()"/>
                  </xsl:call-template>
                </th>
              </xsl:for-each>
            </tr>
            <xsl:for-each select="$kinds[1]/*[measuredTime]">
              <xsl:variable name="time" select="local-name()"/>
              <tr>
                <th>
                  <xsl:call-template name="profilerLabel">
                    <xsl:with-param name="name" select="$time"/>
                  </xsl:call-template>
                </th>
                <xsl:for-each select="$kinds">
                  <td class="number">
                    <xsl:call-template name="profilerTime">
                      <xsl:with-param name="value" select="*[local-name() = $time]/measuredTime"/>
                    </xsl:call-template>
                  </td>
                </xsl:for-each>
              </tr>
            </xsl:for-each>
          </table>
          <xsl:if test="$measured/hits/measuredTime">
            <p class="hits">hits: <xsl:value-of select="$measured/hits/measuredTime"/></p>
          </xsl:if>
        </details>
      </xsl:if>
    </div>
  </xsl:template>

  <!-- A measured time; -1 stands for a time that was not measured. -->
  <xsl:template name="profilerTime">
    <xsl:param name="value"/>
    <xsl:choose>
      <xsl:when test="$value = '-1'">/</xsl:when>
      <xsl:otherwise><xsl:value-of select="$value"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="profilerLabel">
    <xsl:param name="name"/>
    <xsl:choose>
      <xsl:when test="$name = 'netTimeStatus'">net time</xsl:when>
      <xsl:when test="$name = 'grossTimeStatus'">gross time</xsl:when>
      <xsl:when test="$name = 'callTimeStatus'">call time</xsl:when>
      <xsl:when test="$name = 'periodTimeStatus'">period</xsl:when>
      <xsl:when test="$name = 'outsideTimeStatus'">outside time</xsl:when>
      <xsl:when test="$name = 'hits'">hits</xsl:when>
      <xsl:when test="$name = 'minTime'">min</xsl:when>
      <xsl:when test="$name = 'maxTime'">max</xsl:when>
      <xsl:when test="$name = 'averageTime'">average</xsl:when>
      <xsl:when test="$name = 'totalTime'">total</xsl:when>
      <xsl:when test="$name = 'minStartTime'">min start</xsl:when>
      <xsl:when test="$name = 'minEndTime'">min end</xsl:when>
      <xsl:when test="$name = 'maxStartTime'">max start</xsl:when>
      <xsl:when test="$name = 'maxEndTime'">max end</xsl:when>
      <xsl:when test="$name = 'ERR_NONE'">passed</xsl:when>
      <xsl:when test="$name = 'ERR_MIN'">below lower bound</xsl:when>
      <xsl:when test="$name = 'ERR_MAX'">above upper bound</xsl:when>
      <xsl:when test="$name = 'ERR_BOTH'">out of bounds</xsl:when>
      <xsl:otherwise><xsl:value-of select="$name"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- The analyzer's files of a test, on one line. -->
  <xsl:template match="files">
    <p class="files">
      <xsl:for-each select="*[string(.)]">
        <xsl:if test="position() &gt; 1">, </xsl:if>
        <xsl:value-of select="local-name()"/>
        <xsl:text>: </xsl:text>
        <xsl:value-of select="."/>
      </xsl:for-each>
    </p>
  </xsl:template>

  <xsl:template name="criterionLabel">
    <xsl:param name="name"/>
    <xsl:choose>
      <xsl:when test="$name = 'bytesExecuted'">code (bytes executed)</xsl:when>
      <xsl:when test="$name = 'sourceLinesExecuted'">source lines executed</xsl:when>
      <xsl:when test="$name = 'branchesExecuted'">branches executed</xsl:when>
      <xsl:when test="$name = 'branchesTaken'">branches taken</xsl:when>
      <xsl:when test="$name = 'branchesNotTaken'">branches not taken</xsl:when>
      <xsl:when test="$name = 'branchesBoth'">branches taken both ways</xsl:when>
      <xsl:otherwise><xsl:value-of select="$name"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- A percentage with at most one decimal; a negative value stands for
       nothing to measure (no lines, no branches). -->
  <xsl:template name="percent">
    <xsl:param name="value"/>
    <xsl:choose>
      <xsl:when test="string(number($value)) = 'NaN' or $value &lt; 0">-</xsl:when>
      <xsl:otherwise><xsl:value-of select="format-number($value, '0.#')"/> %</xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- The measured count of a criterion and what it counts of, where the
       report has them. -->
  <xsl:template name="coverageCount">
    <xsl:variable name="all">
      <xsl:choose>
        <xsl:when test="local-name() = 'bytesExecuted'"><xsl:value-of select="../bytesAll"/></xsl:when>
        <xsl:when test="local-name() = 'sourceLinesExecuted'"><xsl:value-of select="../sourceLinesAll"/></xsl:when>
        <xsl:otherwise><xsl:value-of select="../branchesAll"/></xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xsl:if test="number(measuredAbs) &gt;= 0 and number($all) &gt; 0">
      <span class="count"> (<xsl:value-of select="measuredAbs"/> of <xsl:value-of select="$all"/>)</span>
    </xsl:if>
  </xsl:template>

  <!-- Any part of a result as nested tables: map entries and pairs by key,
       sequence items by number. -->

  <xsl:template match="*" mode="tree">
    <xsl:choose>
      <xsl:when test="*">
        <table class="tree">
          <xsl:apply-templates select="*" mode="row"/>
        </table>
      </xsl:when>
      <xsl:otherwise>
        <span class="value"><xsl:value-of select="."/></span>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="*" mode="row">
    <tr>
      <xsl:call-template name="rowClass"/>
      <th><xsl:value-of select="local-name()"/></th>
      <td><xsl:apply-templates select="." mode="tree"/></td>
    </tr>
  </xsl:template>

  <xsl:template match="item" mode="row">
    <tr>
      <xsl:call-template name="rowClass"/>
      <th><xsl:value-of select="position()"/></th>
      <td><xsl:apply-templates select="." mode="tree"/></td>
    </tr>
  </xsl:template>

  <xsl:template match="pair" mode="row">
    <tr>
      <xsl:call-template name="rowClass"/>
      <th><xsl:value-of select="key"/></th>
      <td><xsl:apply-templates select="value" mode="tree"/></td>
    </tr>
  </xsl:template>

  <!-- Rows whose own error flag or check result says failure are marked. -->
  <xsl:template name="rowClass">
    <xsl:variable name="value" select="normalize-space(.)"/>
    <xsl:if test="isError = '1' or isError = 'true' or
                  (not(*) and starts-with(local-name(), 'is') and contains(local-name(), 'Error') and
                   ($value = '1' or $value = 'true')) or
                  (not(*) and starts-with($value, 'ERR_') and $value != 'ERR_NONE')">
      <xsl:attribute name="class">bad</xsl:attribute>
    </xsl:if>
  </xsl:template>

</xsl:stylesheet>
