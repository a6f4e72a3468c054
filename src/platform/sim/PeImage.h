#pragma once
// What the system's loader reads of a program image before it starts it: the
// machine the image is built for and the least system version it asks for.
#include <cstdint>
#include <string>
#include <string_view>

struct PeHeader {
    enum class Kind {
        NotImage,  // does not begin with "MZ"
        Truncated, // ends before its headers do, or they lie past its end
        NotPe,     // "MZ" without a Windows program's header behind it
        Pe,
    };
    Kind kind = Kind::NotImage;
    uint16_t nMachine = 0;
    // The subsystem version: the least system version the image runs on.
    uint16_t nSubsystemMajor = 0, nSubsystemMinor = 0;
};

// The bytes given are the whole file, or at least its first bytes up to the
// end of its header (CompactPeHeader).
PeHeader ReadPeHeader(std::string_view bytes);

// The first bytes of a file that say where its header is, and the header's
// size from there.
constexpr size_t kPeProbeBytes = 0x40;
constexpr size_t kPeHeaderBytes = 4 + 20 + 52;
// True, with the header's offset, when the first bytes (kPeProbeBytes of
// them) are those of an image.
bool PeHeaderOffset(std::string_view head, uint64_t& nAt);
// The few bytes that give the same answer as the whole file: its first
// bytes pointing at the bytes found at the header's offset (up to
// kPeHeaderBytes, fewer where the file ends) right behind them. Keeps a
// package of many programs small in memory.
std::string CompactPeHeader(std::string_view head, std::string_view atHeader);

// A program image of the given machine and subsystem version that the
// system's loader takes and that ends at once with exit code 0.
std::string MinimalProgramImage(uint16_t nMachine, uint16_t nSubsystemMajor,
                                uint16_t nSubsystemMinor);

// The image (a MinimalProgramImage) with a resource section that holds the
// version resource given.
std::string WithVersionResource(std::string image, std::string_view resource);

// The image's version resource (VS_VERSIONINFO: type 16, the first name and
// language), as GetFileVersionInfo hands it out; empty when the image has
// none or its resource tables lie outside the file.
std::string ReadVersionResource(std::string_view image);

// "i386", "x64", "ARM64", or the number in hexadecimal.
std::string MachineName(uint16_t nMachine);
