// Control exports of the stand-in connection library (prefix DuvalinkSim_),
// through which tests steer the simulated IDE instances. The SDK never uses
// them; tests find them with dlsym on the loaded library (see
// tests/support/simcontrol.h). Deterministic and thread-free: nothing here
// starts a thread or reaches a client except from inside a library call.
#pragma once

#include "duvalink.h"

extern "C" {

// Drops every instance, planned failure, held message and journal line and
// restores the default versions (IDE 9.12.288, server 0x11102). Clients that
// were attached notice the loss at their next call.
typedef void (*PFN_DuvalinkSim_Reset)();

// Creates a running IDE instance (workspace, instance id and host may be null
// or empty; an empty host is the local machine) and returns its synthetic
// process id and TCP port. Returns 0.
typedef int (*PFN_DuvalinkSim_CreateInstance)(const char *workspace, const char *instanceId, const char *host,
                                               DWORD *processId, WORD *tcpPort);

// The number of running instances; whether the process id is one of them.
typedef int (*PFN_DuvalinkSim_InstanceCount)();
typedef int (*PFN_DuvalinkSim_HasInstance)(DWORD processId);

// The number of cores of an instance's target (1 by default); -1 when the
// process id is unknown. Core k > 0 has the workspace of the primary core
// with "-core<k>" put before its extension.
typedef int (*PFN_DuvalinkSim_SetCoreCount)(DWORD processId, DWORD count);

// The version every instance reports through DuvalinkIDE3::GetInfo.
typedef void (*PFN_DuvalinkSim_SetIDEVersion)(BYTE major, BYTE minor, WORD build);

// The connection server's version that Attach reports.
typedef void (*PFN_DuvalinkSim_SetServerVersion)(DWORD version);

// The packed version that Duvalink_GetInfo reports (9.12.288, revision 0 by
// default): major in bits 27-31, minor 22-26, build 12-21, revision 2-8.
typedef void (*PFN_DuvalinkSim_SetLibraryVersion)(DWORD packedVersion);

// Makes the next call of the operation (named as "Duvalink::Attach",
// "DuvalinkIDE3::GetInfo", "Duvalink_CreateObject", ...) fail with the code;
// the IDE then holds the message (kind DUVALINK_S_MSG_FAIL), or none when
// the message is null or empty.
typedef void (*PFN_DuvalinkSim_FailNext)(const char *operation, HRESULT code, const char *message);

// The message the IDE holds, of kind DUVALINK_S_MSG_FAIL or
// DUVALINK_S_MSG_WARN; a null or empty text clears it.
typedef void (*PFN_DuvalinkSim_SetLastMessage)(HRESULT kind, const char *text);

// Breaks the connection of every client attached to the instance (0: to any
// instance). Each client is notified from inside its next library call,
// which answers DUVALINK_E_ROUTING; the instance keeps running.
typedef void (*PFN_DuvalinkSim_LoseConnection)(DWORD processId);

// The calls made so far, one line each: "Interface::Operation(arguments)".
// The text stays valid until the next call into the library.
typedef const char *(*PFN_DuvalinkSim_Journal)();
typedef void (*PFN_DuvalinkSim_ClearJournal)();

// Raises SIGINT in the calling thread at the start of the library call that
// many calls from now (1: the next; the calls the journal counts), as Ctrl-C
// would come at that moment; 0 drops the plan, as a reset does.
typedef void (*PFN_DuvalinkSim_InterruptAtCall)(DWORD calls);

// Reverts the options below the URL of an instance to their last committed
// values, as the IDE's options dialog does when cancelled. Returns 0, or -1
// for an unknown process id or an option that was never committed.
typedef int (*PFN_DuvalinkSim_RevertOptions)(DWORD processId, const char *url);

// The capability word that DuvalinkIDE3::GetInfo reports for an instance
// (0xF by default: debugging, trace, profiler, coverage); -1 for an unknown
// process id.
typedef int (*PFN_DuvalinkSim_SetCapabilities)(DWORD processId, DWORD capabilities);

// The next list-size request of DuvalinkIDE3::Option answers size whatever
// the list holds, as a faulty IDE might.
typedef void (*PFN_DuvalinkSim_OverrideNextListSize)(DWORD size);

// The next path request of DuvalinkIDE3::GetInfo fills the path of this
// kind (0x10 executable folder, 0x20 workspace file, 0x30 workspace folder)
// and flags it, whatever kind was asked for, as a faulty IDE might.
typedef void (*PFN_DuvalinkSim_AnswerNextPathAs)(DWORD kind);

// Stores text as the value of an instance's option (a URL such as
// "/IDE/Debug.DownloadFiles.DefaultFile") unchecked, whatever the option's
// type, as a faulty IDE might hold it; reads then give that text. Returns
// 0, -1 for an unknown process id, -2 for an unknown option or one that is
// not a value.
typedef int (*PFN_DuvalinkSim_SetRawOption)(DWORD processId, const char *url, const char *text);
// The simulated target of an instance (process id). Each returns 0, or -1
// when the process id is unknown.
//
// Compiles one C source text (named name, as a download file would be) and
// loads it with its code, as a download would, without the download lists;
// the CPU stops at the program's entry. -2 when the source does not
// compile: message (may be null) then holds the diagnostics, one per line,
// "file:line:column: text"; warnings never fail the load, and after a load
// message holds them ("file:line:column: warning: text").
typedef int (*PFN_DuvalinkSim_LoadProgram)(DWORD processId, const char *name, const char *source, char *message,
                                           DWORD messageSize);
// Cycles per simulated second (100 MHz at start; one instruction is one
// cycle), which the run requests' time-outs count in.
typedef int (*PFN_DuvalinkSim_SetClock)(DWORD processId, uint64_t hz);
// A register by name: r0 .. r15, fp, sp, lr, pc, psw. -2 for another name.
typedef int (*PFN_DuvalinkSim_ReadRegister)(DWORD processId, const char *name, DWORD *value);
// A 32-bit little-endian word as the program would read it; -2 when the
// program could not read it.
typedef int (*PFN_DuvalinkSim_ReadWord)(DWORD processId, DWORD address, DWORD *value);
// The source file and line of a code address of the loaded program; -2
// when no line holds the address.
typedef int (*PFN_DuvalinkSim_AddressSource)(DWORD processId, DWORD address, char *file, DWORD fileSize,
                                             DWORD *line);
// Instructions the instance's CPU executed so far (0 for an unknown instance).
typedef uint64_t (*PFN_DuvalinkSim_InstructionCount)(DWORD processId);
// Root objects of the plug-in interface (globals, stack frames, expression
// types, ...) that clients have not given back yet, over every instance.
typedef long (*PFN_DuvalinkSim_LiveEclipseRoots)();
// The CPU family (a CCPUInfo::cpu_ code) that DuvalinkDebug::GetInfo
// reports for an instance; nothing else changes (the memory map stays
// ARM's). 0, or -1 for an unknown process id.
typedef int (*PFN_DuvalinkSim_SetCPUFamily)(DWORD processId, WORD family);
// The folder of an existing path in which the instance's IDE host keeps its
// files: DuvalinkEclipse::RemoteFileOperation takes paths relative to it,
// and refuses paths that leave it. Null or empty: no host files. 0, -1 for
// an unknown process id, -2 when the folder does not exist.
typedef int (*PFN_DuvalinkSim_SetHostFolder)(DWORD processId, const char *folder);

// Adds to the catalogue of an instance's loaded program, until the next
// download, a symbol of a kind that no program of the C subset has: kind 1 a
// function name in scope (a text such as "ns", or null) of the first
// partition; kind 2 a type named name with the descriptor *type, in every
// partition. 0, -1 for an unknown process id, -2 without a loaded program
// or for another kind, a null name, an empty function name or a null type.
typedef int (*PFN_DuvalinkSim_AddCatalogueSymbol)(DWORD processId, DWORD kind, const char *scope, const char *name,
                                                  const solvane::SType2 *type);
// The next text that the plug-in interface writes into a caller's buffer
// (a register name of GetRegisterInfo, the error text of SFRValue), or a
// value that DuvalinkProject::Option reads out, fills
// the whole buffer without a terminator, as a faulty IDE might.
typedef void (*PFN_DuvalinkSim_FillNextTextBuffer)();

// After each later stop of a recording, a document of the instance stays
// busy (status DUVALINK_S_STATUS_1) for this many status queries before it
// is idle; 0 (the default) makes it idle at once. 0, or -1 for an unknown
// process id.
typedef int (*PFN_DuvalinkSim_SetDocumentBusy)(DWORD processId, DWORD statusQueries);
// One row of an instance's HIL channel table. The channel's word is at
// 0x40000300 + 4 * its row.
struct DuvalinkSimHILChannel {
    const char *m_pszName;
    const char *m_pszQualifiedName;  // the path of the channel; null or empty: the name
    const char *m_pszUnit;           // null: none
    DWORD m_dwType;                  // IHILChannel::mc_cit_DIN .. mc_cit_AOUT
    DWORD m_dwFlags;                 // IHILChannel::mc_fl_Available and any other bits
    double m_dAMin;                  // an analog value's range when m_dAMin < m_dAMax
    double m_dAMax;
};
// Replaces the channel table of an instance's HIL unit by count rows (0: a
// unit without channels); a null table removes the HIL module, so that
// DuvalinkHIL::GetInfo answers DUVALINK_E_NOT_AVAILABLE. The words keep
// what they hold. 0, -1 for an unknown process id, -2 for a table the
// peripheral region can not hold, a null or empty name, another type or a
// path used twice.
typedef int (*PFN_DuvalinkSim_SetHILChannels)(DWORD processId, const DuvalinkSimHILChannel *channels, DWORD count);
// The information objects of an instance's HIL unit that clients have not
// given back yet; -1 for an unknown process id.
typedef int (*PFN_DuvalinkSim_LiveHILInfos)(DWORD processId);
// The build status record that the next DuvalinkProject::GetStatus of an
// instance reports, once, whatever the last build left (state 0 idle, 1 idle
// with errors, 2 configuration error, 3 active). 0, or -1 for an unknown
// process id.
typedef int (*PFN_DuvalinkSim_SetNextProjectStatus)(DWORD processId, DWORD state, DWORD numErrors,
                                                    DWORD numWarnings);
// How an instance's data-acquisition unit answers from now on: with a
// sampleLength other than 0, every sample of a read reports that data length
// whatever it holds, as a faulty IDE might; with reverseBytes 1, memory items
// added later answer byte-order flag 1 and their samples carry the bytes
// reversed, as the unit of a big-endian target would. 0, or -1 for an
// unknown process id.
typedef int (*PFN_DuvalinkSim_SetDAQQuirks)(DWORD processId, BYTE sampleLength, BYTE reverseBytes);
// The next DuvalinkDebug::GetAddress answers this type, whatever the
// name's, as an IDE with other debug information (a 24-bit float) might.
typedef void (*PFN_DuvalinkSim_AnswerNextAddressTypeAs)(BYTE type, BYTE bitSize);
// The samples a trace buffer holds, for the recordings that start from now
// on (every instance; DuvalinkSim_Reset restores 65536). 0, or -2 for 0.
typedef int (*PFN_DuvalinkSim_SetTraceBufferSize)(DWORD samples);
// Option data descriptors and menu structures that clients have not given
// back yet (their last Release), over every instance.
typedef long (*PFN_DuvalinkSim_LiveOptionObjects)();

}  // extern "C"
