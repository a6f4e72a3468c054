/*
 * Renders one finished check result as a text report for a terminal or as a JSON document.
 * FormatText condenses each system's events into a Summary, merges systems with equal steps into
 * shared table columns, then prints the steps and the findings. FormatJson writes the events in
 * full, without the condensing. Both take the machine's facts from MachineFacts and pass text
 * through the conversion helpers at the top, so that what leaves here is valid UTF-8 or plain
 * ASCII. No state is kept between calls; everything comes from the CheckResult.
 */
#include "check/Report.h"

#include "check/Utf8.h"
#include "platform/sim/SimText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <sstream>

// Latin-1 byte values equal the first 256 Unicode code points, so a byte from 0x80 up becomes
// exactly two UTF-8 bytes. 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
std::string Latin1AsUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    // The loop variable has to be unsigned: as a signed char, a byte from 0x80 up would be
    // negative and pass the ASCII test below.
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Bytes that already decode as UTF-8 pass unchanged; anything else is taken byte by byte as
// Latin-1. The result is therefore UTF-8 for whatever bytes a file name holds, which the JSON
// writer needs, since its dump() throws on invalid UTF-8.
std::string HostPath(const std::string& bytes) {
    return DecodeUtf8(bytes) ? bytes : Latin1AsUtf8(bytes);
}

std::string RootText(const std::string& root, uint32_t nCodePage, bool bJson) {
    return AnsiAsUtf8(root, nCodePage, bJson);
}

// Works on bytes, not characters: a UTF-8 "é" comes out as \xC3\xA9. A backslash in the input is
// kept as it is, so the result is for reading and can't be decoded back without doubt.
std::string Printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            const char* hex = "0123456789ABCDEF";
            out += "\\x";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

