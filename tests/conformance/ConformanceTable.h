#pragma once
// The table of system-call cases that the simulated machine must answer as
// Windows does: read by the Windows probe, which answers each row through
// the real calls, and by the host test, which answers it through the
// simulated machine's ports. Both write their answers in the same words, so
// one text comparison decides.
//
// cases.tsv: one case a line, seven tab-separated columns ("-" for empty):
//   id       a name of the case
//   call     attributes | create | process | profile | open | machine | log | fullpath |
//            station | remove | versioninfo | sysdir | mutex | wait | longpath |
//            session | logdelete | logdacl | registry | sysfolder | codepage
//   machine  "msu" when the system has an installer for .msu packages, "pipe"
//            when a server offers the named pipe \\.\pipe\saldrin, "wow64"
//            for a 32-bit caller on a 64-bit system (the probe answers as
//            the process it is, where it runs)
//   files    the package's files below the root, "|" between them:
//            "Dir\"         a folder
//            "Dir\Name!"    a program image (the probe's own)
//            "Dir\Name!x64" a 64-bit program image, "!arm64" an ARM64 one
//                           (small ones that end at once with exit code 0)
//            "Dir\Name=..." a file of these bytes
//   args     "|" between arguments:
//            attributes  paths to look at
//            create      the path to create, then paths to look at after
//            process     the application name (the command line quotes it)
//            profile     section|key|default|capacity[|file, Setting.ini if not given]
//            open        the file to open
//            log         the path to open as the launcher opens its log
//                        ("?path": with \\?\ before the root; "\\..." as
//                        it stands), then "held" to open it twice
//            fullpath    paths made full against the root as current folder
//            machine     "self": IsWow64Process2 of the probe's own process;
//                        "wow64": IsWow64Process of it
//            station     "self": the UOI_FLAGS of the probe's window station
//            versioninfo paths whose version information to read (version.dll
//                        loaded from System32 by its full path)
//            remove      the hardware ID of a device entry the probe makes,
//                        then removes with SetupDiRemoveDevice
//            sysdir      "self": the system and Windows folders (lower case), and
//                        what is at System32\wusa.exe and Sysnative\wusa.exe
//            mutex       the name of a mutex the probe takes, sees held by a thread,
//                        then abandoned by it, then takes again
//            wait        the program, the milliseconds it runs (--sleep), the
//                        milliseconds of the first wait for it; then without a bound
//            longpath    paths given in their 8.3 form (the probe asks the
//                        system for it; the simulated machine names the folder and
//                        file of "Long Folder Name\Long File Name.log" LONGFO~1 and
//                        LONGFI~1.LOG), made long
//            session     "self": the session of the probe's own process
//            logdelete   a path opened as the launcher opens its log, then deleted
//                        through the handle
//            logdacl     a path created as an elevated launcher creates its log
//            registry    a key below HKEY_LOCAL_MACHINE whose value "View" is
//                        written through the 64-bit view, then through the
//                        32-bit view (KEY_WOW64_64KEY, KEY_WOW64_32KEY), then
//                        keys whose "View" is read as the launcher opens its
//                        keys, with no view asked for
//            sysfolder   a file the probe creates in C:\Windows\System32 as it
//                        names it, then paths below C:\Windows to look at
//            codepage    an ANSI code page, then texts in it, each walked a
//                        character at a time (CharNextExA) and each character
//                        converted (MultiByteToWideChar, invalid characters
//                        refused): the code page is named, so any prefix
//                        answers, whatever its own
//   windows  Windows's answer where Wine's differs, else "-"
//   note     why the case is there, and the evidence for a Windows answer
// Paths are relative to the root (C:\Conf) but those of registry and
// sysfolder. In every text column "%HH" is a
// byte and "%{N:text}" is the text N times; "\" stands for itself.
//
// answers.win32.tsv, answers.wow64.tsv, answers.win64.tsv: "id<TAB>answer"
// lines, as the probe recorded them (record.sh): the 32-bit probe in a 32-bit
// prefix and in a 64-bit one (under WOW64), the 64-bit probe in a 64-bit one.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr char kConformanceRoot[] = "C:\\Conf";

