/*
 * Turns batch arguments into a TBatchCommand and runs it without a display: every input is read
 * into one project, then the steps run in the order given. TBatchRun drives a run: Run installs a
 * terminal progress line, checks --format, calls Load (or LoadProject for a lone project file),
 * then Check, which tests every step against the frame count earlier steps will leave, and only
 * then RunStep for each step. Load probes all inputs first so the project is sized once, and
 * records each input's frame range in a TInput that SelectFrames renumbers and PrintInfo reads.
 * Errors go to the error stream prefixed with the program name; an unknown --format or unparsable
 * arguments give exit code 2, later failures 1.
 */
#include "shell/core/batch_pipeline.h"

#include "base/services.h"
#include "base/texts.h"
#include "base/version.h"
#include "colour/frame_colour.h"
#include "formats/file_accessor_manager.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/project.h"
#include "model/project_manager.h"
#include "projectfile/project_file.h"
#include "shell/core/project_brushes.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <filesystem>
#include <map>

namespace quillet {
namespace {

// The registry's accessors outlive the projects they serve: the one they served last may be gone by
// now, and Reset reads its save flags, so the project is set before anything else.
template <class Accessor>
void Prepare(Accessor& accessor, const std::string& path, TProject* project) {
    accessor.SetProject(project);
    accessor.Reset();
    accessor.SetFileName(path);
}

// Limit on the frames all inputs may add up to; Load refuses the input that would pass it.
constexpr int kMaxFrames = 9999;

std::string Lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The extension after the last '.' of the file-name part, lower case; empty when there is none.
std::string ExtensionOf(const std::string& path) {
    // Only the file-name part is searched, so a dot in a directory name is ignored: "out.v2/walk"
    // has no extension, "walk.BMP" gives "bmp", "a.tar.gz" gives "gz", and ".png" (dot at 0) gives
    // none.
    const std::string name = std::filesystem::path(path).filename().string();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return Lower(name.substr(dot + 1));
}

// Accepts only a whole decimal int: "12" gives 12, while "12a", "" and values beyond int range
// fail because from_chars reports an error or stops short of the end.
bool ParseInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Where the text names the file already it is shown as it is, else the path follows in brackets.
std::string WithPath(const std::string& text, const std::string& path) {
    // For example "bad header" with "a.png" becomes "bad header (a.png)", while "cannot open
    // a.png" stays as it is.
    if (path.empty() || text.find(path) != std::string::npos) return text;
    return text + " (" + path + ")";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// A percentage line on a terminal; silent when standard error is a file or pipe.
class TerminalProgress final : public IProgress {
public:
    // When enabled is false nothing is ever written; TBatchRun passes whether the error stream is
    // a terminal.
    TerminalProgress(std::FILE* err, bool enabled) : err_(err), enabled_(enabled) {}
    // Finishing here clears a half-drawn line on every return path of the run.
    ~TerminalProgress() override { Finish(); }
    void Begin(const std::string& label) {
        label_ = label;
        // Resetting last_ makes the first SetPercent(0) draw even when the previous label ended at
        // 0.
        last_ = -1;
        SetPercent(0);
    }
    void SetPercent(int percent) override {
        // Repeats are skipped so per-item loops redraw only when the whole percent changes; before
        // any Begin the empty label keeps it silent.
        if (!enabled_ || label_.empty() || percent == last_) return;
        last_ = percent;
        // The carriage return overwrites the previous percentage in place; clamping affects only
        // what is shown, last_ keeps the raw value.
        std::fprintf(err_, "\r%s %3d%%", label_.c_str(), std::clamp(percent, 0, 100));
        std::fflush(err_);
        shown_ = true;
    }
    // A batch run cannot be cancelled, so code polling this keeps going.
    bool Cancelled() override { return false; }
    void Finish() {
        // Carriage return plus the ANSI erase-to-end-of-line escape wipes the percentage line so
        // the next message starts clean; it is written only when something was drawn.
        if (shown_) std::fprintf(err_, "\r\033[K");
        shown_ = false;
    }

private:
    std::FILE* err_;
    bool enabled_;
    std::string label_;
    int last_ = -1;
    bool shown_ = false;
};

// One input file and the frames of the project it occupies (first > last once --frames dropped them).
struct TInput {
    std::string path;
    // Format key of the accessor that read the file, printed as "format" by --info.
    std::string typeKey;
    bool animation = false;
    // Size from the file's own header, which may be smaller than the project.
    int32_t width = 0, height = 0;
    // Raised to at least 1 by Load.
    int frames = 1;
    bool alpha = false;
    // 1-based project frame numbers; SelectFrames renumbers them.
    int first = 0, last = 0;
};

class TBatchRun {
public:
    TBatchRun(const TBatchCommand& command, std::FILE* out, std::FILE* err)
        : command_(command), out_(out), err_(err), progress_(err, isatty(fileno(err)) != 0) {}

    int Run() {
        // A copy of the current services with only the progress replaced, installed for the scope
        // of Run so code reporting through the services draws on the terminal line.
        Services withProgress = services();
        withProgress.progress = &progress_;
        ScopedServices scope(withProgress);
        // The format key is tested with the same lookup the saves use, before anything is read, so
        // a typo ends with exit code 2 and no work done.
        if (!command_.formatKey.empty() && !registry_.FindImageAccessor(command_.formatKey, false, true) &&
            !registry_.FindAnimationAccessor(command_.formatKey, false, true))
            return Fail(Text("STRING_CONST.filecmd.batch.error.unknownFormat", {command_.formatKey}), {}, 2);
        // Check runs before the first step, so a step that would be refused stops the run before
        // any file is written.
        if (!Load() || !Check()) return 1;
        // Steps run in command order; the first failing step ends the run and files written by
        // earlier saves stay.
        for (size_t i = 0; i < command_.steps.size(); ++i)
            if (!RunStep(command_.steps[i], i)) return 1;
        return 0;
    }

private:
    int Fail(const std::string& text, const std::string& path, int code = 1) {
        // Progress is finished first so the message does not land on the end of the percentage
        // line.
        progress_.Finish();
        std::fprintf(err_, "quillet: %s\n", WithPath(text, path).c_str());
        return code;
    }
    bool FailStep(const std::string& text, const std::string& path) {
        Fail(text, path);
        return false;
    }

    // Passed to readers for colour reduction; --dither fs selects error diffusion, anything else
    // nearest colour.
    TReductionSettings Reduction() const {
        TReductionSettings settings;
        settings.option = command_.dither ? TReductionOption::ErrorDiffusion : TReductionOption::NearestColor;
        return settings;
    }

    // Finds each input's format and size first, so the project is made once at its final size.
    bool Probe(TInput& input) {
        std::string error;
        // Animation accessors are tried first, so a format readable both ways is probed with its
        // frame count.
        TAnimationFileAccessor* animation = registry_.FindAnimationAccessorForFile(input.path, false, error);
        if (!error.empty()) return FailStep(error, input.path);
        // Without an animation accessor, or one that cannot read, the image accessors are tried.
        if (animation && animation->CanRead()) {
            // A null project means only the header is read here; no pixels are stored.
            Prepare(*animation, input.path, nullptr);
            if (!animation->ReadOwnInfo(error)) return FailStep(error, input.path);
            input.animation = true;
            input.typeKey = animation->GetTypeKey();
            input.width = animation->GetWidth();
            input.height = animation->GetHeight();
            input.frames = animation->GetFrameCount();
            input.alpha = animation->HasAlpha();
            return true;
        }
        TImageFileAccessor* image = registry_.FindImageAccessorForFile(input.path, error);
        if (!error.empty()) return FailStep(error, input.path);
        // Neither kind could read the file.
        if (!image || !image->CanRead())
            return FailStep(Text("STRING_CONST.filecmd.error.notImage"), input.path);
        Prepare(*image, input.path, nullptr);
        if (!image->ReadOwnInfo(error)) return FailStep(error, input.path);
        input.typeKey = image->GetTypeKey();
        input.width = image->GetWidth();
        input.height = image->GetHeight();
        input.frames = 1;
        input.alpha = image->HasAlpha();
        return true;
    }

    bool Load() {
        if (command_.inputs.empty()) {
            Fail(Text("STRING_CONST.filecmd.batch.error.noInput"), {}, 2);
            return false;
        }
        // Every input is checked for a project file before any is probed, so a project among
        // several inputs is refused wherever it stands; when detection itself fails the path is
        // treated as an ordinary input.
        for (const std::string& path : command_.inputs) {
            ProjectFileForm form = ProjectFileForm::None;
            std::string error;
            if (DetectProjectFileForm(path, error, form) && form != ProjectFileForm::None) {
                // A project file is a whole project: it cannot be joined with other inputs.
                if (command_.inputs.size() != 1)
                    return FailStep(Text("STRING_CONST.filecmd.batch.error.projectAlone"), path);
                return LoadProject(path);
            }
        }
        // Starting at 1 x 1 keeps a zero size from reaching SetSize.
        int32_t width = 1, height = 1;
        int total = 0;
        bool alpha = false;
        for (const std::string& path : command_.inputs) {
            TInput input;
            input.path = path;
            if (!Probe(input)) return false;
            // Inputs take consecutive frames: a 3-frame GIF then a PNG give 1-3 and 4-4, total 4.
            if (input.frames < 1) input.frames = 1;
            input.first = total + 1;
            input.last = total + input.frames;
            total += input.frames;
            if (total > kMaxFrames)
                return FailStep(Text("STRING_CONST.filecmd.batch.error.tooManyFrames"), path);
            // The project takes the largest width and height among the inputs, and an alpha layer
            // when any input has one.
            width = std::max(width, input.width);
            height = std::max(height, input.height);
            alpha = alpha || input.alpha;
            inputs_.push_back(input);
        }
        project_ = manager_.NewProject();
        // SetSize creates all total frames at once; any failure here is reported as lack of
        // memory.
        if (!project_ || !project_->SetSize(width, height, total) ||
            (alpha && !project_->EnableAlpha(true, false, 8)))
            return FailStep(Text("STRING_CONST.filecmd.error.noMemory"), {});
        for (const TInput& input : inputs_) {
            progress_.Begin(input.path);
            std::string error;
            // -1 stands for no transparent index reported by the file.
            int32_t transparent = -1;
            if (input.animation) {
                TAnimationFileAccessor* accessor =
                    registry_.FindAnimationAccessor(input.typeKey, true, false);
                Prepare(*accessor, input.path, project_);
                accessor->reduction = Reduction();
                // The header is read again because Prepare reset the accessor after Probe.
                if (!accessor->ReadOwnInfo(error)) return FailStep(error, input.path);
                // Zero-based frame offset: an input starting at frame 4 is written from offset 3.
                accessor->frameOffset = input.first - 1;
                accessor->count = input.frames;
                if (!accessor->Read(*project_->Animation(kLayerColour),
                                    alpha ? project_->Animation(kLayerAlpha) : nullptr, error))
                    return FailStep(error, input.path);
                transparent = accessor->GetTransparentColor();
            } else {
                TImageFileAccessor* accessor = registry_.FindImageAccessor(input.typeKey, true, false);
                Prepare(*accessor, input.path, project_);
                accessor->reduction = Reduction();
                if (!accessor->ReadOwnInfo(error)) return FailStep(error, input.path);
                // A single picture fills the one frame that Load gave it.
                if (!accessor->Read(*project_->ColorFrame(input.first),
                                    alpha ? project_->AlphaFrame(input.first) : nullptr, error))
                    return FailStep(error, input.path);
                transparent = accessor->GetTransparentColor();
            }
            // Only the first input reporting an index in 0..255 sets the transparent colour; once
            // enabled, later inputs' indices are ignored.
            if (transparent >= 0 && transparent <= 255 && !project_->TransparencyEnabled()) {
                project_->transparentColor = uint8_t(transparent);
                project_->SetTransparency(true);
            }
        }
        progress_.Finish();
        // Records whether all frames 1..count now share one palette.
        project_->SetEqualPalettes(
            kLayerColour, project_->Animation(kLayerColour)->PalettesEqual(1, project_->FrameCount()));
        return true;
    }

    bool LoadProject(const std::string& path) {
        project_ = manager_.NewProject();
        // The load result separates a fatal error, which stops the run, from parts that failed but
        // still leave a usable project.
        const TProjectLoadResult result = LoadProjectFile(path, *project_, {&manager_, {&brushes_}});
        if (!result.Ok()) return FailStep(result.fatal, path);
        // Parts that could not be read leave the project as the editor would open it; say which.
        for (const std::string& part : result.parts)
            std::fprintf(err_, "quillet: %s\n", WithPath(part, path).c_str());
        // The whole project counts as one input so --frames and --info treat it like any other.
        TInput input;
        input.path = path;
        input.typeKey = "qlp";
        input.animation = true;
        input.width = project_->Width();
        input.height = project_->Height();
        input.frames = project_->FrameCount();
        input.alpha = project_->AlphaEnabled();
        input.first = 1;
        input.last = input.frames;
        inputs_.push_back(input);
        return true;
    }

    // ExtensionOf lower-cases, so FILE.QLP counts as a project target too.
    static bool IsProjectTarget(const std::string& path) { return ExtensionOf(path) == "qlp"; }

    // Everything a later step could refuse is refused before the first file is written: frame ranges,
    // formats, one-picture formats given several frames, and the palette files (read here once).
    bool Check() {
        // Tracks the frame count the earlier steps will leave: 10 frames then --frames 2-4 gives
        // 3, so a later --save-as x.png is refused here.
        int count = project_->FrameCount();
        for (size_t i = 0; i < command_.steps.size(); ++i) {
            const TBatchStep& step = command_.steps[i];
            TImageFileAccessor* image = nullptr;
            TAnimationFileAccessor* animation = nullptr;
            switch (step.kind) {
            case TBatchStepKind::Frames:
                if (step.first < 1 || step.last < step.first || step.last > count)
                    return FailStep(Text("STRING_CONST.filecmd.batch.error.frameRange",
                                         {step.argument, std::to_string(count)}),
                                    {});
                count = step.last - step.first + 1;
                break;
            case TBatchStepKind::Palette:
                // Keyed by step index so RunStep finds the palette belonging to the same step.
                if (!ReadPaletteFile(step.argument, palettes_[i])) return false;
                break;
            case TBatchStepKind::SaveAs:
                // A project file holds any number of frames, so it needs no format check.
                if (IsProjectTarget(step.argument) && command_.formatKey.empty()) break;
                if (!ResolveSaveAs(step.argument, count, image, animation)) return false;
                // After ResolveSaveAs an image accessor remains with several frames only when its
                // format has no animation accessor.
                if (image && count != 1)
                    return FailStep(Text("STRING_CONST.filecmd.batch.error.oneFrame",
                                         {image->GetTypeKey(), std::to_string(count)}),
                                    step.argument);
                break;
            case TBatchStepKind::SaveFrames: {
                std::string prefix, extension;
                // Only the format is tested here; the prefix and extension are worked out again
                // when the step runs.
                if (!SeriesFormat(step.argument, prefix, extension, image)) return false;
                break;
            }
            default:
                break;
            }
        }
        return true;
    }

    // The index is passed so a Palette step finds the palette Check read for it.
    bool RunStep(const TBatchStep& step, size_t index) {
        switch (step.kind) {
        case TBatchStepKind::Frames:
            return SelectFrames(step);
        case TBatchStepKind::Colors:
            return ReduceColours(step.colours);
        case TBatchStepKind::Palette:
            RemapAllFrames(palettes_[index]);
            return true;
        case TBatchStepKind::SaveAs:
            return SaveAs(step.argument);
        case TBatchStepKind::SaveFrames:
            return SaveFrames(step.argument);
        case TBatchStepKind::Info:
            PrintInfo();
            return true;
        }
        return true;
    }

    bool SelectFrames(const TBatchStep& step) {
        const int count = project_->FrameCount();
        // The range is tested against the real count as well as in Check.
        if (step.first < 1 || step.last < step.first || step.last > count)
            return FailStep(
                Text("STRING_CONST.filecmd.batch.error.frameRange", {step.argument, std::to_string(count)}),
                {});
        // Frames after the range are deleted from the end, then those before it downwards, so each
        // deletion leaves the numbers still to delete unchanged: with 10 frames and 3-5, frames
        // 10..6 then 2 and 1 go, leaving 3.
        for (int n = count; n > step.last; --n)
            project_->DeleteFrame(n);
        for (int n = step.first - 1; n >= 1; --n)
            project_->DeleteFrame(n);
        for (TInput& input : inputs_) {
            // Ranges are shifted and cut to the kept frames: with 3-5 kept, an input on 1-4
            // becomes 1-2, one on 6-10 becomes 4-3 and one on 1-2 becomes 1-0, both empty.
            input.first = std::max(input.first, step.first) - step.first + 1;
            input.last = std::min(input.last, step.last) - step.first + 1;
        }
        return true;
    }

    // Every frame of the colour layer onto `palette`; the transparent index follows its colour.
    void RemapAllFrames(const TPaletteEntries& palette) {
        TAnimation& frames = *project_->Animation(kLayerColour);
        progress_.Begin(Text("STRING_CONST.filecmd.batch.progress.remap"));
        // Every frame is remapped with the transparent index as it was before the remap.
        int transparent = project_->transparentColor;
        for (int n = 1; n <= frames.Count(); ++n) {
            TFrame& frame = *frames.Frame(n);
            frame.SetPalette(palette, false, false);
            // The returned index is where the transparent colour landed in the new palette.
            const int moved = frame.ApplyPaletteChange(command_.dither, transparent);
            // All frames get the same palette, so frame 1's result serves as the project's
            // transparent index.
            if (n == 1) project_->transparentColor = uint8_t(moved);
            // Widened to 64 bits before multiplying; frame 3 of 7 shows 42.
            progress_.SetPercent(int(int64_t(n) * 100 / frames.Count()));
        }
        progress_.Finish();
        // Every frame now has the given palette, so the palettes are marked equal.
        project_->SetEqualPalettes(kLayerColour, true);
    }

    bool ReduceColours(int colours) {
        TPaletteEntries palette{};
        progress_.Begin(Text("STRING_CONST.filecmd.batch.progress.reduce"));
        // One palette of the requested size is built over all frames of the colour layer, then
        // applied by RemapAllFrames.
        const TColourResult result = BuildOptimizedPalette(
            *project_->Animation(kLayerColour), 1, project_->FrameCount(), colours, true, true, palette);
        // Progress ends before any error so the message starts on a clean line.
        progress_.Finish();
        if (!result.Ok()) return FailStep(result.error, {});
        RemapAllFrames(palette);
        return true;
    }

    bool ReadPaletteFile(const std::string& path, TPaletteEntries& palette) {
        std::string error;
        // A palette file format is tried first; otherwise an image that can carry a palette is
        // used.
        if (TPaletteFileAccessor* accessor = registry_.FindPaletteAccessorForFile(path, error)) {
            if (!accessor->ReadPalette(path, palette, error)) return FailStep(error, path);
        } else {
            if (!error.empty()) return FailStep(error, path);
            TImageFileAccessor* image = registry_.FindImageAccessorForFile(path, error);
            if (!error.empty()) return FailStep(error, path);
            if (!image || !image->CanProvidePalette())
                return FailStep(Text("STRING_CONST.filecmd.error.noPaletteData"), path);
            // Only the header is read, with no project, to take its palette.
            Prepare(*image, path, nullptr);
            if (!image->ReadOwnInfo(error)) return FailStep(error, path);
            // An image of a format that can carry a palette may still lack one, which is refused
            // here.
            if (!image->HasPaletteData())
                return FailStep(Text("STRING_CONST.filecmd.error.noPaletteData"), path);
            palette = image->GetPalette();
        }
        return true;
    }

    // The accessor that writes `path`: --format first, else the file's extension.
    bool ResolveSaveFormat(const std::string& path, const std::string& extension, TImageFileAccessor*& image,
                           TAnimationFileAccessor*& animation) {
        image = nullptr;
        animation = nullptr;
        // --format overrides the extension; when its key names both an image and an animation
        // format, the image accessor wins.
        if (!command_.formatKey.empty()) {
            image = registry_.FindImageAccessor(command_.formatKey, false, true);
            if (!image) animation = registry_.FindAnimationAccessor(command_.formatKey, false, true);
        } else {
            // Without --format the extension is mapped to an image key first; only when that gives
            // no writer is the first writable animation whose extension matches taken.
            const std::string key = ImageKeyForExtension(extension);
            if (!key.empty()) image = registry_.FindImageAccessor(key, false, true);
            for (TAnimationFileAccessor* candidate : registry_.WritableAnimations())
                if (!image && !animation && Lower(candidate->GetExtension()) == extension)
                    animation = candidate;
        }
        if (image || animation) return true;
        // The message names the extension, which with --format is the one from the path.
        return FailStep(Text("STRING_CONST.filecmd.batch.error.noWriter", {extension}), path);
    }

    // The writer of a --save-as of `frames` frames: a format that is both image and animation (GIF)
    // saves several frames through its animation accessor.
    bool ResolveSaveAs(const std::string& path, int frames, TImageFileAccessor*& image,
                       TAnimationFileAccessor*& animation) {
        if (!ResolveSaveFormat(path, ExtensionOf(path), image, animation)) return false;
        // With one frame the image accessor stays in use.
        if (image && frames > 1)
            if (TAnimationFileAccessor* both =
                    registry_.FindAnimationAccessor(image->GetTypeKey(), false, true)) {
                image = nullptr;
                animation = both;
            }
        return true;
    }

    int32_t TransparentIndex() const {
        // -1 tells the writer there is no transparent index.
        return project_->TransparencyEnabled() ? int32_t(project_->transparentColor) : -1;
    }

    bool WriteFrame(TImageFileAccessor& accessor, const std::string& path, int n) {
        // The same accessor is reused for each file of a series, so it is prepared again for every
        // path, and the transparent index is set after Prepare so the reset comes first.
        Prepare(accessor, path, project_);
        accessor.SetTransparentColor(TransparentIndex());
        std::string error;
        if (!accessor.Write(*project_->ColorFrame(n),
                            project_->AlphaEnabled() ? project_->AlphaFrame(n) : nullptr, error))
            return FailStep(error, path);
        return true;
    }

    bool SaveAs(const std::string& path) {
        // Without --format a .qlp target writes a project file; with --format the format key
        // decides.
        if (IsProjectTarget(path) && command_.formatKey.empty()) {
            progress_.Begin(path);
            // SaveProjectFile returns an empty string on success.
            const std::string error = SaveProjectFile(*project_, path, {&manager_, {&brushes_}});
            progress_.Finish();
            return error.empty() ? true : FailStep(error, path);
        }
        TImageFileAccessor* image = nullptr;
        TAnimationFileAccessor* animation = nullptr;
        // The writer is chosen for the current frame count, as Check did with its tracked count.
        if (!ResolveSaveAs(path, project_->FrameCount(), image, animation)) return false;
        progress_.Begin(path);
        if (image) {
            // An image writer stores one picture, so more frames are refused.
            if (project_->FrameCount() != 1)
                return FailStep(Text("STRING_CONST.filecmd.batch.error.oneFrame",
                                     {image->GetTypeKey(), std::to_string(project_->FrameCount())}),
                                path);
            const bool ok = WriteFrame(*image, path, 1);
            progress_.Finish();
            return ok;
        }
        Prepare(*animation, path, project_);
        std::string error;
        const bool ok =
            animation->Write(*project_->Animation(kLayerColour),
                             project_->AlphaEnabled() ? project_->Animation(kLayerAlpha) : nullptr, error);
        progress_.Finish();
        return ok ? true : FailStep(error, path);
    }

    // prefix0001.ext, prefix0002.ext...; an image extension on the prefix names the format and stays last.
    bool SeriesFormat(const std::string& prefixArgument, std::string& prefix, std::string& extension,
                      TImageFileAccessor*& image) {
        // "out/walk.bmp" gives prefix "out/walk" and "bmp"; "out/walk" gives "png"; "out/v1.2"
        // keeps its whole name as prefix with "png", since "2" is no image extension, giving
        // out/v1.20001.png.
        prefix = prefixArgument;
        extension = ExtensionOf(prefix);
        if (!extension.empty() && !ImageKeyForExtension(extension).empty())
            prefix.resize(prefix.size() - extension.size() - 1);
        else
            extension = "png";
        TAnimationFileAccessor* animation = nullptr;
        // The original argument is passed for error messages together with the chosen extension.
        if (!ResolveSaveFormat(prefixArgument, extension, image, animation)) return false;
        // An animation writer cannot write one file per frame.
        if (!image)
            return FailStep(Text("STRING_CONST.filecmd.batch.error.seriesNeedsImage"), prefixArgument);
        // With --format the files take that format's own extension instead.
        if (!command_.formatKey.empty()) extension = image->GetExtension();
        return true;
    }

    bool SaveFrames(const std::string& prefixArgument) {
        std::string prefix, extension;
        TImageFileAccessor* image = nullptr;
        if (!SeriesFormat(prefixArgument, prefix, extension, image)) return false;
        const int count = project_->FrameCount();
        progress_.Begin(prefix);
        for (int n = 1; n <= count; ++n) {
            char number[16];
            // Four digits, zero padded: frame 12 gives prefix0012.ext.
            std::snprintf(number, sizeof number, "%04d", n);
            // The first failed frame ends the step; files already written stay.
            if (!WriteFrame(*image, prefix + number + "." + extension, n)) return false;
            progress_.SetPercent(int(int64_t(n) * 100 / count));
        }
        progress_.Finish();
        return true;
    }

    void PrintInfo() {
        for (const TInput& input : inputs_) {
            // Marks every palette index used by the input's pixels, counted as "colors".
            std::array<bool, 256> used{};
            std::string delays;
            // The input's range after any --frames step; when it was dropped entirely the loop
            // does nothing.
            for (int n = input.first; n <= input.last; ++n) {
                const TFrame& frame = *project_->ColorFrame(n);
                const uint8_t* pixels = frame.Pixels();
                for (int64_t i = 0; i < frame.PixelCount(); ++i)
                    used[pixels[i]] = true;
                if (!delays.empty()) delays += ",";
                // Delays come from the project's frame times, comma separated in frame order.
                delays += std::to_string(project_->FrameTime(n));
            }
            // FNV-1a over the 768 RGB bytes of the input's first frame.
            uint64_t hash = 0xcbf29ce484222325ULL;
            const int frameCount = std::max(0, input.last - input.first + 1);
            // An input with no frames left prints an empty palette_hash, no delays and 0 colours.
            if (frameCount > 0)
                for (const TPaletteEntry& entry : project_->ColorFrame(input.first)->Palette())
                    for (uint8_t byte : {entry.red, entry.green, entry.blue})
                        hash = (hash ^ byte) * 0x100000001b3ULL;
            char hex[20];
            std::snprintf(hex, sizeof hex, "%016" PRIx64, hash);
            // Width, height and format are the input's own as read, not the project's.
            std::fprintf(out_,
                         "{\"file\":%s,\"format\":%s,\"width\":%d,\"height\":%d,\"frames\":%d,\"colors\":%d,"
                         "\"delays\":[%s],\"alpha\":%s,\"palette_hash\":\"%s\"}\n",
                         JsonString(input.path).c_str(), JsonString(input.typeKey).c_str(), int(input.width),
                         int(input.height), frameCount, int(std::count(used.begin(), used.end(), true)),
                         delays.c_str(), input.alpha ? "true" : "false", frameCount > 0 ? hex : "");
        }
        std::fflush(out_);
    }

    // Held by reference; RunBatchCommand keeps the command alive for the whole run.
    const TBatchCommand& command_;
    std::FILE* out_;
    std::FILE* err_;
    TerminalProgress progress_;
    // A registry of its own for the run, so accessors prepared here serve only this project.
    TFileAccessorManager registry_;
    TProjectManager manager_;
    TProjectBrushesMember brushes_; // the project's brush container inside project files
    TProject* project_ = nullptr;
    // Filled by Load or LoadProject in input order; PrintInfo prints them in that order.
    std::vector<TInput> inputs_;
    std::map<size_t, TPaletteEntries> palettes_; // by step index
};

} // namespace

// Maps an extension to a writable image format key, checking type keys before extensions: "JPEG"
// is lowered and aliased to "jpg" first, and an empty result means no image writer.
std::string ImageKeyForExtension(const std::string& extensionIn) {
    std::string extension = Lower(extensionIn);
    if (extension == "jpeg" || extension == "jpe") extension = "jpg";
    // Built on the first call and kept for the rest of the process.
    static const TFileAccessorManager* registry = new TFileAccessorManager();
    for (TImageFileAccessor* accessor : registry->WritableImages())
        if (accessor->GetTypeKey() == extension) return extension;
    for (TImageFileAccessor* accessor : registry->WritableImages())
        if (Lower(accessor->GetExtension()) == extension) return accessor->GetTypeKey();
    return {};
}

std::string BatchUsage() {
    return "Usage: quillet -b|--batch [options] INPUT... [steps]\n"
           "\n"
           "Reads the inputs (any readable image or animation; several files become frames in the\n"
           "order given) into one project, then runs the steps in the order given:\n"
           "  --frames A-B        keep frames A to B (1-based; a single number keeps one frame)\n"
           "  --colors N          reduce every frame to one optimised palette of N colours (1..256)\n"
           "  --palette FILE      remap every frame onto the palette of FILE (palette file or image)\n"
           "  --save-as FILE      save; the format comes from the extension or --format\n"
           "                      (FILE.qlp writes a project file; a project file is read as the only input)\n"
           "  --save-frames PREFIX  save each frame as PREFIX0001.png, PREFIX0002.png, ...\n"
           "                      (PREFIX.ext picks the format: out/walk.bmp gives out/walk0001.bmp)\n"
           "  --info              one JSON object per input on standard output\n"
           "Settings for the whole run:\n"
           "  --dither none|fs    error diffusion (Floyd-Steinberg) when colours are reduced\n"
           "  --format KEY        the format key of every save (png, png24, bmp, bmp24, pcx, jpg, gif, flc)\n"
           "                      also: tga, tga24, ico, ani, cut, gbcel (ani: 32 x 32 frames only),\n"
           "                      avi, sbmp and spng (a BMP or PNG strip with its .asd layout file)\n"
           "  --version, --help\n";
}

std::string ParseBatchArguments(const std::vector<std::string>& args, TBatchCommand& command) {
    // Advances i past the value and returns it, or null when the option is the last argument; the
    // next argument is taken whatever it looks like.
    auto need = [&](size_t& i) -> const std::string* {
        if (i + 1 >= args.size()) return nullptr;
        return &args[++i];
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The mode flag itself is skipped wherever it stands.
        if (a == "-b" || a == "--batch") continue;
        if (a == "--version") {
            command.version = true;
        } else if (a == "-h" || a == "--help") {
            command.help = true;
        } else if (a == "--info") {
            // Info is a step, so its position decides which state it prints.
            command.steps.push_back({TBatchStepKind::Info, {}});
        } else if (a == "--frames" || a == "--colors" || a == "--palette" || a == "--save-as" ||
                   a == "--save-frames" || a == "--dither" || a == "--format") {
            const std::string* value = need(i);
            // An empty value counts as missing.
            if (!value || value->empty()) return Text("STRING_CONST.filecmd.batch.error.missingValue", {a});
            TBatchStep step;
            step.argument = *value;
            if (a == "--frames") {
                // "3-7" splits at the first dash; "3" is both ends; "3-" and "-3" leave an empty
                // side, which ParseInt refuses.
                const size_t dash = value->find('-');
                const std::string first = value->substr(0, dash);
                const std::string last = dash == std::string::npos ? first : value->substr(dash + 1);
                if (!ParseInt(first, step.first) || !ParseInt(last, step.last))
                    return Text("STRING_CONST.filecmd.batch.error.badValue", {a, *value});
                step.kind = TBatchStepKind::Frames;
            } else if (a == "--colors") {
                if (!ParseInt(*value, step.colours) || step.colours < 1 || step.colours > 256)
                    return Text("STRING_CONST.filecmd.batch.error.badValue", {a, *value});
                step.kind = TBatchStepKind::Colors;
            } else if (a == "--dither") {
                if (*value != "none" && *value != "fs")
                    return Text("STRING_CONST.filecmd.batch.error.badValue", {a, *value});
                // Dither and format are settings, not steps: the last one given wins and applies
                // to the whole run wherever it stands.
                command.dither = *value == "fs";
                continue;
            } else if (a == "--format") {
                command.formatKey = *value;
                continue;
            } else {
                step.kind = a == "--palette"   ? TBatchStepKind::Palette
                            : a == "--save-as" ? TBatchStepKind::SaveAs
                                               : TBatchStepKind::SaveFrames;
            }
            command.steps.push_back(step);
        } else if (a.size() > 1 && a[0] == '-') {
            return Text("STRING_CONST.filecmd.batch.error.unknownOption", {a});
        } else {
            command.inputs.push_back(a);
        }
    }
    return {};
}

int RunBatchCommand(const TBatchCommand& command, std::FILE* out, std::FILE* err) {
    // Help comes before version, and both end the run before any input is read.
    if (command.help) {
        std::fputs(BatchUsage().c_str(), out);
        return 0;
    }
    if (command.version) {
        std::fprintf(out, "%s %s\n", kProductName, kVersion);
        return 0;
    }
    return TBatchRun(command, out, err).Run();
}

} // namespace quillet
