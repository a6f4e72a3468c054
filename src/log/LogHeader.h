#pragma once
// The lines that open a log, below its first line: what tells two logs
// apart and what an administrator asks first of a run.
#include "log/LogFile.h"
#include "platform/WindowPorts.h"

// Below the separator of a log that holds runs before: the launcher's file
// version from its version resource, the local date and time with the offset
// from UTC, the system's version, whether the process runs elevated, the
// computer and its DNS name, the account and its domain, the session, the
// current folder, the ANSI code page, who may read a log this run created,
// the name taken instead of pszAskedFor where that was in use, and the
// whole command line. The package folder (null when unknown) is the current
// folder of every program started.
void WriteLogHeader(CLogFile& log, Platform& sys, const char* pszAskedFor,
                    const char* pszPackageFolder);

// The process runs with an administrator's rights: elevated, or before
// Vista a member of Administrators.
bool IsElevated(ISecurityPort& security);

// "a.b.c.d" of a VS_VERSIONINFO resource's fixed part; false when the bytes
// are none.
bool AddFileVersion(CTextBuilder& text, const void* pData, uint32_t cbData);
