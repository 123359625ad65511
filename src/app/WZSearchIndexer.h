// Registers the application, once per launch, as one item in the system's
// search index, so a search for the product or for weather words finds it.
#pragma once

#include <string>

#include "platform/BundleInfo.h"
#include "platform/SearchIndex.h"

namespace ulvo {

class WZSearchIndexer {
  public:
    static constexpr const char* kTitleKey = "WZSearchItemTitle";
    static constexpr const char* kDescription =
        "WZs værtjeneste, basert på prognoser fra Vindra. Time for time og langtidsvarsel.";

    // Skips systems older than 9.0. An unknown version (a system that does
    // not say) counts as current.
    static void indexApp(SearchIndex& index, const BundleInfo& bundle,
                         const std::string& systemVersion);
    static SearchableItem applicationItem(const BundleInfo& bundle);
};

}  // namespace ulvo
