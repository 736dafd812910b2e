// Saving and loading a 200-frame 640x480 project file, side by side with zip -9 and unzip (whole
// processes) of the same member files. Counters: "zip_over_ours" and "unzip_over_ours" above 1 mean
// we are faster; the archive sizes are reported too.
#include "base/tempdir.h"
#include "model/project.h"
#include "model/project_manager.h"
#include "projectfile/project_file.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int kFrames = 200;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Never destroyed: the exit handler that removes the folder runs after static destructors would.
const std::string& Folder() {
    static const std::string* folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillet-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        auto* made = new std::string(pattern);
        // At exit, the handler calls Folder() again, which returns the pointer made here.
        std::atexit([] { std::filesystem::remove_all(Folder()); });
        return made;
    }();
    return *folder;
}

// Bands with a moving block and a drifting noise strip, as pixel-art animations look.
quillet::TProject& Project(quillet::TProjectManager& manager) {
    quillet::TProject& project = *manager.NewProject();
    // The benchmark binary aborts if the project cannot take 200 frames of 640 × 480.
    if (!project.SetSize(kWidth, kHeight, kFrames)) std::abort();
    // Frames are addressed here as 1 to kFrames.
    for (int i = 1; i <= kFrames; ++i) {
        quillet::TFrame& f = *project.ColorFrame(i);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                f.Row(y)[x] = uint8_t((y / 16) * 4 + (x / 64));
        const int bx = (i * 5) % (kWidth - 64), by = (i * 3) % (kHeight - 64);
        for (int y = by; y < by + 64; ++y)
            for (int x = bx; x < bx + 64; ++x)
                f.Row(y)[x] = uint8_t(100 + ((x ^ y) & 15));
        uint32_t seed = uint32_t(i) * 2654435761u;
        // Unlike the GIF benchmark's frames, this strip writes every column of its 8 rows. It
        // starts at row (i * 2) % 472.
        for (int y = (i * 2) % (kHeight - 8), end = y + 8; y < end; ++y)
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1103515245u + 12345u;
                f.Row(y)[x] = uint8_t(200 + (seed >> 28));
            }
    }
    return project;
}

// Times a whole shell command, process start-up included. A non-zero exit aborts the binary.
double Seconds(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Our save is timed by its own clock and averaged over runs. For example, 3 runs taking 0.6 s in
// total average 0.2 s, and a zip taking 1.0 s gives zip_over_ours = 5.
void BM_SaveProject(benchmark::State& state) {
    quillet::TProjectManager manager;
    quillet::TProject& project = Project(manager);
    const std::string path = Folder() + "/ours.qlp";
    double ours = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!quillet::SaveProjectFile(project, path).empty()) std::abort();
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    // The yardstick: the same members, extracted once, zipped by zip -9.
    const std::string members = Folder() + "/members";
    // The folder is cleared and then filled by unpacking our own file with unzip. This gives zip
    // the same members, and the time of this step is not used.
    std::filesystem::remove_all(members);
    Seconds("unzip -q -o '" + path + "' -d '" + members + "'");
    const std::string theirs = Folder() + "/theirs.zip";
    // The old archive is removed first, because zip would otherwise add to an existing archive
    // rather than write a new one.
    std::filesystem::remove(theirs);
    // Running from inside the folder makes the archive hold plain member names.
    const double zip = Seconds("cd '" + members + "' && zip -9 -q '" + theirs + "' ./*");
    state.counters["zip_over_ours"] = zip / (ours / runs);
    state.counters["ours_bytes"] = double(std::filesystem::file_size(path));
    state.counters["zip_bytes"] = double(std::filesystem::file_size(theirs));
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadProject(benchmark::State& state) {
    // This reads the file written by BM_SaveProject, which is registered, and so runs, first.
    const std::string path = Folder() + "/ours.qlp";
    double ours = 0;
    int runs = 0;
    for (auto _ : state) {
        // A new manager and project each round, so every load starts empty. The clock starts only
        // after they are made.
        quillet::TProjectManager manager;
        quillet::TProject& project = *manager.NewProject();
        const auto start = std::chrono::steady_clock::now();
        // Checking the frame count confirms that all 200 frames came back.
        if (!quillet::LoadProjectFile(path, project).Ok() || project.FrameCount() != kFrames) std::abort();
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    const std::string out = Folder() + "/unzipped";
    // -o overwrites the files an earlier run left, and this time also includes writing every
    // member to disk.
    const double unzip = Seconds("unzip -q -o '" + path + "' -d '" + out + "'");
    state.counters["unzip_over_ours"] = unzip / (ours / runs);
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
