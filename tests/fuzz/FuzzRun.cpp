/*
 * Builds a simulated machine from fuzz input, runs the launcher on it once and aborts when the
 * outcome breaks an invariant. The Draw methods fill the simulated system and note what to expect
 * of the run; Run copies the devices and EEPROMs, plays the outside world on each dialog tick and
 * starts the launcher; CheckCommon compares what the simulation recorded with those notes and
 * copies. Expected programs, packages and prefixes are worked out again from the settings. So the
 * module path must be settled before WriteSettings, and both the settings and DrawSystem must come
 * before DrawPackageFiles, which asks them which files to create.
 */
#include "FuzzRun.h"

#include "app/RegistryLocations.h"
#include "device/DeviceChannel.h"
#include "device/DevicePropertyChannel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {
// The longest path or command line that fits the launcher's 512-byte
// buffers with its terminator.
constexpr size_t kLongestText = 511;
// Size of the buffer Setting reads into, terminator included, so the expectations hold at most 255
// characters of a value.
constexpr size_t kSettingCapacity = 256;

// DrawCapture puts the configured filter name under this key, as RealDSName or DSName.
const char kFilterNameKey[] = "Software\\DADI310\\BDA";

// Key stems and default folders of the four variants.
const char* const kFamilies[] = {"XPx86", "XPx64", "Vistax86", "Vistax64"};
// Must keep the order of kFamilies, since the numbers from Families index both: 2 is added for
// Vista and 1 for 64-bit, so 3 gives Vistax64 and Vista_x64.
const char* const kDefaultFolders[] = {"XP_x86", "XP_x64", "Vista_x86", "Vista_x64"};

// The fifth name extends the first and the last is a cut-off start of it, so partly matching names
// turn up as well as equal ones.
const char* const kFilterNames[] = {"USB R390 Device", "USB R310 Device",    "USB R384 Device",
                                    "USB R353 Device", "USB R390 Device #2", "USB R39"};

// Changes A to Z alone, whatever the locale. Bytes above 0x7F pass through, where tolower would
// need them converted to unsigned first.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when the last part of a package-relative text has no extension, so a
// launcher may try it with ".exe".
bool HasNoExtension(const std::string& text) {
    // A dot before the last backslash belongs to a folder: "v1.2\setup" has no extension,
    // "v1.2\setup.exe" has one.
    size_t nDot = text.find_last_of('.');
    size_t nSlash = text.find_last_of('\\');
    return nDot == std::string::npos || (nSlash != std::string::npos && nDot < nSlash);
}

// Compares everything from the last dot to the end, case included: "fix.msu" is a package, while
// "fix.MSU" and "fix.msu /x" are not.
bool IsPackage(const std::string& text) {
    size_t nDot = text.find_last_of('.');
    return nDot != std::string::npos && text.compare(nDot, std::string::npos, ".msu") == 0;
}

// The text itself and each left part of it that ends at a blank: what a
// launcher may take for the program when the rest is its arguments.
std::vector<std::string> LeftParts(const std::string& text) {
    // The whole text comes first; DrawPackageFiles relies on that when it creates just the first
    // candidate.
    std::vector<std::string> parts = {text};
    // Starts at 1 so that a leading blank yields no empty part. "a b c" gives "a b c", "a" and "a
    // b".
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == ' ' || text[i] == '\t')
            parts.push_back(text.substr(0, i));
    }
    return parts;
}

// Accepts each reading of a configured text. For "run me.exe" in folder F these are F\run me.exe,
// F\run and F\run.exe. The comparison is exact, case included.
bool IsProgramOf(const std::string& application, const std::string& folder,
                 const std::string& text) {
    for (const std::string& part : LeftParts(text)) {
        std::string path = folder + "\\" + part;
        if (application == path || (HasNoExtension(part) && application == path + ".exe"))
            return true;
    }
    return false;
}

// The length is drawn first, and the result is shorter than that when the input runs out. The
// bytes may include NULs, so the text need not end where a C string would.
std::string DrawBytes(FuzzedDataProvider& in, size_t nMax) {
    return in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, nMax));
}

// Both literal codes have the top bit set, which marks an HRESULT as a failure; a value added here
// needs it too, or the drawn failure would read as success.
HRESULT DrawFailure(FuzzedDataProvider& in) {
    const HRESULT failures[] = {kHrFail, kHrNoInterface, kHrOutOfMemory,
                                static_cast<HRESULT>(0x8007001F), static_cast<HRESULT>(0x80070015)};
    return in.PickValueInArray(failures);
}

// Rarely true: the draw takes one byte.
bool Rarely(FuzzedDataProvider& in) {
    // True for 16 of the 256 byte values, one in sixteen. An exhausted input yields 0 and so
    // false, which leaves short inputs without these rare failures.
    return in.ConsumeIntegral<uint8_t>() >= 240;
}

uint8_t DrawEepromByte(FuzzedDataProvider& in) {
    const uint8_t values[] = {0x50, 0xD0, 0x00, 0x01, 0xFF};
    uint8_t n = in.ConsumeIntegral<uint8_t>();
    // Draws 0 to 199 spread evenly over the five listed bytes, among them the ones CheckEeproms
    // lets the launcher write, so a byte often holds its final value already. Higher draws are
    // used as they are: 7 gives values[2], which is 0x00, and 210 stays 210.
    return n < 200 ? values[n % 5] : n;
}

