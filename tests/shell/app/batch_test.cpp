// The batch mode end to end: the real quillet binary, run with no display at all, converts inputs made
// by PIL into every writable format of the registry; PIL judges the results pixel for pixel against the
// inputs (ffmpeg decodes what PIL cannot read).
#include "formats/file_accessor_manager.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* kPython = "/usr/bin/python3";

std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

struct RunResult {
    int code = -1;
    std::string out, err;
};

class BatchTest : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        if (access(kPython, X_OK) != 0 || std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
            GTEST_SKIP() << "needs /usr/bin/python3 with PIL";
        char pattern[] = "/tmp/quillet-batch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(Tool("make " + Quote(dir.string())), 0);
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }

    std::string In(const std::string& name) const { return (dir / name).string(); }

    int Tool(const std::string& arguments) {
        return std::system((std::string(kPython) + " " + QUILLET_BATCH_TOOLS + " " + arguments).c_str());
    }

    // No display of any kind: a batch run must never reach for one.
    RunResult Quillet(const std::string& arguments) {
        const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                    std::string(QUILLET_BIN) + " -b " + arguments + " >" +
                                    Quote(out.string()) + " 2>" + Quote(err.string());
        const int status = std::system(command.c_str());
        RunResult result;
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadAll(out);
        result.err = ReadAll(err);
        fs::remove(out);
        fs::remove(err);
        return result;
    }
};

// How the conversion test judges each writable format, keyed by type key. The formats converted to are
// the registry's writable image and animation formats, so one that becomes writable without a row
// here fails (as does a row that names no writable format).
enum class Judge { Same, Jpeg, Font };

struct OutputFormat {
    const char* key;
    Judge judge;               // Jpeg: against PIL's own JPEG of the input; Font: the glyphs the input cuts into
    bool cursorSized = false;  // holds 32 x 32 pictures only (or whole 8 x 8 tiles): made from cursor.png
    double tolerance = 0;      // mean colour difference allowed (palettes of 5 bits per component)
};

constexpr OutputFormat kOutputs[] = {
    {"png", Judge::Same}, {"png24", Judge::Same}, {"bmp", Judge::Same}, {"bmp24", Judge::Same},
    {"pcx", Judge::Same}, {"jpg", Judge::Jpeg},   {"flc", Judge::Same}, {"gif", Judge::Same},
    {"lbm", Judge::Same}, {"iff", Judge::Same},   {"spr", Judge::Same}, {"bmf", Judge::Font},
    {"tga", Judge::Same}, {"tga24", Judge::Same},
    {"ico", Judge::Same}, {"ani", Judge::Same, true},
    {"cut", Judge::Same},
    {"gbcel", Judge::Same, true, 8},
    {"avi", Judge::Same}, {"sbmp", Judge::Same}, {"spng", Judge::Same},
};

struct Target {
    std::string key, extension;
    Judge judge = Judge::Same;
    bool cursorSized = false;
    double tolerance = 0;
};

// The registry's writable formats with their rows; the keys without a row go to `unjudged`.
std::vector<Target> WritableTargets(std::vector<std::string>& unjudged) {
    const quillet::TFileAccessorManager registry;
    std::vector<std::pair<std::string, std::string>> writable;
    for (const auto* accessor : registry.WritableImages())
        writable.emplace_back(accessor->GetTypeKey(), accessor->GetExtension());
    for (const auto* accessor : registry.WritableAnimations())
        writable.emplace_back(accessor->GetTypeKey(), accessor->GetExtension());
    std::vector<Target> targets;
    for (const auto& [key, extension] : writable) {
        const auto row = std::find_if(std::begin(kOutputs), std::end(kOutputs),
                                      [&](const OutputFormat& o) { return o.key == key; });
        if (row == std::end(kOutputs))
            unjudged.push_back(key);
        else
            targets.push_back({key, extension, row->judge, row->cursorSized, row->tolerance});
    }
    return targets;
}

TEST(BatchFormats, EveryWritableFormatHasAConversionRowAndEveryRowAFormat) {
    std::vector<std::string> unjudged;
    const std::vector<Target> targets = WritableTargets(unjudged);
    EXPECT_EQ(unjudged, std::vector<std::string>{}) << "writable formats without a row in kOutputs";
    for (const OutputFormat& row : kOutputs)
        EXPECT_TRUE(
            std::any_of(targets.begin(), targets.end(), [&](const Target& t) { return t.key == row.key; }))
            << "row \"" << row.key << "\" names no writable format";
}

