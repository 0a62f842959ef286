#pragma once
// A private scratch folder for one run under <application folder>/Temp/. The desktop
// program and the perfusion program share the application folder: each run gets a folder
// of its own, so neither deletes the other's files.
#include <filesystem>
#include <string>

namespace qv {

class ScratchFolder {
public:
    // Creates Temp/ when missing and a new folder in it that only we can enter.
    explicit ScratchFolder(const std::filesystem::path& appFolder);
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ScratchFolder(ScratchFolder&& other) noexcept;
    ScratchFolder& operator=(ScratchFolder&& other) noexcept;
    // Removes the folder with everything in it, then Temp/ itself when nothing else is left.
    ~ScratchFolder();

    bool valid() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    void remove();

    std::filesystem::path temp_;
    std::filesystem::path path_;
    std::string error_;
};

}  // namespace qv