std::shared_ptr<SimI2CBus> DrawBus(FuzzedDataProvider& in) {
    auto bus = std::make_shared<SimI2CBus>();
    if (Rarely(in))
        bus->failEveryCall = DrawFailure(in);
    if (Rarely(in))
        bus->probeFails = DrawFailure(in);
    bus->probeValue = in.ConsumeIntegral<uint32_t>();
    // One byte decides six failures. Bits 0 to 2 pick the read offsets and count when bit 7 is
    // set; bits 3 to 5 pick the write offsets and count when bit 6 is set. So 0x81 fails reads at
    // 8, and 0x50 fails writes at 37.
    uint8_t failing = in.ConsumeIntegral<uint8_t>();
    const int offsets[] = {8, 37, 38};
    for (int i = 0; i < 3; ++i) {
        if ((failing & (1 << i)) != 0 && (failing & 0x80) != 0)
            bus->failReadsAt.insert(offsets[i]);
        if ((failing & (8 << i)) != 0 && (failing & 0x40) != 0)
            bus->failWritesAt.insert(offsets[i]);
    }
    // One bus in sixteen gets no device at 0xA0. Otherwise three offsets are drawn and the
    // remaining bytes keep the defaults of SimI2CDevice.
    if (!Rarely(in)) {
        SimI2CDevice& eeprom = bus->devices[0xA0];
        eeprom.bReady = !Rarely(in);
        for (int offset : offsets)
            eeprom.bytes[static_cast<size_t>(offset)] = DrawEepromByte(in);
    }
    // A neighbour at another address. CheckEeproms accepts no changed byte there, so a write that
    // goes to the wrong device shows up.
    if (Rarely(in))
        bus->devices[0xA2].bytes[8] = DrawEepromByte(in);
    return bus;
}
} // namespace

// The abort is what makes libFuzzer treat the input as a crash and keep it. As abort need not
// flush open streams, the message is flushed first.
void FuzzBroken(const char* pszInvariant, const std::string& detail) {
    std::fprintf(stderr, "\ninvariant broken: %s\n  %s\n", pszInvariant, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

size_t FuzzCount(FuzzedDataProvider& in, size_t nDefault, size_t nMax) {
    // Adding the default before the modulo makes a draw of 0, which an exhausted input also gives,
    // mean nDefault, while each count from 0 to nMax stays reachable. With 4 and 48, a draw of 0
    // gives 4, 44 gives 48 and 45 wraps to 0.
    return (nDefault + in.ConsumeIntegralInRange<size_t>(0, nMax)) % (nMax + 1);
}

// An empty prefix matches any text, which is why CheckRemovals drops empty prefixes before it
// asks.
bool FuzzStartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (LowerAscii(text[i]) != LowerAscii(prefix[i]))
            return false;
    }
    return true;
}

// With equal lengths, starting with b means being equal to b.
bool FuzzEqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && FuzzStartsWithNoCase(a, b);
}

FuzzRun::FuzzRun() {
    // The channel's result variables outlive a run; each input starts them
    // as a fresh process would.
    ResetDeviceChannelResults();
    // The folder of this path is where the settings, programs and packages go. DrawModulePath may
    // replace it, but has to do so before WriteSettings.
    sim.files.modulePath = "C:\\Pkg\\Setup.exe";
    sim.memory.bRecordSizes = false;
    sim.devices.bRecordReadSizes = false;
}

void FuzzRun::DrawModulePath(FuzzedDataProvider& in) {
    std::string& path = sim.files.modulePath;
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
        break;
    case 1:
        path = "C:\\Program Files\\Pkg With Blanks\\Setup.exe";
        break;
    case 2: {
        // Folders about as long as the buffers hold, on either side.
        size_t n = in.ConsumeIntegralInRange<size_t>(400, 520);
        // The module path has n + 13 characters and the settings path n + 15. Up to n = 496 both
        // fit in 511; at 497 and 498 the folder is known but IniPath is empty; from 499 on Folder
        // is empty too.
        path = "C:\\" + std::string(n, 'p') + "\\Setup.exe";
        break;
    }
    // Without a backslash, as here, or with one just at the start, as in the next case, Folder
    // finds no folder and returns an empty text.
    case 3:
        path = "Setup.exe";
        break;
    case 4:
        path = "\\Setup.exe";
        break;
    case 5:
        sim.files.bModuleFails = true;
        break;
    // A path that ends in its backslash still has a folder, C:\Pkg, though no file name.
    case 6:
        path = "C:\\Pkg\\";
        break;
    default: {
        std::string tail = in.ConsumeRandomLengthString(600);
        // Run hands the path on as a C string, which a NUL would cut short, while Folder works on
        // the whole std::string. Replacing NULs keeps the two in agreement.
        for (char& c : tail) {
            if (c == '\0')
                c = '_';
        }
        path = "C:\\" + tail;
        break;
    }
    }
    m_bFolderKnown = !Folder().empty();
}

// The package folder without a closing backslash, or an empty text when it cannot be known.
// "C:\Setup.exe" gives "C:". CheckStarts and CheckOpens demand that nothing is started or opened
// when this is empty.
std::string FuzzRun::Folder() const {
    const std::string& path = sim.files.modulePath;
    if (sim.files.bModuleFails || path.size() > kLongestText)
        return "";
    size_t nSlash = path.find_last_of('\\');
    if (nSlash == std::string::npos || nSlash == 0)
        return "";
    return path.substr(0, nSlash);
}

// Can be empty even when the folder is known, because the settings name is longer than
// "Setup.exe". WriteSettings then writes nothing and Setting answers with defaults.
std::string FuzzRun::IniPath() const {
    std::string folder = Folder();
    std::string path = folder + "\\Setting.ini";
    return folder.empty() || path.size() > kLongestText ? "" : path;
}