class BatchConvertTest : public BatchTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BatchConvertTest, EveryWritableFormatDecodesToTheInput) {
    const std::string input = In(GetParam());
    std::vector<std::string> unjudged;
    for (const Target& format : WritableTargets(unjudged)) {
        if (format.cursorSized) continue; // CursorSizedFormatsConvertFromACursorSizedPicture
        SCOPED_TRACE(format.key);
        const std::string output = In("out_" + format.key + "." + format.extension);
        const RunResult run =
            Quillet(Quote(input) + " --format " + format.key + " --save-as " + Quote(output));
        // A picture using colours beyond the first 64 cannot be a BMF font; the batch says so.
        if (format.judge == Judge::Font && run.code != 0) {
            EXPECT_NE(run.err.find("Maximum of 64 Colors"), std::string::npos) << run.err;
            continue;
        }
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const char* judge = format.judge == Judge::Jpeg ? "samejpeg " : format.judge == Judge::Font ? "samefont " : "same ";
        EXPECT_EQ(Tool(judge + Quote(input) + " " + Quote(output)), 0);
        // No temporary or companion is left beside the result.
        EXPECT_FALSE(fs::exists(output + ".alpha." + format.extension));
    }
    EXPECT_EQ(unjudged, std::vector<std::string>{}) << "writable formats without a row in kOutputs";
    const RunResult info = Quillet(Quote(input) + " --info");
    ASSERT_EQ(info.code, 0) << info.err;
    std::ofstream(dir / "info.jsonl") << info.out;
    EXPECT_EQ(Tool("info " + Quote((dir / "info.jsonl").string()) + " " + Quote(input)), 0) << info.out;
}

INSTANTIATE_TEST_SUITE_P(Inputs, BatchConvertTest,
                         ::testing::Values("in.png", "in.bmp", "in.pcx", "in.jpg", "in.lbm", "in.iff"),
                         [](const auto& info) { return std::string(info.param).substr(3); });

// The formats of fixed sizes (animated cursors of 32 x 32, tiles of 8 x 8) from a 32 x 32 picture, by
// --format and by extension, and read back as inputs.
TEST_F(BatchTest, CursorSizedFormatsConvertFromACursorSizedPicture) {
    const std::string input = In("cursor.png");
    std::vector<std::string> unjudged;
    int converted = 0;
    for (const Target& format : WritableTargets(unjudged)) {
        if (!format.cursorSized) continue;
        SCOPED_TRACE(format.key);
        const std::string output = In("cursor_" + format.key + "." + format.extension);
        RunResult run = Quillet(Quote(input) + " --format " + format.key + " --save-as " + Quote(output));
        ASSERT_EQ(run.code, 0) << run.err;
        const std::string tolerance = std::to_string(format.tolerance);
        EXPECT_EQ(Tool("same " + Quote(input) + " " + Quote(output) + " " + tolerance), 0);
        const std::string byName = In("named_" + format.key + "." + format.extension);
        run = Quillet(Quote(output) + " --save-as " + Quote(byName));
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(Tool("same " + Quote(input) + " " + Quote(byName) + " " + tolerance), 0);
        ++converted;
    }
    EXPECT_EQ(converted, 2);
    // A picture of another size cannot become an animated cursor; nothing is written.
    const RunResult run = Quillet(Quote(In("in.png")) + " --save-as " + Quote(In("small.ani")));
    EXPECT_NE(run.code, 0);
    EXPECT_NE(run.err.find("32x32"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(In("small.ani")));
}

// Several images of different sizes become one animation; the FLC is then read back as an input.
TEST_F(BatchTest, ImagesBecomeFramesAndAnAnimationSplitsIntoASeries) {
    const std::string anim = In("anim.flc");
    RunResult run = Quillet(Quote(In("in.png")) + " " + Quote(In("second.png")) + " " +
                            Quote(In("third.png")) + " --save-as " + Quote(anim));
    ASSERT_EQ(run.code, 0) << run.err;
    // Frames take the largest size (7 x 6); smaller pictures sit top-left on index 0 of their palette.
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + anim +
                           "'); assert im.size==(7,6) and im.n_frames==3, (im.size, im.n_frames)\"")
                              .c_str()),
              0);

    run = Quillet(Quote(anim) + " --info --frames 2-3 --save-frames " + Quote(In("part.bmp")) + " --info");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(fs::exists(In("part0001.bmp")));
    EXPECT_TRUE(fs::exists(In("part0002.bmp")));
    EXPECT_FALSE(fs::exists(In("part0003.bmp")));
    EXPECT_NE(run.out.find("\"frames\":3"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"frames\":2"), std::string::npos) << run.out;
    // The series reads back as an animation whose frames ffmpeg decodes to the series' pictures (PIL's
    // reader gets the palette changes of later FLC frames wrong).
    run = Quillet(Quote(In("part0001.bmp")) + " " + Quote(In("part0002.bmp")) + " --save-as " +
                  Quote(In("again.flc")));
    ASSERT_EQ(run.code, 0) << run.err;
    if (access("/usr/bin/ffmpeg", X_OK) != 0) GTEST_SKIP() << "needs ffmpeg";
    ASSERT_EQ(std::system(("/usr/bin/ffmpeg -loglevel error -i " + Quote(In("again.flc")) +
                           " -f image2 -pix_fmt rgb24 " + Quote(In("ff%d.png")))
                              .c_str()),
              0);
    EXPECT_EQ(Tool("same " + Quote(In("part0001.bmp")) + " " + Quote(In("ff1.png"))), 0);
    EXPECT_EQ(Tool("same " + Quote(In("part0002.bmp")) + " " + Quote(In("ff2.png"))), 0);
}

