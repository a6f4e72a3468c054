#pragma once
// The simulated clock: its time never moves by itself, only as the launcher
// sleeps or waits, a program runs or a test moves it.
#include "platform/Ports.h"
#include "platform/sim/SimEventLog.h"

#include <cstdint>
#include <functional>

class SimClock : public IClockPort {
  public:
    explicit SimClock(SimEventLog& log) : m_log(log) {}
    void Sleep(uint32_t nMilliseconds) override;
    uint32_t GetTickCount() override { return static_cast<uint32_t>(nNow); }
    void GetLocalTime(LocalTime* pTime) override { *pTime = localTime; }

    uint64_t nNow = 0;
    // Runs after each sleep: the world moves on while the launcher sleeps.
    std::function<void()> afterSleep;
    LocalTime localTime = {2026, 12, 15, 19, 25, 7, 60};

  private:
    SimEventLog& m_log;
};
