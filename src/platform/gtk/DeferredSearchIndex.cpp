/*
 * Queues indexing calls until release, then hands them in order to the wrapped index; after that,
 * every call goes straight through.
 */
#include "platform/gtk/DeferredSearchIndex.h"

#include <utility>

namespace ulvo {

DeferredSearchIndex::DeferredSearchIndex(std::shared_ptr<SearchIndex> index)
    : index_(std::move(index)) {}

void DeferredSearchIndex::indexSearchableItems(const std::vector<SearchableItem>& items,
                                               Completion completion) {
    if (released_) {
        index_->indexSearchableItems(items, std::move(completion));
        return;
    }
    held_.push_back({items, std::move(completion)});
}

void DeferredSearchIndex::release() {
    if (released_) return;
    released_ = true;
    // A completion may index again: it goes straight through by now.
    std::vector<Call> held = std::exchange(held_, {});
    for (auto& call : held)
        index_->indexSearchableItems(call.items, std::move(call.completion));
}

}  // namespace ulvo
