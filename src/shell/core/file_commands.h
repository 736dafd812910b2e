// The File menu's load and save routines as plain code: the shell gives them its dialogs through
// IFileCommandHost, and tests script those. Each routine that changes an open project records one undo
// step through the project's history; messages and questions go through services().messages.
#pragma once

#include "formats/accessor.h"

#include <functional>
#include <string>
#include <vector>

namespace quillet {

class TAnimationFileAccessor;
class TFileAccessorManager;
class TProject;
class TProjectManager;

// The dialogs the routines show. Each returns false when the user cancels.
class IFileCommandHost {
public:
    virtual ~IFileCommandHost() = default;
    // An open dialog with the registry's filter ("description|pattern|..."); fills the chosen path.
    virtual bool AskOpenFile(const std::string& title, const std::string& filter, std::string& path) = 0;
    // A save dialog starting at `path` (folder + suggested name without extension) with `typeKey`
    // preselected; fills the chosen path and the chosen format's key.
    virtual bool AskSaveFile(const std::string& title, const std::string& filter, std::string& path,
                             std::string& typeKey) = 0;
    // The "Quantize Colors" dialog for true-colour files.
    virtual bool AskReduction(TReductionSettings& settings) = 0;
    // The palette the "Current Palette" choice of that dialog refers to.
    virtual TPaletteEntries CurrentPalette() { return {}; }
    // Pattern drawing blocks the commands that change the current project's frames.
    virtual bool PatternDrawingOn() const { return false; }
    virtual void AddRecentFile(const std::string& path) {}
    // A project a command is about to fill was just made: the shell gives it the stored defaults.
    virtual void ProjectCreated(TProject& project) {}
    // A project a command created became the current one.
    virtual void ProjectOpened(TProject& project) {}
};

// What a file dropped or named on the command line opens as: the animation formats are asked first,
// then the image formats. Palette files are no such kind: they come in through Load Palette only.
enum class TFileKind { None, Animation, Image };

// "Load Animation as single Images".
struct TLoadAsFramesParams {
    std::vector<std::string> files; // in the order the list shows them
    bool append = false;            // to the current project
    int32_t alignX = 0;
    int32_t alignY = 0;
};

// "Save as Image Series".
struct TSaveAsFramesParams {
    int first = 1;
    int last = 1;
    std::string folder;
    std::string prefix;
    std::string startIndex = "0000"; // its length is the width the numbers are padded to
    std::string typeKey = "png";
};

// Remembered for the whole run: the formats used last and the stored reduction settings.
struct TFileCommandMemory {
    std::string lastImageKey = "png";
    std::string lastAnimationKey = "flc";
    std::string lastPaletteKey = "rgbpal";
    TReductionSettings reduction;
    int untitledCounter = 0;
};

class TFileCommands {
public:
    TFileCommands(const TFileAccessorManager& registry, TProjectManager& projects, IFileCommandHost& host);

    TFileCommandMemory memory;

    // Each returns true when it did what it was asked (a cancelled dialog or a No answers false).
    TProject* LoadImage();                  // miLoadImage: a new project of the picture's size
    TProject* LoadImageFile(const std::string& path); // the same without the dialog
    bool ImportImage(TProject& project);    // miImportImage: into the current frame
    bool AppendImage(TProject& project);    // miAppendImage: into a new frame after the last
    TProject* LoadAnimation();              // LoadAnimation1
    TProject* LoadAnimationFile(const std::string& path);
    bool MergeAnimation(TProject& project); // MergeAnimation1: frames after the last one
    TProject* LoadAsFrames(const TLoadAsFramesParams& params, TProject* current); // LoadasFrames1
    bool SaveImage(TProject& project, bool askName);     // miSaveImage (false), SaveImage1 (true)
    bool SaveAnimation(TProject& project, bool askName); // SaveAnimation3 (false), SaveAnimation2 (true)
    bool SaveAsSingleImages(TProject& project,
                            const TSaveAsFramesParams& params); // SaveAnimationassingleImages1
    bool LoadPalette(TProject& project);                        // LoadPalette1
    bool LoadPaletteFile(TProject& project, const std::string& path);
    bool SavePalette(TProject& project);                        // SavePalette1
    // Load Palette's filter: the palette formats, the image formats that carry a palette, All Files.
    std::string LoadPaletteFilter() const;

    // "Untitled n": one count for every project the editor makes, by these commands or by New.
    std::string UntitledName();

    // Which kind of file the registry reads `path` as (None also when the file cannot be read).
    TFileKind ClassifyFile(const std::string& path) const;
    // Opens `path` the way the File menu's load commands do: animations and images as new projects.
    // Returns the kind it took the file for; None leaves the file to the caller (project files, and
    // the "Unknown File type!" of everything else).
    TFileKind OpenFile(const std::string& path);

private:
    bool ImportInto(TProject& project, int frame, const std::string& path, bool asAppend);
    // The reader for an animation file, its header read and the colour reduction settled (asked for
    // true-colour files); null after the error was shown or the reduction was cancelled.
    TAnimationFileAccessor* OpenAnimationAccessor(const std::string& path, bool merging);
    // The reduction a true-colour picture is read with: the stored settings with the current palette
    // filled in, or the palette file beside the picture when there is one.
    void SettleReduction(TImageFileAccessor& accessor);
    bool ReadImageInto(TImageFileAccessor& accessor, TProject& project, int frame, bool askReduction);
    bool AskOverwrite(const std::string& path);
    bool WriteFrame(TImageFileAccessor& accessor, TProject& project, int frame, const std::string& path);
    TProject* NewProject(int32_t width, int32_t height, int frames, bool alpha);
    void DropProject(TProject* project);

    const TFileAccessorManager& registry_;
    TProjectManager& projects_;
    IFileCommandHost& host_;
};

// The chosen format's extension is added when the name's extension differs from it; at most the
// first three characters after the last '.' are compared, in lower case (walk.jpeg + jpg gives
// walk.jpeg.jpg).
std::string WithFormatExtension(const std::string& path, const std::string& extension);
// The n-th name of an image series: folder (with a trailing '/') + prefix + n padded with leading
// zeros to the length of the start-index text. The start index text read as a number, 0 otherwise.
std::string SeriesFileName(const std::string& folder, const std::string& prefix,
                           const std::string& startIndex, int offset);
// True when the name's base (the name without its extension) ends in ".alpha" (walk.alpha.png).
bool IsAlphaCompanionName(const std::string& path);

} // namespace quillet