void FuzzRun::DrawArguments(FuzzedDataProvider& in) {
    // The words a person or a deployment tool gives, flags among them, and
    // words too long for the launcher's buffers.
    m_bQuiet = false;
    m_bForceRestart = false;
    // The flags hold what a run with these words is expected to do and are set by hand in each
    // case. CheckQuiet, CheckExitStatus and CheckEnd trust them, so a new case with a quiet or
    // restart switch must set them as well.
    switch (in.ConsumeIntegralInRange<int>(0, 13)) {
    case 0:
        m_args.clear();
        break;
    // The word "silence" is not expected to make a run quiet in this or the other cases that use
    // it: they leave m_bQuiet as it is unless another switch sets it.
    case 1:
        m_args = {"silence"};
        break;
    case 2:
        m_args = {"/x", "SILENCE"};
        break;
    case 3:
        m_args = {"-silence", "other"};
        break;
    case 4:
        m_args = {std::string(600, 's')};
        break;
    case 5:
        m_args = {"/quiet"};
        m_bQuiet = true;
        break;
    case 6:
        m_args = {"/log", "run.log", "silence"};
        break;
    // The switch after an overlong log path still has to count, so the run is expected to be
    // quiet.
    case 7:
        m_args = {"/LOG", "C:\\Logs\\" + std::string(600, 'l'), "/quiet"};
        m_bQuiet = true;
        break;
    case 8:
        m_args = {"/?"};
        break;
    // The quiet switches of habit, and the restart switches.
    // Glued, or several in one argument, and the spellings of other
    // installers' progress-only modes.
    case 9:
        m_args = {"-S/norestart"};
        m_bQuiet = true;
        break;
    case 10:
        m_args = {"/VerySilent /forcerestart", "/x"};
        m_bQuiet = true;
        m_bForceRestart = true;
        break;
    // /promptrestart comes after /forcerestart and is expected to win, so m_bForceRestart stays
    // false. Both spellings of the third word are expected to make the run quiet.
    case 11:
        m_args = {"/forcerestart", "/promptrestart", in.ConsumeBool() ? "--passive" : "/QB",
                  "silence"};
        m_bQuiet = true;
        break;
    // Here /log is the last word, with no file name after it.
    case 12:
        m_args = {"-FORCERESTART", "/log"};
        m_bForceRestart = true;
        break;
    default:
        m_args = {in.ConsumeRandomLengthString(40), in.ConsumeRandomLengthString(40)};
        break;
    }
}

void FuzzRun::DrawSystem(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
        sim.SetXp();
        break;
    case 1:
        sim.SetVista("Service Pack 2");
        break;
    case 2:
        sim.SetVista("Service Pack 1");
        break;
    case 3:
        sim.SetVista("sERVICE pACK 1");
        break;
    case 4:
        sim.version.bFails = true;
        break;
    case 5:
        sim.version.info = {6, 2, 9200, 1, ""}; // not NT
        break;
    default: {
        OsVersionInfo& info = sim.version.info;
        info.dwMajorVersion = in.ConsumeIntegralInRange<uint32_t>(4, 10);
        info.dwMinorVersion = in.ConsumeIntegral<uint8_t>();
        info.dwPlatformId = in.ConsumeIntegralInRange<uint32_t>(0, 3);
        // A service pack text that fills its field without a terminator.
        std::string csd = in.ConsumeBytesAsString(sizeof(info.szCSDVersion));
        // Filling the field first leaves no terminator behind a short or empty drawn text; a NUL
        // can come just from the drawn bytes themselves.
        std::memset(info.szCSDVersion, 'x', sizeof(info.szCSDVersion));
        std::memcpy(info.szCSDVersion, csd.data(), csd.size());
        break;
    }
    }
    const OsVersionInfo& info = sim.version.info;
    // Each NT version with major number 6 counts as Vista, whatever its minor number. A failed
    // version query or any other major number leads Families to the XP variants.
    m_bVista =
        !sim.version.bFails && info.dwPlatformId == kPlatformWin32Nt && info.dwMajorVersion == 6;

    const char kX86Value[] = "ProgramFilesDir (x86)";
    // m_bX64Known turns false where the outcome hangs on how the launcher reads an odd value.
    // Families then returns both variants, so the checks accept either instead of guessing.
    m_bX64Known = true;
    m_bX64 = false;
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
        break;
    case 1:
        sim.SetX64();
        m_bX64 = true;
        break;
    // The value exists but lacks the "(x86)" ending, so the system is still expected to count as
    // 32-bit.
    case 2:
        sim.registry.SetString(kCurrentVersionKey, kX86Value, "C:\\Program Files");
        break;
    case 3: {
        // Values around the 256 bytes the probe has room for.
        size_t n = in.ConsumeIntegralInRange<size_t>(240, 270);
        std::string value(n, 'a');
        // Overwrites the last five letters, so the length stays n and the marker sits at the very
        // end, where a reader that cuts the value would lose it.
        value.replace(n - 5, 5, in.ConsumeBool() ? "(x86)" : "(X86)");
        sim.registry.SetString(kCurrentVersionKey, kX86Value, value);
        m_bX64Known = false;
        break;
    }
    case 4: {
        std::string raw = DrawBytes(in, 270);
        sim.registry.SetBinary(kCurrentVersionKey, kX86Value,
                               std::vector<unsigned char>(raw.begin(), raw.end()));
        m_bX64Known = false;
        break;
    }
    default:
        sim.registry.SetString(kCurrentVersionKey, kX86Value, in.ConsumeRandomLengthString(300));
        m_bX64Known = false;
        break;
    }

    // FinishInstall under either key: a DWORD, or data of another size.
    for (const char* pszKey : {FinishInstallKey(false), FinishInstallKey(true)}) {
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            break;
        case 1:
            sim.registry.SetDword(pszKey, kFinishInstallValue, 1);
            break;
        case 2:
            sim.registry.SetDword(pszKey, kFinishInstallValue, in.ConsumeIntegral<uint32_t>());
            break;
        // Zero to eight bytes of binary data: at four the size equals that of a DWORD, at the
        // other lengths it does not.
        default: {
            std::string raw = DrawBytes(in, 8);
            sim.registry.SetBinary(pszKey, kFinishInstallValue,
                                   std::vector<unsigned char>(raw.begin(), raw.end()));
            break;
        }
        }
    }
}

