/*
 * Turns the events of a run into lines of its transcript, and gives events and reasons their fixed
 * names. The tables are expanded from macro lists and indexed by enumeration value. FormatRunEvent
 * picks the wording by kind and appends it to the caller's builder, and which fields of the event
 * it reads depends on that kind. Texts that may be absent, long or of several lines go through
 * AddText, and failed statuses through AddStatus.
 */
#include "app/RunLog.h"

namespace {
// Each entry of the list becomes one braced row. DescribeRunEvent finds a row by the value of the
// kind alone, so the list has to keep the order of RunEventKind.
#define SALDRIN_FIELDS_ENTRY(Kind, ...) {__VA_ARGS__},
const RunEventFields kFields[] = {SALDRIN_RUN_EVENTS(SALDRIN_FIELDS_ENTRY)};
#undef SALDRIN_FIELDS_ENTRY

// Names and words apart: Setup.exe writes only the words, and so carries
// only them.
#define SALDRIN_REASON_NAME(Code, pszName, pszText) pszName,
const char* const kReasonNames[] = {SALDRIN_RUN_REASONS(SALDRIN_REASON_NAME)};
#undef SALDRIN_REASON_NAME
// The same list expanded a second time, so that one RunReason value finds both the name and the
// words of a reason.
#define SALDRIN_REASON_TEXT(Code, pszName, pszText) pszText,
const char* const kReasonTexts[] = {SALDRIN_RUN_REASONS(SALDRIN_REASON_TEXT)};
#undef SALDRIN_REASON_TEXT

// A text of the event: on one line, or as its length when it would crowd out
// the rest of the line.
void AddText(CTextBuilder& line, const char* psz) {
    // An absent text still leaves a mark in the line, so it can be told from an empty one, which
    // adds nothing.
    if (psz == nullptr) {
        line.Add("(none)");
        return;
    }
    size_t nLength = TextLength(psz);
    // The limit itself is already too long: a text of kPathSize - 1 characters is written whole,
    // one of kPathSize only as its length.
    if (nLength >= kPathSize) {
        line.Add("(a text of ").AddDecimal(static_cast<int32_t>(nLength)).Add(" characters)");
        return;
    }
    // Each line-end character becomes one blank, so a CR LF pair leaves two. This keeps an event
    // on a single line whatever its text holds.
    for (const char* p = psz; *p != '\0'; ++p)
        line.Add(*p == '\r' || *p == '\n' ? ' ' : *p);
}

// Only the low byte counts: 0x1A0 is written as A0. The mask also keeps a negative value to two
// digits, -1 becoming FF.
void AddHexByte(CTextBuilder& line, int64_t n) {
    line.AddHex(static_cast<uint32_t>(n) & 0xFF, 2);
}

// The cast drops the sign bits of the 64-bit field, so an HRESULT of -2147467259 shows in its
// usual form, 80004005.
void AddStatus(CTextBuilder& line, int64_t nStatus) {
    line.Add("failed (0x").AddHex(static_cast<uint32_t>(nStatus), 8).Add(')');
}
} // namespace

// The kind is not checked against the table's size, so it must be an enumerator that has a row.
const RunEventFields& DescribeRunEvent(RunEventKind kind) {
    return kFields[static_cast<size_t>(kind)];
}

const char* RunReasonName(RunReason reason) {
    return kReasonNames[static_cast<size_t>(reason)];
}

const char* RunReasonText(RunReason reason) {
    return kReasonTexts[static_cast<size_t>(reason)];
}

// Takes the system's identifiers of the two buttons; every other value, 0 included, reads as
// "none".
const char* AnswerName(int64_t nAnswer) {
    return nAnswer == 1 ? "OK" : nAnswer == 2 ? "Cancel" : "none";
}

