// The version resource of a program image, found as the system's loader finds
// resources: the resource table's data directory, through the section that
// holds it, down its three levels (type, name, language).
#include "platform/sim/PeImage.h"

#include "platform/Ports.h"

#include <optional>
#include <vector>

namespace {
// The top bit of an entry's offset marks a further directory; the other 31 bits count from the
// start of the resource table.
constexpr uint32_t kResourceSubdirectory = 0x80000000u;

// Answers nothing rather than reading past the end. It keeps a view only, so the caller's bytes
// must outlive it.
class CImage {
  public:
    explicit CImage(std::string_view bytes) : m_bytes(bytes) {}

    std::optional<uint32_t> Get(uint64_t nAt, size_t nSize) const {
        if (nAt + nSize > m_bytes.size())
            return std::nullopt;
        uint32_t n = 0;
        // Runs from the last byte down because the lowest comes first in the file: the bytes 0B 02
        // give 0x020B.
        for (size_t i = nSize; i-- > 0;)
            n = n << 8 | static_cast<unsigned char>(m_bytes[static_cast<size_t>(nAt) + i]);
        return n;
    }
    std::string_view Bytes(uint64_t nAt, uint64_t nSize) const {
        if (nAt + nSize > m_bytes.size())
            return {};
        return m_bytes.substr(static_cast<size_t>(nAt), static_cast<size_t>(nSize));
    }

  private:
    std::string_view m_bytes;
};

// nAddress and nSize describe the section in memory, nRaw and nRawSize its bytes in the file.
struct Section {
    uint32_t nAddress, nSize, nRaw, nRawSize;
};

// With a section at address 0x3000 and file offset 0x400, the address 0x3010 gives 0x410.
std::optional<uint64_t> FileOffset(const std::vector<Section>& sections, uint32_t nRva) {
    for (const Section& s : sections) {
        uint32_t nSpan = s.nSize > s.nRawSize ? s.nSize : s.nRawSize;
        // The lower bound is tested first so that the subtraction cannot wrap. An address past the
        // raw size has no byte in the file.
        if (nRva >= s.nAddress && nRva - s.nAddress < nSpan && nRva - s.nAddress < s.nRawSize)
            return uint64_t{s.nRaw} + (nRva - s.nAddress);
    }
    return std::nullopt;
}

// The entry of a resource directory with the id, or its first entry (nId 0):
// its offset within the resource table.
std::optional<uint32_t> Entry(const CImage& image, uint64_t nTable, uint32_t nDirectory,
                              uint32_t nId) {
    auto nNamed = image.Get(nTable + nDirectory + 12, 2);
    auto nIds = image.Get(nTable + nDirectory + 14, 2);
    if (!nNamed || !nIds)
        return std::nullopt;
    for (uint32_t i = 0; i < *nNamed + *nIds; ++i) {
        uint64_t nAt = nTable + nDirectory + 16 + 8 * uint64_t{i};
        auto name = image.Get(nAt, 4);
        auto offset = image.Get(nAt + 4, 4);
        if (!name || !offset)
            return std::nullopt;
        // Named entries come first and their first word is no id, so ids are compared only behind
        // them.
        if (nId == 0 || (i >= *nNamed && *name == nId))
            return *offset;
    }
    return std::nullopt;
}
} // namespace

std::string ReadVersionResource(std::string_view bytes) {
    PeHeader header = ReadPeHeader(bytes);
    if (header.kind != PeHeader::Kind::Pe)
        return {};
    CImage image(bytes);
    uint64_t nPe = *image.Get(0x3C, 4);
    auto nSections = image.Get(nPe + 6, 2);
    auto nOptionalSize = image.Get(nPe + 20, 2);
    // The optional header follows the 4-byte signature and the 20-byte file header.
    uint64_t nOptional = nPe + 24;
    auto nMagic = image.Get(nOptional, 2);
    if (!nSections || !nOptionalSize || !nMagic)
        return {};
    // The data directories start later in a 64-bit image (0x20B), whose header has wider fields;
    // their count is the word just before them.
    uint64_t nDirectories = nOptional + (*nMagic == 0x20B ? 112 : 96);
    auto nCount = image.Get(nDirectories - 4, 4);
    // Resources are the third directory of 8 bytes each, so bytes 16 to 24 must lie within the
    // optional header.
    if (!nCount || *nCount < 3 || nDirectories + 24 > nOptional + *nOptionalSize)
        return {};
    auto nResourceRva = image.Get(nDirectories + 16, 4);
    if (!nResourceRva || *nResourceRva == 0)
        return {};
    std::vector<Section> sections;
    uint64_t nTableAt = nOptional + *nOptionalSize;
    for (uint32_t i = 0; i < *nSections; ++i) {
        uint64_t nAt = nTableAt + 40 * uint64_t{i};
        auto size = image.Get(nAt + 8, 4), address = image.Get(nAt + 12, 4);
        auto rawSize = image.Get(nAt + 16, 4), raw = image.Get(nAt + 20, 4);
        if (!size || !address || !rawSize || !raw)
            return {};
        sections.push_back({*address, *size, *raw, *rawSize});
    }
    auto nTable = FileOffset(sections, *nResourceRva);
    if (!nTable)
        return {};
    // Type, name, language: each level a subdirectory but the last.
    uint32_t nDirectory = 0;
    const uint32_t ids[] = {kResourceTypeVersion, 0, 0};
    for (int nLevel = 0; nLevel < 3; ++nLevel) {
        auto offset = Entry(image, *nTable, nDirectory, ids[nLevel]);
        bool bLast = nLevel == 2;
        // The first two levels must lead to a directory and the last to a data entry; otherwise
        // one would be read as the other.
        if (!offset || ((*offset & kResourceSubdirectory) != 0) == bLast)
            return {};
        nDirectory = *offset & ~kResourceSubdirectory;
    }
    auto nDataRva = image.Get(*nTable + nDirectory, 4);
    auto nDataSize = image.Get(*nTable + nDirectory + 4, 4);
    if (!nDataRva || !nDataSize)
        return {};
    // The data entry holds a memory address, not an offset within the resource table, so it goes
    // through the sections again.
    auto nData = FileOffset(sections, *nDataRva);
    return nData ? std::string(image.Bytes(*nData, *nDataSize)) : std::string();
}