struct ConformanceFile {
    enum class Kind { Folder, Program, Bytes };
    Kind kind;
    std::string path; // relative to the root
    std::string bytes;
    uint16_t nMachine = 0; // of a program image; 0: the probe's own
};

struct ConformanceCase {
    std::string id;
    std::string call;
    bool bMsuInstaller = false;
    bool bPipeServer = false;
    bool bWow64 = false;
    std::vector<ConformanceFile> files;
    std::vector<std::string> args;
    std::string windows; // empty: Windows answers as Wine does
    std::string note;
    size_t nLine = 0;
};

// The text with its "%HH" and "%{N:text}" forms expanded; false for a
// malformed form.
bool ExpandText(std::string_view text, std::string& out);

// Every case of the table; false with a message naming the line for a
// malformed row or a repeated id.
bool ParseCases(std::string_view table, std::vector<ConformanceCase>& cases, std::string& error);

// id -> answer of an answers.tsv text.
std::map<std::string, std::string> ParseAnswers(std::string_view text);

// The root and the relative path, joined by a backslash.
std::string ConformancePath(const std::string& relative);

// The path a log case opens (see above).
std::string LogPathArgument(const std::string& arg);
std::string LowerCase(std::string text);

// The words of the answers.
// opened type=N [final=path] (lower case) or failed error=N.
std::string LogOpenAnswer(bool bOpened, uint32_t nError, uint32_t nType,
                          const std::string& finalPath);
std::string AttributesAnswer(uint32_t nAttributes); // file, folder or none
std::string ProcessAnswer(bool bStarted, uint32_t nExitCode, uint32_t nError);
// The returned length and the buffer up to its first NUL, quoted, bytes
// outside printable ASCII (and "%" and the quote) as %HH.
std::string ProfileAnswer(uint32_t nReturned, const char* pBuffer, uint32_t nCapacity);
// IsWow64Process2: absent from the system, failed, or the process's and the
// machine's IMAGE_FILE_MACHINE_* values in hexadecimal.
std::string MachineAnswer(bool bPresent, bool bAnswered, uint16_t nProcess, uint16_t nNative);
// WSF_VISIBLE of a window station's flags: "visible", "not-visible" or
// "failed" (they could not be read).
std::string StationAnswer(bool bRead, uint32_t nFlags);
// IsWow64Process: absent from the system, failed, or "wow64=yes" / "wow64=no".
std::string Wow64Answer(bool bPresent, bool bAnswered, bool bWow64);
// SetupDiRemoveDevice of an entry made for the case: "removed", "failed
// error=XXXXXXXX", or "not-created" when the entry could not be made.
std::string RemoveAnswer(bool bCreated, uint32_t nError);
// GetFileVersionInfoA: "none" when the file has no version information (or
// there is no file), else the version resource's own length.
std::string VersionInfoAnswer(uint32_t cbInfo, const uint8_t* pInfo);
// "c:\windows\system32|c:\windows|wusa=file|sysnative=none".
std::string SystemFoldersAnswer(const std::string& system, const std::string& windows,
                                uint32_t nWusa, uint32_t nSysnativeWusa);
// The characters of a text of a code page: each as its bytes, "=", its
// UTF-16 code unit (or "none"), in lower-case hexadecimal, blank-separated
// ("955c=8868 41=0041").
std::string CharactersAnswer(const std::vector<std::pair<std::string, uint32_t>>& characters);
// A registry value read: its text, or "missing" (no key, no value).
std::string RegistryAnswer(bool bRead, const std::string& value);

// The value name and the texts the registry rows write through each view.
constexpr char kViewValueName[] = "View";
constexpr char kNativeViewText[] = "64-bit view";
constexpr char kWow64ViewText[] = "32-bit view";