void FuzzRun::DrawDevices(FuzzedDataProvider& in, const std::vector<std::string>& seeds,
                          size_t nMaxDevices) {
    sim.devices.bGetClassDevsFails = Rarely(in);
    size_t nDevices = FuzzCount(in, 4, nMaxDevices);
    for (size_t i = 0; i < nDevices; ++i) {
        // Bit 7 makes the device absent, the low three bits choose its kind and bit 3 allows a
        // long ID tail. Kinds 0 to 4 are ordinary devices. So 0x8E is an absent device with a read
        // error, and 0x08 an ordinary present one with up to 400 extra characters per ID.
        uint8_t kind = in.ConsumeIntegral<uint8_t>();
        bool bPresent = (kind & 0x80) == 0;
        switch (kind & 7) {
        case 5:
            sim.devices.AddWithoutHardwareId(bPresent);
            break;
        // The ID would match the first seed, but reading it fails, so CheckRemovals does not let
        // this device justify a removal.
        case 6: {
            const uint32_t errors[] = {5, 87, kErrorInsufficientBuffer, kErrorInvalidData, 1};
            sim.devices.Add({seeds.empty() ? "USB\\VID_1D19" : seeds[0]}, bPresent).nReadError =
                in.PickValueInArray(errors);
            break;
        }
        case 7: {
            // The raw property: any length, terminated or not.
            std::string raw = DrawBytes(in, 700);
            sim.devices.AddRaw(std::vector<unsigned char>(raw.begin(), raw.end()), bPresent);
            break;
        }
        default: {
            std::vector<std::string> ids;
            size_t nIds = FuzzCount(in, 1, 3);
            for (size_t k = 0; k < nIds; ++k) {
                std::string id;
                // The test for seeds also guards the index range below, where size() - 1 would
                // wrap around on an empty list.
                if (!seeds.empty() && !Rarely(in)) {
                    id = seeds[in.ConsumeIntegralInRange<size_t>(0, seeds.size() - 1)];
                    // Letters in another case, or the seed cut short.
                    uint32_t nFlips = in.ConsumeIntegral<uint32_t>();
                    for (size_t c = 0; c < id.size() && c < 32; ++c) {
                        // Flipping 0x20 changes the case of a letter, 'U' to 'u', which must still
                        // match. Other characters turn into different ones, '1' into 0x11, and the
                        // match is lost. The limit of 32 in the loop keeps the shift within the 32
                        // bits of nFlips.
                        if ((nFlips >> c & 1) != 0)
                            id[c] = static_cast<char>(id[c] ^ 0x20);
                    }
                    if (Rarely(in))
                        id.resize(in.ConsumeIntegralInRange<size_t>(0, id.size()));
                }
                // The tail follows the seed, so an uncut seed with no character spoilt stays a
                // matching start of the ID. Without a seed the tail is the whole ID.
                id += in.ConsumeRandomLengthString(kind & 8 ? 400 : 24);
                ids.push_back(id);
            }
            sim.devices.Add(ids, bPresent);
            break;
        }
        }
    }
}

void FuzzRun::DrawCapture(FuzzedDataProvider& in) {
    if (Rarely(in))
        sim.capture.createDevEnumResult = DrawFailure(in);
    if (Rarely(in))
        sim.capture.createClassEnumResult = DrawFailure(in);

    // The name the driver's setup recorded, in either value or neither.
    std::string configured = in.PickValueInArray(kFilterNames);
    // From no key, through a key without values, to raw bytes that may lack a terminator or hold
    // NULs inside.
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
        break;
    case 1:
        sim.registry.CreateKey(kFilterNameKey);
        break;
    case 2:
        sim.registry.SetString(kFilterNameKey, "RealDSName", configured);
        break;
    case 3:
        sim.registry.SetString(kFilterNameKey, "DSName", configured);
        break;
    default: {
        configured = DrawBytes(in, 300);
        std::vector<unsigned char> raw(configured.begin(), configured.end());
        sim.registry.SetBinary(kFilterNameKey, in.ConsumeBool() ? "RealDSName" : "DSName", raw);
        if (in.ConsumeBool())
            sim.registry.SetString(kFilterNameKey, "DSName", in.PickValueInArray(kFilterNames));
        break;
    }
    }

    size_t nFilters = FuzzCount(in, 1, 6);
    std::shared_ptr<SimI2CBus> bus;
    for (size_t i = 0; i < nFilters; ++i) {
        const GUID other = {
            0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
        const GUID categories[] = {kVideoInputDeviceCategory, kBdaReceiverComponentCategory, other};
        GUID category = in.PickValueInArray(categories);
        std::string name;
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            name = in.PickValueInArray(kFilterNames);
            break;
        case 1:
            // Cuts the configured name at its first NUL, so a raw value with NULs inside can still
            // have a filter that bears the part before them.
            name = configured.c_str();
            break;
        case 2:
            name = std::string(in.PickValueInArray(kFilterNames)) + in.ConsumeRandomLengthString(8);
            break;
        default:
            name = in.ConsumeRandomLengthString(300);
            break;
        }
        // Filters of one device share its bus.
        if (bus == nullptr || in.ConsumeBool()) {
            // The first filter has no bus to share and gets here without drawing the bool. Each
            // bus is recorded once in m_buses however many filters use it; its copy stays empty
            // until Run fills it.
            bus = DrawBus(in);
            m_buses.push_back({bus, {}});
        }
        SimFilterEntry& entry = sim.capture.AddFilter(category, name, bus);
        entry.bNameReadable = !Rarely(in);
        entry.bVendorInterface = !Rarely(in);
        if (Rarely(in))
            entry.bindToStorageResult = DrawFailure(in);
        if (Rarely(in))
            entry.bindToObjectResult = DrawFailure(in);
        if (Rarely(in))
            entry.nextMonikerResult = DrawFailure(in);
    }
}