// Appends to what the line already holds and adds no line end. Whether everything fitted is left
// for the caller to ask of the builder. There is no default case, so a kind without a case of its
// own would add nothing.
void FormatRunEvent(const RunEvent& e, CTextBuilder& line) {
    switch (e.kind) {
    case RunEventKind::Argument:
        line.Add("argument ").AddDecimal(static_cast<int32_t>(e.nA)).Add(": ");
        AddText(line, e.pszText);
        return;
    case RunEventKind::Silent:
        line.Add("silent mode: ").Add(RunReasonText(e.reason));
        return;
    case RunEventKind::Quiet:
        line.Add("quiet mode: no message box is shown");
        return;
    case RunEventKind::Help:
        line.Add("usage shown; nothing else is done");
        return;
    case RunEventKind::Settings:
        line.Add("settings: ");
        // Three outcomes: the file exists and its name is the whole message; no text at all means
        // the folder is unknown; a text with a zero nA names a file that is not there. The last
        // two share the ending about defaults.
        if (e.pszText != nullptr && e.nA != 0) {
            line.Add(e.pszText);
            return;
        }
        // The reason's own words, not a second copy of them in the program.
        if (e.pszText == nullptr)
            line.Add(RunReasonText(RunReason::FolderUnknown));
        else
            line.Add("no ").Add(e.pszText);
        line.Add(", every key takes its default");
        return;
    case RunEventKind::Setting:
        // The key is added directly and so must be present; only the value goes through AddText,
        // which copes with null, long and multi-line texts.
        line.Add("setting ").Add(e.pszText).Add('=');
        AddText(line, e.pszDetail);
        return;
    case RunEventKind::Probe:
        line.Add("probe ").Add(e.pszText).Add(": ");
        AddText(line, e.pszDetail);
        return;
    case RunEventKind::Variant:
        line.Add("variant ").Add(e.pszText);
        return;
    case RunEventKind::Arm64Setup:
        line.Add("driver setup program for ARM64: ").Add(RunReasonText(e.reason));
        return;
    case RunEventKind::DeviceCheck:
        line.Add("device check: ").Add(RunReasonText(e.reason));
        return;
    case RunEventKind::Prefix:
        line.Add("device prefix matches a present device: ");
        AddText(line, e.pszText);
        return;
    case RunEventKind::Filter:
        // A null text stands for no filter, and the detail is then not read.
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
        // Tested by sign, as an HRESULT is, so success codes other than 0 also give "yes". The
        // status must reach nA sign-extended: 0x80004005 stored as a positive number would read as
        // success.
        if (e.nA >= 0)
            line.Add("yes");
        else
            AddStatus(line, e.nA);
        return;
    case RunEventKind::I2CProbe:
        line.Add("two-wire probe ");
        AddHexByte(line, e.nA);
        line.Add(": ");
        // Status 0 and status 21 have words of their own; any other is shown as a failure, 5 as
        // "failed (0x00000005)".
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
        // A failed read has no value to show, while a failed write still shows the byte it was
        // given. Offset 0x10 with status 5 gives "eeprom read 10: failed (0x00000005)", and for a
        // write of 0x5A "eeprom write 10: 5A failed (0x00000005)".
        if (e.kind == RunEventKind::EepromWrite || e.nC == 0)
            AddHexByte(line, e.nB);
        if (e.nC != 0) {
            line.Add(e.kind == RunEventKind::EepromWrite ? " " : "");
            AddStatus(line, e.nC);
        }
        return;
    case RunEventKind::DeviceRemoved:
        line.Add(e.nA != 0 ? "device entry removed: " : "device entry not removed: ");
        AddText(line, e.pszText);
        // The status is independent of nA and is added whenever it is not 0.
        if (e.nB != 0) {
            line.Add(": ");
            AddStatus(line, e.nB);
        }
        return;
    case RunEventKind::RemovalReport:
        line.Add(e.pszText).Add(": ").AddDecimal(static_cast<uint32_t>(e.nA));
        line.Add(" device entries removed, ").AddDecimal(static_cast<uint32_t>(e.nB)).Add(" not");
        return;
    case RunEventKind::Gate:
        line.Add("finish-install gate ").Add(e.pszText).Add(": ").Add(RunReasonText(e.reason));
        return;
    case RunEventKind::Start:
        line.Add("start ");
        AddText(line, e.pszText);
        return;
    case RunEventKind::End:
        line.Add("end ");
        AddText(line, e.pszDetail);
        // As the system reports it: 3221225477, not -1073741819.
        line.Add(": exit code ").AddDecimal(static_cast<uint32_t>(e.nA));
        return;
    case RunEventKind::NotStarted:
        line.Add("not started: ");
        AddText(line, e.pszText);
        line.Add(": ").Add(RunReasonText(e.reason));
        return;
    case RunEventKind::Skipped:
        line.Add("skipped ");
        AddText(line, e.pszText);
        line.Add(": ").Add(RunReasonText(e.reason));
        return;
    case RunEventKind::Hotfix:
        line.Add("hotfix ");
        AddText(line, e.pszText);
        // The blank belongs to the parameters, so a file without them is followed directly by the
        // colon.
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
        // The answer is written in either case; this only adds that no box was there to give it.
        if (e.nB == 0)
            line.Add(" (not shown: quiet mode)");
        return;
    case RunEventKind::Dialog:
        // A timer period of 0 means that there is no wait.
        if (e.nA == 0) {
            line.Add("completion dialog ends at once");
            return;
        }
        line.Add("completion dialog waits hidden for the hotfix installers, timer ")
            .AddDecimal(static_cast<int32_t>(e.nA))
            .Add(" ms");
        return;
    case RunEventKind::Click:
        line.Add("click button ").AddDecimal(static_cast<int32_t>(e.nA)).Add(" of window ");
        line.Add(e.pszText).Add(" (").Add(e.pszDetail).Add(')');
        return;
    case RunEventKind::WaitEnd:
        line.Add("hidden wait ended: ").Add(RunReasonText(e.reason));
        // The text and the process identifier belong together: without a text nA is not read, and
        // the line ends after the reason.
        if (e.pszText != nullptr) {
            line.Add(": ");
            AddText(line, e.pszText);
            line.Add(" (process ").AddDecimal(static_cast<uint32_t>(e.nA)).Add(" still runs)");
        }
        return;
    case RunEventKind::Restart:
        line.Add(e.nA != 0 ? "restart requested" : "restart request refused by the system");
        return;
    case RunEventKind::Exit:
        // Written unsigned, so a status of -1 shows as 4294967295.
        line.Add("exit ").AddDecimal(static_cast<uint32_t>(e.nA));
        return;
    case RunEventKind::Switch:
        line.Add("switch ");
        AddText(line, e.pszText);
        line.Add(": ").Add(e.pszDetail);
        return;
    case RunEventKind::InstallerExit:
        line.Add("hotfix installer of ");
        AddText(line, e.pszText);
        // As the system reports it: an unsigned number.
        line.Add(" ended: exit code ").AddDecimal(static_cast<uint32_t>(e.nA));
        return;
    case RunEventKind::Failure:
        line.Add("failure: ");
        AddText(line, e.pszText);
        line.Add(": ").Add(RunReasonText(e.reason)).Add(", status ");
        line.AddDecimal(static_cast<uint32_t>(e.nA));
        return;
    case RunEventKind::InstallerNoFailure:
        line.Add("no failure: ");
        AddText(line, e.pszText);
        line.Add(": ").Add(RunReasonText(e.reason));
        return;
    case RunEventKind::Notice:
        line.Add("notice: ").Add(RunReasonText(e.reason));
        return;
    case RunEventKind::LeftRunning:
        line.Add("left running: process ").AddDecimal(static_cast<uint32_t>(e.nA)).Add(" (");
        AddText(line, e.pszText);
        line.Add(')');
        return;
    case RunEventKind::StillWaiting:
        // With no single installer to name, the wording falls back to all of them.
        line.Add("still waiting for ")
            .Add(e.pszText != nullptr ? e.pszText : "the hotfix installers")
            .Add(" (")
            .AddDecimal(static_cast<uint32_t>(e.nA))
            .Add(" min)");
        return;
    case RunEventKind::GateSkip:
        line.Add("skipped ");
        AddText(line, e.pszText);
        // Names the closed gate in fixed words and adds the reason it is closed, where Skipped
        // gives its reason alone.
        line.Add(": the finish-install gate is closed: ").Add(RunReasonText(e.reason));
        return;
    case RunEventKind::RestartNeeded:
        line.Add("restart needed: ");
        AddText(line, e.pszText);
        line.Add(": ").Add(RunReasonText(e.reason));
        return;
    case RunEventKind::TimedOut:
        line.Add("timed out: ");
        AddText(line, e.pszText);
        // The minutes come from the event, but 1460, the system's timeout error, is part of the
        // text. A change of the exit status for this case has to be made here too.
        line.Add(" still runs after ")
            .AddDecimal(static_cast<uint32_t>(e.nA))
            .Add(" min (/timeout); it is left running and the run ends (1460)");
        return;
    case RunEventKind::LogNotWritten:
        line.Add("no log in ");
        AddText(line, e.pszText);
        line.Add(": ").Add(RunReasonText(e.reason));
        return;
    }
}
