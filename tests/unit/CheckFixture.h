#pragma once
// A package folder of a test's own and saldrin-check run over it, with what
// the tests of the check read from its JSON.
#include "app/OsVariant.h"
#include "check/CheckCommand.h"
#include "check/SystemRun.h"
#include "platform/Ports.h"
#include "platform/sim/PeImage.h"
#include "platform/sim/SimFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::json;

inline void ExpectPlanAgreesWithFindings(const Json& doc);

// A package folder of its own below the temporary folder, with the driver
// setup program of every variant and Setup.exe unless a case says otherwise.
class TempPackage {
  public:
    explicit TempPackage(bool bSetupPrograms = true) {
        std::string templ = (fs::temp_directory_path() / "saldrin-check.XXXXXX").string();
        dir = mkdtemp(templ.data());
        if (bSetupPrograms) {
            Launcher("Setup.exe", kImageFileMachineI386);
            for (const char* variant : {"XP_x86", "XP_x64", "Vista_x86", "Vista_x64"})
                Program(std::string(variant) + "/SetupDrv.exe");
        }
    }
    ~TempPackage() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    TempPackage(const TempPackage&) = delete;
    TempPackage& operator=(const TempPackage&) = delete;

    void File(const std::string& relative, const std::string& content) {
        fs::path path = fs::path(dir) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    void Program(const std::string& relative, uint16_t nMachine = kImageFileMachineI386,
                 uint16_t nMajor = 5, uint16_t nMinor = 1) {
        File(relative, MinimalProgramImage(nMachine, nMajor, nMinor));
    }
    void Ini(const std::string& body) { File("Setting.ini", body); }
    // A build of the launcher: a program image of the machine with the
    // version resource of the given version.
    void Launcher(const std::string& relative, uint16_t nMachine, uint16_t nVersion = 1) {
        File(relative, WithVersionResource(MinimalProgramImage(nMachine, 5, 1),
                                           SimFiles::SimVersionResource(nVersion, 0, 0, 0)));
    }

    // saldrin-check with the arguments and the package folder last.
    int Check(std::vector<std::string> args, std::string* pOut = nullptr) {
        args.insert(args.begin(), "saldrin-check");
        args.push_back(dir);
        std::vector<const char*> argv;
        for (const auto& a : args)
            argv.push_back(a.c_str());
        std::string out, err;
        int nStatus = RunCheck(static_cast<int>(argv.size()), argv.data(), out, err);
        if (pOut != nullptr)
            *pOut = out + err;
        return nStatus;
    }
    Json CheckJson(std::vector<std::string> args = {}, int* pStatus = nullptr) {
        args.push_back("--json");
        std::string out;
        int nStatus = Check(args, &out);
        if (pStatus != nullptr)
            *pStatus = nStatus;
        Json doc = Json::parse(out);
        ExpectPlanAgreesWithFindings(doc);
        return doc;
    }

    std::string dir;
};

using Found = std::tuple<std::string, std::string, int>; // code, key, line

// What a system's plan did with its programs: "start", or a failed start,
// a skipped entry or an unopened package, with its reason code.
inline std::set<std::string> Outcomes(const Json& system) {
    std::set<std::string> outcomes;
    for (const auto& e : system["events"]) {
        std::string kind = e["event"];
        if (kind == "not-started" || kind == "skipped")
            outcomes.insert(kind + " " + e["reason_code"].get<std::string>());
        else if (kind == "hotfix" && e["opened"] == 0)
            outcomes.insert("hotfix not-opened");
        else if (kind == "start")
            outcomes.insert("start");
        else if (kind == "arm64-setup" && e["reason_code"] == "x64-setup-on-arm64")
            outcomes.insert("arm64-setup x64-setup-on-arm64");
    }
    return outcomes;
}

// Every program finding stands on an outcome of each system it names, and
// every failed start, skipped entry and unopened package of a plan has its
// finding on that system: a plan and a finding never contradict each other.
inline void ExpectPlanAgreesWithFindings(const Json& doc) {
    const std::map<std::string, std::string> kCodeOf = {
        {"not-started not-found", "missing-program"},
        {"hotfix not-opened", "missing-program"},
        // A package XP has no installer for, though the package has it.
        {"hotfix not-opened on xp", "msu-on-xp"},
        {"not-started start-refused", "not-a-program"},
        {"not-started path-too-long", "too-long"},
        {"not-started outside-package", "outside-package"},
        {"skipped outside-package", "outside-package"},
        {"not-started command-line-too-long", "too-long"},
        {"not-started folder-unknown", "too-long"},
        {"skipped path-too-long", "too-long"},
        {"skipped folder-unknown", "too-long"},
        {"not-started no-setup-program", "no-setup-program"},
        {"skipped vista-sp1", "hotfix-skipped-on-vista-sp1"},
        {"skipped windows-7-sp1", "hotfix-skipped-on-7-sp1"},
        {"arm64-setup x64-setup-on-arm64", "arm64-runs-x64-setup"},
        {"skipped hotfix-is-a-folder", "folder-as-package"},
        {"start", "program-text-split"},
    };
    std::map<std::string, std::set<std::string>> outcomes; // by system id
    for (const auto& system : doc["systems"])
        outcomes[system["id"]] = Outcomes(system);
    auto names = [](const Json& finding, const std::string& id) {
        const Json& systems = finding["systems"];
        return systems.empty() || std::find(systems.begin(), systems.end(), id) != systems.end();
    };
    const std::set<std::string> kOfPlans = {
        "missing-program",    "not-a-program",      "too-long",           "no-setup-program",
        "program-text-split", "path-too-long",      "unreadable-program", "arm64-runs-x64-setup",
        "wrong-machine",      "needs-newer-windows"};
    // A program not found, not started or not opened, where the check knows
    // the cause better: past the system's length limit, or not readable.
    const std::set<std::string> kUnseen = {"not-started not-found", "not-started start-refused",
                                           "hotfix not-opened"};
    const std::set<std::string> kCauses = {"path-too-long", "unreadable-program"};
    // A program the system refused to start, by what its header says.
    const std::set<std::string> kRefusals = {"wrong-machine", "needs-newer-windows"};
    auto stands = [&](const std::string& outcome, const std::string& code) {
        return (kCodeOf.count(outcome) && kCodeOf.at(outcome) == code) ||
               (kUnseen.count(outcome) && kCauses.count(code)) ||
               (outcome == "not-started start-refused" && kRefusals.count(code));
    };
    for (const auto& f : doc["findings"]) {
        if (kOfPlans.count(f["code"])) {
            for (const auto& [id, done] : outcomes) {
                if (!names(f, id))
                    continue;
                bool bShown = false;
                for (const std::string& outcome : done)
                    bShown = bShown || stands(outcome, f["code"]);
                EXPECT_TRUE(bShown) << f["code"] << " on " << id << " without its outcome";
            }
        }
    }
    for (const auto& [id, done] : outcomes) {
        for (const std::string& outcome : done) {
            if (outcome == "start")
                continue;
            bool bFound = false;
            for (const auto& f : doc["findings"]) {
                bFound = bFound || (stands(outcome, f["code"]) && names(f, id));
                bFound = bFound || (outcome == "hotfix not-opened" && id.rfind("xp-", 0) == 0 &&
                                    f["code"] == kCodeOf.at("hotfix not-opened on xp"));
            }
            EXPECT_TRUE(bFound) << outcome << " on " << id << " without its finding";
        }
    }
}

inline std::set<Found> FindingsOf(const Json& doc) {
    std::set<Found> found;
    for (const auto& f : doc["findings"])
        found.insert({f["code"], f["key"].is_null() ? "" : f["key"].get<std::string>(),
                      f["line"].is_null() ? 0 : f["line"].get<int>()});
    return found;
}

// The events of one system that say what a person would see, as lines.
inline std::vector<std::string> Steps(const Json& system) {
    std::vector<std::string> steps;
    for (const auto& e : system["events"]) {
        std::string kind = e["event"];
        if (kind == "start")
            steps.push_back("start " + e["command_line"].get<std::string>());
        else if (kind == "message")
            steps.push_back("message " + e["text"].get<std::string>());
        else if (kind == "eeprom-write")
            steps.push_back("eeprom-write " + std::to_string(e["offset"].get<int>()) + "=" +
                            std::to_string(e["value"].get<int>()));
        else if (kind == "hotfix")
            steps.push_back("hotfix " + e["file"].get<std::string>());
        else if (kind == "skipped")
            steps.push_back("skipped " + e["entry"].get<std::string>());
        else if (kind == "device-removed")
            steps.push_back("device-removed " + e["hardware_id"].get<std::string>());
    }
    return steps;
}

// A plan of a system made by hand, for what the launcher's runs hardly show.
inline SystemPlan HandPlan(const char* pszSystem, OsVariant variant,
                           std::vector<PlanEvent> events) {
    SystemPlan plan;
    plan.pSpec = FindSystem(pszSystem);
    plan.variant = OsVariantName(variant);
    plan.events = std::move(events);
    plan.folder = CheckOptions().root;
    return plan;
}
