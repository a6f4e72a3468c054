#pragma once
// The lines that open a log, below its first line: what tells two logs
// apart and what an administrator asks first of a run.
#include "app/LogFile.h"

// The launcher's file version from its version resource, the local date and
// time with the offset from UTC, the whole command line, the system's version
// and whether the process runs elevated.
void WriteLogHeader(CLogFile& log, Platform& sys);

// "a.b.c.d" of a VS_VERSIONINFO resource's fixed part; false when the bytes
// are none.
bool AddFileVersion(CTextBuilder& text, const void* pData, uint32_t cbData);
