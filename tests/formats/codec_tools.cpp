/*
 * Gives codec tests a temporary folder that deletes itself, a shell runner and whole-file byte
 * reads and writes. RunCommand reads all of a command's standard output through a pipe and turns
 * the wait status into an exit code. RunPython writes its script into a ScratchDir and then calls
 * RunCommand, so the script file exists only for that call. HasPil also goes through RunCommand.
 */
#include "formats/codec_tools.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet::testing {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillet-codec-XXXXXX").string();
    // mkdtemp replaces the X's in place and creates the folder; if it fails, path_ stays empty,
    // and the destructor takes that as nothing to remove.
    if (mkdtemp(pattern.data())) path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // remove_all with an error_code reports failure instead of throwing, so the destructor never
    // throws.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

bool ToolExists(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

int RunCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    int status = pclose(pipe);
    if (output) *output = text;
    // pclose gives a wait status, so a command killed by a signal reports -1, the same as a failed
    // popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunPython(const std::string& script, const std::vector<std::string>& args, std::string* output) {
    ScratchDir dir;
    std::string path = dir.File("script.py");
    std::ofstream(path) << script;
    std::string command = "/usr/bin/python3 " + path;
    for (const auto& a : args)
        command += " '" + a + "'";
    // Standard error is merged into output so that a failing script's messages reach the caller.
    return RunCommand(command + " 2>&1", output);
}

bool HasPil() {
    return ToolExists("/usr/bin/python3") && RunCommand("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace quillet::testing
