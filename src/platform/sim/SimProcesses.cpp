/*
 * Plays programs and mutexes without starting a process or blocking: outcomes come from tables,
 * and waiting moves the simulated clock forward. A program passes StartError, spends its duration
 * in slices, runs its action and then gives its exit code. Mutex handles lead to a name and the
 * name to one shared state, so two handles of the same name see the same owner.
 */
#include "platform/sim/SimProcesses.h"

#include "platform/sim/PeImage.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/SimPath.h"

#include <algorithm>
#include <optional>

namespace {
// The entry of a table by program path, found as the system finds the file.
template <typename Map>
auto FindProgram(Map& table, const char* pszApplication, uint32_t nCodePage) {
    // The exact spelling wins. Otherwise the first entry that resolves to the same path is taken,
    // so "C:/Pkg/Tool.exe" finds "c:\pkg\tool.exe"; a path that does not resolve can match only
    // exactly.
    auto found = table.find(pszApplication);
    std::optional<std::string> key = ResolvePath(pszApplication, 0, nCodePage);
    for (auto it = table.begin(); found == table.end() && key && it != table.end(); ++it) {
        if (ResolvePath(it->first, 0, nCodePage) == key)
            found = it;
    }
    return found;
}

// The resolved name is in lower case and without trailing dots, so "RUN.CMD." is compared as
// "run.cmd". Batch files have no PE header and must bypass LoaderTakes.
bool IsBatchFile(const char* pszApplication, uint32_t nCodePage) {
    std::optional<std::string> key = ResolvePath(pszApplication, 0, nCodePage);
    std::string_view name = key ? LastName(*key, nCodePage) : std::string_view();
    size_t nDot = name.rfind('.');
    return nDot != std::string_view::npos &&
           (name.substr(nDot) == ".bat" || name.substr(nDot) == ".cmd");
}
} // namespace

bool SimProcesses::LoaderTakes(const std::string& content) const {
    PeHeader header = ReadPeHeader(content);
    if (header.kind != PeHeader::Kind::Pe)
        return false;
    if (std::find(machines.begin(), machines.end(), header.nMachine) == machines.end())
        return false;
    // The major version sits in the upper half and decides first: an image for 6.0 (0x60000) is
    // refused on a 5.1 system (0x50001).
    return (uint32_t{header.nSubsystemMajor} << 16 | header.nSubsystemMinor) <=
           (uint32_t{nSystemMajor} << 16 | nSystemMinor);
}

uint32_t SimProcesses::StartError(const char* pszApplication) const {
    // The system's error codes: ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
    // ERROR_INVALID_HANDLE (for a folder, as Wine answers), ERROR_BAD_EXE_FORMAT,
    // ERROR_INVALID_NAME (also for an application name past the ANSI calls'
    // limit, as 32-bit Wine answers).
    std::string content;
    switch (m_files.Look(pszApplication, true, &content)) {
    case SimFiles::PathKind::File:
        // The content matters only with bImagesOnly; without it any file that can be found starts.
        return bImagesOnly && !IsBatchFile(pszApplication, m_files.codePage) &&
                       !LoaderTakes(content)
                   ? 193
                   : 0;
    case SimFiles::PathKind::Missing:
        return 2;
    case SimFiles::PathKind::NoFolder:
        return 3;
    case SimFiles::PathKind::Refused:
        return 123;
    // A device ends up here as well as a folder.
    default:
        return 6;
    }
}