// AVI video and animation strips from the command line: the extension or --format picks them, ffprobe
// counts the video's frames, and a strip with its layout file reads back as an input of its frames.
TEST_F(BatchTest, FramesSaveAsVideoAndAsStrips) {
    const std::string video = In("walk.avi"), strip = In("walk.bmp");
    const std::string inputs = Quote(In("in.png")) + " " + Quote(In("second.png")) + " " + Quote(In("third.png"));
    RunResult run = Quillet(inputs + " --save-as " + Quote(video));
    ASSERT_EQ(run.code, 0) << run.err;
    run = Quillet(inputs + " --format sbmp --save-as " + Quote(strip));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(fs::exists(In("walk.asd")));
    run = Quillet(Quote(strip) + " --info --format spng --save-as " + Quote(In("again.png")));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("\"frames\":3"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"width\":7"), std::string::npos) << run.out;
    // The bitmap strip is three frames of 7 x 6 side by side; the PNG strip holds the same pixels.
    EXPECT_EQ(Tool("same " + Quote(strip) + " " + Quote(In("again.png"))), 0);
    if (access("/usr/bin/ffprobe", X_OK) != 0) GTEST_SKIP() << "needs ffprobe";
    ASSERT_EQ(std::system(("test \"$(/usr/bin/ffprobe -v error -count_frames -show_entries stream=nb_read_frames,"
                           "width,height -of csv=p=0 " + Quote(video) + ")\" = 7,6,3")
                              .c_str()),
              0);
}

// GIF is an image and an animation format: several frames save as an animation, which reads back as
// an input of that many frames; one frame of it saves as a one-picture GIF.
TEST_F(BatchTest, SeveralFramesSaveAsOneGifAnimation) {
    const std::string anim = In("anim.gif"), one = In("one.gif");
    RunResult run = Quillet(Quote(In("in.png")) + " " + Quote(In("second.png")) + " " +
                            Quote(In("third.png")) + " --save-as " + Quote(anim));
    ASSERT_EQ(run.code, 0) << run.err;
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + anim +
                           "'); assert im.size==(7,6) and im.n_frames==3, (im.size, im.n_frames)\"")
                              .c_str()),
              0);
    run = Quillet(Quote(anim) + " --info --frames 2 --format gif --save-as " + Quote(one) + " --info");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("\"frames\":3"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"frames\":1"), std::string::npos) << run.out;
    run = Quillet(Quote(anim) + " --frames 2 --save-as " + Quote(In("two.png")));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Tool("same " + Quote(In("two.png")) + " " + Quote(one)), 0);
}

