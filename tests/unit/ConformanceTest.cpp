// The conformance table answered through the simulated machine's ports must
// give the answers the real calls gave to the 32-bit probe under 32-bit Wine
// (tests/conformance/answers.win32.tsv): the simulated machine is a 32-bit
// system, and the launcher a 32-bit program. Where the table marks Windows as
// answering otherwise than Wine, Windows's answer counts.
#include "ConformanceTable.h"
#include "platform/sim/PeImage.h"
#include "platform/sim/SimCodePage.h"
#include "platform/sim/SimMachine.h"
#include "platform/sim/SimPath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {
std::string ReadText(const std::string& name) {
    std::ifstream in(std::string(SALDRIN_CONFORMANCE_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<ConformanceCase> Cases() {
    std::vector<ConformanceCase> cases;
    std::string error;
    EXPECT_TRUE(ParseCases(ReadText("cases.tsv"), cases, error)) << error;
    return cases;
}

// The log file as the launcher opens it: as it is, or else as a new one.
FileHandle OpenAsLog(SimFiles& files, const std::string& path) {
    FileHandle h = files.CreateFileA(path.c_str(), FileOpen::Existing);
    if (!IsHandle(h) && files.GetLastError() == kErrorFileNotFound)
        h = files.CreateFileA(path.c_str(), FileOpen::New);
    return h;
}

// A wait without a bound, after a first one of nFirst milliseconds; the
// waits that ended with the program still running are counted.
class WaitForEver : public IProgramWait {
  public:
    explicit WaitForEver(uint32_t nFirst = 0xFFFFFFFE) : m_nNext(nFirst) {}
    uint32_t NextWaitMs() override {
        nTimedOut += nAsked++ != 0 ? 1 : 0;
        uint32_t n = m_nNext;
        m_nNext = 0xFFFFFFFE;
        return n;
    }
    int nAsked = 0;
    int nTimedOut = 0;

  private:
    uint32_t m_nNext;
};

std::string WaitWord(WaitResult result) {
    return result == WaitResult::Taken       ? "taken"
           : result == WaitResult::Abandoned ? "abandoned"
           : result == WaitResult::TimedOut  ? "timed-out"
                                             : "failed";
}

// The mutex as the probe sees it: taken, held by another thread, abandoned
// by it, taken again.
std::string MutexAnswer(SimProcesses& processes, const std::string& name) {
    SyncHandle h = processes.CreateMutexA(name.c_str());
    std::string answer = WaitWord(processes.WaitForMutex(h, 0));
    processes.ReleaseMutex(h);
    SimProcesses::Mutex& mutex = processes.mutexes[name];
    mutex.bHeldByOther = true;
    answer += "|" + WaitWord(processes.WaitForMutex(h, 100));
    mutex.bHeldByOther = false;
    mutex.bAbandoned = true;
    answer += "|" + WaitWord(processes.WaitForMutex(h, 1000));
    answer += "|" + WaitWord(processes.WaitForMutex(h, 0));
    processes.ReleaseMutex(h);
    processes.CloseMutex(h);
    return answer;
}

// The machine's native kind: x86 (a 32-bit system), or x64, where the
// 32-bit launcher runs under WOW64; the caller is the 32-bit launcher, or
// the 64-bit build (nProcessMachine x64).
std::string SimAnswer(const ConformanceCase& c, uint16_t nNativeMachine = kImageFileMachineI386,
                      uint16_t nProcessMachine = kImageFileMachineI386) {
    SimMachine sim;
    // The 64-bit prefix is Windows 10, told to the probe as 6.2 (no
    // manifest names 10), whose redirector has Sysnative.
    if (nNativeMachine != kImageFileMachineI386) {
        sim.version.info = {6, 2, 9200, kPlatformWin32Nt, ""};
        sim.SetX64();
    }
    sim.version.nNativeMachine = nNativeMachine;
    sim.version.nProcessMachine = nProcessMachine;
    // As the check runs its systems: only program images start.
    sim.processes.bImagesOnly = true;
    sim.shell.bMsuInstaller = c.bMsuInstaller;
    for (const ConformanceFile& file : c.files) {
        std::string path = ConformancePath(file.path);
        if (file.kind == ConformanceFile::Kind::Folder)
            sim.files.MakeFolder(path);
        else
            sim.files.Write(
                path, file.kind == ConformanceFile::Kind::Program
                          ? MinimalProgramImage(
                                file.nMachine != 0 ? file.nMachine : kImageFileMachineI386, 5, 1)
                          : file.bytes);
    }
    sim.files.currentDirectory = kConformanceRoot;
    if (c.bPipeServer)
        sim.files.pipes.insert("saldrin");
    if (c.call == "log") {
        std::string logPath = LogPathArgument(c.args[0]);
        FileHandle hHeld = c.args.size() > 1 ? OpenAsLog(sim.files, logPath) : FileHandle{};
        FileHandle h = OpenAsLog(sim.files, logPath);
        std::string finalPath(600, '\0');
        uint32_t nType = IsHandle(h) ? sim.files.GetFileType(h) : 0;
        uint32_t nFinal =
            nType == kFileTypeDisk ? sim.files.GetFinalPathNameByHandleA(h, &finalPath[0], 600) : 0;
        finalPath.resize(nFinal);
        std::string answer = LogOpenAnswer(IsHandle(h), sim.files.GetLastError(), nType, finalPath);
        for (FileHandle hOpen : {h, hHeld}) {
            if (IsHandle(hOpen))
                sim.files.CloseHandle(hOpen);
        }
        return answer;
    }
    if (c.call == "mutex")
        return MutexAnswer(sim.processes, c.args[0]);
    if (c.call == "session") {
        uint32_t nSession = 0;
        return sim.files.ProcessIdToSessionId(&nSession) ? "session " + std::to_string(nSession)
                                                         : std::string("failed");
    }
    if (c.call == "longpath") {
        // The names the system gives the long ones in their 8.3 form.
        std::string root = LowerCase(kConformanceRoot);
        sim.files.shortNames[root + "\\longfo~1"] = root + "\\long folder name";
        sim.files.shortNames[root + "\\long folder name\\longfi~1.log"] =
            root + "\\long folder name\\long file name.log";
        std::string answer;
        for (std::string arg : c.args) {
            for (auto [from, to] :
                 {std::pair<std::string, std::string>{"Long Folder Name", "LONGFO~1"},
                  {"Long File Name.log", "LONGFI~1.LOG"}}) {
                size_t nAt = arg.find(from);
                if (nAt != std::string::npos)
                    arg.replace(nAt, from.size(), to);
            }
            std::string full = ConformancePath(arg);
            // GetShortPathNameA, like GetLongPathNameA, fails for a name that
            // is not there.
            char szLong[600];
            uint32_t n = sim.files.Look(full.c_str(), true) == SimFiles::PathKind::Missing
                             ? 0
                             : sim.files.GetLongPathNameA(full.c_str(), szLong, sizeof(szLong));
            answer += (answer.empty() ? "" : "|") + (n != 0 ? LowerCase(szLong) : "failed");
        }
        return answer;
    }
    if (c.call == "logowner") {
        std::string path = LogPathArgument(c.args[0]);
        FileHandle h = sim.files.CreateFileA(path.c_str(), FileOpen::Existing);
        bool bCreated = !IsHandle(h) && sim.files.GetLastError() == kErrorFileNotFound;
        if (bCreated)
            h = sim.files.CreateFileA(path.c_str(), FileOpen::New);
        if (!IsHandle(h))
            return "failed error=" + std::to_string(sim.files.GetLastError());
        bool bTrusted = sim.files.IsOwnedByTrustedAccount(h);
        sim.files.CloseHandle(h);
        return std::string(bCreated ? "created" : "opened") + (bTrusted ? "|trusted" : "|foreign");
    }
    if (c.call == "logdelete" || c.call == "logdacl") {
        std::string path = LogPathArgument(c.args[0]);
        FileHandle h = sim.files.CreateFileA(path.c_str(), FileOpen::Existing);
        bool bCreated = !IsHandle(h) && sim.files.GetLastError() == kErrorFileNotFound;
        if (bCreated)
            h = sim.files.CreateFileA(path.c_str(),
                                      c.call == "logdacl" ? FileOpen::NewProtected : FileOpen::New);
        if (!IsHandle(h))
            return "failed error=" + std::to_string(sim.files.GetLastError());
        std::string answer = bCreated ? "created" : "opened";
        if (c.call == "logdacl") {
            sim.files.CloseHandle(h);
            // The DACL the port promises: three entries, none inherited.
            auto created = sim.files.created.find(*ResolvePath(path, 0, sim.files.codePage));
            return answer + (created != sim.files.created.end() && created->second
                                 ? "|aces=3|protected"
                                 : "|inherits");
        }
        answer += sim.files.DeleteFileByHandle(h) ? "|deleted" : "|refused";
        sim.files.CloseHandle(h);
        return answer + "|" + AttributesAnswer(sim.files.GetFileAttributesA(path.c_str()));
    }
    if (c.call == "wait") {
        std::string path = ConformancePath(c.args[0]);
        sim.processes.durations[path] = std::stoul(c.args[1]);
        WaitForEver wait(static_cast<uint32_t>(std::stoul(c.args[2])));
        uint32_t nExitCode = 0;
        ProgramRun run = sim.processes.CreateProcessAndWait(
            path.c_str(), ("\"" + path + "\" --sleep " + c.args[1]).c_str(), nullptr, &nExitCode,
            wait);
        if (run != ProgramRun::Ended)
            return ProcessAnswer(false, 0, sim.processes.nLastError);
        std::string answer;
        for (int i = 0; i < wait.nTimedOut; ++i)
            answer += "timed-out|";
        return answer + "ended " + std::to_string(nExitCode);
    }
    if (c.call == "fullpath") {
        std::string answer;
        for (const std::string& arg : c.args) {
            char szFull[600];
            uint32_t n = sim.files.GetFullPathNameA(arg.c_str(), szFull, sizeof(szFull));
            answer += (answer.empty() ? "" : "|") + (n != 0 ? LowerCase(szFull) : "failed");
        }
        return answer;
    }
    std::string path = ConformancePath(c.args[0]);
    if (c.call == "attributes" || c.call == "create") {
        std::string answer;
        size_t nFirst = 0;
        if (c.call == "create") {
            FileHandle h = sim.files.CreateFileA(path.c_str(), FileOpen::New);
            answer = IsHandle(h) ? "created" : "failed";
            if (IsHandle(h))
                sim.files.CloseHandle(h);
            nFirst = 1;
        }
        for (size_t i = nFirst; i < c.args.size(); ++i) {
            if (!answer.empty())
                answer += "|";
            answer +=
                AttributesAnswer(sim.files.GetFileAttributesA(ConformancePath(c.args[i]).c_str()));
        }
        return answer;
    }
    if (c.call == "process") {
        uint32_t nExitCode = 0;
        WaitForEver wait;
        bool bStarted =
            sim.processes.CreateProcessAndWait(path.c_str(), ("\"" + path + "\"").c_str(), nullptr,
                                               &nExitCode, wait) == ProgramRun::Ended;
        // The shell's start, the hotfix installer's, takes the same check.
        ProcessHandle hShell = {};
        bool bShellStarted = sim.shell.CreateProcessA(path.c_str(), ("\"" + path + "\"").c_str(),
                                                      kConformanceRoot, &hShell);
        if (IsHandle(hShell))
            sim.shell.CloseProcess(hShell);
        if (bShellStarted != bStarted)
            return "the shell's start differs";
        return ProcessAnswer(bStarted, nExitCode, sim.processes.nLastError);
    }
    if (c.call == "mutexsquat") {
        // Every kind of object of another account is one the simulated
        // machine does not open as the mutex.
        sim.processes.squatted.insert(c.args[0]);
        SyncHandle h = sim.processes.CreateMutexA(c.args[0].c_str());
        if (IsHandle(h))
            sim.processes.CloseMutex(h);
        return IsHandle(h) ? "created" : "failed";
    }
    if (c.call == "namespace") {
        bool bNoSuchCall = false;
        SyncHandle h = sim.processes.CreateMutexInPrivateNamespaceA(
            c.args[0].c_str(), c.args[1].c_str(), &bNoSuchCall);
        if (bNoSuchCall)
            return "no such call";
        std::string answer =
            IsHandle(h) ? "created|" + WaitWord(sim.processes.WaitForMutex(h, 0)) : "failed";
        if (IsHandle(h))
            sim.processes.CloseMutex(h);
        return answer;
    }
    if (c.call == "profileheld") {
        // The simulated machine knows only holders that share nothing.
        std::string heldPath = ConformancePath(c.args[4]);
        if (c.args[5] == "share0")
            sim.files.heldExclusively.insert(LowerCase(heldPath));
        FileHandle h = sim.files.CreateFileA(heldPath.c_str(), FileOpen::Read);
        std::string answer = IsHandle(h)
                                 ? std::string("opened")
                                 : "refused error=" + std::to_string(sim.files.GetLastError());
        if (IsHandle(h))
            sim.files.CloseHandle(h);
        std::string buffer(4096, '\x7F');
        uint32_t nCapacity = static_cast<uint32_t>(std::stoul(c.args[3]));
        uint32_t n = sim.files.GetPrivateProfileStringA(c.args[0].c_str(), c.args[1].c_str(),
                                                        c.args[2].c_str(), &buffer[0], nCapacity,
                                                        heldPath.c_str());
        return answer + "|" + ProfileAnswer(n, buffer.data(), nCapacity);
    }
    if (c.call == "profile") {
        std::string buffer(4096, '\x7F');
        uint32_t nCapacity = static_cast<uint32_t>(std::stoul(c.args[3]));
        uint32_t n = sim.files.GetPrivateProfileStringA(c.args[0].c_str(), c.args[1].c_str(),
                                                        c.args[2].c_str(), &buffer[0], nCapacity,
                                                        ConformancePath(c.args[4]).c_str());
        return ProfileAnswer(n, buffer.data(), nCapacity);
    }
    if (c.call == "machine" && c.args[0] == "wow64") {
        bool bWow64 = false;
        bool bAnswered = sim.version.IsWow64Process(&bWow64);
        return Wow64Answer(sim.version.bHasIsWow64Process, bAnswered, bWow64);
    }
    if (c.call == "machine") {
        uint16_t nProcess = 0, nNative = 0;
        bool bAnswered = sim.version.IsWow64Process2(&nProcess, &nNative);
        return MachineAnswer(sim.version.bHasIsWow64Process2, bAnswered, nProcess, nNative);
    }
    if (c.call == "versioninfo") {
        std::string answer;
        for (const std::string& arg : c.args) {
            uint8_t info[4096];
            uint32_t cb =
                sim.files.GetFileVersionInfoA(ConformancePath(arg).c_str(), info, sizeof(info));
            answer += (answer.empty() ? "" : "|") + VersionInfoAnswer(cb, info);
        }
        return answer;
    }
    if (c.call == "remove") {
        if (c.bWow64)
            sim.SetX64(); // the caller stays the 32-bit launcher
        sim.devices.Add({c.args[0]});
        DeviceInfoSet* pSet = sim.devices.SetupDiGetClassDevsA(false);
        DeviceInfoData device = {};
        device.cbSize = sizeof(device);
        uint32_t nError = 1168; // ERROR_NOT_FOUND
        for (uint32_t i = 0; sim.devices.SetupDiEnumDeviceInfo(pSet, i, &device); ++i) {
            nError = sim.devices.SetupDiRemoveDevice(pSet, &device);
            break;
        }
        sim.devices.SetupDiDestroyDeviceInfoList(pSet);
        return RemoveAnswer(true, nError);
    }
    if (c.call == "sysdir") {
        // A system with an installer of .msu packages has it in System32, as
        // saldrin-check's systems from Vista on have.
        if (c.bMsuInstaller) {
            sim.files.Write(sim.files.systemDirectory + "\\wusa.exe", "MZ");
            if (nNativeMachine != kImageFileMachineI386)
                sim.files.Write(sim.files.windowsDirectory + "\\SysWOW64\\wusa.exe", "MZ");
        }
        char szSystem[kPathSize] = {}, szWindows[kPathSize] = {};
        sim.files.GetSystemDirectoryA(szSystem, sizeof(szSystem));
        sim.files.GetSystemWindowsDirectoryA(szWindows, sizeof(szWindows));
        return SystemFoldersAnswer(
            szSystem, szWindows,
            sim.files.GetFileAttributesA((std::string(szSystem) + "\\wusa.exe").c_str()),
            sim.files.GetFileAttributesA(
                (std::string(szWindows) + "\\Sysnative\\wusa.exe").c_str()));
    }
    if (c.call == "registry") {
        // A 32-bit system has one registry view: it ignores the flags that
        // ask for a view, and the second write replaces the first.
        sim.registry.SetString(c.args[0], kViewValueName, kNativeViewText);
        sim.registry.SetString(nNativeMachine != kImageFileMachineI386
                                   ? SimRegistry::In32BitView(c.args[0])
                                   : c.args[0],
                               kViewValueName, kWow64ViewText);
        std::string answer;
        for (size_t i = 1; i < c.args.size(); ++i) {
            char sz[64] = {};
            uint32_t cb = sizeof(sz) - 1;
            bool bRead = sim.registry.RegQueryValueExA(c.args[i].c_str(), RegAccess::QueryValue,
                                                       kViewValueName, sz, &cb) == RegResult::Ok;
            answer += (answer.empty() ? "" : "|") + RegistryAnswer(bRead, sz);
        }
        return answer;
    }
    if (c.call == "sysfolder") {
        // The Windows folder: System32 with the folders the file is made in
        // (and SysWOW64 on a 64-bit system).
        std::string folder(FolderOf(LowerCase(c.args[0]), 1252));
        sim.files.MakeFolder("C:\\Windows\\System32" + (folder.empty() ? "" : "\\" + folder));
        FileHandle h =
            sim.files.CreateFileA(("C:\\Windows\\System32\\" + c.args[0]).c_str(), FileOpen::New);
        std::string answer = IsHandle(h) ? "created" : "failed";
        if (IsHandle(h))
            sim.files.CloseHandle(h);
        for (size_t i = 1; i < c.args.size(); ++i)
            answer += "|" + AttributesAnswer(sim.files.GetFileAttributesA(
                                ("C:\\Windows\\" + c.args[i]).c_str()));
        return answer;
    }
    if (c.call == "codepage") {
        uint32_t nCodePage = static_cast<uint32_t>(std::stoul(c.args[0]));
        std::string answer;
        for (size_t i = 1; i < c.args.size(); ++i) {
            std::vector<std::pair<std::string, uint32_t>> characters;
            for (std::string_view rest = c.args[i]; !rest.empty();) {
                size_t n = CharBytes(nCodePage, rest);
                characters.push_back(
                    {std::string(rest.substr(0, n)), CharOf(nCodePage, rest.substr(0, n))});
                rest.remove_prefix(n);
            }
            answer += (i == 1 ? "" : "|") + CharactersAnswer(characters);
        }
        return answer;
    }
    if (c.call == "station") {
        uint32_t nFlags = 0;
        bool bRead = sim.windows.GetUserObjectInformationA(&nFlags);
        return StationAnswer(bRead, nFlags);
    }
    ProcessHandle hProcess = {};
    bool bOpened = sim.shell.ShellExecuteExA("open", path.c_str(), nullptr, 1, &hProcess);
    if (IsHandle(hProcess))
        sim.shell.CloseProcess(hProcess);
    return bOpened ? "opened" : "failed";
}
} // namespace

// The answers of each kind of Wine: the 32-bit probe in a 32-bit prefix and
// under WOW64, the 64-bit probe in a 64-bit prefix.
const char* const kAnswerFiles[] = {"answers.win32.tsv", "answers.wow64.tsv", "answers.win64.tsv"};

TEST(Conformance, EveryCaseHasItsRecordedAnswer) {
    std::vector<ConformanceCase> cases = Cases();
    ASSERT_FALSE(cases.empty());
    for (const char* file : kAnswerFiles) {
        std::map<std::string, std::string> answers = ParseAnswers(ReadText(file));
        for (const ConformanceCase& c : cases)
            EXPECT_EQ(answers.count(c.id), 1u)
                << file << ": " << c.id << " has no answer: run record.sh";
        EXPECT_EQ(answers.size(), cases.size())
            << file << ": answers of cases no longer in the table";
    }
}

TEST(Conformance, TheSimulatedMachineAnswersAsWindows) {
    std::map<std::string, std::string> answers = ParseAnswers(ReadText("answers.win32.tsv"));
    int nDiffering = 0;
    for (const ConformanceCase& c : Cases()) {
        const std::string& expected = c.windows.empty() ? answers[c.id] : c.windows;
        std::string got = SimAnswer(c);
        if (got != expected)
            ++nDiffering;
        EXPECT_EQ(got, expected) << "cases.tsv:" << c.nLine << " " << c.id;
    }
    std::printf("conformance: %d case(s) answered differently\n", nDiffering);
}

// The rows of what a process sees of its machine: its machine, its registry
// view and its system folders.
bool RowOfTheCallersMachine(const ConformanceCase& c) {
    return c.call == "machine" || c.call == "registry" || c.call == "sysfolder" ||
           c.call == "sysdir";
}

// On an x64 machine the simulated machine answers the 32-bit launcher as the
// 32-bit probe was answered in a 64-bit prefix: the machine IsWow64Process2
// tells, the 32-bit registry view and the file system redirector.
TEST(Conformance, TheSimulatedX64MachineAnswersAsWow64) {
    std::map<std::string, std::string> answers = ParseAnswers(ReadText("answers.wow64.tsv"));
    int nRows = 0;
    for (const ConformanceCase& c : Cases()) {
        if (!RowOfTheCallersMachine(c))
            continue;
        ++nRows;
        EXPECT_EQ(SimAnswer(c, kImageFileMachineAmd64), answers[c.id])
            << "cases.tsv:" << c.nLine << " " << c.id;
    }
    EXPECT_GE(nRows, 7);
}

// The launcher's 64-bit build, the removal helper, is answered on the same
// machine as the 64-bit probe was: the 64-bit view, no redirection.
TEST(Conformance, TheSimulated64BitProcessAnswersAsWin64) {
    std::map<std::string, std::string> answers = ParseAnswers(ReadText("answers.win64.tsv"));
    int nRows = 0;
    for (const ConformanceCase& c : Cases()) {
        if (!RowOfTheCallersMachine(c) || c.call == "machine")
            continue;
        ++nRows;
        EXPECT_EQ(SimAnswer(c, kImageFileMachineAmd64, kImageFileMachineAmd64), answers[c.id])
            << "cases.tsv:" << c.nLine << " " << c.id;
    }
    EXPECT_GE(nRows, 5);
}

// Where the two Wines disagree, at most one of them can answer as Windows
// does: the row says which, in its Windows column, or says that it is not
// established.
TEST(Conformance, RowsTheWinesAnswerDifferentlyAreMarked) {
    std::map<std::string, std::string> win32 = ParseAnswers(ReadText("answers.win32.tsv"));
    for (const char* other : {"answers.wow64.tsv", "answers.win64.tsv"}) {
        std::map<std::string, std::string> answers = ParseAnswers(ReadText(other));
        int nDiffering = 0;
        for (const ConformanceCase& c : Cases()) {
            // The machine a process runs as, its registry view and its system
            // folders are its own build's and system's: the answers differ by
            // design, not because one Wine is wrong.
            if (answers.count(c.id) == 0 || win32[c.id] == answers[c.id] || c.call == "machine" ||
                c.call == "registry" || c.call == "sysfolder" || c.call == "sysdir")
                continue;
            ++nDiffering;
            bool bMarked =
                !c.windows.empty() || c.note.find("not established") != std::string::npos;
            EXPECT_TRUE(bMarked) << "cases.tsv:" << c.nLine << " " << c.id << ": win32 "
                                 << win32[c.id] << ", " << other << " " << answers[c.id];
        }
        EXPECT_GT(nDiffering, 0) << other; // such rows exist: the test looks at something
    }
}

// Each bitness and system shows its own registry view, system folder and
// machine: rows that could not tell them apart would pin nothing of WOW64.
TEST(Conformance, TheWow64RowsTellTheSystemsApart) {
    std::map<std::string, std::string> answers[3];
    for (int i = 0; i < 3; ++i)
        answers[i] = ParseAnswers(ReadText(kAnswerFiles[i]));
    int nRows = 0, nShared = 0;
    for (const ConformanceCase& c : Cases()) {
        if (c.call != "machine" && c.call != "registry" && c.call != "sysfolder")
            continue;
        // A key outside HKLM\Software is one key for every caller: its row
        // holds that they all read the same.
        if (c.call == "registry" && LowerCase(c.args[0]).rfind("software\\", 0) != 0) {
            ++nShared;
            EXPECT_EQ(answers[0][c.id], answers[1][c.id]) << c.id << ": win32 and wow64";
            EXPECT_EQ(answers[1][c.id], answers[2][c.id]) << c.id << ": wow64 and win64";
            continue;
        }
        ++nRows;
        EXPECT_NE(answers[0][c.id], answers[1][c.id]) << c.id << ": win32 and wow64";
        EXPECT_NE(answers[1][c.id], answers[2][c.id]) << c.id << ": wow64 and win64";
    }
    EXPECT_EQ(nRows, 5);
    EXPECT_EQ(nShared, 1);
}

TEST(ConformanceTable, TextFormsExpand) {
    std::string out;
    EXPECT_TRUE(ExpandText("a%20b%{3:xy}%25", out));
    EXPECT_EQ(out, "a bxyxyxy%");
    for (const char* bad : {"%2", "%zz", "%{3:a", "%{x:a}"})
        EXPECT_FALSE(ExpandText(bad, out)) << bad;
    std::vector<ConformanceCase> cases;
    std::string error;
    EXPECT_FALSE(
        ParseCases("a\tattributes\t-\t-\tx\t-\t-\na\tattributes\t-\t-\tx\t-\t-\n", cases, error));
    EXPECT_NE(error.find("repeats line 1"), std::string::npos) << error;
    EXPECT_FALSE(ParseCases("a\tread\t-\t-\tx\t-\t-\n", cases, error));
    EXPECT_EQ(ProfileAnswer(3, "a\"%\x01", 256), "3 \"a%22%25%01\"");
}
