/*
 * Hands stored rows to replay at most once at a time by recording the claimed hit texts in
 * replaying_. When a replay settles it removes or keeps that row, and ids are renumbered only once
 * no claim is open.
 */
#include "ATiOSLib/ATOfflineReplay.h"

#include <utility>

#include "ATiOSLib/ATDbHelper.h"
#include "ATiOSLib/ATException.h"
#include "base/Mutex.h"
#include "platform/Log.h"

namespace ulvo {

std::vector<ATHit> ATOfflineReplay::claimStoredRows() {
    std::vector<ATHit> rows;
    const MutexLock lock(mutex_);
    // The read and the marking happen under mutex_, so two concurrent claims cannot both take a
    // row.
    for (auto& row : database_.readAllHits()) {
        // Rows are keyed by their text, so a row with the same text as one already claimed is not
        // returned until that one settles.
        if (replaying_.insert(row.hitUrl).second) rows.push_back(std::move(row));
    }
    return rows;
}

void ATOfflineReplay::settle(const ATHit& hit, bool remove) {
    const MutexLock lock(mutex_);
    try {
        if (remove) database_.removeReplayedHit(hit);
    } catch (const ATException& e) {
        Log::write(e.reason());
    }
    // The text is released even when the removal failed, so a row left behind by a failed delete
    // can be claimed again.
    replaying_.erase(hit.hitUrl);
    // Renumbering waits until nothing is claimed, so ids do not shift while replays are still in
    // flight.
    if (!replaying_.empty()) return;
    try {
        database_.renumberHits();
    } catch (const ATException& e) {
        Log::write(e.reason());
    }
}

}  // namespace ulvo
