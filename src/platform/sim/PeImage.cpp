#include "platform/sim/PeImage.h"

#include "platform/Ports.h"

namespace {
// The signature, the file header (20 bytes) and the optional header up to
// and including the subsystem version (52 bytes).
constexpr size_t kHeaderBytes = kPeHeaderBytes;
constexpr size_t kNewHeaderOffset = 0x3C;

uint32_t Get(std::string_view bytes, size_t nAt, size_t nSize) {
    uint32_t n = 0;
    for (size_t i = nSize; i-- > 0;)
        n = n << 8 | static_cast<unsigned char>(bytes[nAt + i]);
    return n;
}

void Put(std::string& bytes, size_t nAt, uint64_t n, size_t nSize) {
    for (size_t i = 0; i < nSize; ++i, n >>= 8)
        bytes[nAt + i] = static_cast<char>(n & 0xFF);
}
} // namespace

PeHeader ReadPeHeader(std::string_view bytes) {
    PeHeader header;
    if (bytes.substr(0, 2) != "MZ")
        return header;
    header.kind = PeHeader::Kind::Truncated;
    if (bytes.size() < kPeProbeBytes)
        return header;
    uint64_t nAt = Get(bytes, kNewHeaderOffset, 4);
    if (nAt + kHeaderBytes > bytes.size())
        return header;
    header.kind = PeHeader::Kind::NotPe;
    if (bytes.substr(static_cast<size_t>(nAt), 4) != std::string_view("PE\0\0", 4))
        return header;
    size_t nOptional = static_cast<size_t>(nAt) + 24;
    uint32_t nMagic = Get(bytes, nOptional, 2);
    // The optional header's size must hold the fields read; PE32 and PE32+
    // keep the subsystem version at the same place.
    if ((nMagic != 0x10B && nMagic != 0x20B) || Get(bytes, static_cast<size_t>(nAt) + 20, 2) < 52)
        return header;
    header.kind = PeHeader::Kind::Pe;
    header.nMachine = static_cast<uint16_t>(Get(bytes, static_cast<size_t>(nAt) + 4, 2));
    header.nSubsystemMajor = static_cast<uint16_t>(Get(bytes, nOptional + 48, 2));
    header.nSubsystemMinor = static_cast<uint16_t>(Get(bytes, nOptional + 50, 2));
    return header;
}

bool PeHeaderOffset(std::string_view head, uint64_t& nAt) {
    if (head.substr(0, 2) != "MZ" || head.size() < kPeProbeBytes)
        return false;
    nAt = Get(head, kNewHeaderOffset, 4);
    return true;
}

std::string CompactPeHeader(std::string_view head, std::string_view atHeader) {
    uint64_t nAt = 0;
    if (!PeHeaderOffset(head, nAt))
        return std::string(head.substr(0, 2) == "MZ" ? head : head.substr(0, 2));
    std::string compact(head.substr(0, kPeProbeBytes));
    Put(compact, kNewHeaderOffset, kPeProbeBytes, 4);
    compact.append(atHeader.substr(0, kHeaderBytes));
    return compact;
}