ProgramRun SimProcesses::CreateProcessAndWait(const char* pszApplication,
                                              const char* pszCommandLine,
                                              const char* pszCurrentDirectory, uint32_t* pExitCode,
                                              IProgramWait& wait) {
    std::string directory = pszCurrentDirectory != nullptr ? pszCurrentDirectory : "";
    // Noted before the check, so tried also holds the failed starts, while started holds only
    // those that passed.
    tried.push_back({pszApplication, pszCommandLine, directory});
    nLastError = StartError(pszApplication);
    if (nLastError != 0)
        return ProgramRun::NotStarted;
    started.push_back({pszApplication, pszCommandLine, directory});
    m_log.push_back(std::string("run ") + pszCommandLine);
    // The program runs its time on the clock, waited for in the slices the
    // wait asks; one the wait gives up on goes on by itself.
    auto duration = FindProgram(durations, pszApplication, m_files.codePage);
    uint64_t nLeft = duration != durations.end() ? duration->second : 0;
    // With 2500 ms to run and waits of 1000, the clock moves by 1000, 1000 and 500. The wait is
    // asked at least once, even for a program without a duration, and a first answer of 0 leaves
    // that one running too.
    for (;;) {
        uint32_t nWait = wait.NextWaitMs();
        waits.push_back(nWait);
        if (nWait == 0) {
            leftRunning.push_back(pszApplication);
            return ProgramRun::LeftRunning;
        }
        if (nWait >= nLeft) {
            m_clock.nNow += nLeft;
            break;
        }
        m_clock.nNow += nWait;
        nLeft -= nWait;
    }
    // The action runs at the program's end, before the lookups below, so it can still change the
    // result. A program left running never gets here.
    auto action = FindProgram(actions, pszApplication, m_files.codePage);
    if (action != actions.end())
        action->second();
    // *pExitCode stays untouched here, as it does for a program not started or left running.
    if (FindProgram(codeUnread, pszApplication, m_files.codePage) != codeUnread.end())
        return ProgramRun::CodeUnread;
    // Without an entry of its own, the program gets nFirstExitCode if it is the only one started
    // so far, and 0 otherwise.
    auto code = FindProgram(exitCodes, pszApplication, m_files.codePage);
    *pExitCode = code != exitCodes.end() ? code->second : started.size() == 1 ? nFirstExitCode : 0;
    return ProgramRun::Ended;
}

SyncHandle SimProcesses::CreateMutexA(const char* pszName) {
    if (bMutexRefused || squatted.count(pszName) != 0)
        return {};
    // Creates the state if the name is new and leaves an existing one as it is, so a holder set up
    // beforehand stays. Each call still gives a handle of its own.
    mutexes[pszName];
    SyncHandle h{m_nNextMutex += 4};
    m_mutexNames[h] = pszName;
    openMutexes.insert(h);
    return h;
}

SyncHandle SimProcesses::CreateMutexInPrivateNamespaceA(const char* pszAlias, const char* pszName,
                                                        bool* pbNoSuchCall) {
    *pbNoSuchCall = !bPrivateNamespaces;
    if (!bPrivateNamespaces)
        return {};
    // The mutex is kept under "alias\name", the key to use in mutexes and squatted for it.
    return CreateMutexA((std::string(pszAlias) + "\\" + pszName).c_str());
}

WaitResult SimProcesses::WaitForMutex(SyncHandle hMutex, uint32_t nMilliseconds) {
    if (openMutexes.count(hMutex) == 0)
        return WaitResult::Failed;
    Mutex& mutex = mutexes[m_mutexNames[hMutex]];
    uint64_t nEnd = m_clock.nNow + nMilliseconds;
    // A release time of 0 means the other holder never lets go. At 1000 with a wait of 500, a
    // release at 1200 moves the clock to 1200 and the mutex is taken; one at 1600 times out at
    // 1500. A release already past does not turn the clock back.
    if (mutex.bHeldByOther && mutex.nReleasedAt != 0 && mutex.nReleasedAt <= nEnd) {
        m_clock.nNow = std::max(m_clock.nNow, mutex.nReleasedAt);
        mutex.bHeldByOther = false;
    }
    if (mutex.bHeldByOther && !mutex.bOwned) {
        m_clock.nNow = nEnd;
        return WaitResult::TimedOut;
    }
    // An abandoned mutex is reported once, and the caller owns it all the same.
    bool bAbandoned = mutex.bAbandoned;
    mutex.bAbandoned = false;
    mutex.bOwned = true;
    return bAbandoned ? WaitResult::Abandoned : WaitResult::Taken;
}

void SimProcesses::ReleaseMutex(SyncHandle hMutex) {
    // Ownership is a flag and not a count, so one release undoes any number of waits; a closed
    // handle releases nothing.
    if (openMutexes.count(hMutex) != 0)
        mutexes[m_mutexNames[hMutex]].bOwned = false;
}

void SimProcesses::CloseMutex(SyncHandle hMutex) {
    // Only the handle goes: the state under the name, bOwned included, stays for other handles.
    openMutexes.erase(hMutex);
}