TEST_F(BatchTest, ColourStepsReduceAndRemap) {
    // 12 colours down to 4: the result uses at most 4 colours and stays a 9 x 4 picture.
    const std::string reduced = In("reduced.png");
    RunResult run =
        Quillet(Quote(In("in.pcx")) + " --colors 4 --dither fs --save-as " + Quote(reduced) + " --info");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("\"colors\":4"), std::string::npos) << run.out;
    EXPECT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + reduced +
                           "').convert('RGB'); assert im.size==(9,4) and len(im.getcolors())<=4\"")
                              .c_str()),
              0);
    // Remapping onto the palette of a picture that holds every colour already changes nothing visible.
    const std::string remapped = In("remapped.png");
    run =
        Quillet(Quote(In("in.png")) + " --palette " + Quote(In("in.png")) + " --save-as " + Quote(remapped));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Tool("same " + Quote(In("in.png")) + " " + Quote(remapped)), 0);
}

struct ErrorCase {
    const char* name;
    const char* arguments; // $D is the fixture folder
    const char* message;   // part of the text on standard error
    const char* mustNotExist;
};

TEST_F(BatchTest, ErrorsExitNonZeroAndWriteNothing) {
    fs::create_directory(dir / "folder");
    std::ofstream(dir / "garbage.png") << "this is not a picture at all, just words";
    const ErrorCase cases[] = {
        {"missing input", "$D/nope.png --save-as $D/o1.png", "Error opening File! [$D/nope.png]", "o1.png"},
        {"folder as input", "$D/folder --save-as $D/o2.png", "$D/folder", "o2.png"},
        {"unrecognised input", "$D/garbage.png --save-as $D/o3.png", "can not be loaded as Image", "o3.png"},
        {"unknown format key", "$D/in.png --format nope --save-as $D/o4.png", "Unknown format key \"nope\"",
         "o4.png"},
        {"unknown extension", "$D/in.png --save-as $D/o5.xyz", "extension \"xyz\"", "o5.xyz"},
        {"unwritable target", "$D/in.png --save-as $D/in.bmp/o6.png", "$D/in.bmp/o6.png", "in.bmp/o6.png"},
        {"frames out of range", "$D/in.png --frames 2-3 --save-as $D/o7.png", "outside the frames 1-1",
         "o7.png"},
        {"several frames to an image", "$D/in.png $D/in.bmp --save-as $D/o8.png", "there are 2 frames",
         "o8.png"},
        {"missing palette", "$D/in.png --palette $D/nope.pal --save-as $D/o9.png", "nope.pal", "o9.png"},
        {"bad option value", "$D/in.png --colors 999 --save-as $D/o10.png", "--colors", "o10.png"},
        // A later step that cannot work stops the run before the earlier save writes anything.
        {"late bad range", "$D/in.png --save-as $D/o11.png --frames 1-2", "outside the frames 1-1",
         "o11.png"},
        {"late missing palette", "$D/in.png --save-as $D/o12.png --palette $D/nope.pal", "nope.pal",
         "o12.png"},
    };
    auto expand = [&](std::string text) {
        for (size_t at; (at = text.find("$D")) != std::string::npos;)
            text.replace(at, 2, dir.string());
        return text;
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = Quillet(expand(c.arguments));
        EXPECT_NE(run.code, 0);
        EXPECT_NE(run.err.find(expand(c.message)), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(dir / c.mustNotExist));
    }
    // Nothing but the fixtures and what the cases made themselves is left (no temporaries).
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// Saves and loads that outside files and a hostile file system can make go wrong, each through the
// real batch run; afterwards the target's bytes, permission bits and link are checked. A row whose
// situation cannot be staged here (no immutable files in a container; root writes into read-only
// folders) is skipped on its own.
struct HostileCase {
    const char* name;
    std::function<bool(const fs::path& dir)> stage; // false: cannot be staged on this system
    const char* arguments;                          // $D is the fixture folder
    int code;
    std::vector<const char*> messages; // parts of the text on standard error
    std::function<void(const fs::path& dir, const RunResult& run)> check;
};

bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Nothing of our temporary naming pattern (".name.XXXXXX") is left in the folder.
void ExpectNoTemporaries(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string leaf = entry.path().filename().string();
        EXPECT_FALSE(leaf.size() > 8 && leaf[0] == '.' && leaf[leaf.size() - 7] == '.') << "left: " << leaf;
    }
}

