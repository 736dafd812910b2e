/*
 * Stores the frame modifier under Preferences/FrameModifier and copies it into the tool settings.
 * Every read, write and apply first passes the value through ValidModifier, so only Ctrl or Alt
 * leaves these functions.
 */
#include "shell/settings_ui/frame_modifier.h"

#include "drawing/framework.h"
#include "drawing/tool_state.h"
#include "shell/settings_ui/settings.h"

#include <QString>

namespace quillet {

namespace {
const QString kPreferences = QStringLiteral("Preferences");
const QString kFrameModifier = QStringLiteral("FrameModifier");

int ValidModifier(int modifier) {
    return modifier == kToolCtrl ? kToolCtrl : kToolAlt;
}
} // namespace

int ReadFrameModifier(const TSettingsStore& store) {
    return ValidModifier(store.ReadInt(kPreferences, kFrameModifier, kToolAlt));
}

void WriteFrameModifier(TSettingsStore& store, int modifier) {
    store.WriteInt(kPreferences, kFrameModifier, ValidModifier(modifier));
}

void ApplyFrameModifier(TToolSettings& settings, int modifier) {
    const int m = ValidModifier(modifier);
    settings.frameModifier = uint8_t(m);
    // The every-frame modifier takes the other key: a frame modifier of Ctrl gives an every-frame
    // modifier of Alt, and Alt gives Ctrl.
    settings.everyFrameModifier = uint8_t(m == kToolCtrl ? kToolAlt : kToolCtrl);
}

} // namespace quillet