void FuzzRun::DrawMemory(FuzzedDataProvider& in) {
    // An exhausted input gives false both here and below, so short inputs leave the memory limits
    // at the simulation's defaults.
    if (in.ConsumeBool())
        sim.memory.failAllocation = in.ConsumeIntegralInRange<int64_t>(0, 40);
    if (Rarely(in))
        sim.memory.nLargestAllowed = in.ConsumeIntegralInRange<uint32_t>(0, 1024);
}

void FuzzRun::WriteSettings(const std::string& content) {
    std::string path = IniPath();
    if (!path.empty())
        sim.files.Write(path, content);
}

std::string FuzzRun::Setting(const std::string& key, const std::string& defaultValue) {
    std::string path = IniPath();
    if (path.empty())
        return defaultValue;
    char value[kSettingCapacity];
    // Reads through the simulated profile call, not from the text passed to WriteSettings, so that
    // call's rules on quotes and length shape the expected value too.
    sim.files.GetPrivateProfileStringA("Const", key.c_str(), defaultValue.c_str(), value,
                                       sizeof(value), path.c_str());
    return value;
}

// Indexes into kFamilies and kDefaultFolders. A known 64-bit Vista gives {3}; a Vista whose
// bitness is left open gives {2, 3}.
std::vector<int> FuzzRun::Families() const {
    int nBase = m_bVista ? 2 : 0;
    if (!m_bX64Known)
        return {nBase, nBase + 1};
    return {nBase + (m_bX64 ? 1 : 0)};
}

std::vector<std::string> FuzzRun::ConfiguredTexts(bool bPackages) {
    std::vector<std::string> texts;
    for (int f : Families()) {
        std::string family = kFamilies[f];
        if (!bPackages) {
            std::string path = Setting("Setup" + family + "Path", kDefaultFolders[f]);
            std::string exe = Setting("Setup" + family + "Exe", "SetupDrv.exe");
            if (!path.empty() && !exe.empty())
                texts.push_back(path + "\\" + exe);
        }
        for (int i = 0; i < kAnotherAPCount; ++i) {
            std::string entry = Setting("AnotherAP" + family + "Exe" + std::to_string(i), "");
            if (!entry.empty() && (!bPackages || IsPackage(entry)))
                texts.push_back(entry);
        }
    }
    return texts;
}

void FuzzRun::DrawPackageFiles(FuzzedDataProvider& in) {
    std::string folder = Folder();
    // Returns before drawing anything, so with an unknown folder these input bytes go to the draws
    // that follow.
    if (folder.empty())
        return;
    int nPolicy = in.ConsumeIntegralInRange<int>(0, 3);
    uint32_t nBits = in.ConsumeIntegral<uint32_t>();
    // One exit code serves all the programs created here. The status checks look it up by path and
    // take 0 for a program without an entry.
    uint32_t nExitCode = in.ConsumeIntegral<uint32_t>();
    int nBit = 0;
    // Hands out the bits of nBits one at a time and starts over after 32, so a long list repeats
    // the pattern instead of using more input.
    auto take = [&] { return (nBits >> (nBit++ % 32) & 1) != 0; };
    for (const std::string& text : ConfiguredTexts(false)) {
        std::vector<std::string> candidates;
        for (const std::string& part : LeftParts(text)) {
            candidates.push_back(part);
            if (HasNoExtension(part))
                candidates.push_back(part + ".exe");
        }
        for (size_t i = 0; i < candidates.size(); ++i) {
            // Policy 0 creates just the whole text, 1 each candidate, 2 those whose bit is set,
            // and 3 none, so that nothing configured can be found. Bits are used up under policy 2
            // alone.
            bool bCreate = nPolicy == 0 ? i == 0 : nPolicy == 1 ? true : nPolicy == 2 && take();
            if (bCreate)
                sim.AddProgram(folder + "\\" + candidates[i], nExitCode);
        }
    }
    for (const std::string& text : ConfiguredTexts(true)) {
        std::string path = folder + "\\" + text;
        sim.files.Write(path, "package");
        if (take())
            sim.shell.withoutProcess.insert(path);
        // The second bit is taken just when the first is set, so about one package in four fails
        // to open.
        if (take() && take())
            sim.shell.failing.insert(path);
    }
}

void FuzzRun::DrawEnd(FuzzedDataProvider& in) {
    size_t nAnswers = in.ConsumeIntegralInRange<size_t>(0, 4);
    for (size_t i = 0; i < nAnswers; ++i)
        sim.messages.answers.push_back(in.ConsumeBool() ? kIdOk : kIdCancel);
    sim.security.bTokenRefused = Rarely(in);
    // A few ticks bound the wait; the world ends every installer two ticks
    // before the last of them, and may leave a program of each running for
    // good.
    sim.dialogs.nMaxTicks = 8;
    // With nMaxTicks at 8 this is 1 to 6, which leaves at least two ticks after the installers end
    // for the dialog to notice and close.
    m_nEndTick = in.ConsumeIntegralInRange<int>(1, sim.dialogs.nMaxTicks - 2);
    m_bLeftRunning = in.ConsumeBool();
    m_nInstallerExit = in.PickValueInArray({0u, 3010u, 1641u, 1603u, 0xC0000005u});
    // Run as a service would run it, in session 0.
    m_bUnseenStation = Rarely(in);
    // Without the visible flag the run is held to the rules of a quiet one, even when no quiet
    // switch was given.
    sim.windows.nWindowStationFlags = m_bUnseenStation ? 0 : kWsfVisible;
}