TEST_F(BatchTest, HostileSavesAndLoadsKeepEveryFileSafe) {
    ASSERT_EQ(Tool("hostile " + Quote(dir.string())), 0);
    const std::string old = ReadAll(dir / "old.png");
    auto withOld = [&](const fs::path& target) { fs::copy_file(dir / "old.png", target); };
    const bool root = geteuid() == 0;
    const HostileCase cases[] = {
        {"folder in the way of the alpha companion",
         [&](const fs::path& d) {
             withOld(d / "c1.png");
             return fs::create_directory(d / "c1.alpha.png");
         },
         "$D/alpha.png --save-as $D/c1.png",
         1,
         {"$D/c1.alpha.png"},
         [&](const fs::path& d, const RunResult&) {
             EXPECT_EQ(ReadAll(d / "c1.png"), old);
             EXPECT_TRUE(fs::is_directory(d / "c1.alpha.png"));
         }},
        {"immutable alpha companion",
         [&](const fs::path& d) {
             withOld(d / "c2.png");
             withOld(d / "c2.alpha.png");
             return Shell("chattr +i " + Quote((d / "c2.alpha.png").string()));
         },
         "$D/alpha.png --save-as $D/c2.png",
         1,
         {"$D/c2.alpha.png"},
         [&](const fs::path& d, const RunResult&) {
             EXPECT_EQ(ReadAll(d / "c2.png"), old);
             EXPECT_EQ(ReadAll(d / "c2.alpha.png"), old);
             Shell("chattr -i " + Quote((d / "c2.alpha.png").string()));
         }},
        {"target in a read-only folder",
         [&](const fs::path& d) {
             fs::create_directory(d / "ro");
             withOld(d / "ro/c3.png");
             fs::permissions(d / "ro", fs::perms(0555));
             return !root;
         },
         "$D/in.png --save-as $D/ro/c3.png",
         1,
         {"$D/ro/c3.png"},
         [&](const fs::path& d, const RunResult&) { EXPECT_EQ(ReadAll(d / "ro/c3.png"), old); }},
        {"write-protected target",
         [&](const fs::path& d) {
             withOld(d / "c4.png");
             fs::permissions(d / "c4.png", fs::perms(0444));
             return true;
         },
         "$D/in.png --save-as $D/c4.png",
         1,
         {"Error opening File! [$D/c4.png]"},
         [&](const fs::path& d, const RunResult&) {
             EXPECT_EQ(ReadAll(d / "c4.png"), old);
             EXPECT_EQ(ModeOf(d / "c4.png"), 0444u);
         }},
        {"symbolic link target",
         [&](const fs::path& d) {
             withOld(d / "real5.png");
             fs::permissions(d / "real5.png", fs::perms(0640));
             fs::create_symlink("real5.png", d / "c5.png");
             return true;
         },
         "$D/in.png --save-as $D/c5.png",
         0,
         {},
         [&](const fs::path& d, const RunResult&) {
             ASSERT_TRUE(fs::is_symlink(d / "c5.png"));
             EXPECT_EQ(fs::read_symlink(d / "c5.png"), fs::path("real5.png"));
             EXPECT_EQ(ModeOf(d / "real5.png"), 0640u);
             EXPECT_EQ(Tool("same " + Quote(In("in.png")) + " " + Quote(In("real5.png"))), 0);
         }},
        {"stale temporary file of a killed save",
         [&](const fs::path& d) {
             withOld(d / "c6.png");
             std::ofstream(d / ".c6.png.Ab12Cd") << "half a file";
             std::ofstream(d / ".c6.png.notours") << "not of our naming";
             return true;
         },
         "$D/in.png --save-as $D/c6.png",
         0,
         {},
         [&](const fs::path& d, const RunResult&) {
             EXPECT_FALSE(fs::exists(d / ".c6.png.Ab12Cd"));
             EXPECT_TRUE(fs::exists(d / ".c6.png.notours"));
             fs::remove(d / ".c6.png.notours");
             EXPECT_EQ(Tool("same " + Quote(In("in.png")) + " " + Quote(In("c6.png"))), 0);
         }},
        {"JPEG wider than the limit",
         [](const fs::path&) { return true; },
         "$D/huge.jpg --save-as $D/c7.png",
         1,
         {"too large", "40000 x 16", "32768", "[$D/huge.jpg]"},
         [&](const fs::path& d, const RunResult& run) {
             EXPECT_FALSE(fs::exists(d / "c7.png"));
             EXPECT_EQ(run.err.find("Memory"), std::string::npos) << run.err;
         }},
        {"FLC header claiming 9999 frames of 1024 x 1024 in 146 bytes",
         [](const fs::path&) { return true; },
         "$D/liar.flc --info --save-as $D/c8.flc",
         0,
         {},
         [&](const fs::path& d, const RunResult& run) {
             EXPECT_NE(run.out.find("\"frames\":1,"), std::string::npos) << run.out;
             EXPECT_TRUE(fs::exists(d / "c8.flc"));
         }},
    };
    auto expand = [&](std::string text) {
        for (size_t at; (at = text.find("$D")) != std::string::npos;)
            text.replace(at, 2, dir.string());
        return text;
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.stage(dir)) {
            std::printf("[ SKIPPED  ] hostile case \"%s\": cannot be staged here\n", c.name);
            continue;
        }
        const RunResult run = Quillet(expand(c.arguments));
        EXPECT_EQ(run.code, c.code) << run.err;
        for (const char* message : c.messages)
            EXPECT_NE(run.err.find(expand(message)), std::string::npos) << run.err;
        c.check(dir, run);
    }
    fs::permissions(dir / "ro", fs::perms(0755));
    ExpectNoTemporaries(dir);
    ExpectNoTemporaries(dir / "ro");
}

