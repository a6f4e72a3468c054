#pragma once
// The transcript of a run: every decision the launcher takes and everything it
// does to the system, one event at a time. Setup.exe writes it to the file of
// /log; the package check shows the same events for a simulated run. The names
// and fields below are the one vocabulary both speak.
#include "base/Text.h"

#include <cstdint>

// The events: each with its stable name and the names of the fields it uses
// (null for a field it leaves out), as the package check's JSON shows them.
// The reason field carries the words of the event's reason code.
//     EVENT(Kind, name, text, detail, a, b, c, reason)
#define SALDRIN_RUN_EVENTS(EVENT)                                                                  \
    /* text: one command-line argument; a: its position */                                         \
    EVENT(Argument, "argument", "text", nullptr, "position", nullptr, nullptr, nullptr)            \
    /* reason: where silent mode came from */                                                      \
    EVENT(Silent, "silent", nullptr, nullptr, nullptr, nullptr, nullptr, "source")                 \
    /* no message box is shown */                                                                  \
    EVENT(Quiet, "quiet", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)                    \
    /* the usage was asked for */                                                                  \
    EVENT(Help, "help", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)                      \
    /* text: the settings file; a: 1 when it exists, 2 when it cannot be read; b: the error */     \
    EVENT(Settings, "settings", "path", nullptr, "found", nullptr, nullptr, nullptr)               \
    /* text: key; detail: value (only where it differs from the default) */                        \
    EVENT(Setting, "setting", "key", "value", nullptr, nullptr, nullptr, nullptr)                  \
    /* text: what was asked; detail: the answer */                                                 \
    EVENT(Probe, "probe", "question", "answer", nullptr, nullptr, nullptr, nullptr)                \
    /* text: the variant's name */                                                                 \
    EVENT(Variant, "variant", "name", nullptr, nullptr, nullptr, nullptr, nullptr)                 \
    /* reason: why it runs, or why not */                                                          \
    EVENT(DeviceCheck, "device-check", nullptr, nullptr, nullptr, nullptr, nullptr, "state")       \
    /* text: a configured prefix that matched a present device */                                  \
    EVENT(Prefix, "prefix", "prefix", nullptr, nullptr, nullptr, nullptr, nullptr)                 \
    /* text: friendly name found, or none; detail: its category */                                 \
    EVENT(Filter, "filter", "name", "category", nullptr, nullptr, nullptr, nullptr)                \
    /* a: HRESULT of the query */                                                                  \
    EVENT(VendorInterface, "vendor-interface", nullptr, nullptr, "result", nullptr, nullptr,       \
          nullptr)                                                                                 \
    /* a: device address; b: status */                                                             \
    EVENT(I2CProbe, "i2c-probe", nullptr, nullptr, "address", "status", nullptr, nullptr)          \
    /* a: offset; b: value read; c: status */                                                      \
    EVENT(EepromRead, "eeprom-read", nullptr, nullptr, "offset", "value", "status", nullptr)       \
    /* a: offset; b: value written; c: status */                                                   \
    EVENT(EepromWrite, "eeprom-write", nullptr, nullptr, "offset", "value", "status", nullptr)     \
    /* text: first hardware ID; a: 1 when the system removed it; b: its error when not (0 where    \
       the launcher saw it stay after Setup64.exe's removal, whose errors it does not learn) */    \
    EVENT(DeviceRemoved, "device-removed", "hardware_id", nullptr, "removed", "error", nullptr,    \
          nullptr)                                                                                 \
    /* text: the removal helper; a: entries removed; b: entries not removed */                     \
    EVENT(RemovalReport, "removal-report", "helper", nullptr, "removed", "not_removed", nullptr,   \
          nullptr)                                                                                 \
    /* text: "open" or "closed"; reason: why */                                                    \
    EVENT(Gate, "gate", "state", nullptr, nullptr, nullptr, nullptr, "reason")                     \
    /* text: command line; detail: the program text it came from */                                \
    EVENT(Start, "start", "command_line", "program", nullptr, nullptr, nullptr, nullptr)           \
    /* detail: application; a: exit code */                                                        \
    EVENT(End, "end", nullptr, "application", "exit_code", nullptr, nullptr, nullptr)              \
    /* text: program text; reason: why */                                                          \
    EVENT(NotStarted, "not-started", "program", nullptr, nullptr, nullptr, nullptr, "reason")      \
    /* text: entry; reason: why */                                                                 \
    EVENT(Skipped, "skipped", "entry", nullptr, nullptr, nullptr, nullptr, "reason")               \
    /* text: file; detail: parameters; a: 1 when opened */                                         \
    EVENT(Hotfix, "hotfix", "file", "parameters", "opened", nullptr, nullptr, nullptr)             \
    /* text; detail: caption; a: answer; b: 1 when shown */                                        \
    EVENT(Message, "message", "text", "caption", "answer", "shown", nullptr, nullptr)              \
    /* a: timer period in ms, 0 when the dialog ends at once */                                    \
    EVENT(Dialog, "dialog", nullptr, nullptr, "timer_ms", nullptr, nullptr, nullptr)               \
    /* text: window; detail: layout; a: button identifier */                                       \
    EVENT(Click, "click", "window", "layout", "button", nullptr, nullptr, nullptr)                 \
    /* reason: why the hidden wait ended; text, a: what still ran at the bound */                  \
    EVENT(WaitEnd, "wait-end", "executable", nullptr, "process_id", nullptr, nullptr, "reason")    \
    /* a: 1 when the system took the request */                                                    \
    EVENT(Restart, "restart", nullptr, nullptr, "accepted", nullptr, nullptr, nullptr)             \
    /* a: exit status */                                                                           \
    EVENT(Exit, "exit", nullptr, nullptr, "status", nullptr, nullptr, nullptr)                     \
    /* text: a command-line switch; detail: what it does */                                        \
    EVENT(Switch, "switch", "switch", "effect", nullptr, nullptr, nullptr, nullptr)                \
    /* text: hotfix package entry; a: its installer's exit code */                                 \
    EVENT(InstallerExit, "installer-exit", "entry", nullptr, "exit_code", nullptr, nullptr,        \
          nullptr)                                                                                 \
    /* text: executable name; a: process identifier */                                             \
    EVENT(LeftRunning, "left-running", "executable", nullptr, "process_id", nullptr, nullptr,      \
          nullptr)                                                                                 \
    /* reason: which driver setup program an ARM64 machine runs */                                 \
    EVENT(Arm64Setup, "arm64-setup", nullptr, nullptr, nullptr, nullptr, nullptr, "program")       \
    /* text: the entry or program text that failed; a: the run's status for it; reason: how */     \
    EVENT(Failure, "failure", "part", nullptr, "status", nullptr, nullptr, "reason")               \
    /* text: hotfix package entry; a: its installer's exit code; reason: why it is no failure */   \
    EVENT(InstallerNoFailure, "installer-no-failure", "entry", nullptr, "exit_code", nullptr,      \
          nullptr, "reason")                                                                       \
    /* reason: a turn the run takes that no switch asked for */                                    \
    EVENT(Notice, "notice", nullptr, nullptr, nullptr, nullptr, nullptr, "reason")                 \
    /* text: the log path asked for; reason: why no log is written there */                        \
    EVENT(LogNotWritten, "log-not-written", "path", nullptr, nullptr, nullptr, nullptr, "reason")  \
    /* text: what the hidden wait waits for, if known; a: minutes waited */                        \
    EVENT(StillWaiting, "still-waiting", "program", nullptr, "minutes", nullptr, nullptr, nullptr) \
    /* text: what is not done; reason: why the finish-install gate keeps it closed */              \
    EVENT(GateSkip, "gate-skip", "what", nullptr, nullptr, nullptr, nullptr, "reason")             \
    /* text: the part of the run that needs the restart; reason: why */                            \
    EVENT(RestartNeeded, "restart-needed", "part", nullptr, nullptr, nullptr, nullptr, "reason")   \
    /* text: SetupExitCodes; a: the setup program's exit code; b: the status; reason: its meaning  \
     */                                                                                            \
    EVENT(SetupCode, "setup-code", "mapping", nullptr, "exit_code", "status", nullptr, "meaning")  \
    /* text: the program text still running; a: the minutes of /timeout */                         \
    EVENT(TimedOut, "timed-out", "program", nullptr, "minutes", nullptr, nullptr, nullptr)

