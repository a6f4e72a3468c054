#pragma once
#include <cstdint>

// Run-state flags of the start-up sequence: 0 is false, any other value true.
struct LauncherState {
    int32_t m_bVista;
    int32_t m_bVistaSp1;
    int32_t m_bX64;
    int32_t m_bHotfixOpened;
    int32_t m_bFinishInstall;
    int32_t m_bSilence;
    // The machine is ARM64, whatever variant its answers give.
    int32_t m_bArm64;
};
