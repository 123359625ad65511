/*
 * Builds one searchable item for the application from the bundle identifier and the bundle's
 * title, and submits it to the search index unless the reported system version compares below 9.0.
 */
#include "app/WZSearchIndexer.h"

namespace ulvo {

SearchableItem WZSearchIndexer::applicationItem(const BundleInfo& bundle) {
    const std::string identifier = bundle.identifier();
    return SearchableItem{
        identifier + ".application.spotlight",
        identifier,
        "Application",
        bundle.string(kTitleKey, "Ulvo.no"),
        kDescription,
        {"ulvo", "vær", "varselet", "weather", "forecast"},
    };
}

void WZSearchIndexer::indexApp(SearchIndex& index, const BundleInfo& bundle,
                               const std::string& systemVersion) {
    // An empty version skips the comparison, so the item is indexed.
    if (!systemVersion.empty() && compareVersions(systemVersion, "9.0") < 0) return;
    // Indexing errors are ignored: nothing is retried or reported.
    index.indexSearchableItems({applicationItem(bundle)}, [](const Status&) {});
}

}  // namespace ulvo
