// The install lock against a standard user who made an object of its name
// before the launcher started: where the system has private namespaces the
// lock is out of that user's reach; where it has none (XP, Wine) the Global
// mutex's name can be held, and the run waits and ends 1618, saying why,
// but never goes on without a lock.
#include "LauncherFixture.h"

#include <string>
#include <vector>

namespace {
constexpr const char* kLockLog = "C:\\Pkg\\setup.log";

enum class Squat { None, Mutex, OtherObject };
} // namespace

TEST(Lock, NoStandardUserHoldsOrSwitchesOffTheLock) {
    // OtherObject: an event, a semaphore or a mutex whose DACL grants
    // nothing, of the Global name: CreateMutexA fails for it.
    struct Case {
        const char* name;
        bool privateNamespaces;
        Squat squat;
        uint32_t status;
        const char* notice; // the last notice of the lock
    } cases[] = {
        {"private namespace, free", true, Squat::None, 0, nullptr},
        {"private namespace, a user's mutex of the Global name", true, Squat::Mutex, 0, nullptr},
        {"private namespace, a user's event of the Global name", true, Squat::OtherObject, 0,
         nullptr},
        {"no private namespaces, free", false, Squat::None, 0,
         "the install lock is the Global\\ mutex: this system has no private namespaces"},
        {"no private namespaces, a user's mutex", false, Squat::Mutex, 1618,
         "another installation is still in progress, so this run changes nothing (1618)"},
        {"no private namespaces, a user's event", false, Squat::OtherObject, 1618,
         "the install lock could still not be made, so this run changes nothing (1618)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        m.processes.bPrivateNamespaces = c.privateNamespaces;
        if (c.squat == Squat::Mutex)
            m.processes.mutexes[kInstallMutexName].bHeldByOther = true;
        if (c.squat == Squat::OtherObject)
            m.processes.squatted.insert(kInstallMutexName);
        CLauncherApp a;
        RunLauncher(a, m, {"/quiet", "/log", kLockLog});
        std::string log = m.files.Read(kLockLog);
        EXPECT_EQ(a.ExitCode(), c.status) << log;
        EXPECT_EQ(m.processes.started.size(), c.status == 0 ? 1u : 0u);
        if (c.notice != nullptr) {
            EXPECT_NE(log.find(std::string("notice: ") + c.notice), std::string::npos) << log;
        }
        // The lock taken is the one of the machine's kind, and only that.
        std::string taken = InstallLockName(c.privateNamespaces);
        EXPECT_EQ(m.processes.mutexes.count(InstallLockName(!c.privateNamespaces)) != 0,
                  c.privateNamespaces && c.squat == Squat::Mutex)
            << log;
        if (c.status == 0) {
            EXPECT_EQ(m.processes.mutexes.count(taken), 1u);
        }
        EXPECT_TRUE(m.processes.openMutexes.empty());
        // A refused run waited the quiet bound: 10 minutes.
        EXPECT_EQ(m.clock.nNow, c.status == 0 ? 0u : 10u * 60000u) << log;
    }
}
