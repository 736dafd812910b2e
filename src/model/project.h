// One open document: the colour animation and its optional alpha animation kept in step, the frame
// times, two sets of gradients, the selection mask with its snapshot and previous mask, the stencil,
// the drawing aids, the light-table layers, the display grids and the export and view options.
//
// Parts that belong to libraries above the model (undo history, brush container, bitmap font, pattern
// processor, symmetry, tile-map engine) are owned here through TAttached slots: the library that
// defines the type creates the object and hands it over together with its destroy function, so this
// library never needs the complete type.
#pragma once

#include "model/animation.h"
#include "model/boolean_map.h"
#include "model/gradient.h"
#include "model/image_data.h"
#include "model/palette.h"
#include "model/project_settings.h"
#include "model/stencil.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quillet {

class TProject;
class TProjectManager;

// Owned parts whose types live in higher libraries (see the file comment).
class TUndo;
class TBrushContainer;
class TBitmapFont;
class TPatternDrawProcessor;
class TTileMapEngine;

// What a project needs from the layers above it. The shell installs one; without it (batch mode,
// tests) every hook does nothing.
// How reading a previous-mask file ended; anything but Restored leaves the mask as it was.
enum class TPreviousMaskRead { Restored, OtherSize, NoMemory, Failed };

class IProjectHost {
public:
    virtual ~IProjectHost() = default;
    // The process-wide palette that mirrors the current frame; null when there is none.
    virtual TPalette* CurrentPalette() { return nullptr; }
    // The project's modified flag was set or cleared.
    virtual void ProjectModified(int projectId) {}
    // The display time of the frame that became current.
    virtual void ShowFrameTime(int milliseconds) {}
    // Reduces a true-colour picture to a new 256-colour palette (the second smooth resize mode).
    // False when no reducer is available or it failed; the resize then keeps each frame's palette.
    virtual bool ReduceToNewPalette(const RgbaImage& picture, IndexedImage& frame, bool dither) {
        return false;
    }
    // Gives a newly created project the members that live above the model (undo history, brushes...).
    virtual void AttachParts(TProject& project) {}
    // The tile-map engine of a tile-map project follows its frames, size and work area.
    virtual void TileMapFrameInserted(TProject& project, int n) {}
    virtual void TileMapFrameDeleted(TProject& project, int n) {}
    virtual void TileMapFrameCountChanged(TProject& project) {}
    virtual void TileMapResized(TProject& project) {}
    virtual void TileMapCropped(TProject& project, const TRectangle& rect) {}
    virtual void TileMapSaveArea(TProject& project, int frame, const TRectangle& area) {}
    virtual void TileMapRestoreArea(TProject& project, const TRectangle& area) {}
    // Keeps a mask that is being switched off in a new private file; the file's name, or empty when it could
    // not be written (nothing is left behind then). Without a host that stores files, no previous mask is kept.
    virtual std::string WritePreviousMask(int projectId, const TBooleanMap& mask) { return {}; }
    // Reads a file written by WritePreviousMask into `mask`, which has the size the project has now.
    virtual TPreviousMaskRead ReadPreviousMask(const std::string& path, TBooleanMap& mask) {
        return TPreviousMaskRead::Failed;
    }
    // Tile width and height of a tile-map project (crops snap to them).
    virtual TPoint TileSize(const TProject& project) { return {16, 16}; }
};

// What the project tells its undo history; the library that attaches the history installs it with
// the history.
class IProjectHistoryLink {
public:
    virtual ~IProjectHistoryLink() = default;
    // Before an alpha layer switch; false when it cannot be recorded (already reported): the switch
    // is refused.
    virtual bool BeforeAlphaSwitch(bool on, int alphaBits) = 0;
    // After it; switched is false when the switch failed, and the record is dropped.
    virtual void AfterAlphaSwitch(bool switched) = 0;
    // The modified flag was cleared: the project as it is now is the saved state (every save, a
    // fresh or freshly loaded project), so undoing away from here makes it modified again.
    virtual void MarkSaved() = 0;
};

// Installs the host (null for none); returns the previous one.
IProjectHost* SetProjectHost(IProjectHost* host);
IProjectHost& ProjectHost();

// The project file extension.
inline constexpr const char* kProjectExtension = ".qlp";

// Project types.
enum : uint8_t {
    kProjectUnspecified = 0,
    kProjectAnimatedGif = 1,
    kProjectCursor = 2,
    kProjectIcon = 3,
    kProjectTileMap = 4,
    kProjectBitmapFont = 5,
};

