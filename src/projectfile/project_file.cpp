/*
 * Saves a project either as one ZIP archive or as a plain set of files beside a settings text, and
 * loads either form. BuildMembers writes every member into a private work folder: tile library
 * images and codes, tile maps, FLC animations, mask BMP, extra members, and the settings text
 * last. The archive form hands these to WriteProjectArchive, while the plain form copies them next
 * to the target one by one. A load detects the form, extracts known members within per-member size
 * limits, and parses the settings text. It then reads the animation, mask, extra members and tiles
 * in that order. A failure before content is read is fatal; later failures are collected as parts
 * and the rest still loads.
 */
#include "projectfile/project_file.h"

#include "base/services.h"
#include "base/string_map.h"
#include "base/tempdir.h"
#include "base/texts.h"
#include "formats/accessor.h"
#include "formats/bmp_codec.h"
#include "formats/flc_codec.h"
#include "model/project.h"
#include "model/project_manager.h"
#include "projectfile/ini_text.h"
#include "projectfile/project_archive.h"
#include "projectfile/project_settings_text.h"
#include "tiles/tile_engine.h"
#include "tiles/tile_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {
namespace {

// Content member names are this prefix followed by the extension the plain form uses beside the
// settings file, such as "~quillet.qld".
constexpr const char* kMemberPrefix = "~quillet.";
// Tile map members are this prefix, the frame number and ".stm", such as "~tilemap-3.stm".
constexpr const char* kMapPrefix = "~tilemap-";

// Largest members a load extracts or reads. Each is far above what the model can hold of that kind
// (a 1-bit mask of 32768 x 32768 pixels is 128 MiB); the point is that a few hundred bytes of archive
// never unpack into something the disk or memory cannot take.
constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kSettingsLimit = 16 * kMiB;
constexpr uint64_t kAnimationLimit = uint64_t(16) << 30;
// Leaves room above the 128 MiB of the largest mask for the BMP headers.
constexpr uint64_t kMaskLimit = 130 * kMiB;
constexpr uint64_t kTileImageLimit = 300 * kMiB;
// The tile codes member is small and read whole into memory, hence the low limit.
constexpr uint64_t kTileCodesLimit = 64 * 1024;
constexpr uint64_t kMapLimit = 260 * kMiB;
constexpr uint64_t kExtraLimit = uint64_t(1) << 30;

// Appends the file in brackets to a message, as "text [path]".
std::string Named(const std::string& text, const std::string& path) {
    return text + " [" + path + "]";
}

std::string OpenError(const std::string& path) {
    return Named(Text("STRING_CONST.001A"), path);
}

std::string WriteError(const std::string& path, int error) {
    return Named(Text("STRING_CONST.001F"), path) + (error ? std::string(" ") + std::strerror(error) : "");
}

std::string InvalidProject(const std::string& path) {
    return Text("STRING_CONST.projectFile.error.invalid") + "\r\n\r\n" + path;
}

// A private folder of its own for one save or load, removed with its contents at the end.
class TWorkFolder {
public:
    // On failure path_ stays empty and Ok() is false. Callers must check it before using File(),
    // which would otherwise give names under "/".
    explicit TWorkFolder(const char* kind) {
        const std::string base = PrivateTempDir();
        if (base.empty()) return;
        std::string pattern = base + "/" + kind + "-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data())) path_ = name.data();
    }
    // Removes the folder with everything in it; errors are ignored because nothing can be done in
    // a destructor.
    ~TWorkFolder() {
        if (path_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Copying is refused because two copies would both remove the same folder.
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;
    bool Ok() const { return !path_.empty(); }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

std::string WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (const int injected = InjectedSaveFault("member")) return WriteError(path, injected);
    // O_EXCL with mode 0600 only creates a new private file; an existing name fails with EEXIST.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return WriteError(path, errno);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that reports no progress and no error is reported as a full disk.
            const int error = n < 0 ? errno : ENOSPC;
            close(fd);
            return WriteError(path, error);
        }
        done += size_t(n);
    }
    if (close(fd) != 0) return WriteError(path, errno);
    return {};
}

bool ReadWholeFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = OpenError(path);
        return false;
    }
    struct stat st {};
    // Regular files only, sized within the caller's limit and what MayAllocate permits, before any
    // memory is reserved.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > limit ||
        !MayAllocate(uint64_t(st.st_size))) {
        std::fclose(f);
        error = Named(Text("STRING_CONST.0037"), path);
        return false;
    }
    bytes.resize(size_t(st.st_size));
    // An empty file needs no read; got stays 0 and matches the empty buffer.
    const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (got != bytes.size()) {
        error = Named(Text("STRING_CONST.0037"), path);
        return false;
    }
    return true;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---- members written

