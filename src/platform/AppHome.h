// The app home folder: the phone-style tree every stored file lives under.
#pragma once

#include <filesystem>

namespace ulvo {

class AppHome {
  public:
    explicit AppHome(std::filesystem::path root);
    // $XDG_DATA_HOME/ulvo, or ~/.local/share/ulvo.
    static AppHome defaultHome();

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path documents() const { return root_ / "Documents"; }
    std::filesystem::path library() const { return root_ / "Library"; }
    std::filesystem::path preferences() const { return library() / "Preferences"; }
    std::filesystem::path applicationSupport() const { return library() / "Application Support"; }
    std::filesystem::path caches() const { return library() / "Caches"; }

  private:
    std::filesystem::path root_;
};

}  // namespace ulvo
