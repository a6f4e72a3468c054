#include "platform/sim/SimMachine.h"

#include "app/RegistryLocations.h"
#include "device/DevicePropertyChannel.h"
#include "platform/sim/IniFile.h"
#include "platform/sim/PeImage.h"
#include "platform/sim/SimPath.h"
#include "platform/sim/SimText.h"

#include <algorithm>
#include <cstring>

bool SimVersion::GetVersionExA(OsVersionInfo* pInfo) {
    if (bFails)
        return false;
    *pInfo = info;
    return true;
}

bool SimVersion::IsWow64Process2(uint16_t* pProcessMachine, uint16_t* pNativeMachine) {
    if (!bHasIsWow64Process2)
        return false;
    *pProcessMachine = InWow64() ? nProcessMachine : 0;
    *pNativeMachine = nNativeMachine;
    return true;
}

bool SimVersion::IsWow64Process(bool* pbWow64) {
    if (!bHasIsWow64Process)
        return false;
    *pbWow64 = InWow64();
    return true;
}

RegResult SimRegistry::RegQueryValueExA(const char* pszPath, RegAccess, const char* pszValueName,
                                        void* pData, uint32_t* pcbData) {
    ++nQueries;
    valuesQueried.push_back(pszValueName);
    auto key = m_keys.find(Lower(pszPath));
    if (key == m_keys.end())
        return RegResult::KeyNotOpened;
    auto value = key->second.find(Lower(pszValueName));
    if (value == key->second.end() || value->second.size() > *pcbData)
        return RegResult::ValueNotRead;
    // An empty value has no data to copy from.
    if (!value->second.empty())
        std::memcpy(pData, value->second.data(), value->second.size());
    *pcbData = static_cast<uint32_t>(value->second.size());
    return RegResult::Ok;
}

void SimRegistry::SetBinary(const std::string& path, const std::string& name,
                            const std::vector<unsigned char>& data) {
    m_keys[Lower(path)][Lower(name)] = data;
}

void SimRegistry::SetString(const std::string& path, const std::string& name,
                            const std::string& value) {
    std::vector<unsigned char> data(value.begin(), value.end());
    data.push_back(0);
    SetBinary(path, name, data);
}

void SimRegistry::SetDword(const std::string& path, const std::string& name, uint32_t value) {
    SetBinary(path, name,
              {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
               static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)});
}

void SimRegistry::CreateKey(const std::string& path) {
    m_keys[Lower(path)];
}

namespace {
// The entry of a table by program path, found as the system finds the file.
template <typename Map> auto FindProgram(Map& table, const char* pszApplication) {
    auto found = table.find(pszApplication);
    std::optional<std::string> key = ResolvePath(pszApplication, 0);
    for (auto it = table.begin(); found == table.end() && key && it != table.end(); ++it) {
        if (ResolvePath(it->first, 0) == key)
            found = it;
    }
    return found;
}
} // namespace

bool SimProcesses::LoaderTakes(const std::string& content) const {
    PeHeader header = ReadPeHeader(content);
    if (header.kind != PeHeader::Kind::Pe)
        return false;
    if (std::find(machines.begin(), machines.end(), header.nMachine) == machines.end())
        return false;
    return (uint32_t{header.nSubsystemMajor} << 16 | header.nSubsystemMinor) <=
           (uint32_t{nSystemMajor} << 16 | nSystemMinor);
}

ProgramRun SimProcesses::CreateProcessAndWait(const char* pszApplication,
                                              const char* pszCommandLine,
                                              const char* pszCurrentDirectory, uint32_t* pExitCode,
                                              IProgramWait& wait) {
    std::string directory = pszCurrentDirectory != nullptr ? pszCurrentDirectory : "";
    // The system's error codes: ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
    // ERROR_INVALID_HANDLE (for a folder, as Wine answers), ERROR_BAD_EXE_FORMAT,
    // ERROR_INVALID_NAME (also for an application name past the ANSI calls'
    // limit, as 32-bit Wine answers).
    tried.push_back({pszApplication, pszCommandLine, directory});
    std::string content;
    switch (m_files.Look(pszApplication, true, &content)) {
    case SimFiles::PathKind::File:
        nLastError = bImagesOnly && !LoaderTakes(content) ? 193 : 0;
        break;
    case SimFiles::PathKind::Missing:
        nLastError = 2;
        break;
    case SimFiles::PathKind::NoFolder:
        nLastError = 3;
        break;
    case SimFiles::PathKind::Refused:
        nLastError = 123;
        break;
    default:
        nLastError = 6;
        break;
    }
    if (nLastError != 0)
        return ProgramRun::NotStarted;
    started.push_back({pszApplication, pszCommandLine, directory});
    m_log.push_back(std::string("run ") + pszCommandLine);
    // The program runs its time on the clock, waited for in the slices the
    // wait asks; one the wait gives up on goes on by itself.
    auto duration = FindProgram(durations, pszApplication);
    uint64_t nLeft = duration != durations.end() ? duration->second : 0;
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
    auto action = FindProgram(actions, pszApplication);
    if (action != actions.end())
        action->second();
    auto code = FindProgram(exitCodes, pszApplication);
    *pExitCode = code != exitCodes.end() ? code->second : started.size() == 1 ? nFirstExitCode : 0;
    return ProgramRun::Ended;
}