// Frames 0 (when there is a spare frame) and 1..count of one layer as one FLC.
std::string WriteAnimationMember(const TProject& project, int layer, const std::string& file) {
    const TAnimation& animation = *project.Animation(layer);
    // Frame 0 is written only when both the colour layer and this layer have a spare frame, so the
    // colour and alpha FLCs always hold the same number of frames.
    const int first = project.Animation(kLayerColour)->HasSpareFrame() && animation.HasSpareFrame() ? 0 : 1;
    FlcWriter writer;
    std::string error = writer.Create(file, animation.Width(), animation.Height());
    IndexedImage image;
    for (int n = first; n <= animation.Count() && error.empty(); ++n) {
        const TFrame* frame = animation.Frame(n);
        if (!frame || !FrameToImage(*frame, image)) {
            error = Text("STRING_CONST.0016");
            break;
        }
        // FLC frame delays are 16-bit, so frame times are clamped to 0..65535.
        error = writer.AddFrame(image, uint16_t(std::clamp(project.FrameTime(n), 0, 65535)));
    }
    if (error.empty()) error = writer.Finish();
    // The test hook is checked once the FLC is complete, as for members written by WriteNewFile.
    if (error.empty() && InjectedSaveFault("member")) error = WriteError(file, InjectedSaveFault("member"));
    return error.empty() ? std::string() : Named(error, file);
}

// The mask as a 1-bit BMP whose bits are the mask's own rows (leftmost pixel in the top bit).
std::vector<uint8_t> EncodeMaskBmp(const TBooleanMap& mask) {
    const int32_t width = mask.Width(), height = mask.Height();
    // BMP rows are padded to a multiple of 4 bytes: width 10 needs 2 bytes, rounded up to a stride
    // of 4.
    const uint32_t stride = uint32_t((int64_t(width) + 31) / 32 * 4);
    // File header (14), info header (40) and two palette entries (8 bytes).
    const uint32_t offset = 14 + 40 + 8;
    const uint64_t size = offset + uint64_t(stride) * uint64_t(height);
    std::vector<uint8_t> out;
    out.reserve(size_t(size));
    auto u16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    u32(uint32_t(size));
    u32(0);
    u32(offset);
    u32(40);
    u32(uint32_t(width));
    // A positive height marks a bottom-up BMP, which is why rows are written from the last one up.
    u32(uint32_t(height));
    // One plane, one bit per pixel, no compression, then the size of the pixel data.
    u16(1);
    u16(1);
    u32(0);
    u32(uint32_t(stride * uint64_t(height)));
    // Horizontal and vertical resolution fields, then the count of colours used and of colours
    // that matter (2 each).
    u32(2835);
    u32(2835);
    u32(2);
    u32(2);
    u32(0);          // black
    u32(0x00FFFFFF); // white
    const size_t bytesPerRow = size_t(mask.BytesPerRow());
    const int tail = width % 8;
    for (int32_t y = height - 1; y >= 0; --y) {
        const uint8_t* row = mask.Bits() + size_t(y) * bytesPerRow;
        const size_t start = out.size();
        out.insert(out.end(), row, row + bytesPerRow);
        // Padding bits of the map may be set (Invert complements them); the file keeps them clear.
        if (tail) out[start + bytesPerRow - 1] &= uint8_t(0xFF << (8 - tail));
        // Pads the row with zero bytes up to the 4-byte stride.
        out.resize(start + stride, 0);
    }
    return out;
}

std::string WriteImageMember(const TFrame& frame, const std::string& file) {
    IndexedImage image;
    std::vector<uint8_t> bytes;
    if (!FrameToImage(frame, image) || !EncodeBmpIndexed(image, false, bytes))
        return Named(Text("STRING_CONST.0016"), file);
    return WriteNewFile(file, bytes);
}

std::string MemberName(const std::string& extension) {
    return kMemberPrefix + extension;
}

std::string MapMemberName(int n) {
    return kMapPrefix + std::to_string(n) + ".stm";
}