// Why the launcher decided as it did: one code per reason, each with its
// stable name (for tools and tests) and its words in the transcript. Every
// verdict about a run rests on these codes, never on the words.
//     REASON(Code, name, words)
#define SALDRIN_RUN_REASONS(REASON)                                                                \
    REASON(None, "none", "")                                                                       \
    /* where silent mode came from */                                                              \
    REASON(QuietSwitch, "quiet-switch", "/quiet")                                                  \
    REASON(SilenceArgument, "silence-argument", "the command line")                                \
    REASON(SilenceModeSetting, "silence-mode-setting", "SilenceMode")                              \
    /* why the device check runs or not */                                                         \
    REASON(DeviceCheckOnXp, "xp-family", "runs")                                                   \
    REASON(DeviceCheckAudioClass, "audio-class-enabled", "runs")                                   \
    REASON(DeviceCheckNoAudioClass, "vista-without-audio-class",                                   \
           "skipped: Vista family and EnableAudioClass is 0")                                      \
    /* why the finish-install gate is open or closed */                                            \
    REASON(GateNotAsked, "gate-not-asked", "CheckFinishInstall is 0")                              \
    REASON(GateKeyNotOpened, "finish-install-key-not-opened", "its registry key cannot be opened") \
    REASON(GateNoValue, "finish-install-no-value", "no FinishInstall value of 4 bytes")            \
    REASON(GateValueOne, "finish-install-1", "FinishInstall is 1")                                 \
    REASON(GateValueNotOne, "finish-install-not-1", "FinishInstall is not 1")                      \
    /* why a program was not started, or an entry skipped */                                       \
    REASON(NoSetupProgram, "no-setup-program",                                                     \
           "Setting.ini gives this system no folder or no program")                                \
    REASON(FolderUnknown, "folder-unknown", "the package folder is unknown")                       \
    REASON(PathTooLong, "path-too-long", "its path does not fit 511 characters")                   \
    REASON(CommandLineTooLong, "command-line-too-long",                                            \
           "its command line does not fit 511 characters")                                         \
    REASON(ProgramNotFound, "not-found", "no part of it names a file of the package")              \
    REASON(StartRefused, "start-refused", "the system could not start it")                         \
    REASON(OutsidePackage, "outside-package",                                                      \
           "it leads out of the package folder: a '..' above it, a rooted path, a drive, a "       \
           "server, a device or a stream")                                                         \
    REASON(HotfixOnVistaSp1, "vista-sp1", "hotfix packages are not opened on Vista SP1")           \
    REASON(HotfixOnSevenSp1, "windows-7-sp1",                                                      \
           "hotfix packages are not opened on Windows 7 SP1, which reports Service Pack 1 as "     \
           "Vista SP1 does")                                                                       \
    REASON(HotfixIsAFolder, "hotfix-is-a-folder", "it names a folder, not a package file")         \
    /* why the hidden wait ended */                                                                \
    REASON(InstallersEnded, "installers-ended", "the hotfix installers have ended")                \
    REASON(EditDialogConfirmed, "edit-dialog-confirmed",                                           \
           "an installer dialog of the Edit layout was confirmed")                                 \
    REASON(StaticDialogClosed, "static-dialog-closed",                                             \
           "an installer dialog of the Static layout was closed")                                  \
    REASON(WaitBound, "wait-bound",                                                                \
           "what the hotfix installers left running passed the 10-minute bound")                   \
    REASON(WaitDeadline, "wait-deadline", "/timeout passed while a hotfix installer still ran")    \
    /* which driver setup program an ARM64 machine runs */                                         \
    REASON(Arm64SetupProgram, "arm64-setup-program", "the package's ARM64 one")                    \
    REASON(X64SetupOnArm64, "x64-setup-on-arm64",                                                  \
           "the x64 one; its kernel drivers load only if it installs ARM64 ones")                  \
    /* device removal on 64-bit Windows, and why a removal failed */                               \
    REASON(RemovalInWow64, "removal-in-wow64",                                                     \
           "on 64-bit Windows only the 64-bit Setup64.exe can remove devices")                     \
    REASON(RemovalNeeds64Bit, "removal-needs-64-bit",                                              \
           "no Setup64.exe (the 64-bit build of Setup.exe) beside Setup.exe: removal skipped")     \
    REASON(DevicesNotRemoved, "devices-not-removed", "not every matching device entry went")       \
    REASON(HelperNotSameBuild, "helper-not-same-build", "not the same build as Setup.exe")         \
    REASON(HelperNotStarted, "helper-not-started", "it could not be started")                      \
    REASON(HelperNoReport, "helper-no-report", "it gave no report of its removal")                 \
    REASON(PrefixTooShort, "prefix-too-short",                                                     \
           "a DevDrvID prefix ends before the vendor (USB\\VID_xxxx): not handed over")            \
    REASON(SetupCodeSuccess, "success", "success")                                                 \
    REASON(SetupCodeRestart, "restart-needed", "success, a restart is needed")                     \
    REASON(SetupCodeRestarting, "restart-started", "success, a restart is under way")              \
    REASON(SetupCodeFailure, "failure", "failure")                                                 \
    REASON(SetupCodeMalformed, "malformed", "the setting cannot be read: the code is as it is")    \
    /* why a part of the run counts as failed */                                                   \
    REASON(ExitCodeUnread, "exit-code-unread",                                                     \
           "the program was started, but its exit code could not be read")                         \
    REASON(SettingsUnreadable, "settings-unreadable",                                              \
           "it is there but cannot be read, so nothing is started")                                \
    REASON(CompanionNotStarted, "companion-not-started", "a companion program was not started")    \
    REASON(CompanionFailed, "companion-failed", "a companion program ended with a failure code")   \
    REASON(HotfixNotOpened, "hotfix-not-opened", "a hotfix package was not opened")                \
    REASON(InstallerFailed, "installer-failed", "a hotfix installer ended with a failure code")    \
    REASON(InstallerCodeUnread, "installer-code-unread",                                           \
           "a hotfix installer's exit code could not be read")                                     \
    REASON(EepromWriteFailed, "eeprom-write-failed", "an EEPROM byte could not be written")        \
    REASON(EepromReadFailed, "eeprom-read-failed",                                                 \
           "the device is there, but its EEPROM could not be read")                                \
    REASON(DeviceNotRemoved, "device-not-removed", "the system refused to remove a device entry")  \
    REASON(GateKeyMissing, "gate-key-missing",                                                     \
           "the package asks for the finish-install gate, and the driver setup left no "           \
           "FinishInstall value")                                                                  \
    /* why the run needs a restart */                                                              \
    REASON(CompanionRestartCode, "companion-restart-code",                                         \
           "a companion program ended asking for a restart")                                       \
    REASON(EepromRewritten, "eeprom-rewritten",                                                    \
           "the device's EEPROM was rewritten: it must be re-plugged or the computer restarted")   \
    REASON(DeviceRemovalRestart, "device-removal-restart",                                         \
           "the system needs a restart to finish a device removal")                                \
    REASON(NoHotfixInstalled, "no-hotfix-installed",                                               \
           "HotfixMustRebootMessage asks nothing: no hotfix package was installed (none opened, "  \
           "or each already installed or not applicable)")                                         \
    /* why an installer's exit code is no failure */                                               \
    REASON(AlreadyInstalled, "already-installed", "the update is already installed")               \
    REASON(NotApplicable, "not-applicable", "the update does not apply to this system")            \
    /* turns the run takes by itself */                                                            \
    REASON(NotInteractive, "not-interactive",                                                      \
           "the window station is not interactive, so the run is quiet")                           \
    REASON(SetupRestarting, "setup-restarting",                                                    \
           "the driver setup program started a restart (1641), so nothing more is done")           \
    REASON(FolderNotInCodePage, "folder-not-in-code-page",                                         \
           "the package folder's name has characters the system's code page cannot hold, so no "   \
           "path in it is sure to name the package's files: nothing is read or started")           \
    REASON(                                                                                        \
        DllSearchNotRestricted, "dll-search-not-restricted",                                       \
        "the system has no SetDefaultDllDirectories, so the DLL search could not be restricted "   \
        "to the system folder: a DLL beside Setup.exe may be loaded")                              \
    REASON(DialogNotCreated, "dialog-not-created",                                                 \
           "the completion dialog could not be created, so the run ends without it")               \
    REASON(CompanionRestarting, "companion-restarting",                                            \
           "a companion program started a restart (1641), so nothing more is done")                \
    REASON(SessionZero, "session-zero",                                                            \
           "the run is in session 0, which no one sees on Vista and later, so the run is quiet")   \
    /* the install lock: one install at a time */                                                  \
    REASON(InstallLockWaiting, "install-lock-waiting",                                             \
           "another installation is in progress: this run waits for its end")                      \
    REASON(InstallLockHeld, "install-lock-held",                                                   \
           "another installation is still in progress, so this run changes nothing (1618)")        \
    REASON(InstallLockAbandoned, "install-lock-abandoned",                                         \
           "a launcher ended without letting the install lock go; this run takes it")              \
    REASON(InstallLockNotMade, "install-lock-not-made",                                            \
           "the install lock could not be made (another program's object holds its name): this "   \
           "run waits as for a held lock")                                                         \
    REASON(InstallLockGlobal, "install-lock-global",                                               \
           "the install lock is the Global\\ mutex: this system has no private namespaces")        \
    REASON(InstallLockNeverMade, "install-lock-never-made",                                        \
           "the install lock could still not be made, so this run changes nothing (1618)")         \
    REASON(InstallLockDeadline, "install-lock-deadline",                                           \
           "/timeout passed before this run held the install lock, so it changes nothing (1618)")  \
    /* why the log file was not written */                                                         \
    REASON(LogNotAFile, "log-not-a-file", "no file: a folder, device, pipe or stream")             \
    REASON(LogNotALog, "log-not-a-log", "a file of another program, or reached another way")       \
    REASON(LogNotOpened, "log-not-opened", "the system could not open it")                         \
    REASON(LogNotOwned, "log-not-owned", "another account owns it")                                \
    REASON(LogRedirected, "log-redirected",                                                        \
           "the system redirects it elsewhere (System32 to SysWOW64 for a 32-bit program)")