SyncHandle SimProcesses::CreateMutexA(const char* pszName) {
    if (bMutexRefused)
        return 0;
    mutexes[pszName];
    SyncHandle h = m_nNextMutex += 4;
    m_mutexNames[h] = pszName;
    openMutexes.insert(h);
    return h;
}

WaitResult SimProcesses::WaitForMutex(SyncHandle hMutex, uint32_t nMilliseconds) {
    if (openMutexes.count(hMutex) == 0)
        return WaitResult::Failed;
    Mutex& mutex = mutexes[m_mutexNames[hMutex]];
    uint64_t nEnd = m_clock.nNow + nMilliseconds;
    if (mutex.bHeldByOther && mutex.nReleasedAt != 0 && mutex.nReleasedAt <= nEnd) {
        m_clock.nNow = std::max(m_clock.nNow, mutex.nReleasedAt);
        mutex.bHeldByOther = false;
    }
    if (mutex.bHeldByOther && !mutex.bOwned) {
        m_clock.nNow = nEnd;
        return WaitResult::TimedOut;
    }
    bool bAbandoned = mutex.bAbandoned;
    mutex.bAbandoned = false;
    mutex.bOwned = true;
    return bAbandoned ? WaitResult::Abandoned : WaitResult::Taken;
}

void SimProcesses::ReleaseMutex(SyncHandle hMutex) {
    if (openMutexes.count(hMutex) != 0)
        mutexes[m_mutexNames[hMutex]].bOwned = false;
}

void SimProcesses::CloseMutex(SyncHandle hMutex) {
    openMutexes.erase(hMutex);
}

int SimMessageBoxes::MessageBoxA(WindowHandle hOwner, const char* pszText, const char* pszCaption,
                                 uint32_t uType) {
    shown.push_back({hOwner, pszText, pszCaption, uType});
    m_log.push_back(std::string("box ") + pszCaption + "|" + pszText);
    if (whileShown)
        whileShown(shown.back());
    int nAnswer = bDeclineQuestions && (uType & 0xF) == kMbOkCancel ? kIdCancel : kIdOk;
    if (!answers.empty()) {
        nAnswer = answers.front();
        answers.erase(answers.begin());
    }
    return nAnswer;
}

void SimClock::Sleep(uint32_t nMilliseconds) {
    nNow += nMilliseconds;
    m_log.push_back("sleep " + std::to_string(nMilliseconds));
    if (afterSleep)
        afterSleep();
}

SimMachine::SimMachine()
    : m_platform{version, registry, files,   files, files,   processes, messages, clock,   devices,
                 memory,  capture,  capture, shell, windows, windows,   dialogs,  security} {
    devices.callerInWow64 = [this] { return version.InWow64(); };
}

SimI2CBus& SimMachine::AttachCaptureDevice(const std::string& friendlyName) {
    return *capture.AddFilter(kVideoInputDeviceCategory, friendlyName).bus;
}

void SimMachine::SetXp() {
    version.info = {5, 1, 2600, kPlatformWin32Nt, "Service Pack 3"};
    security.bElevationClass = false;
}

void SimMachine::SetVista(const char* pszServicePack) {
    version.info = {6, 0, 6002, kPlatformWin32Nt, ""};
    security.bElevationClass = true;
    std::strncpy(version.info.szCSDVersion, pszServicePack, sizeof(version.info.szCSDVersion) - 1);
}

void SimMachine::SetX64() {
    if (version.nNativeMachine == kImageFileMachineI386)
        version.nNativeMachine = kImageFileMachineAmd64;
    registry.SetString(kCurrentVersionKey, "ProgramFilesDir (x86)", "C:\\Program Files (x86)");
}

void SimMachine::AddProgram(const std::string& path, uint32_t exitCode) {
    files.Write(path, MinimalProgramImage(kImageFileMachineI386, 5, 1));
    processes.exitCodes[path] = exitCode;
}
