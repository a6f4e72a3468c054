/*
 * Turns a run event into one line of text and looks up the stable names of events and reasons.
 * FormatRunEvent first asks RunEventForm for a fixed template, which AddForm expands; a kind whose
 * wording depends on its values gets null there and is written out in FormatRunEvent's own switch.
 * Both paths append to the caller's text builder, and nothing is kept between calls. The tables
 * come from the same macro lists as the enums, so an enumerator's value is its index.
 */
#include "run/RunLog.h"

namespace {
// The kind is dropped and the remaining arguments fill RunEventFields by position, so a column
// added to the event list needs its member at the same place in the struct.
#define SALDRIN_FIELDS_ENTRY(Kind, ...) {__VA_ARGS__},
const RunEventFields kFields[] = {SALDRIN_RUN_EVENTS(SALDRIN_FIELDS_ENTRY)};
#undef SALDRIN_FIELDS_ENTRY

// Names and words apart: Setup.exe writes only the words, and so carries
// only them.
#define SALDRIN_REASON_NAME(Code, pszName, pszText) pszName,
const char* const kReasonNames[] = {SALDRIN_RUN_REASONS(SALDRIN_REASON_NAME)};
#undef SALDRIN_REASON_NAME
#define SALDRIN_REASON_TEXT(Code, pszName, pszText) pszText,
const char* const kReasonTexts[] = {SALDRIN_RUN_REASONS(SALDRIN_REASON_TEXT)};
#undef SALDRIN_REASON_TEXT

// A text of the event: on one line, or as its length when it would crowd out
// the rest of the line.
void AddText(CTextBuilder& line, const char* psz) {
    // This makes %T and %D accept a null text; %s and %d pass the pointer on to the builder
    // without this test.
    if (psz == nullptr) {
        line.Add("(none)");
        return;
    }
    size_t nLength = TextLength(psz);
    // A text of exactly kPathSize characters is already replaced by its length; one character
    // fewer is still copied.
    if (nLength >= kPathSize) {
        line.Add("(a text of ").AddDecimal(static_cast<int32_t>(nLength)).Add(" characters)");
        return;
    }
    // Each CR or LF becomes one space, so a CR LF pair leaves two and the event stays on one line.
    for (const char* p = psz; *p != '\0'; ++p)
        line.Add(*p == '\r' || *p == '\n' ? ' ' : *p);
}

void AddHexByte(CTextBuilder& line, int64_t n) {
    // Only the low byte counts: 0x150 shows as 50.
    line.AddHex(static_cast<uint32_t>(n) & 0xFF, 2);
}

void AddStatus(CTextBuilder& line, int64_t nStatus) {
    // The cast keeps the low 32 bits, so a negative HRESULT shows in its usual form: -2147467259
    // becomes 80004005.
    line.Add("failed (0x").AddHex(static_cast<uint32_t>(nStatus), 8).Add(')');
}

// The line of an event of a fixed form: its words, and in them %s the text
// and %d the detail as they are, %T and %D the same on one line (AddText),
// %r the reason's words, %i the first number signed, %u and %v the first
// and the second unsigned. Null where the line depends on the values.
const char* RunEventForm(RunEventKind kind) {
    switch (kind) {
    case RunEventKind::Argument:
        return "argument %i: %T";
    case RunEventKind::Silent:
        return "silent mode: %r";
    case RunEventKind::Quiet:
        return "quiet mode: no message box is shown";
    case RunEventKind::Help:
        return "usage shown; nothing else is done";
    case RunEventKind::Setting:
        return "setting %s=%D";
    case RunEventKind::Probe:
        return "probe %s: %D";
    case RunEventKind::Variant:
        return "variant %s";
    case RunEventKind::DeviceCheck:
        return "device check: %r";
    case RunEventKind::Prefix:
        return "device prefix matches a present device: %T";
    case RunEventKind::RemovalReport:
        return "%s: %u device entries removed, %v not";
    case RunEventKind::Gate:
        return "finish-install gate %s: %r";
    case RunEventKind::Start:
        return "start %T";
    case RunEventKind::End:
        return "end %D: exit code %u";
    case RunEventKind::NotStarted:
        return "not started: %T: %r";
    case RunEventKind::Skipped:
        return "skipped %T: %r";
    case RunEventKind::Click:
        return "click button %i of window %s (%d)";
    case RunEventKind::Exit:
        return "exit %u";
    case RunEventKind::Switch:
        return "switch %T: %d";
    case RunEventKind::InstallerExit:
        return "hotfix installer of %T ended: exit code %u";
    case RunEventKind::LeftRunning:
        return "left running: process %u (%T)";
    case RunEventKind::Arm64Setup:
        return "driver setup program for ARM64: %r";
    case RunEventKind::Failure:
        return "failure: %T: %r, status %u";
    case RunEventKind::InstallerNoFailure:
        return "no failure: %T: %r";
    case RunEventKind::Notice:
        return "notice: %r";
    case RunEventKind::LogNotWritten:
        return "no log in %T: %r";
    case RunEventKind::GateSkip:
        return "skipped %T: the finish-install gate is closed: %r";
    case RunEventKind::RestartNeeded:
        return "restart needed: %T: %r";
    case RunEventKind::SetupCode:
        return "exit code %u read as %v (SetupExitCodes=%T): %r";
    case RunEventKind::TimedOut:
        return "timed out: %T still runs after %u min (/timeout); it is left running and the run "
               "ends (1460)";
    // These kinds are listed instead of left to a default, so a compiler that warns about
    // unhandled enumerators points at a newly added kind. Each of them needs a case in
    // FormatRunEvent.
    case RunEventKind::Settings:
    case RunEventKind::Filter:
    case RunEventKind::VendorInterface:
    case RunEventKind::I2CProbe:
    case RunEventKind::EepromRead:
    case RunEventKind::EepromWrite:
    case RunEventKind::DeviceRemoved:
    case RunEventKind::Hotfix:
    case RunEventKind::Message:
    case RunEventKind::Dialog:
    case RunEventKind::WaitEnd:
    case RunEventKind::Restart:
    case RunEventKind::StillWaiting:
        return nullptr;
    }
    return nullptr;
}

void AddForm(CTextBuilder& line, const RunEvent& e, const char* pszForm) {
    for (const char* p = pszForm; *p != '\0'; ++p) {
        if (*p != '%') {
            line.Add(*p);
            continue;
        }
        // Steps onto the letter after the percent sign; the loop's own increment then steps past
        // it. A form must therefore never end in a percent sign, or the loop would run over the
        // terminator. There is no escape for a literal percent sign, and an unknown letter prints
        // nB like %v.
        switch (*++p) {
        case 's':
            line.Add(e.pszText);
            break;
        case 'd':
            line.Add(e.pszDetail);
            break;
        case 'T':
            AddText(line, e.pszText);
            break;
        case 'D':
            AddText(line, e.pszDetail);
            break;
        case 'r':
            // RunReason::None has empty words, so an event recorded without a reason leaves
            // nothing at this place.
            line.Add(RunReasonText(e.reason));
            break;
        case 'i':
            line.AddDecimal(static_cast<int32_t>(e.nA));
            break;
        case 'u':
            // Unsigned, because exit codes may have the top bit set: 0x80240017 reads 2149842967
            // here, but would read -2145124329 under %i.
            line.AddDecimal(static_cast<uint32_t>(e.nA));
            break;
        default: // 'v'
            line.AddDecimal(static_cast<uint32_t>(e.nB));
            break;
        }
    }
}
} // namespace

