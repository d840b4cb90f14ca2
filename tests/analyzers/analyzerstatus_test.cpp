// The status values decoded from the result code of a document status query.
#include <gtest/gtest.h>

#include <string>

#include "analyzers/canalyzersessionstatus.h"
#include "analyzers/canalyzerstatus.h"
#include "analyzers/cdocumentstatus.h"
#include "duvalink.h"

using namespace velm;

namespace {

// Checks how the three status classes decode one 32-bit result code. Each constructor takes the
// raw DWORD, so these tests need neither a connection nor a simulated IDE. The status bits are the
// second lowest byte (code & 0xFF00). The return code is what stays when that byte is cleared.
// Each table row holds a code and its expected answers, and a loop builds the status object and
// compares every column. The last three tests do the same for the text form. The same bit means
// something different in each class, so a row cannot be moved between tables.
struct AnalyzerCase {
    DWORD m_dwCode;
    DWORD m_dwReturnCode;
    DWORD m_dwStatusBits;
    bool m_isActive;
    bool m_isBusy;
    bool m_isErrorInBuffer;
    bool m_isBufferOverrun;
    bool m_isLoading;
    bool m_isRecordingError;
    bool m_isWaiting;
    bool m_isDocumentEmpty;
    bool m_isOpening;
    // Covers only the failure bits: 0x100, 0x200 and 0x800 set it, while loading, waiting, empty
    // and opening do not.
    bool m_isError;
};

// A return code of 1 reads as active, and each nonzero return code in the table reads as busy.
// Status bits alone, such as 0x500, leave both false.
TEST(AnalyzerStatus, DecodesReturnCodeAndStatusBits)
{
    // Rows are positional and must follow the field order of AnalyzerCase. In 0x500 two bits are
    // set: 0x100 is the error in the buffer and 0x400 is loading. The error flag comes from 0x100,
    // since 0x400 in the third row leaves it false. The last row sets all bits: 0xFFFFFFFF splits
    // into 0xFFFF00FF and 0xFF00, and it is not active because the return code is no longer
    // exactly 1.
    const AnalyzerCase cases[] = {
        {0, 0, 0, false, false, false, false, false, false, false, false, false, false},
        {1, 1, 0, true, true, false, false, false, false, false, false, false, false},
        {DUVALINK_S_STATUS_1 | DuvalinkIDE::sfaLoading, DUVALINK_S_STATUS_1, 0x400, false, true, false, false, true,
         false, false, false, false, false},
        {DUVALINK_S_STATUS_4, 0x40004, 0, false, true, false, false, false, false, false, false, false, false},
        {0x500, 0, 0x500, false, false, true, false, true, false, false, false, false, true},
        {0x200, 0, 0x200, false, false, false, true, false, false, false, false, false, true},
        {0x800, 0, 0x800, false, false, false, false, false, true, false, false, false, true},
        {0x1000, 0, 0x1000, false, false, false, false, false, false, true, false, false, false},
        {0x2000, 0, 0x2000, false, false, false, false, false, false, false, true, false, false},
        {0x4000, 0, 0x4000, false, false, false, false, false, false, false, false, true, false},
        {0xFFFFFFFFu, 0xFFFF00FFu, 0xFF00, false, true, true, true, true, true, true, true, true, true},
    };
    for (const AnalyzerCase &c : cases) {
        // Without the code in the trace, a failed comparison would not tell which row it belongs
        // to.
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.m_dwCode);
        const CAnalyzerStatus status(c.m_dwCode);
        EXPECT_EQ(c.m_dwReturnCode, status.getReturnCode());
        EXPECT_EQ(c.m_dwStatusBits, status.getStatusBits());
        EXPECT_EQ(c.m_isActive, status.isActive());
        EXPECT_EQ(c.m_isBusy, status.isBusy());
        EXPECT_EQ(c.m_isErrorInBuffer, status.isErrorInBuffer());
        EXPECT_EQ(c.m_isBufferOverrun, status.isBufferOverrun());
        EXPECT_EQ(c.m_isLoading, status.isLoading());
        EXPECT_EQ(c.m_isRecordingError, status.isRecordingError());
        EXPECT_EQ(c.m_isWaiting, status.isWaiting());
        EXPECT_EQ(c.m_isDocumentEmpty, status.isDocumentEmpty());
        EXPECT_EQ(c.m_isOpening, status.isOpening());
        EXPECT_EQ(c.m_isError, status.isError());
    }
}

