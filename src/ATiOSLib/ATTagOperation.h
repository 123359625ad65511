// Sending one hit on the tag's serial hit queue: marks it with the time of
// its first attempt and the connection state, sends it with a synchronous
// GET (cache ignored, 30 s time-out), splits a hit that is too long into
// numbered pieces, and keeps hits that could not be sent in the offline
// store, as the tag's offline mode says.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "ATiOSLib/ATHit.h"
#include "base/Value.h"

namespace ulvo {

class ATTag;

// A stored row handed back to the hit queue. The row stays stored until the
// hit is settled: delivered (or dropped, in offline mode 0), or split into
// pieces that have all run; a hit that fails again simply stays stored. So a
// process that dies during a replay loses no hit.
class ATReplayedHit {
  public:
    ATReplayedHit(ATTag& tag, ATHit row) : tag_(tag), row_(std::move(row)) {}

    const ATHit& row() const { return row_; }
    // The replay's own outcome.
    void settle(bool remove);
    // The hit was split; the row goes once `count` pieces have run.
    void handOverToPieces(int count) { pendingPieces_ = count; }
    void pieceFinished();

  private:
    ATTag& tag_;
    const ATHit row_;
    std::atomic<int> pendingPieces_{0};
    std::atomic<bool> settled_{false};
};

class ATTagOperation {
  public:
    static constexpr double kTimeoutSeconds = 30;

    // `BGFetch` is taken from the tag's background-fetch state.
    ATTagOperation(ATTag& tag, std::string xitiUrl);

    const std::string& xitiUrl() const { return xitiUrl_; }
    bool sendNow() const { return sendNow_; }
    void setSendNow(bool sendNow) { sendNow_ = sendNow; }
    bool isBGFetched() const { return BGFetch_; }
    void setReplayedHit(std::shared_ptr<ATReplayedHit> replayed) {
        replayed_ = std::move(replayed);
    }

    // Runs on the hit queue; never throws.
    void main();
    // Appends "&bg=fetch" to a hit sent during a background fetch. There is
    // no background refresh on this platform, so it never does.
    void handleHitFromBackgroundForURL(std::string& hit) const;

    // The text main() sends for `hit` at `now` in `offlineMode`: a stored
    // hit's connection becomes "cn=offline", a new one gets "&olt=".
    static std::string workingCopy(const std::string& hit, Date now, int offlineMode);

  private:
    enum class Outcome { Delivered, Failed, Stored, Split, Unparsable };
    Outcome run(std::string& hit, std::string& error);
    bool send(const std::string& hit, std::string& error) const;
    void store(const std::string& hit);
    void split(const std::string& hit);
    void log(Outcome outcome, const std::string& hit, const std::string& error) const;
    void settle(Outcome outcome);

    ATTag& tag_;
    const std::string xitiUrl_;
    bool sendNow_ = false;
    const bool BGFetch_;
    // A piece of a split hit: sent as it is even when still too long, so a
    // long head can never split pieces without end.
    bool splitPiece_ = false;
    // The stored row this operation replays, or whose split it is a piece of.
    std::shared_ptr<ATReplayedHit> replayed_;
    std::shared_ptr<ATReplayedHit> pieceOf_;
};

}  // namespace ulvo