std::string MinimalProgramImage(uint16_t nMachine, uint16_t nSubsystemMajor,
                                uint16_t nSubsystemMinor) {
    const bool b64 = nMachine != kImageFileMachineI386;
    const size_t nOptionalSize = b64 ? 0xF0 : 0xE0;
    const size_t nPe = 0x40, nOptional = nPe + 24, nSection = nOptional + nOptionalSize;
    std::string image(0x400, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    Put(image, kNewHeaderOffset, nPe, 4);
    image.replace(nPe, 4, std::string("PE\0\0", 4));
    Put(image, nPe + 4, nMachine, 2);
    Put(image, nPe + 6, 1, 2); // one section
    Put(image, nPe + 20, nOptionalSize, 2);
    // An executable image; a 32-bit one says so, a 64-bit one may be loaded
    // above 4 GiB.
    Put(image, nPe + 22, b64 ? 0x0022 : 0x0102, 2);
    Put(image, nOptional, b64 ? 0x20B : 0x10B, 2);
    Put(image, nOptional + 16, 0x1000, 4); // the entry point
    Put(image, nOptional + 20, 0x1000, 4); // the code's start
    if (b64) {
        Put(image, nOptional + 24, 0x140000000ULL, 8);
    } else {
        Put(image, nOptional + 28, 0x400000, 4);
    }
    Put(image, nOptional + 32, 0x1000, 4);          // section alignment
    Put(image, nOptional + 36, 0x200, 4);           // file alignment
    Put(image, nOptional + 40, nSubsystemMajor, 2); // operating system version
    Put(image, nOptional + 42, nSubsystemMinor, 2);
    Put(image, nOptional + 48, nSubsystemMajor, 2);
    Put(image, nOptional + 50, nSubsystemMinor, 2);
    Put(image, nOptional + 56, 0x2000, 4); // the image's size
    Put(image, nOptional + 60, 0x200, 4);  // the headers' size
    Put(image, nOptional + 68, 2, 2);      // a GUI program
    // Stack and heap reserve and commit, then the 16 directories, all empty.
    size_t nSizes = nOptional + 72;
    size_t nField = b64 ? 8 : 4;
    Put(image, nSizes, 0x100000, nField);
    Put(image, nSizes + nField, 0x1000, nField);
    Put(image, nSizes + 2 * nField, 0x100000, nField);
    Put(image, nSizes + 3 * nField, 0x1000, nField);
    Put(image, nSizes + 4 * nField + 4, 16, 4);
    image.replace(nSection, 5, ".text");
    Put(image, nSection + 8, 0x1000, 4);      // its size in memory
    Put(image, nSection + 12, 0x1000, 4);     // where
    Put(image, nSection + 16, 0x200, 4);      // its size in the file
    Put(image, nSection + 20, 0x200, 4);      // where
    Put(image, nSection + 36, 0x60000020, 4); // code, readable, executable
    // Exit code 0: "xor eax, eax; ret" on x86 and x64, "mov w0, #0; ret" on
    // ARM64.
    if (nMachine == kImageFileMachineArm64)
        image.replace(0x200, 8, std::string("\x00\x00\x80\x52\xC0\x03\x5F\xD6", 8));
    else
        image.replace(0x200, 3, "\x31\xC0\xC3");
    return image;
}

std::string WithVersionResource(std::string image, std::string_view resource) {
    const size_t nPe = 0x40, nOptional = nPe + 24;
    const bool b64 = Get(image, nOptional, 2) == 0x20B;
    const size_t nSection = nOptional + (b64 ? 0xF0 : 0xE0) + 40;
    const size_t nField = b64 ? 8 : 4, nDirectories = nOptional + 72 + 4 * nField + 8;
    // Type 16, name 1, language 0x409, each a directory of one entry, then
    // the data entry and the data, at 0x2000 in memory and 0x400 in the file.
    std::string table(0x58, '\0');
    Put(table, 14, 1, 2);
    Put(table, 16, 16, 4);
    Put(table, 20, 0x80000018u, 4);
    Put(table, 0x18 + 14, 1, 2);
    Put(table, 0x18 + 16, 1, 4);
    Put(table, 0x18 + 20, 0x80000030u, 4);
    Put(table, 0x30 + 14, 1, 2);
    Put(table, 0x30 + 16, 0x409, 4);
    Put(table, 0x30 + 20, 0x48, 4);
    Put(table, 0x48, 0x2058, 4);
    Put(table, 0x4C, resource.size(), 4);
    table.append(resource);
    size_t nRaw = (table.size() + 0x1FF) & ~size_t{0x1FF};
    Put(image, nPe + 6, 2, 2); // two sections
    Put(image, nOptional + 56, 0x2000 + ((table.size() + 0xFFF) & ~size_t{0xFFF}), 4);
    Put(image, nDirectories + 16, 0x2000, 4);
    Put(image, nDirectories + 20, table.size(), 4);
    image.replace(nSection, 5, ".rsrc");
    Put(image, nSection + 8, table.size(), 4);
    Put(image, nSection + 12, 0x2000, 4);
    Put(image, nSection + 16, nRaw, 4);
    Put(image, nSection + 20, image.size(), 4);
    Put(image, nSection + 36, 0x40000040, 4); // initialised data, readable
    table.resize(nRaw, '\0');
    return image + table;
}

std::string MachineName(uint16_t nMachine) {
    switch (nMachine) {
    case kImageFileMachineI386:
        return "i386";
    case kImageFileMachineAmd64:
        return "x64";
    case kImageFileMachineArm64:
        return "ARM64";
    default:
        break;
    }
    const char* hex = "0123456789ABCDEF";
    std::string name = "machine 0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        name.push_back(hex[(nMachine >> shift) & 0xF]);
    return name;
}