namespace {
// One line of the machine's description. bFromAuthor picks the list it is printed in, and becomes
// "author" or "assumed" in the JSON.
struct MachineFact {
    std::string fact;
    std::string value;
    bool bFromAuthor;
};

// What the plans take of the machine, and whether the author told it or the
// check assumed it.
std::vector<MachineFact> MachineFacts(const CheckOptions& o) {
    // Set when a registry change has this value name under whatever key; letter case is ignored,
    // as Windows does for value names.
    bool bFileFinish = false;
    for (const RegChange& change : o.registry)
        bFileFinish = bFileFinish || Lower(change.name) == "finishinstall";
    // The command line's value comes first, then the registry files, then the assumed default. The
    // text names its source, so the reader can tell which of the three applied.
    std::string finish = o.bFinishInstallGiven ? (o.nFinishInstall == kFinishInstallNone
                                                      ? std::string("none (no value)")
                                                      : std::to_string(o.nFinishInstall)) +
                                                     " (--finish-install)"
                         : bFileFinish ? std::string("as the --registry files give it")
                                       : std::string("1, where the launcher reads it (as a "
                                                     "32-bit setup program writes it)");
    std::string registry;
    for (const std::string& file : o.registryFiles)
        registry += (registry.empty() ? "" : ", ") + HostPath(file);
    std::string devices;
    for (const std::string& id : o.devices)
        devices += (devices.empty() ? "" : ", ") + HostPath(id);
    // The order here is the order of output. Whether a fact was told is mostly judged by its
    // value: a setup exit code of 0 is listed as assumed, and 3010 as told.
    std::vector<MachineFact> facts = {
        {"FinishInstall", finish, o.bFinishInstallGiven || bFileFinish},
        {"registry", registry.empty() ? "the check's own values only" : registry,
         !registry.empty()},
        {"driver setup program's exit code", std::to_string(o.nSetupExit), o.nSetupExit != 0},
        {"capture device", o.eeprom ? "attached (--eeprom)" : "none", o.eeprom.has_value()},
        {"devices present", devices.empty() ? "none" : devices, !devices.empty()},
    };
    // Position 4 puts the name straight after "capture device" (index 3) and before "devices
    // present". Adding or moving facts above means changing this number too.
    if (o.eeprom)
        facts.insert(facts.begin() + 4,
                     {"capture device's name",
                      AnsiAsUtf8(o.deviceName.empty() ? kAssumedDeviceName : o.deviceName,
                                 o.nCodePage, true),
                      !o.deviceName.empty()});
    return facts;
}

// Formats into a fixed buffer of 4096 bytes, the closing NUL included. An event that doesn't fit
// is replaced by a notice as a whole rather than shown cut, which is why SameSteps must not
// compare these lines.
std::string Line(const PlanEvent& e) {
    char szLine[4096];
    CTextBuilder line(szLine, sizeof(szLine));
    FormatRunEvent(e.View(), line);
    return line.Ok() ? std::string(szLine) : "(an event too long to show)";
}

// The table cells of one system. A text still at "-" means that no event of that sort occurred.
struct Summary {
    std::string setup = "-";
    std::string device = "-";
    int nMessages = 0;
    int nCompanions = 0;
    int nCompanionsFailed = 0;
    int nHotfixes = 0;
    int nSkipped = 0;
    std::string dialog = "-";
    bool bRestart = false;
};

// Reads the events once, in order, and the order carries meaning: the first End or NotStarted is
// the setup program's and later ones are companions'. End, End, NotStarted gives "runs", one
// companion run and one failed.
Summary Summarise(const SystemPlan& plan) {
    Summary s;
    const char* pszArm64 = nullptr;
    bool bSetupSeen = false;
    bool bDialog = false;
    int nWrites = 0, nRemovals = 0;
    for (const PlanEvent& e : plan.events) {
        switch (e.kind) {
        case RunEventKind::NotStarted:
            if (!bSetupSeen) {
                bSetupSeen = true;
                s.setup = e.reason == RunReason::NoSetupProgram ? "none" : "fails";
            } else {
                ++s.nCompanionsFailed;
            }
            break;
        case RunEventKind::End:
            if (!bSetupSeen) {
                bSetupSeen = true;
                s.setup = "runs";
            } else {
                ++s.nCompanions;
            }
            break;
        case RunEventKind::Arm64Setup:
            // Kept aside until the loop is over, because the setup cell may not have been filled
            // yet when this event arrives.
            pszArm64 = e.reason == RunReason::X64SetupOnArm64 ? ", x64" : ", ARM64";
            break;
        case RunEventKind::DeviceCheck:
            s.device = e.reason == RunReason::DeviceCheckNoAudioClass ? "skipped" : "no device";
            break;
        case RunEventKind::VendorInterface:
            // Provisional: a write counted elsewhere in the loop replaces this text at the end.
            s.device = e.nA >= 0 ? "no change" : "no interface";
            break;
        case RunEventKind::EepromWrite:
            ++nWrites;
            break;
        case RunEventKind::DeviceRemoved:
            ++nRemovals;
            break;
        case RunEventKind::RemovalReport:
            // Here nA is a number of removals, added to those counted one by one from
            // DeviceRemoved events.
            nRemovals += static_cast<int>(e.nA);
            break;
        case RunEventKind::Message:
            ++s.nMessages;
            // A message box that comes after the completion dialog is taken as the restart
            // question. Boxes before the dialog add to nMessages alone.
            s.bRestart = s.bRestart || bDialog;
            break;
        case RunEventKind::Hotfix:
            // Only a hotfix event with a nonzero nA counts as opened.
            s.nHotfixes += e.nA != 0 ? 1 : 0;
            break;
        case RunEventKind::Skipped:
            ++s.nSkipped;
            break;
        case RunEventKind::Dialog:
            bDialog = true;
            s.dialog = e.nA == 0 ? "ends at once" : "waits " + std::to_string(e.nA) + " ms";
            break;
        default:
            break;
        }
    }
    // The architecture is named only for a setup program that ran, as in "runs, ARM64"; "fails"
    // and "none" stay bare.
    if (pszArm64 != nullptr && s.setup == "runs")
        s.setup += pszArm64;
    // Writes replace whatever the device cell held, while removals are appended to it. Two writes
    // and one removal read "writes 2, removes 1", so this step has to come before the next.
    if (nWrites != 0)
        s.device = "writes " + std::to_string(nWrites);
    if (nRemovals != 0)
        s.device += ", removes " + std::to_string(nRemovals);
    return s;
}

// A text of the system (a path, a command line, a message) as a terminal
// shows it: the characters of the code page, control bytes as \xNN.
std::string SystemText(const std::string& bytes, uint32_t nCodePage) {
    return AnsiAsUtf8(bytes, nCodePage, false);
}

// Two runs of the same steps, compared event by event (never by their shown
// lines, which cut long texts).
bool SameSteps(const SystemPlan& a, const SystemPlan& b) {
    // Gives the index of the first plan step at or after i, or the size of the list when none is
    // left, so events that aren't steps can't make two runs differ.
    auto next = [](const std::vector<PlanEvent>& events, size_t i) {
        while (i < events.size() && !IsPlanStep(events[i].kind))
            ++i;
        return i;
    };
    size_t i = next(a.events, 0), j = next(b.events, 0);
    for (; i < a.events.size() && j < b.events.size();
         i = next(a.events, i + 1), j = next(b.events, j + 1)) {
        if (!(a.events[i] == b.events[j]))
            return false;
    }
    // Both lists must run out together; otherwise a run that merely begins like the other would
    // count as the same.
    return i == a.events.size() && j == b.events.size();
}

// Two systems on which the launcher does the same: one column of the table.
bool Alike(const SystemPlan& a, const SystemPlan& b) {
    // Stricter than SameSteps: the variant and the exit status are rows of the table, so systems
    // that share a column must agree on them as well.
    return a.variant == b.variant && a.nExitStatus == b.nExitStatus && SameSteps(a, b);
}

// Pads or cuts to exactly nWidth bytes and leaves at least one blank at the end. At width 16, a
// text of 15 bytes fits, while one of 16 becomes its first 14 bytes, "~" and a blank. nWidth must
// be at least 2, or the subtraction wraps around.
std::string Cell(std::string text, size_t nWidth) {
    if (text.size() >= nWidth)
        text = text.substr(0, nWidth - 2) + "~";
    text.resize(nWidth, ' ');
    return text;
}
} // namespace

