#include "app/RunLog.h"

namespace {
const RunEventFields kFields[] = {
    {"argument", "text", nullptr, "position", nullptr, nullptr},
    {"silent", "source", nullptr, nullptr, nullptr, nullptr},
    {"quiet", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"help", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"settings", "path", nullptr, "found", nullptr, nullptr},
    {"setting", "key", "value", nullptr, nullptr, nullptr},
    {"probe", "question", "answer", nullptr, nullptr, nullptr},
    {"variant", "name", nullptr, nullptr, nullptr, nullptr},
    {"device-check", "state", nullptr, nullptr, nullptr, nullptr},
    {"prefix", "prefix", nullptr, nullptr, nullptr, nullptr},
    {"filter", "name", "category", nullptr, nullptr, nullptr},
    {"vendor-interface", nullptr, nullptr, "result", nullptr, nullptr},
    {"i2c-probe", nullptr, nullptr, "address", "status", nullptr},
    {"eeprom-read", nullptr, nullptr, "offset", "value", "status"},
    {"eeprom-write", nullptr, nullptr, "offset", "value", "status"},
    {"device-removed", "hardware_id", nullptr, "removed", nullptr, nullptr},
    {"gate", "state", "reason", nullptr, nullptr, nullptr},
    {"start", "command_line", "program", nullptr, nullptr, nullptr},
    {"end", nullptr, "application", "exit_code", nullptr, nullptr},
    {"not-started", "program", "reason", nullptr, nullptr, nullptr},
    {"skipped", "entry", "reason", nullptr, nullptr, nullptr},
    {"hotfix", "file", "parameters", "opened", nullptr, nullptr},
    {"message", "text", "caption", "answer", "shown", nullptr},
    {"dialog", nullptr, nullptr, "timer_ms", nullptr, nullptr},
    {"click", "window", "layout", "button", nullptr, nullptr},
    {"wait-end", "reason", nullptr, nullptr, nullptr, nullptr},
    {"restart", nullptr, nullptr, "accepted", nullptr, nullptr},
    {"exit", nullptr, nullptr, "status", nullptr, nullptr},
};
static_assert(sizeof(kFields) / sizeof(kFields[0]) == static_cast<size_t>(RunEventKind::Exit) + 1,
              "one description per event");

// A text of the event: on one line, or as its length when it would crowd out
// the rest of the line.
void AddText(CTextBuilder& line, const char* psz) {
    if (psz == nullptr) {
        line.Add("(none)");
        return;
    }
    size_t nLength = TextLength(psz);
    if (nLength >= kPathSize) {
        line.Add("(a text of ").AddDecimal(static_cast<int32_t>(nLength)).Add(" characters)");
        return;
    }
    for (const char* p = psz; *p != '\0'; ++p)
        line.Add(*p == '\r' || *p == '\n' ? ' ' : *p);
}

void AddHexByte(CTextBuilder& line, int64_t n) {
    line.AddHex(static_cast<uint32_t>(n) & 0xFF, 2);
}

void AddStatus(CTextBuilder& line, int64_t nStatus) {
    line.Add("failed (0x").AddHex(static_cast<uint32_t>(nStatus), 8).Add(')');
}
} // namespace

const RunEventFields& DescribeRunEvent(RunEventKind kind) {
    return kFields[static_cast<size_t>(kind)];
}

const char* AnswerName(int64_t nAnswer) {
    return nAnswer == 1 ? "OK" : nAnswer == 2 ? "Cancel" : "none";
}

void FormatRunEvent(const RunEvent& e, CTextBuilder& line) {
    switch (e.kind) {
    case RunEventKind::Argument:
        line.Add("argument ").AddDecimal(static_cast<int32_t>(e.nA)).Add(": ");
        AddText(line, e.pszText);
        return;
    case RunEventKind::Silent:
        line.Add("silent mode: ").Add(e.pszText);
        return;
    case RunEventKind::Quiet:
        line.Add("quiet mode: no message box is shown");
        return;
    case RunEventKind::Help:
        line.Add("usage shown; nothing else is done");
        return;
    case RunEventKind::Settings:
        if (e.pszText == nullptr)
            line.Add("settings: the package folder is unknown, every key takes its default");
        else if (e.nA == 0)
            line.Add("settings: no ").Add(e.pszText).Add(", every key takes its default");
        else
            line.Add("settings: ").Add(e.pszText);
        return;
    case RunEventKind::Setting:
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
    case RunEventKind::DeviceCheck:
        line.Add("device check: ").Add(e.pszText);
        return;
    case RunEventKind::Prefix:
        line.Add("device prefix matches a present device: ");
        AddText(line, e.pszText);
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
        return;
    case RunEventKind::Gate:
        line.Add("finish-install gate ").Add(e.pszText).Add(": ").Add(e.pszDetail);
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
        line.Add(": ").Add(e.pszDetail);
        return;
    case RunEventKind::Skipped:
        line.Add("skipped ");
        AddText(line, e.pszText);
        line.Add(": ").Add(e.pszDetail);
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
    case RunEventKind::Click:
        line.Add("click button ").AddDecimal(static_cast<int32_t>(e.nA)).Add(" of window ");
        line.Add(e.pszText).Add(" (").Add(e.pszDetail).Add(')');
        return;
    case RunEventKind::WaitEnd:
        line.Add("hidden wait ended: ").Add(e.pszText);
        return;
    case RunEventKind::Restart:
        line.Add(e.nA != 0 ? "restart requested" : "restart request refused by the system");
        return;
    case RunEventKind::Exit:
        line.Add("exit ").AddDecimal(static_cast<uint32_t>(e.nA));
        return;
    }
}