const RunEventFields& DescribeRunEvent(RunEventKind kind) {
    // The index is not checked, so the kind must be an enumerator of RunEventKind; the two reason
    // lookups below ask the same of RunReason.
    return kFields[static_cast<size_t>(kind)];
}

const char* RunReasonName(RunReason reason) {
    return kReasonNames[static_cast<size_t>(reason)];
}

const char* RunReasonText(RunReason reason) {
    return kReasonTexts[static_cast<size_t>(reason)];
}

const char* AnswerName(int64_t nAnswer) {
    // 1 and 2 are IDOK and IDCANCEL of the Windows message box; any other answer, Yes and No
    // included, reads as none.
    return nAnswer == 1 ? "OK" : nAnswer == 2 ? "Cancel" : "none";
}

void FormatRunEvent(const RunEvent& e, CTextBuilder& line) {
    if (const char* pszForm = RunEventForm(e.kind)) {
        AddForm(line, e, pszForm);
        return;
    }
    switch (e.kind) {
    case RunEventKind::Settings:
        line.Add("settings: ");
        // Must come before the nonzero test below: kSettingsUnreadable is 2 and would pass there
        // as a file that was found.
        if (e.pszText != nullptr && e.nA == kSettingsUnreadable) {
            line.Add(e.pszText).Add(" is there but cannot be read, error ");
            line.AddDecimal(static_cast<uint32_t>(e.nB));
            return;
        }
        if (e.pszText != nullptr && e.nA != 0) {
            line.Add(e.pszText);
            return;
        }
        // The reason's own words, not a second copy of them in the program.
        if (e.pszText == nullptr)
            line.Add(RunReasonText(RunReason::FolderUnknown));
        else
            line.Add("no ").Add(e.pszText);
        // Reached both when the path is unknown and when no file stands at it; the two differ only
        // in the words before.
        line.Add(", every key takes its default");
        return;
    case RunEventKind::Filter:
        if (e.pszText == nullptr) {
            line.Add("capture filter: none found");
            return;
        }
        line.Add("capture filter: \"");
        AddText(line, e.pszText);
        line.Add("\" (").Add(e.pszDetail).Add(')');
        return;
    case RunEventKind::VendorInterface:
        line.Add("vendor interface: ");
        // Success is judged by the sign, so nA must hold the HRESULT sign-extended: 0x80004005
        // stored as a positive 64-bit number would read as yes.
        if (e.nA >= 0)
            line.Add("yes");
        else
            AddStatus(line, e.nA);
        return;
    case RunEventKind::I2CProbe:
        line.Add("two-wire probe ");
        AddHexByte(line, e.nA);
        line.Add(": ");
        if (e.nB == 0)
            line.Add("ready");
        else if (e.nB == 21)
            line.Add("powered down or not ready");
        else
            AddStatus(line, e.nB);
        return;
    case RunEventKind::EepromRead:
    case RunEventKind::EepromWrite:
        line.Add(e.kind == RunEventKind::EepromRead ? "eeprom read " : "eeprom write ");
        AddHexByte(line, e.nA);
        line.Add(": ");
        // A failed read has no value to show, while a failed write still names the byte it tried
        // to write.
        if (e.kind == RunEventKind::EepromWrite || e.nC == 0)
            AddHexByte(line, e.nB);
        if (e.nC != 0) {
            // Only a write has put a value before the status and needs a space; after a read the
            // colon's space is already there.
            line.Add(e.kind == RunEventKind::EepromWrite ? " " : "");
            AddStatus(line, e.nC);
        }
        return;
    case RunEventKind::DeviceRemoved:
        line.Add(e.nA != 0 ? "device entry removed: " : "device entry not removed: ");
        AddText(line, e.pszText);
        if (e.nB != 0) {
            line.Add(": ");
            AddStatus(line, e.nB);
        }
        return;
    case RunEventKind::Hotfix:
        line.Add("hotfix ");
        AddText(line, e.pszText);
        if (e.pszDetail != nullptr)
            line.Add(' ').Add(e.pszDetail);
        line.Add(e.nA != 0 ? ": opened" : ": not opened");
        return;
    case RunEventKind::Message:
        line.Add("message [");
        AddText(line, e.pszDetail);
        line.Add("] ");
        AddText(line, e.pszText);
        line.Add(": ").Add(AnswerName(e.nA));
        // The answer is written even for a box that was not shown, so this mark alone tells the
        // two cases apart.
        if (e.nB == 0)
            line.Add(" (not shown: quiet mode)");
        return;
    case RunEventKind::Dialog:
        if (e.nA == 0) {
            line.Add("completion dialog ends at once");
            return;
        }
        line.Add("completion dialog waits hidden for the hotfix installers, timer ")
            .AddDecimal(static_cast<int32_t>(e.nA))
            .Add(" ms");
        return;
    case RunEventKind::WaitEnd:
        line.Add("hidden wait ended: ").Add(RunReasonText(e.reason));
        // The process identifier in nA is written only together with a name; without one the line
        // ends after the reason, whatever nA holds.
        if (e.pszText != nullptr) {
            line.Add(": ");
            AddText(line, e.pszText);
            line.Add(" (process ").AddDecimal(static_cast<uint32_t>(e.nA)).Add(" still runs)");
        }
        return;
    case RunEventKind::Restart:
        line.Add(e.nA != 0 ? "restart requested" : "restart request refused by the system");
        return;
    case RunEventKind::StillWaiting:
        // The fallback for a null name is why this kind has no fixed form. CProgramWait passes its
        // program and the minutes of the last mark, such as 10.
        line.Add("still waiting for ")
            .Add(e.pszText != nullptr ? e.pszText : "the hotfix installers")
            .Add(" (")
            .AddDecimal(static_cast<uint32_t>(e.nA))
            .Add(" min)");
        return;
    // Kinds with a fixed form have returned above; a kind handled in neither switch leaves the
    // line as it was.
    default:
        return;
    }
}