// Every member of the project in the work folder, settings text first.
std::string BuildMembers(const TProject& project, const std::string& path, const TProjectFileContext& context,
                         const TWorkFolder& work, std::vector<TArchiveMember>& members, bool withMaps) {
    members.clear();
    if (!work.Ok()) return WriteError(path, errno);
    TTileMapEngine* engine = project.IsTileMap() ? EngineOf(&project) : nullptr;
    // A tile map project can only be saved while its engine keeps the maps in sync with the
    // frames.
    if (engine && !engine->syncMode) return Text("STRING_CONST.projectFile.error.syncModeOff");
    // The settings member is listed first but written last, once the INI text has every value
    // added below.
    members.push_back({kSettingsMember, work.File(kSettingsMember)});
    auto add = [&](const std::string& name) {
        members.push_back({name, work.File(name)});
        return work.File(name);
    };
    TIniText ini;
    WriteSettingsHead(project, ini);
    std::string error;
    if (engine) {
        WriteTileSettings(project, ini, path);
        const TTileLibrary& library = engine->Library();
        const TFrame* firstColour = project.Animation(kLayerColour)->Frame(1);
        const TFrame* firstAlpha = project.AlphaEnabled() ? project.Animation(kLayerAlpha)->Frame(1) : nullptr;
        // Alpha levels for the library image are taken from the red channel of the first alpha
        // frame's palette, and stay zero when alpha is off.
        std::array<uint8_t, 256> levels{};
        if (firstAlpha)
            for (int i = 0; i < 256; ++i)
                levels[size_t(i)] = firstAlpha->Palette()[size_t(i)].red;
        TFrame colour, alpha;
        if (!library.ToImage(firstColour->Palette(), levels, engine->exportTilesPerLine, colour,
                             library.HasAlpha() ? &alpha : nullptr))
            return Named(Text("STRING_CONST.0016"), path);
        error = WriteImageMember(colour, add(MemberName("tlc")));
        if (error.empty() && library.HasAlpha()) error = WriteImageMember(alpha, add(MemberName("tla")));
        if (error.empty()) error = WriteNewFile(add(MemberName("tls")), EncodeTileCodes(library));
        const bool spare = project.Animation(kLayerColour)->HasSpareFrame();
        // Maps are written only for the archive form; frame 0 is included when the colour layer
        // has a spare frame, and frames without a map are skipped.
        for (int n = spare ? 0 : 1; withMaps && n <= project.FrameCount() && error.empty(); ++n)
            if (const TTileMap* map = engine->Map(n)) error = WriteNewFile(add(MapMemberName(n)), EncodeSimpleMap(*map));
        if (!error.empty()) return error;
    }
    // The settings tail is written before the animations, so values it needs must come from the
    // project, not from members written afterwards.
    WriteSettingsTail(project, ini, path, context.manager);
    error = WriteAnimationMember(project, kLayerColour, add(MemberName("qld")));
    if (error.empty() && project.AlphaEnabled())
        error = WriteAnimationMember(project, kLayerAlpha, add(MemberName("alpha.qld")));
    if (!error.empty()) return error;
    const TBooleanMap* mask = project.Mask();
    // The flag is written whether a mask exists or not; a load only looks for a mask member when
    // it is true.
    ini.WriteBool("settings", "mask", mask != nullptr);
    if (mask) error = WriteNewFile(add(MemberName("msk")), EncodeMaskBmp(*mask));
    // Null extras and extras not present in this project are skipped; the first error stops the
    // rest.
    for (IProjectExtraMember* extra : context.extraMembers) {
        if (!error.empty()) break;
        if (!extra || !extra->Present(project)) continue;
        error = extra->Save(project, add(MemberName(extra->Extension())));
    }
    if (!error.empty()) return error;
    const std::string text = ini.ToString();
    return WriteNewFile(work.File(kSettingsMember), std::vector<uint8_t>(text.begin(), text.end()));
}

// "a/p.qlp" with "qld" gives "a/p.qld"; a path with no extension just gains one.
std::string WithExtension(const std::string& path, const std::string& extension) {
    std::filesystem::path p(path);
    p.replace_extension();
    return p.string() + "." + extension;
}

// ---- loading

// The content files of either form by member name ("" when absent).
class TContent {
public:
    virtual ~TContent() = default;
    virtual std::string File(const std::string& extension) const = 0;
    virtual std::string Map(int n) const = 0;
};

