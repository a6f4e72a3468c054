#pragma once
// The wait for a program the launcher started and waits for (the driver
// setup program, a companion): every kStillWaitingMs the log says what it
// still waits for, and with /timeout the wait ends at the run's deadline.
#include "platform/Ports.h"
#include "run/Deadline.h"
#include "run/RunLog.h"

// How often a long wait says in the log what it still waits for.
constexpr uint32_t kStillWaitingMs = 5u * 60u * 1000u;

class CProgramWait : public IProgramWait {
  public:
    // pDeadline: the run's /timeout, null for none.
    CProgramWait(IClockPort& clock, CRunLog& log, const char* pszProgram,
                 const RunDeadline* pDeadline)
        : m_clock(clock), m_log(log), m_pszProgram(pszProgram), m_pDeadline(pDeadline),
          m_nStart(clock.GetTickCount()) {}

    uint32_t NextWaitMs() override;

  private:
    IClockPort& m_clock;
    CRunLog& m_log;
    const char* m_pszProgram;
    const RunDeadline* m_pDeadline;
    uint32_t m_nStart;
    uint32_t m_nReported = 0;
};
