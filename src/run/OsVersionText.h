#pragma once
// The system's version in words, as the transcript and the log's header give
// it.
struct OsVersionInfo;
class CTextBuilder;

// "Windows NT 5.1 build 2600 Service Pack 3", or "unknown" without the
// system's answer.
void AddOsVersionText(CTextBuilder& text, const OsVersionInfo* pInfo);