// Answers only for members that were actually extracted; any other name gives "".
class TArchiveContent final : public TContent {
public:
    TArchiveContent(const TWorkFolder& work, const std::vector<std::string>& names)
        : work_(work), names_(names.begin(), names.end()) {}
    std::string File(const std::string& extension) const override { return Lookup(MemberName(extension)); }
    std::string Map(int n) const override { return Lookup(MapMemberName(n)); }

private:
    std::string Lookup(const std::string& name) const { return names_.count(name) ? work_.File(name) : std::string(); }
    const TWorkFolder& work_;
    std::set<std::string> names_;
};

// The plain form's files lie beside the settings file; it holds no maps, and nothing is ever taken
// from a temporary folder for it.
class TPlainContent final : public TContent {
public:
    explicit TPlainContent(const std::string& path) : path_(path) {}
    std::string File(const std::string& extension) const override {
        const std::string file = WithExtension(path_, extension);
        return FileExists(file) ? file : std::string();
    }
    std::string Map(int) const override { return {}; }

private:
    std::string path_;
};

// Size limit for each member a load accepts; 0 makes ExtractProjectArchive skip the member, so
// unknown names are never unpacked.
uint64_t MemberLimit(const std::string& name, const TProjectFileContext& context) {
    if (name == kSettingsMember) return kSettingsLimit;
    if (name == MemberName("qld") || name == MemberName("alpha.qld")) return kAnimationLimit;
    if (name == MemberName("msk")) return kMaskLimit;
    if (name == MemberName("tlc") || name == MemberName("tla")) return kTileImageLimit;
    if (name == MemberName("tls")) return kTileCodesLimit;
    for (IProjectExtraMember* extra : context.extraMembers)
        if (extra && name == MemberName(extra->Extension())) return kExtraLimit;
    // 9 prefix characters plus 4 of ".stm" means a size above 13 leaves at least one digit.
    if (name.rfind(kMapPrefix, 0) == 0 && name.size() > 13 && name.compare(name.size() - 4, 4, ".stm") == 0) {
        const std::string digits = name.substr(9, name.size() - 13);
        // One to four digits with no leading zero: "~tilemap-12.stm" is accepted, while
        // "~tilemap-012.stm" and "~tilemap-12345.stm" are skipped.
        if (digits.size() <= 4 && digits.find_first_not_of("0123456789") == std::string::npos &&
            (digits.size() == 1 || digits[0] != '0'))
            return kMapLimit;
    }
    return 0;
}

// Reads the colour FLC (and the alpha companion) into the project, which the settings text has
// prepared (alpha on or off). Sizes the project to the FLC.
std::string ReadAnimation(TProject& project, const TContent& content, bool spare) {
    const std::string file = content.File("qld");
    if (file.empty()) return OpenError(MemberName("qld"));
    FlcReader reader;
    std::string error = reader.Open(file);
    if (!error.empty()) return Named(error, file);
    const FlcHeader header = reader.Header();
    // With a spare frame the FLC's first frame becomes frame 0: 5 FLC frames give frames 0..4, a
    // count of 4. A single-frame FLC is read without one.
    const bool withSpare = spare && header.frameCount >= 2;
    const int count = header.frameCount - (withSpare ? 1 : 0);
    // Estimates one byte per pixel for every frame, including frame 0, doubled when alpha is on,
    // before the project is resized.
    if (!MayAllocate(uint64_t(header.width) * uint64_t(header.height) * uint64_t(count + 1) *
                     (project.AlphaEnabled() ? 2u : 1u)) ||
        !project.SetSize(header.width, header.height, count) || (withSpare && !project.EnsureSpareFrames()))
        return Text("STRING_CONST.projectFile.error.tooLarge");
    IndexedImage plane;
    const int first = withSpare ? 0 : 1;
    for (int i = 0; i < header.frameCount; ++i) {
        uint16_t delay = 0;
        error = reader.ReadFrame(plane, delay);
        if (!error.empty()) return Named(error, file);
        TFrame* frame = project.Animation(kLayerColour)->Frame(first + i);
        // Frames beyond what the project holds are not read.
        if (!frame) break;
        CopyClipped(plane, *frame);
        frame->SetPalette(plane.palette, true, false);
        project.SetFrameTime(first + i, delay);
    }
    if (!project.AlphaEnabled()) return {};
    TAnimation& alpha = *project.Animation(kLayerAlpha);
    // Every alpha frame is first filled with the highest level (255 for 8 bits), so a missing
    // alpha member leaves the picture opaque.
    for (int n = first; n <= alpha.Count(); ++n)
        if (TFrame* level = alpha.Frame(n)) {
            level->SetPalette(GreyPalette(1 << project.depths.alphaBits), true, true);
            level->Fill(uint8_t((1 << project.depths.alphaBits) - 1));
        }
    const std::string alphaFile = content.File("alpha.qld");
    if (alphaFile.empty()) return {};
    FlcReader alphaReader;
    error = alphaReader.Open(alphaFile);
    if (!error.empty()) return Named(error, alphaFile);
    // The alpha FLC must match the colour FLC in size and frame count, or it is refused as a
    // whole.
    if (alphaReader.Header().width != header.width || alphaReader.Header().height != header.height ||
        alphaReader.Header().frameCount != header.frameCount)
        return Named(Text("STRING_CONST.projectFile.error.alphaMismatch"), alphaFile);
    for (int i = 0; i < header.frameCount; ++i) {
        uint16_t delay = 0;
        error = alphaReader.ReadFrame(plane, delay);
        if (!error.empty()) return Named(error, alphaFile);
        if (TFrame* level = alpha.Frame(first + i)) {
            CopyClipped(plane, *level);
            level->SetPalette(plane.palette, true, false);
        }
    }
    return {};
}