// Layers: 0 follows the layer selector, 1 colour, 2 alpha.
enum : int { kLayerSelected = 0, kLayerColour = 1, kLayerAlpha = 2 };

// Resize modes: nearest neighbour, smooth onto the own palette, smooth onto a new palette, then the
// canvas changes with their anchors (top-left ... bottom-right, row by row).
enum : int {
    kResizeNearest = 0,
    kResizeSmooth = 1,
    kResizeSmoothNewPalette = 2,
    kResizeCanvasTopLeft = 3,
    kResizeCanvasBottomRight = 11,
};

class TProject final : public IAnimationOwner, public IPaletteProjectLink {
public:
    static constexpr int kGradientCount = 64;
    static constexpr int kFrameTimeSlots = 10000;
    // Palette follow mode in which choosing a frame loads its palette into the process-wide palette.
    static constexpr uint8_t kFollowFramePalette = 5;

    TProject();
    ~TProject() override;
    TProject(const TProject&) = delete;
    TProject& operator=(const TProject&) = delete;

    // ---- identity, name, modified state
    int32_t Id() const { return projectId_; }
    const std::string& FileName() const { return fileName_; }
    // Names ending in ".qlp" are kept whole, others by their file-name part. Light-table layers of the
    // manager's projects that show this project take the new name.
    void SetFileName(const std::string& name);
    std::string DisplayName() const;
    // Clearing it marks the saved state in the undo history.
    void SetModified(bool value);
    // The modified flag, or the brush container's (reported through brushesModified).
    bool IsModified() const;
    std::function<bool()> brushesModified;
    TProjectManager* Manager() const { return manager_; }

    // ---- size and frames
    // Of the colour animation; with patternCell and pattern repetition active, of the pattern cell.
    int32_t Width(bool patternCell = false) const;
    int32_t Height(bool patternCell = false) const;
    int FrameCount() const { return colour_->Count(); }
    // 1 colour, 2 alpha (null while disabled), 0 the layer the selector names.
    TAnimation* Animation(int layer);
    const TAnimation* Animation(int layer) const;
    // Frame n with wrap-around (n above the count or below 1 wraps into 1..count); AlphaFrame is null
    // while alpha is disabled. Slot 0 is not reachable here: 0 wraps to the last frame.
    TFrame* ColorFrame(int n);
    TFrame* AlphaFrame(int n);
    int WrapFrameNumber(int n) const;
    int CurrentFrame() const { return currentFrame_; }
    // Ignored outside 1..count.
    void SetCurrentFrame(int n);

    // Frame times in milliseconds by frame number (slot 0 belongs to the spare frame).
    int FrameTime(int n) const;
    void SetFrameTime(int n, int milliseconds);