// Has no return code column, because the session test looks at the status bits and the predicates
// made from them.
struct SessionCase {
    DWORD m_dwCode;
    DWORD m_dwStatusBits;
    bool m_isRecorderIdle;
    bool m_isRecorderWaiting;
    bool m_isRecorderSampling;
    bool m_isUploading;
    bool m_isAnalyzing;
    bool m_isBufferOverrun;
    bool m_isErrorInTraceStream;
    bool m_isError;
};

// The recorder is idle when neither 0x100 nor 0x200 is set, so uploading (0x400) and analyzing
// (0x800) go together with an idle recorder.
TEST(AnalyzerSessionStatus, DecodesStatusBits)
{
    // 0x0300 shows that waiting and sampling are independent bits and can both be true. 0xFFFF00FF
    // has every bit outside the status byte set and must decode like 0.
    const SessionCase cases[] = {
        {0, 0, true, false, false, false, false, false, false, false},
        {0x0800, 0x0800, true, false, false, false, true, false, false, false},
        {0x8000, 0x8000, true, false, false, false, false, false, true, true},
        {0x4000, 0x4000, true, false, false, false, false, true, false, true},
        {0x0100, 0x0100, false, true, false, false, false, false, false, false},
        {0x0200, 0x0200, false, false, true, false, false, false, false, false},
        {0x0300, 0x0300, false, true, true, false, false, false, false, false},
        {0x0400, 0x0400, true, false, false, true, false, false, false, false},
        {0xFFFF00FFu, 0, true, false, false, false, false, false, false, false},
    };
    for (const SessionCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.m_dwCode);
        const CAnalyzerSessionStatus status(c.m_dwCode);
        EXPECT_EQ(c.m_dwStatusBits, status.getStatusBits());
        EXPECT_EQ(c.m_isRecorderIdle, status.isRecorderIdle());
        EXPECT_EQ(c.m_isRecorderWaiting, status.isRecorderWaiting());
        EXPECT_EQ(c.m_isRecorderSampling, status.isRecorderSampling());
        EXPECT_EQ(c.m_isUploading, status.isUploading());
        EXPECT_EQ(c.m_isAnalyzing, status.isAnalyzing());
        EXPECT_EQ(c.m_isBufferOverrun, status.isBufferOverrun());
        EXPECT_EQ(c.m_isErrorInTraceStream, status.isErrorInTraceStream());
        EXPECT_EQ(c.m_isError, status.isError());
    }
}

// One column for each of the bits 0x100, 0x200, 0x400 and 0x800, in that order.
struct DocumentCase {
    DWORD m_dwCode;
    DWORD m_dwStatusBits;
    bool m_isSerializing;
    bool m_isEmpty;
    bool m_isDirty;
    bool m_isCanStart;
};

TEST(DocumentStatus, DecodesStatusBits)
{
    // The row with DUVALINK_S_STATUS_1 mixes a return code with 0x0600. Only empty (0x200) and
    // dirty (0x400) may come out, so the return code must not leak into the status bits.
    const DocumentCase cases[] = {
        {0, 0, false, false, false, false},
        {0x0100, 0x0100, true, false, false, false},
        {0x0200, 0x0200, false, true, false, false},
        {0x0400, 0x0400, false, false, true, false},
        {0x0800, 0x0800, false, false, false, true},
        {DUVALINK_S_STATUS_1 | 0x0600, 0x0600, false, true, true, false},
        {0xFFFF00FFu, 0, false, false, false, false},
    };
    for (const DocumentCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.m_dwCode);
        const CDocumentStatus status(c.m_dwCode);
        EXPECT_EQ(c.m_dwStatusBits, status.getStatusBits());
        EXPECT_EQ(c.m_isSerializing, status.isSerializing());
        EXPECT_EQ(c.m_isEmpty, status.isEmpty());
        EXPECT_EQ(c.m_isDirty, status.isDirty());
        EXPECT_EQ(c.m_isCanStart, status.isCanStart());
    }
}

// Shared by the three text tests. The expected text has no line break after its last value.
struct TextCase {
    DWORD m_dwCode;
    const char *m_pszText;
};

