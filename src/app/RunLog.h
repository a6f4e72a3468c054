#pragma once
// The transcript of a run: every decision the launcher takes and everything it
// does to the system, one event at a time. Setup.exe writes it to the file of
// /log; the package check shows the same events for a simulated run. The names
// and fields below are the one vocabulary both speak.
#include "app/Text.h"

#include <cstdint>

enum class RunEventKind {
    Argument,        // text: one command-line argument; a: its position
    Silent,          // text: where silent mode came from
    Quiet,           // no message box is shown
    Help,            // the usage was asked for
    Settings,        // text: the settings file; a: 1 when it exists
    Setting,         // text: key; detail: value (only where it differs from the default)
    Probe,           // text: what was asked; detail: the answer
    Variant,         // text: the variant's name
    DeviceCheck,     // text: "runs" or why it does not
    Prefix,          // text: a configured prefix that matched a present device
    Filter,          // text: friendly name found, or none; detail: its category
    VendorInterface, // a: HRESULT of the query
    I2CProbe,        // a: device address; b: status
    EepromRead,      // a: offset; b: value read; c: status
    EepromWrite,     // a: offset; b: value written; c: status
    DeviceRemoved,   // text: first hardware ID; a: 1 when the system removed it
    Gate,            // text: "open" or "closed"; detail: why
    Start,           // text: command line; detail: the program text it came from
    End,             // detail: application; a: exit code
    NotStarted,      // text: program text; detail: why
    Skipped,         // text: entry; detail: why
    Hotfix,          // text: file; detail: parameters; a: 1 when opened
    Message,         // text; detail: caption; a: answer; b: 1 when shown
    Dialog,          // a: timer period in ms, 0 when the dialog ends at once
    Click,           // text: window; detail: layout; a: button identifier
    WaitEnd,         // text: why the hidden wait ended
    Restart,         // a: 1 when the system took the request
    Exit,            // a: exit status
    Switch,          // text: a command-line switch; detail: what it does
    InstallerExit,   // text: hotfix package entry; a: its installer's exit code
    LeftRunning,     // text: executable name; a: process identifier
};

struct RunEvent {
    RunEventKind kind;
    const char* pszText = nullptr;
    const char* pszDetail = nullptr;
    int64_t nA = 0;
    int64_t nB = 0;
    int64_t nC = 0;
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
};
const RunEventFields& DescribeRunEvent(RunEventKind kind);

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

  private:
    IRunLogSink* m_pSink = nullptr;
};