#define SALDRIN_ENUM_ENTRY(Kind, ...) Kind,
enum class RunEventKind { SALDRIN_RUN_EVENTS(SALDRIN_ENUM_ENTRY) };
enum class RunReason { SALDRIN_RUN_REASONS(SALDRIN_ENUM_ENTRY) };
#undef SALDRIN_ENUM_ENTRY
#define SALDRIN_COUNT_ENTRY(...) +1
constexpr int kRunReasonCount = 0 SALDRIN_RUN_REASONS(SALDRIN_COUNT_ENTRY);
#undef SALDRIN_COUNT_ENTRY

// The settings event's found field for a Setting.ini that is there but
// cannot be read.
constexpr int64_t kSettingsUnreadable = 2;

struct RunEvent {
    RunEventKind kind;
    const char* pszText = nullptr;
    const char* pszDetail = nullptr;
    int64_t nA = 0;
    int64_t nB = 0;
    int64_t nC = 0;
    RunReason reason = RunReason::None;
};

// The event's stable name and the names of the fields it uses (null for a
// field it leaves out), as the package check's JSON shows them.
struct RunEventFields {
    const char* pszName;
    const char* pszText;
    const char* pszDetail;
    const char* pszA;
    const char* pszB;
    const char* pszC;
    const char* pszReason;
};
const RunEventFields& DescribeRunEvent(RunEventKind kind);

