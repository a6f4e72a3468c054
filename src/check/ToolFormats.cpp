// The findings where package authors work: as compiler lines that editors and
// CI log viewers turn into links, and as SARIF for code-scanning services.
#include "check/CheckCommand.h"
#include "check/Report.h"
#include "check/Utf8.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {
// The settings file as a finding names it, relative to the package folder:
// the file as spelt there, or the name the launcher looks for.
std::string SettingsName(const CheckResult& r) {
    return r.package.bSettingsFound ? r.package.settingsName : std::string("Setting.ini");
}

std::string Systems(const Finding& f) {
    std::string systems;
    for (const std::string& id : f.systems)
        systems += (systems.empty() ? "" : ", ") + id;
    return systems;
}

const char* SarifLevel(Severity severity) {
    // SARIF's levels have the words of the severities.
    return SeverityName(severity);
}

// A relative reference: every byte but the unreserved ones and the
// separator percent-encoded.
std::string UriPath(const std::string& path) {
    std::string out;
    const char* hex = "0123456789ABCDEF";
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

// Setting.ini as code-scanning services take a result's file: relative to
// the folder the check was started in (a repository's root, when run from
// there), or a file URI where the package lies elsewhere.
std::string SettingsUri(const CheckResult& r) {
    fs::path file = fs::absolute(fs::path(r.package.dir) / SettingsName(r)).lexically_normal();
    std::error_code ec;
    fs::path started = fs::current_path(ec);
    fs::path relative = ec ? fs::path() : file.lexically_relative(started);
    if (!relative.empty() && *relative.begin() != "..")
        return UriPath(relative.generic_string());
    std::string path = file.generic_string();
    if (path.empty() || path[0] != '/')
        path = "/" + path; // a drive letter
    return "file://" + UriPath(path);
}
} // namespace

std::string FormatGcc(const CheckResult& r) {
    std::string file = (fs::path(r.package.dir) / SettingsName(r)).string();
    std::ostringstream out;
    for (const Finding& f : r.findings) {
        // A finding of no line stands at line 1, so that every line has the
        // form problem matchers take.
        out << file << ':' << (f.nLine != 0 ? f.nLine : 1) << ": " << SeverityName(f.severity)
            << ": " << AnsiAsUtf8(f.message, r.options.nCodePage, false);
        if (!f.systems.empty())
            out << " (on " << Systems(f) << ")";
        out << " [" << f.code << "]\n";
    }
    return out.str();
}

// Written result by result into the output, each on a line of its own: the
// document is never held twice.
std::string FormatSarif(const CheckResult& r) {
    using Json = nlohmann::ordered_json;
    const std::vector<FindingKind>& kinds = FindingKinds();
    Json rules = Json::array();
    for (const FindingKind& kind : kinds) {
        rules.push_back({{"id", kind.pszCode},
                         {"shortDescription", {{"text", kind.pszMeaning}}},
                         {"fullDescription", {{"text", kind.pszMeaning}}},
                         {"help", {{"text", kind.pszMeaning}}},
                         {"defaultConfiguration", {{"level", SarifLevel(kind.severity)}}}});
    }
    Json driver = {{"name", "saldrin-check"}, {"version", kCheckVersion}, {"rules", rules}};
    std::string uri = SettingsUri(r);

    std::string out;
    size_t nSize = 1024 + driver.dump().size() * 2;
    for (const Finding& f : r.findings)
        nSize += 256 + uri.size() + f.code.size() + f.key.size() * 2 + f.message.size() * 2;
    out.reserve(nSize);
    out += "{\n  \"version\": \"2.1.0\",\n"
           "  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
           "  \"runs\": [\n    {\n      \"tool\": {\n        \"driver\": ";
    out += driver.dump();
    out += "\n      },\n      \"results\": [";
    bool bFirst = true;
    for (const Finding& f : r.findings) {
        size_t nRule = 0;
        while (nRule < kinds.size() && f.code != kinds[nRule].pszCode)
            ++nRule;
        // A finding of no line points at the file's first line.
        Json location = {{"physicalLocation",
                          {{"artifactLocation", {{"uri", uri}}},
                           {"region", {{"startLine", f.nLine != 0 ? f.nLine : 1}}}}}};
        Json result = {{"ruleId", f.code},
                       {"ruleIndex", nRule},
                       {"level", SarifLevel(f.severity)},
                       {"message", {{"text", AnsiAsUtf8(f.message, r.options.nCodePage, true)}}},
                       {"locations", Json::array({location})}};
        Json properties = Json::object();
        if (!f.key.empty())
            properties["key"] = AnsiAsUtf8(f.key, r.options.nCodePage, true);
        properties["systems"] = f.systems;
        result["properties"] = properties;
        out += bFirst ? "\n        " : ",\n        ";
        bFirst = false;
        out += result.dump();
    }
    out += "\n      ]\n    }\n  ]\n}\n";
    return out;
}