std::string ReadMask(TProject& project, const std::string& file) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(file, kMaskLimit, bytes, error)) return error;
    BmpInfo info;
    // The header is checked before the full decode, so a mask of the wrong size or depth is
    // refused without decoding its pixels.
    if (!ReadBmpInfo(bytes, file, info, error)) return error;
    // A mask of another size belongs to another picture: it is refused, never cut or padded.
    if (info.width != project.Width() || info.height != project.Height() || info.bitCount != 1)
        return Named(Text("STRING_CONST.projectFile.error.maskSize"), file);
    BmpPicture picture;
    if (!DecodeBmp(bytes, file, picture, error)) return error;
    if (!picture.isIndexed || picture.indexed.width != project.Width() || picture.indexed.height != project.Height())
        return Named(Text("STRING_CONST.projectFile.error.maskSize"), file);
    if (!project.EnableMask(true) || !project.GetMask()) return Text("STRING_CONST.0016");
    TBooleanMap& mask = *project.GetMask();
    mask.Clear();
    for (int32_t y = 0; y < picture.indexed.height; ++y)
        mask.WriteLine(0, y, picture.indexed.width,
                       picture.indexed.pixels.data() + size_t(y) * size_t(picture.indexed.width));
    return {};
}

bool ReadBmpFrame(const std::string& file, TFrame& frame, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(file, kTileImageLimit, bytes, error)) return false;
    BmpPicture picture;
    if (!DecodeBmp(bytes, file, picture, error)) return false;
    // The frame takes the picture's own size; only indexed pictures are accepted.
    if (!picture.isIndexed || !frame.SetSize(picture.indexed.width, picture.indexed.height)) {
        error = Named(Text("STRING_CONST.0037"), file);
        return false;
    }
    CopyClipped(picture.indexed, frame);
    return true;
}