// Decides which events the text report prints and which ones SameSteps compares. A kind not listed
// here is left out of both, so two systems that differ only in it would be shown as the same; the
// JSON lists it regardless. A new kind that matters to the reader has to be added.
bool IsPlanStep(RunEventKind kind) {
    switch (kind) {
    case RunEventKind::DeviceCheck:
    case RunEventKind::Filter:
    case RunEventKind::VendorInterface:
    case RunEventKind::EepromWrite:
    case RunEventKind::DeviceRemoved:
    case RunEventKind::RemovalReport:
    case RunEventKind::Gate:
    case RunEventKind::Start:
    case RunEventKind::End:
    case RunEventKind::SetupCode:
    case RunEventKind::NotStarted:
    case RunEventKind::Skipped:
    case RunEventKind::Hotfix:
    case RunEventKind::Message:
    case RunEventKind::Dialog:
    case RunEventKind::WaitEnd:
    case RunEventKind::Restart:
    case RunEventKind::Exit:
    case RunEventKind::Arm64Setup:
        return true;
    default:
        return false;
    }
}

std::string FormatText(const CheckResult& r) {
    std::ostringstream out;
    out << "saldrin-check " << Printable(r.package.dir) << "\n";
    out << "  Setting.ini:  "
        << (r.package.bSettingsFound ? Printable(r.package.settingsName)
                                     : std::string("none (every key takes its default)"))
        << "\n";
    out << "  unpacked at:  " << RootText(r.options.root, r.options.nCodePage, false) << "\n";
    if (!r.options.eeprom && r.options.devices.empty())
        out << "  device:       none attached (--eeprom, --device)\n";
    std::string told, assumed;
    // The conditional yields a reference to one of the two strings, so each fact is appended to
    // the list it belongs to.
    for (const MachineFact& fact : MachineFacts(r.options))
        (fact.bFromAuthor ? told : assumed) +=
            "                " + fact.fact + ": " + fact.value + "\n";
    if (!told.empty())
        out << "  you told:\n" << told;
    out << "  assumed:\n" << assumed;
    for (const std::string& skipped : r.options.registrySkipped)
        out << "  skipped:      " << HostPath(skipped) << "\n";
    out << "\n";

    // The label width leaves room for the longest row label, "completion dialog" with 17
    // characters, without Cell cutting it. nColumn is the least width of a system's column.
    const size_t nLabel = 19, nColumn = 16;
    std::vector<Summary> summaries;
    // summaries runs parallel to r.plans: one index serves both here and in the row functions
    // below.
    for (const SystemPlan& plan : r.plans)
        summaries.push_back(Summarise(plan));
    // Systems on which the launcher does the same share a column, headed by
    // each of their names.
    std::vector<std::vector<size_t>> columns;
    // Parallel to columns, so the two must grow together. Each column holds indexes into r.plans.
    std::vector<size_t> widths;
    for (size_t i = 0; i < r.plans.size(); ++i) {
        // Comparing with a column's first system is enough, since all its members are alike.
        auto column = std::find_if(columns.begin(), columns.end(), [&](const auto& c) {
            return Alike(r.plans[c.front()], r.plans[i]);
        });
        // Two more than the name keeps it below Cell's limit: a name of 20 characters gets width
        // 22 and is shown whole.
        size_t nWidth = std::max(nColumn, std::strlen(r.plans[i].pSpec->pszName) + 2);
        if (column == columns.end()) {
            columns.push_back({i});
            widths.push_back(nWidth);
        } else {
            column->push_back(i);
            size_t& nColumnWidth = widths[static_cast<size_t>(column - columns.begin())];
            // A shared column must fit the longest of the names stacked above it.
            nColumnWidth = std::max(nColumnWidth, nWidth);
        }
    }
    // Prints one table row. The cell function receives the index of a column's first system, which
    // stands for the others in that column; trailing blanks are dropped.
    auto row = [&](const char* pszLabel, auto cell) {
        std::string line = Cell(pszLabel, nLabel);
        for (size_t c = 0; c < columns.size(); ++c)
            line += Cell(cell(columns[c].front()), widths[c]);
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << "\n";
    };
    // Stacks the names of shared columns over several lines. With columns {0, 2} and {1}, the
    // first line names systems 0 and 1, the second names system 2 above a blank cell. The loop
    // ends once no column has a further name.
    for (size_t nName = 0;; ++nName) {
        bool bAny = false;
        for (const auto& c : columns)
            bAny = bAny || nName < c.size();
        if (!bAny)
            break;
        std::string line = Cell("", nLabel);
        for (size_t c = 0; c < columns.size(); ++c)
            line += Cell(nName < columns[c].size() ? r.plans[columns[c][nName]].pSpec->pszName : "",
                         widths[c]);
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << "\n";
    }
    // A prediction that rests on a program the check could not read is not
    // known, and its cells say so.
    std::vector<bool> unknown(r.plans.size(), false);
    for (size_t i = 0; i < r.plans.size(); ++i) {
        for (const Finding& f : r.findings) {
            // A finding that lists no systems applies to all of them.
            unknown[i] =
                unknown[i] ||
                (f.code == "unreadable-program" &&
                 (f.systems.empty() || std::find(f.systems.begin(), f.systems.end(),
                                                 r.plans[i].pSpec->pszId) != f.systems.end()));
        }
    }
    // Adds "?" only where an unreadable program could be behind the result: cells with "fail"
    // (which also matches "fails" and "1 fail") or exactly "none". A cell such as "runs" stays
    // unmarked.
    auto mark = [&](size_t i, std::string cell) {
        if (unknown[i] && (cell.find("fail") != std::string::npos || cell == "none"))
            cell += "?";
        return cell;
    };
    row("variant", [&](size_t i) { return r.plans[i].variant; });
    row("setup program", [&](size_t i) { return mark(i, summaries[i].setup); });
    row("device check", [&](size_t i) { return summaries[i].device; });
    row("companions", [&](size_t i) {
        const Summary& s = summaries[i];
        if (s.nCompanions == 0 && s.nCompanionsFailed == 0)
            return std::string("-");
        std::string cell = std::to_string(s.nCompanions) + " run";
        if (s.nCompanionsFailed != 0)
            cell += ", " + std::to_string(s.nCompanionsFailed) + " fail";
        return mark(i, cell);
    });
    row("hotfix packages", [&](size_t i) {
        const Summary& s = summaries[i];
        if (s.nHotfixes == 0 && s.nSkipped == 0)
            return std::string("-");
        std::string cell = std::to_string(s.nHotfixes) + " opened";
        if (s.nSkipped != 0)
            cell += ", " + std::to_string(s.nSkipped) + " skip";
        // Marked whatever the counts are, unlike the cells that go through mark.
        return unknown[i] ? cell + "?" : cell;
    });
    row("message boxes", [&](size_t i) {
        int n = summaries[i].nMessages;
        return n == 0 ? std::string("none") : std::to_string(n) + ", blocking";
    });
    row("completion dialog", [&](size_t i) { return summaries[i].dialog; });
    row("restart question",
        [&](size_t i) { return std::string(summaries[i].bRestart ? "asked" : "no"); });
    row("exit status",
        [&](size_t i) { return std::to_string(r.plans[i].nExitStatus) + (unknown[i] ? "?" : ""); });
    if (std::find(unknown.begin(), unknown.end(), true) != unknown.end())
        out << "(?: rests on a program the check could not read, so it is not known: see "
               "unreadable-program)\n";

    // Each system's steps; a system on which the launcher does exactly what it
    // does on an earlier one says so (the events compared, not their lines).
    for (size_t i = 0; i < r.plans.size(); ++i) {
        out << "\n" << r.plans[i].pSpec->pszName << " (" << r.plans[i].variant << "):\n";
        size_t nSame = 0;
        // Stops at the earliest system with the same steps. That one has no equal before it, so
        // its steps were printed in full and the reference never leads to another reference. The
        // variant isn't compared here, which is why each heading states its own.
        while (nSame < i && !SameSteps(r.plans[nSame], r.plans[i]))
            ++nSame;
        if (nSame < i) {
            out << "  as " << r.plans[nSame].pSpec->pszName << "\n";
            continue;
        }
        for (const PlanEvent& e : r.plans[i].events) {
            if (!IsPlanStep(e.kind))
                continue;
            // The line is formatted in the system's code page first and converted as a whole
            // afterwards.
            out << "  " << SystemText(Line(e), r.options.nCodePage);
            if (e.kind == RunEventKind::Message)
                out << "   <- blocks an unattended run";
            out << "\n";
        }
    }

    out << "\nFindings:\n";
    // Indexed by the severity's numeric value, so the enum must keep errors at 0, warnings at 1
    // and notes at 2 for the totals at the end to be right.
    int nCounts[3] = {};
    for (const Finding& f : r.findings) {
        ++nCounts[static_cast<int>(f.severity)];
        out << "  " << Cell(SeverityName(f.severity), 8) << f.code;
        if (!f.key.empty() || f.nLine != 0) {
            out << " (";
            if (!f.key.empty())
                out << SystemText(f.key, r.options.nCodePage) << (f.nLine != 0 ? ", " : "");
            if (f.nLine != 0)
                out << "line " << f.nLine;
            out << ")";
        }
        out << ": " << SystemText(f.message, r.options.nCodePage);
        if (!f.systems.empty()) {
            out << " [";
            for (size_t i = 0; i < f.systems.size(); ++i)
                out << (i ? ", " : "") << f.systems[i];
            out << "]";
        }
        out << "\n";
    }
    if (r.findings.empty())
        out << "  none\n";
    out << "\n"
        << nCounts[0] << " error(s), " << nCounts[1] << " warning(s), " << nCounts[2]
        << " note(s)\n";
    return out.str();
}

