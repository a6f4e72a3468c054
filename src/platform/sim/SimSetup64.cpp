// The launcher's 64-bit build on the simulated machine: the same core, run as
// a native process when the 32-bit launcher starts it.
#include "app/LauncherApp.h"
#include "platform/sim/PeImage.h"
#include "platform/sim/SimMachine.h"

namespace {
// The arguments as the C runtime splits a command line: blanks apart outside
// quotes; 2n backslashes before a quote are n and the quote opens or closes,
// 2n + 1 are n and a quote of the text; other backslashes are themselves.
std::vector<std::string> SplitArguments(const std::string& commandLine) {
    std::vector<std::string> args;
    size_t i = 0;
    while (i < commandLine.size()) {
        while (i < commandLine.size() && (commandLine[i] == ' ' || commandLine[i] == '\t'))
            ++i;
        if (i == commandLine.size())
            break;
        std::string arg;
        bool bQuoted = false;
        while (i < commandLine.size()) {
            char c = commandLine[i];
            if (c == '\\') {
                size_t nBackslashes = 0;
                for (; i < commandLine.size() && commandLine[i] == '\\'; ++i)
                    ++nBackslashes;
                bool bQuoteNext = i < commandLine.size() && commandLine[i] == '"';
                arg.append(bQuoteNext ? nBackslashes / 2 : nBackslashes, '\\');
                if (bQuoteNext && nBackslashes % 2 == 1) {
                    arg += '"';
                    ++i;
                }
                continue;
            }
            if (c == '"') {
                bQuoted = !bQuoted;
                ++i;
                continue;
            }
            if (!bQuoted && (c == ' ' || c == '\t'))
                break;
            arg += c;
            ++i;
        }
        args.push_back(arg);
    }
    return args;
}
} // namespace

void SimMachine::AddSetup64(const std::string& path) {
    // A package's own file keeps its bytes, which the loader judges; one a
    // test names is the 64-bit build as it ships.
    if (!files.Exists(path)) {
        files.Write(path, MinimalProgramImage(kImageFileMachineAmd64, 5, 2));
        files.SetVersionResource(path, files.versionResource);
    }
    processes.actions[path] = [this, path] {
        std::vector<std::string> args = SplitArguments(processes.started.back().commandLine);
        std::vector<const char*> argv;
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        // While it runs, the calls the machine answers are the native
        // process's.
        // A 32-bit copy of the launcher under that name runs under WOW64.
        uint16_t nCaller = version.nProcessMachine;
        PeHeader header = ReadPeHeader(files.Read(path));
        version.nProcessMachine =
            header.nMachine == kImageFileMachineI386 ? header.nMachine : version.nNativeMachine;
        CLauncherApp helper;
        helper.Attach(platform(), static_cast<int>(argv.size()), argv.data());
        helper.InitInstance();
        version.nProcessMachine = nCaller;
        processes.exitCodes[path] = helper.ExitCode();
    };
}
