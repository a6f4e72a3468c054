#include "app/ProgramText.h"

#include "LauncherFixture.h"

#include <string>
#include <vector>

namespace {
struct Lookup {
    ProgramLookup result;
    std::string path;
    std::string arguments; // "-" for none
};

Lookup Find(SimFiles& files, const std::string& folder, const std::string& text) {
    PackageProgram program = {};
    ProgramLookup result = FindPackageProgram(files, folder.c_str(), text.c_str(), program);
    return {result, program.szPath, program.pszArguments ? program.pszArguments : "-"};
}
} // namespace

TEST(FindPackageProgram, ReadsTheTextAsThePackageAuthorMeantIt) {
    struct Case {
        const char* text;
        std::vector<std::string> files; // below C:\Pkg
        ProgramLookup result;
        const char* path;
        const char* arguments;
    } cases[] = {
        // The whole text first, blanks and all.
        {"Tools\\Tool.exe", {"Tools\\Tool.exe"}, ProgramLookup::Found, "Tools\\Tool.exe", "-"},
        {"My Tools\\Tool.exe",
         {"My Tools\\Tool.exe", "My.exe"},
         ProgramLookup::Found,
         "My Tools\\Tool.exe",
         "-"},
        {"Tool", {"Tool", "Tool.exe"}, ProgramLookup::Found, "Tool", "-"},
        // Arguments after the program.
        {"Tools\\Tool.exe /x", {"Tools\\Tool.exe"}, ProgramLookup::Found, "Tools\\Tool.exe", "/x"},
        {"Tool.exe  /x y", {"Tool.exe"}, ProgramLookup::Found, "Tool.exe", " /x y"},
        {"My Tools\\Tool.exe /x",
         {"My Tools\\Tool.exe"},
         ProgramLookup::Found,
         "My Tools\\Tool.exe",
         "/x"},
        // No extension: completed with ".exe", whole or in part.
        {"SetupDrv", {"SetupDrv.exe"}, ProgramLookup::Found, "SetupDrv.exe", "-"},
        {"Tools\\Tool /x", {"Tools\\Tool.exe"}, ProgramLookup::Found, "Tools\\Tool.exe", "/x"},
        {"v1.2\\Tool", {"v1.2\\Tool.exe"}, ProgramLookup::Found, "v1.2\\Tool.exe", "-"},
        // The leftmost part that names a file wins, as in the system's search.
        {"My Tools\\Tool.exe",
         {"My.exe", "My Tools\\Tool.exe.exe"},
         ProgramLookup::Found,
         "My.exe",
         "Tools\\Tool.exe"},
        // Letter case does not matter to the file system.
        {"tools\\TOOL.EXE /x", {"Tools\\Tool.exe"}, ProgramLookup::Found, "tools\\TOOL.EXE", "/x"},
        // A part with an extension is not completed; a folder is no program.
        {"Tool.cmd /x", {"Tool.cmd.exe"}, ProgramLookup::NotFound, "Tool.cmd /x", "-"},
        {"Tools /x", {"Tools\\Tool.exe"}, ProgramLookup::NotFound, "Tools /x", "-"},
        {" Tool.exe", {"Tool.exe", ".exe"}, ProgramLookup::NotFound, " Tool.exe", "-"},
        {"Tool.exe /x", {}, ProgramLookup::NotFound, "Tool.exe /x", "-"},
    };
    for (const auto& c : cases) {
        SimMachine m;
        for (const auto& f : c.files)
            m.files.Write("C:\\Pkg\\" + f, "MZ");
        Lookup found = Find(m.files, "C:\\Pkg", c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(found.result, c.result);
        EXPECT_EQ(found.path, std::string("C:\\Pkg\\") + c.path);
        EXPECT_EQ(found.arguments, c.arguments);
    }
}

TEST(FindPackageProgram, NeverSplitsTheFolderNorCutsAPath) {
    SimMachine m;
    // A program where the system's own search of an unquoted path would look.
    m.files.Write("C:\\Program.exe", "MZ");
    m.files.Write("C:\\Program Files\\Pkg\\Tool.exe", "MZ");
    EXPECT_EQ(Find(m.files, "C:\\Program Files\\Pkg", "Missing.exe").result,
              ProgramLookup::NotFound);
    Lookup found = Find(m.files, "C:\\Program Files\\Pkg", "Tool.exe /x");
    EXPECT_EQ(found.path, "C:\\Program Files\\Pkg\\Tool.exe");

    // The whole path does not fit, a left part does; but the system's ANSI
    // file calls refuse a path of more than 260 characters, so not even the
    // left part names a file there.
    std::string folder = "C:\\" + std::string(480, 'f');
    m.files.Write(folder + "\\Tool.exe", "MZ");
    std::string text = "Tool.exe " + std::string(40, 'a');
    found = Find(m.files, folder, text);
    EXPECT_EQ(found.result, ProgramLookup::DoesNotFit);
    EXPECT_EQ(Find(m.files, folder, "Missing.exe " + std::string(40, 'a')).result,
              ProgramLookup::DoesNotFit);
}

using ProgramTexts = LauncherFixture;

TEST_F(ProgramTexts, ArgumentsOfTheTextComeBeforeTheParameterAndSilence) {
    struct Case {
        const char* ini;
        std::vector<std::string> args;
        std::vector<std::string> commandLines; // setup program, then the companion
    } cases[] = {
        {"SetupXPx86Exe=SetupDrv.exe /S\nAnotherAPXPx86Exe0=Tools\\Tool.exe /x\n",
         {},
         {"\"C:\\Pkg\\XP_x86\\SetupDrv.exe\" /S", "\"C:\\Pkg\\Tools\\Tool.exe\" /x 0"}},
        {"SetupXPx86Exe=SetupDrv\nAnotherAPXPx86Exe0=Tools\\Tool\nLaunchAnotherAPParam=7\n",
         {"silence"},
         {"\"C:\\Pkg\\XP_x86\\SetupDrv.exe\" Silence", "\"C:\\Pkg\\Tools\\Tool.exe\" 7 Silence"}},
        {"SetupXPx86Exe=SetupDrv /S\nAnotherAPXPx86Exe0=Tools\\Tool /x\n",
         {"silence"},
         {"\"C:\\Pkg\\XP_x86\\SetupDrv.exe\" /S Silence",
          "\"C:\\Pkg\\Tools\\Tool.exe\" /x 0 Silence"}},
    };
    for (const auto& c : cases) {
        SimMachine m;
        m.AddProgram("C:\\Pkg\\XP_x86\\SetupDrv.exe");
        m.AddProgram("C:\\Pkg\\Tools\\Tool.exe");
        m.files.Write("C:\\Pkg\\Setting.ini", std::string("[Const]\nAnotherAPNum=1\n") + c.ini);
        CLauncherApp a;
        RunLauncher(a, m, c.args);
        SCOPED_TRACE(c.ini);
        ASSERT_EQ(m.processes.started.size(), 2u);
        EXPECT_EQ(m.processes.started[0].application, "C:\\Pkg\\XP_x86\\SetupDrv.exe");
        EXPECT_EQ(m.processes.started[0].commandLine, c.commandLines[0]);
        EXPECT_EQ(m.processes.started[1].application, "C:\\Pkg\\Tools\\Tool.exe");
        EXPECT_EQ(m.processes.started[1].commandLine, c.commandLines[1]);
        EXPECT_TRUE(m.messages.shown.empty());
    }
}

TEST_F(ProgramTexts, ATextThatNamesNothingFailsAsBefore) {
    WriteIni("[Const]\nSetupXPx86Exe=Setup.exe /S\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Tool /x\n");
    Run();
    EXPECT_TRUE(sim.processes.started.empty());
    EXPECT_EQ(sim.events, (std::vector<std::string>{"box SetupDrv|CreateProcess failed.",
                                                    "box SetupDrv|CreateProcess failed."}));
    EXPECT_EQ(app.ExitCode(), kExitSetupNotStarted);
}

TEST_F(ProgramTexts, WithoutAFolderNeitherProgramNorPackageIsTouched) {
    // The shell would take an empty or bare name relative to wherever it
    // stands; only the package's own folder may lead to an entry.
    sim.files.Write("fix.msu", "package");
    sim.AddProgram("Tool.exe");
    CLauncherApp& a = Attach();
    a.m_settings.AnotherAPNum = 2;
    CopyText(a.m_settings.AnotherAPXPx86Exe[0], kSettingTextSize, "fix.msu");
    CopyText(a.m_settings.AnotherAPXPx86Exe[1], kSettingTextSize, "Tool.exe");
    CopyText(a.m_settings.Setup, kSettingTextSize, "SetupDrv");
    a.RunCompanions(nullptr, "/quiet /norestart");
    EXPECT_TRUE(sim.shell.opened.empty());
    EXPECT_TRUE(sim.processes.started.empty());
    EXPECT_EQ(a.m_state.m_bHotfixOpened, 0);
    EXPECT_EQ(sim.events, (std::vector<std::string>{"box SetupDrv|CreateProcess failed."}));
}
