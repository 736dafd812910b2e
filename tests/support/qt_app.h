// The one QApplication of a Qt test program, on the offscreen platform.
#pragma once

class QApplication;

namespace quillet::testing {

// Made on first use and never destroyed: tearing Qt down among the other exit handlers crashes once
// QTest made its input devices.
QApplication& OffscreenApplication(const char* programName);

} // namespace quillet::testing