void FuzzRun::Run() {
    sim.dialogs.beforeTick = [this](int nTick) {
        // Stands before the ending step below, so that even with m_nEndTick at 1 the extra program
        // starts while the opened process is still running.
        if (nTick == 1 && m_bLeftRunning) {
            for (const SimShell::Opened& opened : sim.shell.opened) {
                if (opened.processId != 0)
                    sim.shell.Start(opened.processId, 0, "tray.exe");
            }
        }
        if (nTick > m_nEndTick) {
            // What the installers left running has had its time.
            sim.clock.nNow += kLeftBehindWaitMs;
        }
        // Repeats on each later tick, so a package opened after m_nEndTick is ended as well and
        // the clock keeps moving.
        if (nTick >= m_nEndTick) {
            // Every installer ends, and the time bound of the ones without a
            // process passes, whatever tick count the timer period left.
            for (const SimShell::Opened& opened : sim.shell.opened)
                sim.shell.EndProcessOf(opened.file, m_nInstallerExit);
            sim.clock.nNow += kUntrackedInstallerWaitMs;
        }
        // Called after the world has moved on, so a hook sees the state the launcher is about to
        // meet on this tick.
        if (onTick)
            onTick(nTick);
    };
    // These copies must be taken before InitInstance: CheckRemovals uses the removal indexes on
    // this list, and CheckEeproms compares bytes with the copied buses.
    m_devicesBefore = sim.devices.devices;
    for (BusRecord& record : m_buses)
        record.before = record.bus->devices;

    // The pointers lead into modulePath and m_args, so neither may change until InitInstance
    // returns. The array itself lasts no longer than this call.
    std::vector<const char*> argv = {sim.files.modulePath.c_str()};
    for (const std::string& arg : m_args)
        argv.push_back(arg.c_str());
    app.Attach(sim.platform(), static_cast<int>(argv.size()), argv.data());
    app.InitInstance();
    // What the run did, for a person looking into one input.
    if (std::getenv("SALDRIN_FUZZ_TRACE") != nullptr) {
        for (const std::string& event : sim.events)
            std::fprintf(stderr, "  %s\n", event.c_str());
    }
}

// To be called after Run. The first broken check ends the process, so the order decides which
// message an input with several faults gives; CheckEeproms also has to precede the restart check,
// which looks up addresses it has vouched for.
void FuzzRun::CheckCommon() {
    CheckStarts();
    CheckOpens();
    CheckRemovals();
    CheckEeproms();
    CheckNothingLeft();
    CheckEnd();
    CheckQuiet();
    CheckExitStatus();
    CheckNothingAfterSetupRestart();
}

void FuzzRun::CheckQuiet() {
    if (!m_bQuiet && !m_bUnseenStation)
        return;
    // The detail reads shown[0], which exists just when the condition fails, so FUZZ_CHECK must
    // not evaluate its detail otherwise. Other checks here depend on the same.
    FUZZ_CHECK(sim.messages.shown.empty(),
               "a box under /quiet or where no one sees it: " + sim.messages.shown[0].text);
    FUZZ_CHECK(!sim.dialogs.bShown, "the completion dialog shown under /quiet");
    for (const SimShell::Opened& opened : sim.shell.opened)
        FUZZ_CHECK(opened.parameters.has_value(),
                   "a package opened without parameters: " + opened.file);
}

// Tells whether the first program started is a configured setup program. pExitCode receives the
// code of that first program even when the answer is false, so a caller has to look at the result
// before using the code.
bool FuzzRun::SetupRan(uint32_t* pExitCode) {
    // Of the programs started, the driver setup program comes first.
    *pExitCode = 0;
    if (sim.processes.started.empty())
        return false;
    const std::string& application = sim.processes.started[0].application;
    bool bSetupRan = false;
    for (int f : Families()) {
        std::string path =
            Setting(std::string("Setup") + kFamilies[f] + "Path", kDefaultFolders[f]);
        std::string exe = Setting(std::string("Setup") + kFamilies[f] + "Exe", "SetupDrv.exe");
        bSetupRan = bSetupRan || IsProgramOf(application, Folder(), path + "\\" + exe);
    }
    auto code = sim.processes.exitCodes.find(application);
    *pExitCode = code != sim.processes.exitCodes.end() ? code->second : 0;
    return bSetupRan;
}