    // Frame operations act on both layers while alpha is enabled. One that fails leaves both layers
    // (and the frame times) as they were, except where noted.
    bool SetFrameCount(int count, bool copyPrevious, bool report);
    bool InsertFrame(int n);
    void DeleteFrame(int n);
    void CopyFrame(int source, int target, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void SwapFrames(int a, int b);
    void ScrollLeft(int n);
    void ScrollRight(int n);
    void ScrollUp(int n);
    void ScrollDown(int n);
    void ReverseFrames(int first, int last);
    void MirrorFrames(int first, int last, bool horizontal);
    // Sizes both layers and gives them count cleared frames; on failure both fall back to one 32 x 32
    // frame and the result is false.
    bool SetSize(int32_t width, int32_t height, int count);
    // See kResize*. Refused (false, nothing changed) when the memory estimate is not below the free
    // memory, when the size is outside 1..32768, or when the user cancels through the progress.
    bool Resize(int32_t width, int32_t height, bool dither, int mode);
    // Bytes a resize to width x height in mode would need (64-bit).
    uint64_t ResizeMemoryNeeded(int32_t width, int32_t height, int mode) const;
    // Crops every frame of both layers (spare frames included) to the normalised, clipped rectangle.
    // False when nothing was cropped (whole image, empty, no memory, cancelled).
    bool Crop(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    // ---- spare frames and working copies
    bool EnsureSpareFrames();
    void FreeSpareFrames();
    bool HasSpareFrames() const;
    bool CopyCurrentToSpare();
    bool CopySpareToCurrent();
    void SwapCurrentWithSpare();
    bool TakeWorkingCopy(bool on);
    bool HasWorkingCopy() const;
    TFrame* WorkingCopy(int layer);

    // ---- work buffers (process-wide, sized to this project)
    TFrame* WorkFrame(int layer);
    void SaveAreaToWork(int frame, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool withPalettes);
    void RestoreAreaFromWork(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    // ---- mask, snapshot, previous mask, stencil
    bool EnableMask(bool on);
    bool HasMask() const { return mask_ != nullptr; }
    TBooleanMap* GetMask() { return mask_.get(); }
    // First call copies the whole mask, later calls only rect. False without a mask or memory.
    bool SnapshotMask(const TRectangle& rect);
    void RestoreMaskArea(const TRectangle& rect);
    bool HasMaskSnapshot() const { return maskSnapshot_ != nullptr; }
    const TBooleanMap* MaskSnapshot() const { return maskSnapshot_.get(); }
    // Reads the previous mask back into the current mask when the sizes agree; a file of another size
    // is deleted and the mask stays. False when nothing was restored.
    bool RestorePreviousMask();
    const std::string& PreviousMaskFile() const { return previousMaskFile_; }
    TStencil& Stencil() { return stencil_; }

    // ---- alpha layer
    bool AlphaEnabled() const { return alphaEnabled_; }
    bool AlphaActive() const { return alphaActive_; }
    void SetAlphaActive(bool on) { alphaActive_ = on; }
    bool EnableAlpha(bool on, bool recordUndo, int alphaBits);
    void SetAlphaBits(int bits);
    void SetTransparency(bool on);
    bool TransparencyEnabled() const { return transparencyEnabled_; }

    // ---- gradients and palettes
    TGradient& Gradient(int index);
    TGradient& GradientOf(int layer, int index);
    int CurrentGradient(int layer) const;
    void SetCurrentGradient(int layer, int index);
    bool EqualPalettes(int layer) const;
    void SetEqualPalettes(int layer, bool value);
    void SetFramePalette(int frame, int layer, bool thisFrameOnly, bool alsoAsPrevious, bool previousOnly,
                         const TPaletteEntries& entries);

    // ---- drawing helpers on frame n of the colour layer
    void DrawLine(int n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour, int mode);
    void DrawRectangle(int n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour, int mode);
    void DrawEllipse(int n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour);
    void FillRectangle(int n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour);

    // ---- light-table helpers (the manager resolves references to other projects)
    // Removes layer index (never the last one left) and, in the project it shows, the layers that show
    // this project.
    bool RemoveLightTableLayer(int index);
    bool MoveLightTableLayer(int index, bool up);
    // The project a layer shows: by id, else by file name; null when not open.
    TProject* ResolveLayer(int index);
    // True when the layer shows this project's current frame.
    bool LayerShowsCurrentFrame(int index);

    // ---- backups
    // Rotates the backup copies of the project file before a save: when the project was saved before,
    // autoBackupFiles > 0 and autoBackupTime minutes have passed since the last rotation (the first
    // rotation is not delayed). name-backup#k.qlp takes name-backup#(k-1).qlp, #1 takes the project
    // file; missing sources are skipped. Returns an error text (empty = success or nothing to do).
    std::string RotateAutoBackups();
    static std::string BackupName(const std::string& projectFile, int k);

    // ---- attached parts (see the file comment)
    TUndo* Undo() const { return undo_.get(); }
    // Replacing the history drops the link that came with the old one.
    void SetUndo(TAttached<TUndo> undo) {
        historyLink_ = nullptr;
        undo_ = std::move(undo);
    }
    void SetHistoryLink(IProjectHistoryLink* link) { historyLink_ = link; }
    TBrushContainer* Brushes() const { return brushes_.get(); }
    void SetBrushes(TAttached<TBrushContainer> brushes) { brushes_ = std::move(brushes); }
    TBitmapFont* BitmapFont() const { return bitmapFont_.get(); }
    void SetBitmapFont(TAttached<TBitmapFont> font) { bitmapFont_ = std::move(font); }
    TPatternDrawProcessor* PatternProcessor() const { return patternProcessor_.get(); }
    void SetPatternProcessor(TAttached<TPatternDrawProcessor> processor) {
        patternProcessor_ = std::move(processor);
    }
    TTileMapEngine* TileMapEngine() const { return tileMapEngine_.get(); }
    void SetTileMapEngine(TAttached<TTileMapEngine> engine) { tileMapEngine_ = std::move(engine); }
    bool IsTileMap() const { return projectType == kProjectTileMap; }

    // ---- IAnimationOwner, IPaletteProjectLink
    const TBooleanMap* Mask() const override { return mask_.get(); }
    bool HoldsWorkingCopy() const override { return HasWorkingCopy(); }
    int BackgroundIndex() const override { return backgroundColor < 0 ? 0 : (backgroundColor & 0xFF); }
    TPalette* CurrentPalette() const override;
    TChannelDepths ChannelDepths() const override;
    bool EditingAlphaLayer() const override { return alphaEnabled_ && layerSelector == 0; }

    // ---- plain settings (read and written by the project file)
    uint8_t layerSelector = 1; // 1 colour layer edited, 0 alpha layer
    uint8_t paletteFollowMode = kFollowFramePalette;
    TLockGridSettings lockGrid;
    TPatternRepeat patternRepeat;
    int64_t lastAutoBackupTick = 0;
    bool autoBackupDone = false; // no rotation has happened yet in this session
    float zoomLevel = 1.0f;
    float zoomLevelAnimWindow = 1.0f;
    int32_t firstFrame = 1;
    int32_t lastFrame = 1;
    int32_t pixelWidth = 1;
    int32_t pixelHeight = 1;
    int32_t animPixelWidth = 1;
    int32_t animPixelHeight = 1;
    bool animAspectLinked = true;
    int32_t viewportTop = 0;
    int32_t viewportLeft = 0;
    uint8_t transparentColor = 0;
    bool useFps = false;
    bool saveLeastColors = false;
    bool saveTrueColorWithPalette = false;
    TChannelDepths depths; // red, green, blue, alpha bits and stretch
    int32_t hotSpotX = 0;
    int32_t hotSpotY = 0;
    bool loopGif = true;
    int32_t gifLoopCount = 0;
    bool optimizeGifColors = false;
    bool expandDelayForAvi = false;
    int32_t backgroundColor = -1; // -1: index 0
    int32_t autoBackupFiles = 0;
    int32_t autoBackupTime = 30; // minutes
    bool saved = false;          // written to a project file at least once
    TLightTableSettings lightTable;
    TDisplayGrids grids;
    std::string animationFile, animationFileType;
    std::string imageFile, imageFileType;
    int32_t animationStripRows = 0;
    uint8_t projectType = kProjectUnspecified;

private:
    friend class TProjectManager;
    struct Converted; // the new animations of a resize or crop, built before anything is replaced

    TGradient* GradientSet(int layer);
    int GradientLayer(int layer) const;
    void SetAlphaGradients(int bits);
    void GiveAlphaGreyPalettes(int levels);
    void ResetAlphaAnimation();
    void ClampCurrentFrame();
    void DropWorkingCopies();
    void DropMask();
    bool SavePreviousMask();
    void DeletePreviousMaskFile();
    // Replaces both animations by ones built elsewhere (resize, crop).
    void ReplaceAnimations(std::unique_ptr<TAnimation> colour, std::unique_ptr<TAnimation> alpha);

    std::string fileName_;
    bool modified_ = false;
    std::unique_ptr<TAnimation> colour_;
    bool alphaEnabled_ = false;
    std::unique_ptr<TAnimation> alpha_;
    int32_t currentFrame_ = 1;
    bool alphaActive_ = true;
    TAttached<TUndo> undo_;
    IProjectHistoryLink* historyLink_ = nullptr;
    std::array<TGradient, kGradientCount> colourGradients_{};
    int32_t currentColourGradient_ = 1;
    std::array<TGradient, kGradientCount> alphaGradients_{};
    int32_t currentAlphaGradient_ = 1;
    std::unique_ptr<TBooleanMap> mask_;
    std::string previousMaskFile_;
    std::unique_ptr<TBooleanMap> maskSnapshot_;
    TStencil stencil_;
    std::unique_ptr<TFrame> colourCopy_;
    std::unique_ptr<TFrame> alphaCopy_;
    std::unique_ptr<TFrame> thirdFrame_; // freed with the project; no operation fills it yet
    TAttached<TTileMapEngine> tileMapEngine_;
    bool transparencyEnabled_ = false;
    TAttached<TBrushContainer> brushes_;
    TAttached<TPatternDrawProcessor> patternProcessor_;
    bool equalPalettesColour_ = true;
    bool equalPalettesAlpha_ = true;
    int32_t projectId_ = 0;
    std::array<uint16_t, kFrameTimeSlots> frameTimes_{};
    TAttached<TBitmapFont> bitmapFont_;
    TProjectManager* manager_ = nullptr;
};

// The grey palette of an alpha frame with `levels` levels (2..256): entry i is grey i * 255 / (levels - 1).
TPaletteEntries GreyPalette(int levels);

} // namespace quillet
