/*
 * Checks how the launcher learns what Windows it runs on, and how those answers select a variant.
 * Simulated version data, registry values and machine types go in, and the launcher's probes are
 * asked for their flags. Most tables pair an input with its expected flag, near misses included.
 * The x64 and Vista flags in the launcher's state then decide which registry key the install gate
 * is read from and which OS variant is chosen.
 */
#include "LauncherFixture.h"
#include "app/OsVariant.h"

#include <cstdio>

namespace {
const char kCv[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const char kCv32[] = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion";
} // namespace

using Probes = LauncherFixture;

// Platform 2 with major version 6 counts as Vista whatever the minor number. SP1 also needs the
// whole service pack text to match, ignoring case, so "Service Pack 1a" gives 0.
TEST_F(Probes, VistaAndVistaSp1FromTheVersionData) {
    struct Case {
        uint32_t platform, major, minor;
        const char* csd;
        int vista, sp1;
    } cases[] = {
        {2, 6, 0, "", 1, 0},
        {2, 6, 1, "Service Pack 1", 1, 1},
        {2, 6, 0, "SERVICE PACK 1", 1, 1},
        {2, 6, 0, "Service Pack 2", 1, 0},
        {2, 6, 0, "Service Pack 1a", 1, 0},
        {2, 5, 1, "Service Pack 1", 0, 0},
        {2, 5, 2, "", 0, 0},
        {2, 10, 0, "", 0, 0},
        {1, 6, 0, "Service Pack 1", 0, 0},
    };
    Attach();
    for (const auto& c : cases) {
        sim.version.info = {c.major, c.minor, 0, c.platform, ""};
        std::snprintf(sim.version.info.szCSDVersion, sizeof(sim.version.info.szCSDVersion), "%s",
                      c.csd);
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + " " + c.csd);
        EXPECT_EQ(app.IsVista(), c.vista);
        EXPECT_EQ(app.IsVistaSp1(), c.sp1);
    }
    sim.version.bFails = true;
    EXPECT_EQ(app.IsVista(), 0);
    EXPECT_EQ(app.IsVistaSp1(), 0);
}

// The value must end in "(x86)", in either case. A trailing backslash or further text after it
// gives 0, while "(x86)" alone is enough.
TEST_F(Probes, X64FromTheFolderOf32BitPrograms) {
    struct Case {
        const char* value;
        int x64;
    } cases[] = {
        {"C:\\Program Files (x86)", 1},
        {"c:\\PROGRAM FILES (X86)", 1},
        {"C:\\Program Files (x86)\\", 0},
        {"C:\\Program Files", 0},
        {"C:\\Pf (x86) (old)", 0},
        {"(x86)", 1},
        {"", 0},
    };
    Attach();
    // The two missing cases have to come before the loop, which stores the value.
    EXPECT_EQ(app.IsX64(), 0); // key missing
    sim.registry.CreateKey(kCv);
    EXPECT_EQ(app.IsX64(), 0); // value missing
    for (const auto& c : cases) {
        sim.registry.SetString(kCv, "ProgramFilesDir (x86)", c.value);
        EXPECT_EQ(app.IsX64(), c.x64) << c.value;
    }
    // 256 bytes without a terminator still end in a text; 257 are not read.
    std::vector<unsigned char> full(256, 'a');
    const char tail[] = "(x86)";
    // Copies five characters without the literal's terminator, so the data fills all 256 bytes.
    // The zero added later makes 257, and the size alone turns the answer to 0.
    std::copy(tail, tail + 5, full.end() - 5);
    sim.registry.SetBinary(kCv, "ProgramFilesDir (x86)", full);
    EXPECT_EQ(app.IsX64(), 1);
    full.push_back(0);
    sim.registry.SetBinary(kCv, "ProgramFilesDir (x86)", full);
    EXPECT_EQ(app.IsX64(), 0);
}

TEST_F(Probes, Arm64FromTheNativeMachine) {
    struct Case {
        bool present;
        uint16_t machine;
        int arm64;
    } cases[] = {
        {true, kImageFileMachineArm64, 1},
        {true, kImageFileMachineAmd64, 0},
        {true, kImageFileMachineI386, 0},
        {true, 0x01C4, 0}, // ARMNT: 32-bit ARM
        // XP to early 10 have no IsWow64Process2: no ARM64 to learn of.
        {false, kImageFileMachineArm64, 0},
    };
    for (const auto& c : cases) {
        SimMachine fresh;
        fresh.version.bHasIsWow64Process2 = c.present;
        fresh.version.nNativeMachine = c.machine;
        CLauncherApp a;
        const char* argv[] = {"Setup.exe"};
        a.Attach(fresh.platform(), 1, argv);
        EXPECT_EQ(a.IsArm64(), c.arm64) << std::hex << c.machine << " present=" << c.present;
    }
}

// The data is read as a little-endian number of up to four bytes that must equal 1: {1} passes,
// {1, 0, 0, 1} is 0x01000001 and does not, and empty or five-byte data gives 0.
TEST_F(Probes, FinishInstallGate) {
    struct Case {
        bool x64;
        const char* key;
        std::vector<unsigned char> data;
        int32_t open;
    } cases[] = {
        {false, kCv, {1, 0, 0, 0}, 1},
        {false, kCv, {0, 0, 0, 0}, 0},
        {false, kCv, {2, 0, 0, 0}, 0},
        {false, kCv, {1, 0, 0, 1}, 0},
        {false, kCv, {1}, 1},
        {false, kCv, {1, 0, 0, 0, 0}, 0},
        {false, kCv, {}, 0},
        {false, kCv32, {1, 0, 0, 0}, 0},
        {true, kCv32, {1, 0, 0, 0}, 1},
        {true, kCv, {1, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SimMachine fresh;
        // Both keys exist in every row, so a value stored under the wrong one is missed because of
        // the key choice, not a failed open.
        fresh.registry.CreateKey(kCv);
        fresh.registry.CreateKey(kCv32);
        fresh.registry.SetBinary(c.key, "FinishInstall", c.data);
        CLauncherApp a;
        const char* argv[] = {"Setup.exe"};
        a.Attach(fresh.platform(), 1, argv);
        // Set by hand after attaching, because this flag picks the key: the Wow6432Node one when
        // it is set.
        a.m_state.m_bX64 = c.x64;
        EXPECT_EQ(a.ReadFinishInstall(), 1);
        EXPECT_EQ(a.m_state.m_bFinishInstall, c.open) << c.key << " x64=" << c.x64;
    }
    // A key that cannot be opened leaves the gate as it was.
    Attach();
    EXPECT_EQ(app.ReadFinishInstall(), 1);
    EXPECT_EQ(app.m_state.m_bFinishInstall, 0);
}

TEST_F(Probes, VariantFromTheTwoFlags) {
    LauncherState s = {};
    EXPECT_EQ(GetOsVariant(s), OsVariant::XP_x86);
    s.m_bX64 = 1;
    EXPECT_EQ(GetOsVariant(s), OsVariant::XP_x64);
    // Any nonzero flag counts as set, hence 2. The state carries over from step to step, so
    // clearing x64 last leaves Vista on x86.
    s.m_bVista = 2;
    EXPECT_EQ(GetOsVariant(s), OsVariant::Vista_x64);
    s.m_bX64 = 0;
    EXPECT_EQ(GetOsVariant(s), OsVariant::Vista_x86);
}
