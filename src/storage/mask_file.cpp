/*
 * Saves a selection mask as two int32 values, width then height, followed by its packed bit rows,
 * all through the compressed stream writer. It restores a mask through the reader only when the
 * stored size matches the mask passed in. TStorageProjectHost writes each project's mask under a
 * fresh temporary name made from the project id and hands back that path, or an empty string on
 * failure.
 */
#include "storage/mask_file.h"

#include "base/services.h"
#include "base/tempdir.h"
#include "model/boolean_map.h"
#include "storage/streams.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace quillet {

namespace {

// Each compressed record holds at most this many raw bytes. The reader must use the same or a
// larger block size to accept the records.
constexpr int32_t kMaskFileBlock = 65536;

void RemoveFile(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

} // namespace

bool WriteMaskFile(const std::string& path, const TBooleanMap& mask) {
    TCompressedFileWriter writer(kMaskFileBlock);
    const int32_t size[2] = {mask.Width(), mask.Height()};
    const bool ok = writer.Open(path, true) && writer.Write(size, sizeof size) &&
                    writer.Write(mask.Bits(), mask.ByteCount()) && writer.Close();
    if (!ok) {
        // Close releases the descriptor before the file is removed. On a writer whose Open failed,
        // Close does nothing and returns true.
        writer.Close();
        RemoveFile(path);
    }
    return ok;
}

TPreviousMaskRead ReadMaskFile(const std::string& path, TBooleanMap& mask) {
    TCompressedFileReader reader(kMaskFileBlock);
    int32_t size[2] = {0, 0};
    if (!reader.Open(path) || !reader.Read(size, sizeof size)) return TPreviousMaskRead::Failed;
    if (size[0] != mask.Width() || size[1] != mask.Height()) return TPreviousMaskRead::OtherSize;
    // Read everything before touching the mask, so that a damaged file never leaves it half restored.
    if (!MayAllocate(uint64_t(mask.ByteCount()))) return TPreviousMaskRead::NoMemory;
    std::vector<uint8_t> bits(size_t(mask.ByteCount()));
    if (!reader.Read(bits.data(), int64_t(bits.size()))) return TPreviousMaskRead::Failed;
    const int64_t rowBytes = mask.BytesPerRow();
    std::vector<uint8_t> row(static_cast<size_t>(size[0]));
    for (int32_t y = 0; y < size[1]; ++y) {
        const uint8_t* packed = bits.data() + rowBytes * y;
        for (int32_t x = 0; x < size[0]; ++x)
            row[size_t(x)] = packed[x >> 3] >> (7 - (x & 7)) & 1;
        mask.WriteLine(0, y, size[0], row.data());
    }
    return TPreviousMaskRead::Restored;
}

std::string TStorageProjectHost::WritePreviousMask(int projectId, const TBooleanMap& mask) {
    const std::string path = MakeTempFile("ql_prev_mask_" + std::to_string(projectId) + "_", ".$$$");
    // An empty path reports failure to the host's caller, whether MakeTempFile failed or the write
    // did.
    if (path.empty() || !WriteMaskFile(path, mask)) return {};
    return path;
}

TPreviousMaskRead TStorageProjectHost::ReadPreviousMask(const std::string& path, TBooleanMap& mask) {
    return ReadMaskFile(path, mask);
}

} // namespace quillet