// The text carries six predicates. Waiting, document empty, opening and the combined error flag
// are not in it, so they show only through the statusBits number.
TEST(AnalyzerStatus, TextListsPredicatesThenNumbersInUnsignedDecimal)
{
    // 0x0B00 is 0x800 + 0x200 + 0x100, printed as 2816. The last row guards the unsigned output:
    // 0xFFFF00FF must read 4294902015, where a signed conversion would print -65281.
    const TextCase cases[] = {
        {DUVALINK_S_STATUS_1 | 0x0400,
         "CAnalyzerStatus:\n  isLoading: 1\n  isActive: 0\n  isBusy: 1\n  isErrorInBuffer: 0\n"
         "  isBufferOverrun: 0\n  isRecordingError: 0\n  returnCode: 262145\n  statusBits: 1024"},
        {1,
         "CAnalyzerStatus:\n  isLoading: 0\n  isActive: 1\n  isBusy: 1\n  isErrorInBuffer: 0\n"
         "  isBufferOverrun: 0\n  isRecordingError: 0\n  returnCode: 1\n  statusBits: 0"},
        {0,
         "CAnalyzerStatus:\n  isLoading: 0\n  isActive: 0\n  isBusy: 0\n  isErrorInBuffer: 0\n"
         "  isBufferOverrun: 0\n  isRecordingError: 0\n  returnCode: 0\n  statusBits: 0"},
        {0x0B00,
         "CAnalyzerStatus:\n  isLoading: 0\n  isActive: 0\n  isBusy: 0\n  isErrorInBuffer: 1\n"
         "  isBufferOverrun: 1\n  isRecordingError: 1\n  returnCode: 0\n  statusBits: 2816"},
        {0xFFFFFFFFu,
         "CAnalyzerStatus:\n  isLoading: 1\n  isActive: 0\n  isBusy: 1\n  isErrorInBuffer: 1\n"
         "  isBufferOverrun: 1\n  isRecordingError: 1\n  returnCode: 4294902015\n  statusBits: 65280"},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.m_dwCode);
        EXPECT_EQ(c.m_pszText, CAnalyzerStatus(c.m_dwCode).toString());
    }
}

// The combined error flag is not printed, and the trace stream error comes before the buffer
// overrun, the reverse of the field order in SessionCase.
TEST(AnalyzerSessionStatus, TextListsPredicatesThenStatusBits)
{
    // 0x4700 is 0x4000 + 0x400 + 0x200 + 0x100 = 18176: overrun, uploading, sampling and waiting
    // at once, and therefore not idle.
    const TextCase cases[] = {
        {0x0800,
         "CAnalyzerSessionStatus:\n  isRecorderIdle: 1\n  isRecorderWaiting: 0\n  isRecorderSampling: 0\n"
         "  isUploading: 0\n  isAnalyzing: 1\n  isErrorInTraceStream: 0\n  isBufferOverrun: 0\n  statusBits: 2048"},
        {0x8000,
         "CAnalyzerSessionStatus:\n  isRecorderIdle: 1\n  isRecorderWaiting: 0\n  isRecorderSampling: 0\n"
         "  isUploading: 0\n  isAnalyzing: 0\n  isErrorInTraceStream: 1\n  isBufferOverrun: 0\n  statusBits: 32768"},
        {0x4700,
         "CAnalyzerSessionStatus:\n  isRecorderIdle: 0\n  isRecorderWaiting: 1\n  isRecorderSampling: 1\n"
         "  isUploading: 1\n  isAnalyzing: 0\n  isErrorInTraceStream: 0\n  isBufferOverrun: 1\n  statusBits: 18176"},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.m_dwCode);
        EXPECT_EQ(c.m_pszText, CAnalyzerSessionStatus(c.m_dwCode).toString());
    }
}

TEST(DocumentStatus, TextLeavesOutCanStart)
{
    // 0x0800 is the bit behind isCanStart. Every printed predicate is 0 for it, and only
    // statusBits: 2048 shows that it was set.
    const TextCase cases[] = {
        {0x0800, "CDocumentStatus:\n  isSerializing: 0\n  isEmpty: 0\n  isDirty: 0\n  statusBits: 2048"},
        {0x0700, "CDocumentStatus:\n  isSerializing: 1\n  isEmpty: 1\n  isDirty: 1\n  statusBits: 1792"},
        {0x0200, "CDocumentStatus:\n  isSerializing: 0\n  isEmpty: 1\n  isDirty: 0\n  statusBits: 512"},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.m_dwCode);
        EXPECT_EQ(c.m_pszText, CDocumentStatus(c.m_dwCode).toString());
    }
}

}  // namespace