TEST_F(BatchTest, VersionAndHelpNeedNoDisplay) {
    RunResult run = Quillet("--version");
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("Quillet"), std::string::npos) << run.out;
    run = Quillet("--help");
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("--save-frames"), std::string::npos);
}

} // namespace

// Project files as batch inputs and outputs: a picture saved as a project reads back with the same
// pixels; a project file is a whole project and cannot be joined with other inputs.
TEST_F(BatchTest, ProjectFilesAreReadAndWritten) {
    const std::string project = In("p.qlp");
    RunResult run = Quillet(Quote(In("in.png")) + " " + Quote(In("in.png")) + " --save-as " + Quote(project));
    ASSERT_EQ(run.code, 0) << run.err;
    ASSERT_EQ(std::system(("unzip -tq " + Quote(project) + " >/dev/null").c_str()), 0);
    run = Quillet(Quote(project) + " --info --frames 1 --save-as " + Quote(In("back.png")));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("\"format\":\"qlp\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"frames\":2"), std::string::npos) << run.out;
    EXPECT_EQ(Tool("same " + Quote(In("in.png")) + " " + Quote(In("back.png"))), 0);
    run = Quillet(Quote(project) + " " + Quote(In("in.png")) + " --info");
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("A project file is read as the only input."), std::string::npos) << run.err;
}

// A save killed in the middle leaves the previous project file as it was.
TEST_F(BatchTest, KilledProjectSaveKeepsThePreviousFile) {
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image; import random; random.seed(7); "
                           "Image.frombytes('P',(640,480),random.randbytes(640*480)).save('" +
                           In("noise.png") + "')\"")
                              .c_str()),
              0);
    const std::string target = In("big.qlp");
    RunResult run = Quillet(Quote(In("in.png")) + " --save-as " + Quote(target));
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string before = ReadAll(target);
    std::vector<std::string> args = {QUILLET_BIN, "-b"};
    for (int i = 0; i < 24; ++i)
        args.push_back(In("noise.png"));
    args.push_back("--save-as");
    args.push_back(target);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        unsetenv("DISPLAY");
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Killed as soon as the new archive is being built beside the target.
    bool seen = false;
    for (int i = 0; i < 60000 && !seen; ++i) {
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().rfind("big.qlp.", 0) == 0) seen = true;
        if (!seen) usleep(1000);
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(seen) << "the save finished before it could be interrupted";
    EXPECT_EQ(ReadAll(target), before);
    run = Quillet(Quote(target) + " --info");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("\"frames\":1"), std::string::npos) << run.out;
}
