#include "platform/sim/SimShell.h"

#include "platform/sim/SimMachine.h"

bool SimShell::ShellExecuteExA(const char* pszVerb, const char* pszFile, const char* pszParameters,
                               int nShow, ProcessHandle* phProcess) {
    *phProcess = 0;
    Opened entry{pszVerb, pszFile, std::nullopt, nShow, 0};
    if (pszParameters != nullptr)
        entry.parameters = pszParameters;
    if (!m_files.Exists(pszFile) || failing.count(pszFile) != 0) {
        m_log.push_back(std::string("open failed ") + pszFile);
        return false;
    }
    if (withoutProcess.count(pszFile) == 0) {
        entry.process = m_nNext;
        m_nNext += 4;
        m_ended[entry.process] = false;
        openHandles.insert(entry.process);
        *phProcess = entry.process;
    }
    m_log.push_back(std::string("open ") + pszFile +
                    (pszParameters != nullptr ? std::string(" ") + pszParameters : ""));
    opened.push_back(entry);
    return true;
}

bool SimShell::HasProcessEnded(ProcessHandle hProcess) {
    ++nQueries;
    if (openHandles.count(hProcess) == 0) {
        ++nMisuses;
        return true;
    }
    return m_ended.at(hProcess);
}

void SimShell::CloseProcess(ProcessHandle hProcess) {
    if (openHandles.erase(hProcess) == 0)
        ++nMisuses;
}

void SimShell::EndProcessOf(const std::string& file) {
    for (const Opened& entry : opened) {
        if (entry.file == file && entry.process != 0)
            m_ended[entry.process] = true;
    }
}
