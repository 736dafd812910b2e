// The batch mode's percent line: shown on standard error when it is a terminal (a pty here), never
// when standard error is a file, so scripts that capture it get only messages.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs quillet -b with standard error on a fresh pty and prints what arrived there.
const char* kOnPty = R"(
import os, pty, subprocess, sys
master, slave = pty.openpty()
env = {k: v for k, v in os.environ.items() if k not in ('DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM')}
child = subprocess.Popen(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=slave, env=env)
os.close(slave)
seen = b''
while True:
    try:
        chunk = os.read(master, 4096)
    except OSError:
        break
    if not chunk:
        break
    seen += chunk
sys.stdout.buffer.write(seen)
sys.exit(child.wait())
)";

std::string Capture(const std::string& command, int& code) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

TEST(BatchProgressTest, PercentLineOnlyOnATerminal) {
    if (access("/usr/bin/python3", X_OK) != 0 || std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "needs /usr/bin/python3 with PIL";
    char pattern[] = "/tmp/quillet-progress-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const std::string input = (dir / "in.png").string(), output = (dir / "out.pcx").string();
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (64, 48), "
                           "(10, 200, 30)).save('" + input + "')\"")
                              .c_str()),
              0);
    std::ofstream(dir / "onpty.py") << kOnPty;
    const std::string arguments = std::string(" -b ") + input + " --colors 8 --save-as " + output;

    int code = -1;
    const std::string terminal =
        Capture("/usr/bin/python3 " + (dir / "onpty.py").string() + " " + QUILLET_BIN + arguments, code);
    EXPECT_EQ(code, 0) << terminal;
    EXPECT_TRUE(fs::exists(output));
    EXPECT_NE(terminal.find('%'), std::string::npos) << terminal;
    EXPECT_NE(terminal.find('\r'), std::string::npos) << terminal;
    // The line is wiped at the end, so the prompt comes back on a clean line.
    EXPECT_NE(terminal.find("\033[K"), std::string::npos) << terminal;

    fs::remove(output);
    const std::string captured = Capture("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                         std::string(QUILLET_BIN) + arguments + " 2>&1 >/dev/null",
                                     code);
    EXPECT_EQ(code, 0) << captured;
    EXPECT_EQ(captured, "");
    EXPECT_TRUE(fs::exists(output));
    fs::remove_all(dir);
}

} // namespace