void FuzzRun::CheckExitStatus() {
    // A failure of the driver setup program is the status, whatever restart
    // follows.
    uint32_t nStatus = app.ExitCode();
    uint32_t nSetupExit = 0;
    bool bSetupRan = SetupRan(&nSetupExit);
    // 3010 and 1641 are the Windows Installer codes for success with a restart required or already
    // started, so they do not count as failures.
    bool bSetupFailed = bSetupRan && nSetupExit != 0 && nSetupExit != 3010 && nSetupExit != 1641;
    std::string detail =
        "status " + std::to_string(nStatus) + ", setup " + std::to_string(nSetupExit);
    bool bPartFailure = nStatus == 1619 || nStatus == 1635 || nStatus == 1627;
    // A quiet run whose log cannot be written ends before it starts anything.
    bool bLogRefused = nStatus == 1622 && !bSetupRan;
    // A setup that ends with 5 must give status 5 exactly, even if a companion later asks for a
    // restart.
    if (bSetupFailed)
        FUZZ_CHECK(nStatus == nSetupExit, detail);
    else
        FUZZ_CHECK(nStatus == 0 || nStatus == 1603 || nStatus == 1633 || nStatus == 3010 ||
                       nStatus == 1641 || bPartFailure || bLogRefused,
                   detail);
    // Quiet runs restart nothing unasked: 1641 only from a program that
    // started the shutdown itself (the setup program or a companion) or
    // /forcerestart.
    bool bProgramRestarting = false;
    // Opened packages are left out on purpose of this rule: m_nInstallerExit may be 1641, and a
    // quiet run still must not report 1641 on that account.
    for (const auto& started : sim.processes.started) {
        auto code = sim.processes.exitCodes.find(started.application);
        bProgramRestarting |= code != sim.processes.exitCodes.end() && code->second == 1641;
    }
    if ((m_bQuiet || m_bUnseenStation) && !m_bForceRestart && !(bSetupRan && nSetupExit == 1641) &&
        !bProgramRestarting)
        FUZZ_CHECK(nStatus != 1641, detail);
    // Below a setup that ran well, a failure of another part never reads as
    // success: a companion that ended with a failure code, or a package the
    // shell could not open.
    if (!bSetupRan || bSetupFailed)
        return;
    // Entry 0 is the setup program, as SetupRan has confirmed, so the companions begin at 1.
    for (size_t i = 1; i < sim.processes.started.size(); ++i) {
        auto code = sim.processes.exitCodes.find(sim.processes.started[i].application);
        uint32_t nExit = code != sim.processes.exitCodes.end() ? code->second : 0;
        if (nExit != 0 && nExit != 3010 && nExit != 1641)
            FUZZ_CHECK(bPartFailure, detail + ", companion " + std::to_string(nExit));
    }
    // Narrower than the companion rule: 1627 is not accepted here, so when a companion fails and a
    // package does not open, the status has to tell of the package.
    for (const std::string& event : sim.events) {
        if (event.compare(0, 12, "open failed ") == 0)
            FUZZ_CHECK(nStatus == 1619 || nStatus == 1635, detail + ", " + event);
    }
}

void FuzzRun::CheckNothingAfterSetupRestart() {
    uint32_t nSetupExit = 0;
    if (!SetupRan(&nSetupExit) || nSetupExit != 1641)
        return;
    // Nothing may follow the setup program that started a restart. A box of
    // the log that could not be written comes before it.
    FUZZ_CHECK(app.ExitCode() == 1641, std::to_string(app.ExitCode()));
    FUZZ_CHECK(sim.processes.started.size() == 1,
               "started after the setup's 1641: " + sim.processes.started.back().application);
    FUZZ_CHECK(sim.shell.opened.empty(),
               "opened after the setup's 1641: " + sim.shell.opened[0].file);
    FUZZ_CHECK(sim.devices.removals.empty(), "a device removed after the setup's 1641");
    for (const BusRecord& record : m_buses) {
        // at() would throw for an address without a copy; CheckEeproms has run by now and ruled
        // that out.
        for (const auto& [nAddress, device] : record.bus->devices)
            FUZZ_CHECK(device.bytes == record.before.at(nAddress).bytes,
                       "an EEPROM write after the setup's 1641");
    }
    for (const SimMessageBoxes::Shown& box : sim.messages.shown)
        FUZZ_CHECK(box.text.compare(0, 32, "The log file could not be created") == 0,
                   "a box after the setup's 1641: " + box.text);
    FUZZ_CHECK(!IsHandle(sim.dialogs.hDialog), "the completion dialog after the setup's 1641");
    FUZZ_CHECK(sim.security.restarts.empty(), "a restart asked for after the setup's 1641");
}

void FuzzRun::CheckStarts() {
    std::string folder = Folder();
    std::vector<std::string> texts = ConfiguredTexts(false);
    for (const SimProcesses::Started& started : sim.processes.started) {
        const std::string& application = started.application;
        const std::string& commandLine = started.commandLine;
        FUZZ_CHECK(application.size() <= kLongestText, application);
        FUZZ_CHECK(commandLine.size() <= kLongestText, commandLine);
        FUZZ_CHECK(!folder.empty(), "started without a package folder: " + application);
        std::string quoted = "\"" + application + "\"";
        // The quoted path must lead the command line, so that a folder with blanks, such as
        // "C:\Program Files\Pkg With Blanks", stays one word. What follows the quotes is not
        // compared.
        FUZZ_CHECK(commandLine.compare(0, quoted.size(), quoted) == 0, commandLine);
        bool bConfigured = false;
        for (const std::string& text : texts)
            bConfigured = bConfigured || IsProgramOf(application, folder, text);
        FUZZ_CHECK(bConfigured, "not a configured program: " + application);
    }
}

void FuzzRun::CheckOpens() {
    std::string folder = Folder();
    std::vector<std::string> texts = ConfiguredTexts(true);
    for (const SimShell::Opened& opened : sim.shell.opened) {
        FUZZ_CHECK(opened.file.size() <= kLongestText, opened.file);
        FUZZ_CHECK(!folder.empty(), "opened without a package folder: " + opened.file);
        FUZZ_CHECK(opened.verb == "open", opened.verb);
        // Either no parameters or exactly these. CheckQuiet adds that a quiet run may not leave
        // them out.
        FUZZ_CHECK(!opened.parameters || *opened.parameters == "/quiet /norestart",
                   *opened.parameters);
        bool bConfigured = false;
        // Compares the whole text, unlike IsProgramOf: a package entry is not split at blanks and
        // gets no ".exe".
        for (const std::string& text : texts)
            bConfigured = bConfigured || opened.file == folder + "\\" + text;
        FUZZ_CHECK(bConfigured, "not a configured package: " + opened.file);
    }
}