// A reason's stable name, and its words in the transcript.
const char* RunReasonName(RunReason reason);
const char* RunReasonText(RunReason reason);

// The event as one line of the transcript, without time or line end. A text
// too long for the line shows as its length instead.
void FormatRunEvent(const RunEvent& event, CTextBuilder& line);

// The names of message-box answers.
const char* AnswerName(int64_t nAnswer);

class IRunLogSink {
  public:
    virtual void OnRunEvent(const RunEvent& event) = 0;

  protected:
    ~IRunLogSink() = default;
};

class CRunLog {
  public:
    void SetSink(IRunLogSink* pSink) { m_pSink = pSink; }
    IRunLogSink* Sink() const { return m_pSink; }
    void Record(const RunEvent& event) {
        if (m_pSink != nullptr)
            m_pSink->OnRunEvent(event);
    }
    void Record(RunEventKind kind, const char* pszText = nullptr, const char* pszDetail = nullptr,
                int64_t nA = 0, int64_t nB = 0, int64_t nC = 0) {
        Record(RunEvent{kind, pszText, pszDetail, nA, nB, nC});
    }
    // An event of a decision, with its reason.
    void Record(RunEventKind kind, RunReason reason, const char* pszText = nullptr) {
        Record(RunEvent{kind, pszText, nullptr, 0, 0, 0, reason});
    }

  private:
    IRunLogSink* m_pSink = nullptr;
};
