// The stored hits handed back to the hit queue: which rows are on their
// way, so none is queued twice, and what becomes of each row once its hit
// is settled (delivered, dropped or stored again).
//
// Thread-safe: `mutex_` guards `replaying_` and is held around the store's
// calls that read or settle rows (the store's own lock is taken inside).
#pragma once

#include <set>
#include <string>
#include <vector>

#include "ATiOSLib/ATHit.h"
#include "base/Mutex.h"

namespace ulvo {

class ATDbHelper;

class ATOfflineReplay {
  public:
    explicit ATOfflineReplay(ATDbHelper& database) : database_(database) {}
    ATOfflineReplay(const ATOfflineReplay&) = delete;
    ATOfflineReplay& operator=(const ATOfflineReplay&) = delete;

    // The stored rows not already on their way, now marked as on their way.
    std::vector<ATHit> claimStoredRows() EXCLUDES(mutex_);
    // A claimed row's hit was delivered or dropped (`remove`: the row goes),
    // or failed again (it stays). Once no row is on its way the rows are
    // numbered again. Store errors are logged.
    void settle(const ATHit& hit, bool remove) EXCLUDES(mutex_);

  private:
    ATDbHelper& database_;
    Mutex mutex_;
    std::set<std::string> replaying_ GUARDED_BY(mutex_);  // texts of the claimed rows
};

}  // namespace ulvo