// Builds everything but the findings and the summary as one ordered_json value, which keeps
// members in the order they are added, then appends those two as text. Texts in the system's code
// page go through AnsiAsUtf8 and host names through HostPath, because dump() throws on invalid
// UTF-8.
std::string FormatJson(const CheckResult& r) {
    using Json = nlohmann::ordered_json;
    Json doc;
    doc["tool"] = "saldrin-check";
    doc["format"] = 1;
    doc["package"] = HostPath(r.package.dir);
    doc["root"] = RootText(r.options.root, r.options.nCodePage, true);
    doc["settings"] = {
        {"file", r.package.bSettingsFound ? Json(HostPath(r.package.settingsName)) : Json(nullptr)},
        {"found", r.package.bSettingsFound}};
    Json options;
    options["silence"] = r.options.bSilence;
    // Either a number or the string "none", so a reader of the document must accept both types.
    options["finish_install"] = r.options.nFinishInstall == kFinishInstallNone
                                    ? Json("none")
                                    : Json(r.options.nFinishInstall);
    options["setup_exit"] = r.options.nSetupExit;
    if (r.options.eeprom) {
        // Made an object explicitly: an attached device without cells is written as {}, distinct
        // from null for no device. The cell numbers become strings because JSON member names must
        // be.
        Json eeprom = Json::object();
        for (const auto& cell : *r.options.eeprom)
            eeprom[std::to_string(cell.first)] = cell.second;
        options["eeprom"] = eeprom;
    } else {
        options["eeprom"] = nullptr;
    }
    // An explicit array, so that an empty list is written as [] and not as null.
    options["devices"] = Json::array();
    for (const std::string& id : r.options.devices)
        options["devices"].push_back(HostPath(id));
    doc["options"] = options;
    Json machine = Json::array();
    for (const MachineFact& fact : MachineFacts(r.options))
        machine.push_back({{"fact", fact.fact},
                           {"value", fact.value},
                           {"source", fact.bFromAuthor ? "author" : "assumed"}});
    doc["machine"] = machine;
    Json skipped = Json::array();
    for (const std::string& line : r.options.registrySkipped)
        skipped.push_back(HostPath(line));
    doc["registry_skipped"] = skipped;

    doc["systems"] = Json::array();
    for (const SystemPlan& plan : r.plans) {
        Json system;
        system["id"] = plan.pSpec->pszId;
        system["name"] = plan.pSpec->pszName;
        system["variant"] = plan.variant;
        system["exit_status"] = plan.nExitStatus;
        int nBoxes = 0;
        Json events = Json::array();
        for (const PlanEvent& e : plan.events) {
            // This description names the members an event of the kind has. A null name means the
            // kind lacks that field and it is left out, whereas a text the kind has but this event
            // doesn't is written as null.
            const RunEventFields& fields = DescribeRunEvent(e.kind);
            Json event;
            event["event"] = fields.pszName;
            if (fields.pszText != nullptr)
                event[fields.pszText] =
                    e.text ? Json(AnsiAsUtf8(*e.text, r.options.nCodePage, true)) : Json(nullptr);
            if (fields.pszDetail != nullptr)
                event[fields.pszDetail] =
                    e.detail ? Json(AnsiAsUtf8(*e.detail, r.options.nCodePage, true))
                             : Json(nullptr);
            if (fields.pszA != nullptr)
                event[fields.pszA] = e.nA;
            if (fields.pszB != nullptr)
                event[fields.pszB] = e.nB;
            if (fields.pszC != nullptr)
                event[fields.pszC] = e.nC;
            if (fields.pszReason != nullptr) {
                // The wording goes under the kind's own member name, and the reason's name always
                // under "reason_code", where a program can look it up without knowing the kind.
                event[fields.pszReason] = RunReasonText(e.reason);
                event["reason_code"] = RunReasonName(e.reason);
            }
            if (e.kind == RunEventKind::Message) {
                event["answer_name"] = AnswerName(e.nA);
                ++nBoxes;
            }
            events.push_back(event);
        }
        system["message_boxes"] = nBoxes;
        system["blocks_unattended_run"] = nBoxes != 0;
        system["events"] = events;
        doc["systems"].push_back(system);
    }

    // The findings are written one by one, each on a line of its own, as
    // the SARIF results are: the document is never held twice.
    std::string out = doc.dump(2);
    // An indented dump of a non-empty object ends in these two characters. Cutting them leaves the
    // object open for the members appended below, so anything meant for doc has to be added before
    // the dump.
    out.erase(out.size() - 2); // its closing "\n}"
    // An estimate that spares repeated growth, with texts counted double for escapes and longer
    // UTF-8. The string still grows if it falls short.
    size_t nSize = out.size() + 256;
    for (const Finding& f : r.findings)
        nSize += 128 + f.code.size() + f.key.size() * 2 + f.message.size() * 2;
    out.reserve(nSize);
    out += ",\n  \"findings\": [";
    int nCounts[3] = {};
    bool bFirst = true;
    for (const Finding& f : r.findings) {
        ++nCounts[static_cast<int>(f.severity)];
        Json finding;
        finding["code"] = f.code;
        finding["severity"] = SeverityName(f.severity);
        finding["key"] =
            f.key.empty() ? Json(nullptr) : Json(AnsiAsUtf8(f.key, r.options.nCodePage, true));
        finding["line"] = f.nLine == 0 ? Json(nullptr) : Json(f.nLine);
        finding["systems"] = f.systems;
        finding["message"] = AnsiAsUtf8(f.message, r.options.nCodePage, true);
        // The separator goes before each finding rather than after it, so no comma is left after
        // the last one.
        out += bFirst ? "\n    " : ",\n    ";
        bFirst = false;
        // Without an indent argument dump() puts the object on one line; line breaks inside a
        // message are escaped.
        out += finding.dump();
    }
    // With no findings bFirst is still true, and the array closes directly as [].
    out += bFirst ? "]" : "\n  ]";
    Json summary = {{"errors", nCounts[0]}, {"warnings", nCounts[1]}, {"notes", nCounts[2]}};
    // Supplies the closing brace that was cut from the dump, which completes the document.
    out += ",\n  \"summary\": " + summary.dump() + "\n}\n";
    return out;
}