std::string ReadTiles(TProject& project, const TContent& content, const TSettingsRead& read,
                      TProjectManager* manager) {
    if (!CreateTileMapEngine(project, read.tileWidth, read.tileHeight, read.maxTiles))
        return Text("STRING_CONST.projectFile.error.tileSize");
    TTileMapEngine& engine = *EngineOf(&project);
    engine.SetAllowMirrorX(read.mirrorX);
    engine.SetAllowMirrorY(read.mirrorY);
    engine.exportTilesPerLine = read.tilesPerLine;
    std::vector<TConnectedMapProjectEntry> connected;
    for (const std::string& name : read.connected) {
        // Connected projects are resolved by file name through the manager; one not open, or with
        // no manager, is recorded with id 0.
        const TProject* other = manager ? manager->FindByFileName(name) : nullptr;
        connected.push_back({name, other ? other->Id() : 0});
    }
    engine.Connected().Assign(connected);
    std::string error;
    const std::string colourFile = content.File("tlc");
    if (colourFile.empty()) return OpenError(MemberName("tlc"));
    TFrame colour, alpha;
    if (!ReadBmpFrame(colourFile, colour, error)) return error;
    const bool withAlpha = engine.Library().HasAlpha();
    if (withAlpha) {
        const std::string alphaFile = content.File("tla");
        // When the library has alpha, its alpha image is required and must match the colour
        // image's size.
        if (alphaFile.empty()) return OpenError(MemberName("tla"));
        if (!ReadBmpFrame(alphaFile, alpha, error)) return error;
        if (alpha.Width() != colour.Width() || alpha.Height() != colour.Height())
            return Named(Text("STRING_CONST.0037"), alphaFile);
    }
    // The library image must divide evenly into tiles: a width of 100 with 16-pixel tiles is
    // refused.
    if (colour.Width() % engine.TileWidth() != 0 || colour.Height() % engine.TileHeight() != 0)
        return Named(Text("STRING_CONST.projectFile.error.tileSize"), colourFile);
    engine.Library().FromImage(&colour, withAlpha ? &alpha : nullptr);
    // The tile codes member is optional; without it the library keeps what FromImage gave it.
    if (const std::string codes = content.File("tls"); !codes.empty()) {
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(codes, kTileCodesLimit, bytes, error)) return error;
        DecodeTileCodes(bytes, engine.Library());
    }
    const bool spare = project.Animation(kLayerColour)->HasSpareFrame();
    for (int n = spare ? 0 : 1; n <= project.FrameCount(); ++n) {
        TTileMap* map = engine.Map(n);
        const std::string file = content.Map(n);
        // Only frames that have a map need a map member; a missing one is an error.
        if (!map) continue;
        if (file.empty()) return OpenError(MapMemberName(n));
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(file, kMapLimit, bytes, error)) return error;
        error = DecodeSimpleMap(bytes, *map);
        if (!error.empty()) return Named(error, MapMemberName(n));
    }
    // Maps that do not draw the frames they belong to would break every later edit.
    engine.RepairCells();
    if (!engine.CheckIntegrity()) return Text("STRING_CONST.projectFile.error.tileMismatch");
    return {};
}

} // namespace

bool DetectProjectFileForm(const std::string& path, std::string& error, ProjectFileForm& form) {
    error.clear();
    form = ProjectFileForm::None;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = OpenError(path);
        return false;
    }
    struct stat st {};
    std::string head(4096, '\0');
    const bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    // Reads at most the first 4096 bytes; an empty file reads nothing and is reported as form
    // None.
    const size_t want = regular ? size_t(std::min<int64_t>(4096, st.st_size)) : 0;
    const size_t got = regular ? std::fread(head.data(), 1, want, f) : 0;
    std::fclose(f);
    if (!regular || got != want) {
        error = OpenError(path);
        return false;
    }
    head.resize(got);
    // The marker is searched only up to the first NUL byte, so binary content cannot match it
    // further on.
    const std::string text = head.substr(0, head.find('\0'));
    // A settings text is known by its identifying section anywhere in the head, or by starting
    // with "[se"; "PK" is the ZIP signature.
    if (text.find("[_ident_ql_project]") != std::string::npos || head.rfind("[se", 0) == 0)
        form = ProjectFileForm::Plain;
    else if (head.rfind("PK", 0) == 0)
        form = ProjectFileForm::Archive;
    return true;
}

std::string SaveProjectFile(const TProject& project, const std::string& path, const TProjectFileContext& context) {
    TWorkFolder work("save");
    std::vector<TArchiveMember> members;
    std::string error = BuildMembers(project, path, context, work, members, true);
    if (error.empty()) error = WriteProjectArchive(path, members);
    if (!error.empty()) return error;
    // Content files of the plain form the project was read from no longer belong to this file.
    for (const char* extension : {"qld", "qlb"}) {
        const std::string stale = WithExtension(path, extension);
        if (FileExists(stale)) unlink(stale.c_str());
    }
    return {};
}

std::string SavePlainProjectFile(const TProject& project, const std::string& path,
                                 const TProjectFileContext& context) {
    TWorkFolder work("save");
    std::vector<TArchiveMember> members;
    std::string error = BuildMembers(project, path, context, work, members, false);
    if (!error.empty()) return error;
    // Content first, the settings text last: a file set interrupted half-way still opens as before.
    std::rotate(members.begin(), members.begin() + 1, members.end());
    for (const TArchiveMember& member : members) {
        // "~quillet.alpha.qld" becomes the path with extension "alpha.qld", and the settings
        // member takes the path itself.
        const std::string target = member.name == kSettingsMember
                                       ? path
                                       : WithExtension(path, member.name.substr(std::strlen(kMemberPrefix)));
        // Each file is copied under a process-specific name and then renamed over its target, so
        // no target is ever half-written.
        const std::string temporary = target + ".part" + std::to_string(getpid());
        std::error_code failure;
        std::filesystem::copy_file(member.file, temporary, std::filesystem::copy_options::overwrite_existing, failure);
        if (!failure) std::filesystem::rename(temporary, target, failure);
        if (failure) {
            std::filesystem::remove(temporary, failure);
            // No errno is added because the error code here comes from std::filesystem.
            return WriteError(target, 0);
        }
    }
    return {};
}

