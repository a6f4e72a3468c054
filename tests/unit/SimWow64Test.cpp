// What a 32-bit process on 64-bit Windows sees of the simulated machine: the
// registry's 32-bit view and the file system redirector, chosen by the
// caller's machine and the system's. The conformance table pins the answers
// Wine gives; these cases hold the parts only Windows's documentation tells
// (the redirector of XP x64 and Vista).
#include "platform/sim/SimMachine.h"

#include <gtest/gtest.h>

#include <string>

TEST(SimWow64, TheRegistryKeyA32BitProcessReaches) {
    struct Case {
        const char* path;
        const char* held;
    } cases[] = {
        {"SOFTWARE\\DADI310\\BDA", "software\\wow6432node\\dadi310\\bda"},
        {"Software\\Wow6432Node\\DADI310\\BDA", "software\\wow6432node\\dadi310\\bda"},
        {"SOFTWARE", "software\\wow6432node"},
        {"SOFTWARE\\Wow6432Node", "software\\wow6432node"},
        {"SYSTEM\\CurrentControlSet\\Services", "system\\currentcontrolset\\services"},
        {"SOFTWAREX\\Y", "softwarex\\y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SimRegistry::In32BitView(c.path), c.held) << c.path;

    // The same query, by the caller: the 32-bit launcher reads the 32-bit
    // view, its 64-bit build the key as it is.
    SimMachine sim;
    sim.SetX64();
    sim.registry.SetString("SOFTWARE\\DADI310\\BDA", "RealDSName", "64");
    sim.registry.SetString("SOFTWARE\\Wow6432Node\\DADI310\\BDA", "RealDSName", "32");
    for (uint16_t nCaller : {kImageFileMachineI386, kImageFileMachineAmd64}) {
        sim.version.nProcessMachine = nCaller;
        char sz[8] = {};
        uint32_t cb = sizeof(sz);
        ASSERT_EQ(sim.registry.RegQueryValueExA("Software\\DADI310\\BDA", RegAccess::Read,
                                                "RealDSName", sz, &cb),
                  RegResult::Ok);
        EXPECT_STREQ(sz, nCaller == kImageFileMachineI386 ? "32" : "64");
    }
}

TEST(SimWow64, TheFolderA32BitProcessReachesOnEachSystem) {
    struct Case {
        OsVersionInfo version;
        uint16_t nCaller;
        const char* path;
        const char* reached;
    } cases[] = {
        {{6, 1, 7601, 2, ""},
         kImageFileMachineI386,
         "C:\\Windows\\System32\\x.dll",
         "c:\\windows\\syswow64\\x.dll"},
        {{6, 1, 7601, 2, ""},
         kImageFileMachineI386,
         "C:\\Windows\\Sysnative\\x.dll",
         "c:\\windows\\system32\\x.dll"},
        {{6, 1, 7601, 2, ""},
         kImageFileMachineI386,
         "C:\\Windows\\System32\\drivers\\etc\\hosts",
         "c:\\windows\\system32\\drivers\\etc\\hosts"},
        {{6, 1, 7601, 2, ""},
         kImageFileMachineI386,
         "C:\\Windows\\System32\\DriverStore\\a",
         "c:\\windows\\system32\\driverstore\\a"},
        {{6, 1, 7601, 2, ""},
         kImageFileMachineI386,
         "C:\\Windows\\System32x\\a",
         "c:\\windows\\system32x\\a"},
        // Vista redirects the driver store; XP x64 has no Sysnative.
        {{6, 0, 6002, 2, ""},
         kImageFileMachineI386,
         "C:\\Windows\\System32\\DriverStore\\a",
         "c:\\windows\\syswow64\\driverstore\\a"},
        {{5, 2, 3790, 2, ""},
         kImageFileMachineI386,
         "C:\\Windows\\Sysnative\\x.dll",
         "c:\\windows\\sysnative\\x.dll"},
        {{5, 2, 3790, 2, ""},
         kImageFileMachineI386,
         "C:\\Windows\\System32\\x.dll",
         "c:\\windows\\syswow64\\x.dll"},
        // A native process sees the folders as they are.
        {{6, 1, 7601, 2, ""},
         kImageFileMachineAmd64,
         "C:\\Windows\\System32\\x.dll",
         "c:\\windows\\system32\\x.dll"},
        {{6, 1, 7601, 2, ""},
         kImageFileMachineAmd64,
         "C:\\Windows\\Sysnative\\x.dll",
         "c:\\windows\\sysnative\\x.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SimMachine sim;
        sim.version.info = c.version;
        sim.SetX64();
        sim.version.nProcessMachine = c.nCaller;
        sim.files.Write(c.reached, "here");
        EXPECT_EQ(sim.files.GetFileAttributesA(c.path), SimFiles::kFileAttributeNormal);
        EXPECT_EQ(sim.files.Redirected(sim.files.FullPathOf(c.path)), c.reached);
    }
    // A 32-bit system has nothing to redirect.
    SimMachine x86;
    x86.version.info = {6, 1, 7601, 2, ""};
    EXPECT_EQ(x86.files.Redirected("c:\\windows\\system32\\x.dll"), "c:\\windows\\system32\\x.dll");
}
