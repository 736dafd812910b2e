// The remappable "next frame / square" modifier (tool modifier bits; default Alt), kept in the settings
// file and read by the preferences window and the toolbox alike. The every-frame modifier is the other
// one of Alt and Ctrl, so the two never coincide; any stored value but Ctrl reads as Alt.
#pragma once

namespace quillet {

class TSettingsStore;
struct TToolSettings;

int ReadFrameModifier(const TSettingsStore& store);
void WriteFrameModifier(TSettingsStore& store, int modifier);
void ApplyFrameModifier(TToolSettings& settings, int modifier);

} // namespace quillet