void FuzzRun::CheckRemovals() {
    // The prefixes a removal may use: configured, not empty, and the start
    // of the first hardware ID of a device that was present and readable.
    std::vector<std::string> matched;
    long long nIds = std::strtoll(Setting("DeviceIDNum", "0").c_str(), nullptr, 10);
    // A zero or negative number allows no prefix, and a large one stops at kDevDrvIDCount, so an
    // entry numbered beyond that can justify no removal.
    for (long long i = 0; i < nIds && i < kDevDrvIDCount; ++i) {
        std::string prefix = Setting("DevDrvID" + std::to_string(i), "");
        if (prefix.empty())
            continue;
        for (const SimDevice& device : m_devicesBefore) {
            if (device.bPresent && device.bHasHardwareId && device.nReadError == 0 &&
                FuzzStartsWithNoCase(SimFirstHardwareId(device.hardwareId), prefix)) {
                matched.push_back(prefix);
                break;
            }
        }
    }
    std::set<size_t> removed;
    // The indexes refer to the device list as it was before the run, which is why the copy from
    // Run is used and not the current list.
    for (size_t nIndex : sim.devices.removals) {
        FUZZ_CHECK(nIndex < m_devicesBefore.size(), std::to_string(nIndex));
        FUZZ_CHECK(removed.insert(nIndex).second, "removed twice: " + std::to_string(nIndex));
        std::string id = SimFirstHardwareId(m_devicesBefore[nIndex].hardwareId);
        bool bMatches = false;
        // The removed device itself need not be present. Once one present, readable device has
        // earned a prefix, any device whose first ID starts with it may go, absent ones included.
        for (const std::string& prefix : matched)
            bMatches = bMatches || FuzzStartsWithNoCase(id, prefix);
        FUZZ_CHECK(bMatches, "removed without a matched prefix: " + id);
    }
}

void FuzzRun::CheckEeproms() {
    // Only the audio class byte and the volume pair change, and only to the
    // values the launcher writes there.
    for (const BusRecord& record : m_buses) {
        for (const auto& [nAddress, device] : record.bus->devices) {
            auto before = record.before.find(nAddress);
            FUZZ_CHECK(before != record.before.end(), "a device appeared on the bus");
            for (size_t i = 0; i < device.bytes.size(); ++i) {
                uint8_t b = device.bytes[i];
                // Compares the state before and after the run, so writing the value a byte already
                // had does not count as a change.
                if (b == before->second.bytes[i])
                    continue;
                // Byte 37 going from 0xFF to 0 passes and going to 1 does not; at addresses other
                // than 0xA0 no change passes.
                bool bAllowed = nAddress == 0xA0 && ((i == 8 && (b == 0x50 || b == 0xD0)) ||
                                                     (i == 37 && b == 0) || (i == 38 && b == 1));
                FUZZ_CHECK(bAllowed, "EEPROM write at " + std::to_string(i));
            }
        }
        FUZZ_CHECK(record.bus->problems.empty(), record.bus->problems.front());
    }
}

// Applies to runs cut short by a drawn failure as much as to complete ones, so each early exit of
// the launcher has to release what it took.
void FuzzRun::CheckNothingLeft() {
    FUZZ_CHECK(sim.memory.Live() == 0, std::to_string(sim.memory.Live()));
    FUZZ_CHECK(sim.devices.OpenSets() == 0, std::to_string(sim.devices.OpenSets()));
    FUZZ_CHECK(sim.capture.LiveReferences() == 0, std::to_string(sim.capture.LiveReferences()));
    FUZZ_CHECK(sim.capture.LiveObjects() == 0, std::to_string(sim.capture.LiveObjects()));
    FUZZ_CHECK(sim.capture.nCoInitialize == sim.capture.nCoUninitialize,
               std::to_string(sim.capture.nCoInitialize));
    FUZZ_CHECK(sim.capture.problems.empty(), sim.capture.problems.front());
    // This pointer is global and would outlive the FuzzRun, so a channel left open would reach
    // into the next input run by the same process.
    FUZZ_CHECK(g_pDeviceChannel == nullptr, "the device channel is still open");
    FUZZ_CHECK(sim.shell.openHandles.empty(), std::to_string(sim.shell.openHandles.size()));
    FUZZ_CHECK(sim.shell.nMisuses == 0, std::to_string(sim.shell.nMisuses));
    FUZZ_CHECK(sim.shell.openSnapshots.empty(), std::to_string(sim.shell.openSnapshots.size()));
    FUZZ_CHECK(sim.files.openFiles.empty(), "the log file is still open");
    FUZZ_CHECK(sim.security.openTokens.empty(), "a token is still open");
    FUZZ_CHECK(sim.windows.nOpenPaints == 0, std::to_string(sim.windows.nOpenPaints));
}

void FuzzRun::CheckEnd() {
    // A run that ends before the completion dialog has none to end.
    FUZZ_CHECK(!IsHandle(sim.dialogs.hDialog) || sim.dialogs.bEnded,
               "the completion dialog is still up after " + std::to_string(sim.dialogs.nTicks) +
                   " ticks");
    // Only a box with OK and Cancel counts as the restart question; other boxes are plain
    // messages.
    size_t nQuestions = 0;
    for (const SimMessageBoxes::Shown& box : sim.messages.shown)
        nQuestions += box.type == kMbOkCancel ? 1 : 0;
    FUZZ_CHECK(nQuestions <= 1, std::to_string(nQuestions) + " restart questions");
    if (m_bForceRestart) {
        FUZZ_CHECK(nQuestions == 0, "a restart question despite /forcerestart");
        FUZZ_CHECK(sim.security.restarts.size() <= 1, "more than one restart");
    } else {
        // There may be fewer restarts than questions, since the answer can be Cancel. A quiet run
        // shows no box, so without /forcerestart it may ask for no restart at all.
        FUZZ_CHECK(sim.security.restarts.size() <= nQuestions, "a restart nobody agreed to");
    }
}
