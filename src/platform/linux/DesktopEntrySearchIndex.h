// The search index on a freedesktop desktop: each item becomes a desktop
// entry "<domain identifier>.desktop" in the applications folder, which the
// launcher's search reads. Writing the same item again replaces the entry.
// The domain identifier is the application id, so an entry here shadows the
// installed one of the same name: it is a complete entry for the same
// program (icon, window class, categories), and TryExec hides it once that
// program is uninstalled.
#pragma once

#include <filesystem>
#include <string>

#include "platform/SearchIndex.h"

namespace ulvo {

class DesktopEntrySearchIndex final : public SearchIndex {
  public:
    // `applications`: where entries go ($XDG_DATA_HOME/applications by
    // default); `executable`: the program the entry starts.
    DesktopEntrySearchIndex(std::filesystem::path applications, std::string executable);
    static std::filesystem::path defaultApplicationsFolder();

    void indexSearchableItems(const std::vector<SearchableItem>& items,
                              Completion completion) override;

    // The entry's text for one item.
    std::string desktopEntry(const SearchableItem& item) const;

  private:
    std::filesystem::path applications_;
    std::string executable_;
};

// The running system's version (VERSION_ID of os-release); empty when the
// system does not say.
std::string operatingSystemVersion();

}  // namespace ulvo
