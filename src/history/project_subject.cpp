/*
 * Adapts a TProject to IUndoSubject, so undo operations reach the project only through this
 * interface. Most members forward unchanged. Bit depths and transparency are packed into single
 * integers that operations can store and give back whole. AttachUndo creates the history with its
 * adapter, hands ownership to the project, and registers the same object as the project's history
 * link.
 */
#include "history/project_subject.h"

#include "history/undo.h"
#include "model/project.h"

#include <memory>

namespace quillet {

int32_t TProjectUndoSubject::ProjectId() const { return project_.Id(); }
int32_t TProjectUndoSubject::Width() const { return project_.Width(); }
int32_t TProjectUndoSubject::Height() const { return project_.Height(); }
int TProjectUndoSubject::FrameCount() const { return project_.FrameCount(); }
int TProjectUndoSubject::CurrentFrame() const { return project_.CurrentFrame(); }
TAnimation* TProjectUndoSubject::Animation(int layer) { return project_.Animation(layer); }
bool TProjectUndoSubject::AlphaEnabled() const { return project_.AlphaEnabled(); }
TFrame* TProjectUndoSubject::WorkFrame(int layer) { return project_.WorkFrame(layer); }
bool TProjectUndoSubject::EnsureSpareFrames() { return project_.EnsureSpareFrames(); }
bool TProjectUndoSubject::EqualPalettes(int layer) const { return project_.EqualPalettes(layer); }
void TProjectUndoSubject::SetEqualPalettes(int layer, bool value) { project_.SetEqualPalettes(layer, value); }

void TProjectUndoSubject::SetFramePalette(int frame, int layer, bool thisFrameOnly, bool alsoAsPrevious,
                                          bool previousOnly, const TPaletteEntries& entries) {
    project_.SetFramePalette(frame, layer, thisFrameOnly, alsoAsPrevious, previousOnly, entries);
}

// Packs one byte per channel: red in bits 0–7, green 8–15, blue 16–23, alpha 24–31, each masked to
// 8 bits. Example: red 5, green 6, blue 5, alpha 0 gives 0x00050605. SetBitDepths reverses this
// exactly for values 0..255.
uint32_t TProjectUndoSubject::BitDepths() const {
    const TChannelDepths& d = project_.depths;
    return uint32_t(d.alphaBits & 0xFF) << 24 | uint32_t(d.blueBits & 0xFF) << 16 |
           uint32_t(d.greenBits & 0xFF) << 8 | uint32_t(d.redBits & 0xFF);
}

void TProjectUndoSubject::SetBitDepths(uint32_t packed) {
    TChannelDepths& d = project_.depths;
    d.redBits = int(packed & 0xFF);
    d.greenBits = int((packed >> 8) & 0xFF);
    d.blueBits = int((packed >> 16) & 0xFF);
    d.alphaBits = int((packed >> 24) & 0xFF);
}

int TProjectUndoSubject::FrameTime(int n) const { return project_.FrameTime(n); }
void TProjectUndoSubject::SetFrameTime(int n, int milliseconds) { project_.SetFrameTime(n, milliseconds); }
bool TProjectUndoSubject::InsertFrame(int n) { return project_.InsertFrame(n); }
void TProjectUndoSubject::DeleteFrame(int n) { project_.DeleteFrame(n); }
void TProjectUndoSubject::SwapFrames(int a, int b) { project_.SwapFrames(a, b); }
void TProjectUndoSubject::ScrollLeft(int n) { project_.ScrollLeft(n); }
void TProjectUndoSubject::ScrollRight(int n) { project_.ScrollRight(n); }
void TProjectUndoSubject::ScrollUp(int n) { project_.ScrollUp(n); }
void TProjectUndoSubject::ScrollDown(int n) { project_.ScrollDown(n); }
void TProjectUndoSubject::ReverseFrames(int first, int last) { project_.ReverseFrames(first, last); }
void TProjectUndoSubject::MirrorFrames(int first, int last, bool horizontal) {
    project_.MirrorFrames(first, last, horizontal);
}
// The history replays the switch itself, so the project must not record it again.
bool TProjectUndoSubject::EnableAlpha(bool on, int alphaBits) { return project_.EnableAlpha(on, false, alphaBits); }
// Bit 8 holds the transparency switch and the low byte the transparent colour. Example: enabled
// with colour 12 gives 0x10C.
uint32_t TProjectUndoSubject::Transparency() const {
    return uint32_t(project_.TransparencyEnabled()) << 8 | project_.transparentColor;
}
// The colour is stored before the switch is applied, and any bits above bit 8 are ignored.
void TProjectUndoSubject::SetTransparency(uint32_t packed) {
    project_.transparentColor = uint8_t(packed & 0xFF);
    project_.SetTransparency((packed >> 8 & 1) != 0);
}
bool TProjectUndoSubject::Resize(int32_t width, int32_t height, bool dither, int mode) {
    return project_.Resize(width, height, dither, mode);
}
TBooleanMap* TProjectUndoSubject::Mask() { return project_.GetMask(); }
const TBooleanMap* TProjectUndoSubject::MaskSnapshot() const { return project_.MaskSnapshot(); }
bool TProjectUndoSubject::EnableMask(bool on) { return project_.EnableMask(on); }
bool TProjectUndoSubject::IsModified() const { return project_.IsModified(); }
void TProjectUndoSubject::SetModified(bool value) { project_.SetModified(value); }

namespace {

// The history and the adapter it points at, destroyed together with the project; it records the
// project's alpha switches and its saves.
class TProjectUndo final : public TUndo, public IProjectHistoryLink {
public:
    // Base classes are built before members, so TUndo gets the pointer while subject still owns
    // the object. Moving the unique_ptr afterwards does not move the object, so the pointer stays
    // valid.
    explicit TProjectUndo(std::unique_ptr<TProjectUndoSubject> subject)
        : TUndo(subject.get()), subject_(std::move(subject)) {}

    // These carry the project's link callbacks into TUndo's own recording of alpha switches and
    // saves.
    bool BeforeAlphaSwitch(bool on, int alphaBits) override { return BeginAlphaSwitch(on, alphaBits); }
    void AfterAlphaSwitch(bool switched) override { EndAlphaSwitch(switched); }
    void MarkSaved() override { TUndo::MarkSaved(); }

private:
    std::unique_ptr<TProjectUndoSubject> subject_;
};

} // namespace

// The deleter deletes through the TProjectUndo type, so the destructor that owns the subject runs
// whatever TUndo's own destructor is. The returned reference lives as long as the project keeps
// this history.
TUndo& AttachUndo(TProject& project) {
    auto* undo = new TProjectUndo(std::make_unique<TProjectUndoSubject>(project));
    project.SetUndo(TAttached<TUndo>(undo, TPartDeleter<TUndo>{[](TUndo* u) { delete static_cast<TProjectUndo*>(u); }}));
    // The same object serves as the IProjectHistoryLink the project calls on alpha switches and
    // saves.
    project.SetHistoryLink(undo);
    return *undo;
}

} // namespace quillet
