// Helpers for codec tests that let outside programs (ffmpeg, PIL, ImageMagick, pngcheck, djpeg) judge
// the files we write and make the files we read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillet::testing {

// A private folder removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

bool ToolExists(const std::string& path);
// Runs a shell command line; returns its exit status and fills `output` with its standard output.
int RunCommand(const std::string& command, std::string* output = nullptr);
// Runs a Python program with the Debian interpreter (which has PIL); arguments follow the script.
int RunPython(const std::string& script, const std::vector<std::string>& args, std::string* output = nullptr);
bool HasPil();

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace quillet::testing
