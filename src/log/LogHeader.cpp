/*
 * Builds the header that opens each run's log and answers two questions on the side: whether the
 * process is elevated, and what file version a version resource holds. WriteLogHeader gathers the
 * facts into one stack buffer, puts "unknown" where most of the queries fail, and hands the text
 * to the log in a single write. The command line follows in chunks, and EndLine closes it. The log
 * must be open by then, because CLogFile::Write does nothing without a file.
 */
#include "log/LogHeader.h"

#include "platform/PortHandles.h"
#include "platform/WindowPorts.h"
#include "run/OsVersionText.h"

namespace {
// VS_FIXEDFILEINFO follows the key "VS_VERSION_INFO" and its padding.
constexpr uint32_t kFixedInfoOffset = 40;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;

uint32_t ReadLe32(const unsigned char* p) {
    // Each byte is widened before its shift, so a top byte of 0x80 or more never reaches a signed
    // int's sign bit. Reading by bytes also works at any alignment.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Two digits at least.
void AddTwoDigits(CTextBuilder& text, uint32_t n) {
    if (n < 10)
        text.Add('0');
    text.AddDecimal(n);
}

// The date and time as 2026-12-15 19:25:07 +01:00: each part behind its
// separator.
void AddLocalTime(CTextBuilder& text, const LocalTime& t) {
    int32_t nOffset = t.nUtcOffsetMinutes;
    // Negated as unsigned, which is defined even for the lowest int32_t. An offset of -330 gives
    // 330, then 5 and 30, written as -05:30.
    uint32_t nMinutes =
        nOffset < 0 ? 0u - static_cast<uint32_t>(nOffset) : static_cast<uint32_t>(nOffset);
    const uint32_t parts[] = {t.nYear,   t.nMonth,  t.nDay,        t.nHour,
                              t.nMinute, t.nSecond, nMinutes / 60, nMinutes % 60};
    // The sign comes from the whole offset, not from its hours: -30 minutes has 0 hours and must
    // still read -00:30.
    const char separators[] = {'-', '-', ' ', ':', ':', nOffset < 0 ? '-' : '+', ':'};
    text.AddDecimal(parts[0]);
    for (size_t i = 1; i < sizeof(parts) / sizeof(parts[0]); ++i) {
        if (i == 6)
            text.Add(' ');
        text.Add(separators[i - 1]);
        AddTwoDigits(text, parts[i]);
    }
}

void AddElevation(CTextBuilder& text, ISecurityPort& security) {
    CTokenHandle token(security, security.OpenProcessToken(kTokenQuery));
    bool bElevated = false;
    if (!IsHandle(token.Get())) {
        text.Add("unknown (no process token)");
    } else if (security.GetTokenElevation(token.Get(), &bElevated)) {
        text.Add(bElevated ? "yes" : "no");
        return;
    } else {
        // Before Vista: an administrator's process has the administrator's
        // rights.
        text.Add("the system has none");
    }
    // Reached when the elevation is not known, with or without a token. If this query fails too,
    // the line ends with the text already added.
    bool bMember = false;
    if (security.CheckTokenMembership(&bMember))
        text.Add(bMember ? "; " : "; not ").Add("a member of Administrators");
}
} // namespace

bool IsElevated(ISecurityPort& security) {
    CTokenHandle token(security, security.OpenProcessToken(kTokenQuery));
    bool bElevated = false;
    if (IsHandle(token.Get()) && security.GetTokenElevation(token.Get(), &bElevated))
        return bElevated;
    // Membership counts only where the elevation query failed on a valid token. Where it succeeded
    // its answer is final, and without a token the result is false.
    bool bMember = false;
    return IsHandle(token.Get()) && security.CheckTokenMembership(&bMember) && bMember;
}

bool AddFileVersion(CTextBuilder& text, const void* pData, uint32_t cbData) {
    const unsigned char* p = static_cast<const unsigned char*>(pData);
    // The signature lies at 40 and the two version halves at 48 and 52, so 56 bytes are needed.
    // Nothing is added before this check passes, which lets the caller write "unknown" in the same
    // place.
    if (p == nullptr || cbData < kFixedInfoOffset + 16 ||
        ReadLe32(p + kFixedInfoOffset) != kFixedInfoSignature)
        return false;
    // Two 32-bit halves, each the higher part first: a.b, then c.d.
    for (uint32_t i = 0; i < 4; ++i) {
        // i / 2 * 4 is 0, 0, 4, 4: each half is read twice, for its high and then its low 16 bits.
        // A first half of 0x00020005 gives "2.5".
        uint32_t nHalf = ReadLe32(p + kFixedInfoOffset + 8 + i / 2 * 4);
        if (i != 0)
            text.Add('.');
        text.AddDecimal(i % 2 == 0 ? nHalf >> 16 : nHalf & 0xFFFF);
    }
    return true;
}

void WriteLogHeader(CLogFile& log, Platform& sys, const char* pszAskedFor,
                    const char* pszPackageFolder) {
    char szHeader[2048];
    CTextBuilder header(szHeader, sizeof(szHeader));
    if (log.Appends())
        header.Add(kLogSeparator).Add("\r\n");
    // This line has to open a new file exactly so: IsLogOfItsOwn compares it, line end included,
    // before a later run may append.
    header.Add(kLogFirstLine).Add("\r\nversion: ");
    const void* pData = nullptr;
    uint32_t cbData = 0;
    if (!sys.module.FindResourceA(kResourceTypeVersion, kVersionResourceId, &pData, &cbData) ||
        !AddFileVersion(header, pData, cbData))
        header.Add("unknown");
    LocalTime now = {};
    sys.clock.GetLocalTime(&now);
    header.Add("\r\nstarted: ");
    AddLocalTime(header, now);
    OsVersionInfo info = {};
    header.Add("\r\nsystem: ");
    AddOsVersionText(header, sys.version.GetVersionExA(&info) ? &info : nullptr);
    header.Add("\r\nelevated: ");
    AddElevation(header, sys.security);
    // Which machine of a fleet, as whom, from where, and how the texts of
    // the package's files are read.
    IModulePort& module = sys.module;
    char szText[kPathSize];
    // szText is shared by all the queries below. The call that fills it is the argument, so it has
    // run before the body reads the buffer.
    auto AddTextOf = [&](CTextBuilder& text, bool bOk) { text.Add(bOk ? szText : "unknown"); };
    header.Add("\r\ncomputer: ");
    AddTextOf(header, module.GetComputerNameA(szText, sizeof(szText)));
    header.Add("\r\ncomputer DNS name: ");
    // A call that succeeds with an empty name counts as unknown too.
    AddTextOf(header, module.GetComputerNameExA(szText, sizeof(szText)) && szText[0] != '\0');
    header.Add("\r\naccount: ");
    AddTextOf(header, module.GetUserNameA(szText, sizeof(szText)));
    header.Add("\r\naccount domain: ");
    AddTextOf(header, module.GetAccountDomainA(szText, sizeof(szText)));
    uint32_t nSession = 0;
    header.Add("\r\nsession: ");
    if (module.ProcessIdToSessionId(&nSession))
        header.AddDecimal(nSession);
    else
        header.Add("unknown");
    header.Add("\r\ncurrent folder: ");
    AddTextOf(header, module.GetCurrentDirectoryA(szText, sizeof(szText)));
    header.Add("\r\ncode page: ").AddDecimal(module.GetACP());
    if (log.Created()) {
        header.Add("\r\nlog access: ");
        if (log.m_bProtect && log.AclError() == 0)
            header.Add("its own: SYSTEM and Administrators full, this account read");
        else
            header.Add("as its folder gives");
        if (log.AclError() != 0)
            header.Add(" (the folder took no DACL of the file's own: error ")
                .AddDecimal(log.AclError())
                .Add(')');
    }
    if (log.NumberedPath() != nullptr) {
        // The name asked for was another run's all the time waited.
        header.Add("\r\nlog: ")
            .Add(pszAskedFor)
            .Add(log.ForeignOwner() ? " is owned by another account" : " is in use")
            .Add("; this run writes ");
        header.Add(log.NumberedPath());
    }
    header.Add("\r\nprograms start in: ")
        .Add(pszPackageFolder != nullptr ? pszPackageFolder : "unknown (no package folder)");
    header.Add("\r\ncommand line: ");
    // No line end yet, as the command line goes on the same line. If this write fails the log is
    // closed, and the writes below return at once.
    log.Write(szHeader, header.Length());

    // The command line may be as long as the system allows, and holds line
    // breaks only as the program that started the launcher put them there.
    const char* pszCommandLine = sys.module.GetCommandLineA();
    // A command line of 600 characters goes out as 256, 256 and 88. The loop is entered only on a
    // character, so n is at least 1 and p always moves on.
    for (const char* p = pszCommandLine; p != nullptr && *p != '\0';) {
        char chunk[256];
        size_t n = 0;
        // Line breaks become spaces, so the command line stays one line and cannot contain a line
        // that DropOldestRuns would take for the start of a run.
        for (; n < sizeof(chunk) && p[n] != '\0'; ++n)
            chunk[n] = p[n] == '\r' || p[n] == '\n' ? ' ' : p[n];
        log.Write(chunk, n);
        p += n;
    }
    // Only here does the whole-line mark move past the header. A write that fails earlier cuts the
    // file back to its size at Open, so no partial header stays.
    log.EndLine();
}
