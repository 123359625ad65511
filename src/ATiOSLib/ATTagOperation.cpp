/*
 * Runs one hit on the tag's hit queue. main() calls run(), which checks that the URL parses and
 * stamps a working copy with its first-attempt time and connection state. run() then either splits
 * the hit when it is too long, or sends it and stores it offline as the tag's offline mode says.
 * The Outcome it returns goes to log() for the debug line and transcript, then to settle(), which
 * tells a replayed stored row whether to remove it. Split pieces are new operations queued on the
 * tag; they share the parent's ATReplayedHit through pieceOf_, whose atomic counter settles the
 * row after the last piece.
 */
#include "ATiOSLib/ATTagOperation.h"

#include "ATiOSLib/ATException.h"
#include "ATiOSLib/ATTag.h"
#include "ATiOSLib/ATTools.h"
#include "base/Url.h"
#include "platform/Log.h"

namespace ulvo {

void ATReplayedHit::settle(bool remove) {
    // exchange lets only the first caller through, so a replay settling itself and a last piece
    // finishing never both hand the row back to the tag.
    if (settled_.exchange(true)) return;
    tag_.settleReplayedHit(row_, remove);
}

void ATReplayedHit::pieceFinished() {
    // Counts down from the number set by handOverToPieces; with 3 pieces the third call reaches 0
    // and removes the row, whatever each piece's own outcome was.
    if (--pendingPieces_ == 0) settle(true);
}

ATTagOperation::ATTagOperation(ATTag& tag, std::string xitiUrl)
    : tag_(tag), xitiUrl_(std::move(xitiUrl)), BGFetch_(tag.isPerformingBackgroundFetch()) {}

std::string ATTagOperation::workingCopy(const std::string& hit, Date now, int offlineMode) {
    const auto markOffline = [](std::string text) {
        text = ATTools::replaceAll(std::move(text), "cn=wifi", "cn=offline");
        return ATTools::replaceAll(std::move(text), "cn=gsm", "cn=offline");
    };
    std::string copy = hit;
    // A hit carrying "olt=" keeps its first-attempt time; a new one gets the current time, e.g.
    // 12.5 seconds since 1970 appends "&olt=12.500000".
    if (copy.find("olt=") != std::string::npos) {
        // From the offline store: keeps the time of its first attempt.
        copy = markOffline(std::move(copy));
    } else {
        copy += "&olt=" + ATTools::formatSeconds(now.secondsSince1970);
    }
    // In mode 2 every hit, new ones included, is marked "cn=offline".
    if (offlineMode == 2) copy = markOffline(std::move(copy));
    return copy;
}

void ATTagOperation::handleHitFromBackgroundForURL(std::string& hit) const {
    constexpr bool kBackgroundRefreshAvailable = false;
    if (kBackgroundRefreshAvailable && hit.find("&bg=") == std::string::npos &&
        tag_.services().device->applicationState() == ApplicationState::Background &&
        isBGFetched()) {
        hit += "&bg=fetch";
    }
}

void ATTagOperation::main() {
    std::string hit = xitiUrl_;
    std::string error;
    Outcome outcome = Outcome::Unparsable;
    try {
        outcome = run(hit, error);
    } catch (const ATException& e) {
        // A storage error: the hit is lost, the queue goes on.
        Log::write(e.reason());
        outcome = Outcome::Failed;
    } catch (const std::exception& e) {
        Log::format("Error tagging: {} - {}", hit, e.what());
        outcome = Outcome::Failed;
    }
    // Logging and settling run even after run() threw, so a replayed row still learns its outcome;
    // their own errors are only logged, so main() never throws.
    try {
        log(outcome, hit, error);
        settle(outcome);
    } catch (const std::exception& e) {
        Log::format("Error tagging: {} - {}", hit, e.what());
    }
}

ATTagOperation::Outcome ATTagOperation::run(std::string& hit, std::string& error) {
    // The original URL is checked, not the working copy, which run() edits below.
    if (!Url::parse(xitiUrl_)) return Outcome::Unparsable;
    handleHitFromBackgroundForURL(hit);
    const int mode = tag_.offlineMode();
    hit = workingCopy(hit, tag_.services().clock->now(), mode);
    if (hit.size() > ATTools::kMaxHitLength && !splitPiece_) {
        split(hit);
        return Outcome::Split;
    }
    // Mode 0 only sends; mode 1 stores a hit whose send failed; mode 2 stores without sending
    // unless sendNow_ is set, and stores on failure; any other mode acts as 0.
    switch (mode) {
        case 0:
            return send(hit, error) ? Outcome::Delivered : Outcome::Failed;
        case 1:
            if (send(hit, error)) return Outcome::Delivered;
            store(hit);
            return Outcome::Failed;
        case 2:
            if (!sendNow_) {
                store(hit);
                return Outcome::Stored;
            }
            if (send(hit, error)) return Outcome::Delivered;
            store(hit);
            return Outcome::Failed;
        default:
            return send(hit, error) ? Outcome::Delivered : Outcome::Failed;
    }
}

bool ATTagOperation::send(const std::string& hit, std::string& error) const {
    HttpRequest request;
    request.url = hit;
    request.timeoutSeconds = kTimeoutSeconds;
    request.cachePolicy = HttpRequest::CachePolicy::ReloadIgnoringLocalCacheData;
    const HttpResult result = tag_.services().http->sendSynchronous(request);
    // Any answer counts, whatever its status; only a transport failure does not.
    if (result.hasValue()) return true;
    // error is filled only on a transport failure; log() uses its emptiness to choose between the
    // error line and the record line.
    error = result.error().describe();
    return false;
}

void ATTagOperation::store(const std::string& hit) {
    // A replayed hit is still in its row: it stays there.
    if (replayed_) return;
    tag_.saveOfflineHit(hit);
}

void ATTagOperation::split(const std::string& hit) {
    const auto pieces = ATTools::splitHit(hit, tag_.services().clock->now());
    const std::string& head = pieces.back();
    // The last element is the head, so count leaves it out: 4 elements give 3 pieces, each queued
    // as head plus its own text.
    const int count = static_cast<int>(pieces.size()) - 1;
    // Set before any piece is queued, so a piece that runs at once still counts down from count.
    if (replayed_) replayed_->handOverToPieces(count);
    for (int i = 0; i < count; ++i) {
        auto piece = std::make_shared<ATTagOperation>(tag_, head + pieces[i]);
        piece->splitPiece_ = true;
        // Pieces get the row only as pieceOf_, never as replayed_, so a failed piece neither
        // stores itself nor keeps the row.
        piece->pieceOf_ = replayed_;
        tag_.addOperation(std::move(piece));
    }
}

void ATTagOperation::log(Outcome outcome, const std::string& hit, const std::string& error) const {
    if (!tag_.debug()) return;
    std::string line;
    std::string transcript;
    switch (outcome) {
        case Outcome::Delivered:
            line = fmt::format("Xiti tag: {} ok", hit);
            transcript = line;
            break;
        case Outcome::Failed:
            // A failure without error text is logged as a recorded hit.
            if (!error.empty()) {
                line = fmt::format("Error tagging: {} - {}", hit, error);
                transcript = line;
                break;
            }
            [[fallthrough]];
        case Outcome::Stored:
        case Outcome::Unparsable:
            line = fmt::format("Record hit : {}", hit);
            transcript = line;
            break;
        case Outcome::Split:
            line = fmt::format("Splitted hit : {}", hit);
            // The transcript's spelling differs from the log line by one space.
            transcript = fmt::format("Splitted hit: {}", hit);
            break;
    }
    Log::write(line);
    tag_.appendOutput(transcript + "\r\n\r\n");
}

void ATTagOperation::settle(Outcome outcome) {
    // A piece reports to its parent row first; pieces have no replayed_, so they stop here.
    if (pieceOf_) pieceOf_->pieceFinished();
    if (!replayed_) return;
    switch (outcome) {
        case Outcome::Delivered:
        case Outcome::Unparsable:
            replayed_->settle(true);
            break;
        // Mode 0 keeps nothing: a failed hit is lost there.
        case Outcome::Failed:
            replayed_->settle(tag_.offlineMode() == 0);
            break;
        // A hit stored without a send in mode 2: store() left the row in place for a later replay.
        case Outcome::Stored:
            replayed_->settle(false);
            break;
        case Outcome::Split:
            break;  // its pieces settle it
    }
}

}  // namespace ulvo
