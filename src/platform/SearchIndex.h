// The system's search index: items that make the app findable by a
// system-wide search. On this desktop it is the application launcher's
// search, fed by freedesktop desktop entries.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Status.h"

namespace ulvo {

struct SearchableItem {
    std::string uniqueIdentifier;
    std::string domainIdentifier;
    std::string contentType;
    std::string title;
    std::string contentDescription;
    std::vector<std::string> keywords;
};

class SearchIndex {
  public:
    using Completion = std::function<void(const Status& status)>;
    virtual ~SearchIndex() = default;
    // Adds or replaces (by unique identifier) the items; the completion runs
    // once, before or after this returns.
    virtual void indexSearchableItems(const std::vector<SearchableItem>& items,
                                      Completion completion) = 0;
};

// Compares dotted version strings numerically, component by component
// ("10.0" > "9.0"; missing components count as 0). Returns <0, 0 or >0.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace ulvo