TProjectLoadResult LoadProjectFile(const std::string& path, TProject& project, const TProjectFileContext& context) {
    TProjectLoadResult result;
    ProjectFileForm form = ProjectFileForm::None;
    // An unreadable or non-regular file is fatal; a readable file of neither form is reported as
    // not a project.
    if (!DetectProjectFileForm(path, result.fatal, form)) return result;
    if (form == ProjectFileForm::None) {
        result.fatal = InvalidProject(path);
        return result;
    }
    TWorkFolder work("load");
    std::unique_ptr<TContent> content;
    std::string settingsFile = path;
    std::vector<std::string> extracted;
    if (form == ProjectFileForm::Archive) {
        if (!work.Ok()) {
            result.fatal = OpenError(path);
            return result;
        }
        result.fatal = ExtractProjectArchive(
            path, work.Path(), [&](const std::string& name) { return MemberLimit(name, context); }, extracted);
        if (!result.fatal.empty()) return result;
        content = std::make_unique<TArchiveContent>(work, extracted);
        settingsFile = work.File(kSettingsMember);
        ProjectFileForm inner = ProjectFileForm::None;
        std::string ignored;
        // An archive must hold the settings member, and its text must itself detect as the plain
        // form.
        if (std::find(extracted.begin(), extracted.end(), kSettingsMember) == extracted.end() ||
            !DetectProjectFileForm(settingsFile, ignored, inner) || inner != ProjectFileForm::Plain) {
            result.fatal = InvalidProject(kSettingsMember);
            return result;
        }
    } else {
        content = std::make_unique<TPlainContent>(path);
    }
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(settingsFile, kSettingsLimit, bytes, result.fatal)) return result;
    // The settings text is decoded from its 8-bit form before parsing.
    TIniText ini(DecodeText8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));

    // The alpha layer comes first: the gradients and frames that follow belong to it.
    TSettingsRead read;
    read.alpha = ini.ReadBool("settings", "enableAlpha", false);
    if (read.alpha) {
        const int64_t bits = ini.ReadInteger("options", "alphaBits", project.depths.alphaBits);
        // Alpha depths outside 2..8 are read as 8; the value read is only a default, since
        // ReadSettings may change other settings.
        if (!project.EnableAlpha(true, false, bits < 2 || bits > 8 ? 8 : int(bits))) {
            result.fatal = Text("STRING_CONST.0016");
            return result;
        }
    }
    ReadSettings(ini, project, path, context.manager, read);
    // From here on errors are collected as parts, and the load carries on with what remains.
    if (std::string error = ReadAnimation(project, *content, read.spareFrame); !error.empty())
        result.parts.push_back(error);
    if (read.mask)
        if (const std::string mask = content->File("msk"); !mask.empty())
            if (std::string error = ReadMask(project, mask); !error.empty()) result.parts.push_back(error);
    for (IProjectExtraMember* extra : context.extraMembers) {
        if (!extra) continue;
        const std::string file = content->File(extra->Extension());
        if (file.empty()) continue;
        if (std::string error = extra->Load(project, file); !error.empty()) result.parts.push_back(error);
    }
    ApplyFrameSettings(ini, project, read);
    if (read.projectType == kProjectTileMap) {
        // Tiles are read only when everything before succeeded; otherwise the tile size error is
        // recorded without reading them.
        std::string error = result.parts.empty() ? ReadTiles(project, *content, read, context.manager)
                                                  : Text("STRING_CONST.projectFile.error.tileSize");
        if (!error.empty()) {
            result.parts.push_back(error);
            // A library and maps that do not match the frames are worse than none: the project is
            // opened as a plain animation.
            project.SetTileMapEngine({});
            project.projectType = kProjectUnspecified;
        }
    } else {
        project.projectType = uint8_t(read.projectType);
    }
    return result;
}

} // namespace quillet
