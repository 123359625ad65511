/*
 * Builds XITI hit URLs. The constructor escapes the device parameters once into a fixed suffix.
 * compose() puts together the address, site, version, visit segments, the caller's parameters, the
 * client id and that suffix. parametersWithTime() appends the dictionary's parameters with a local
 * "HHxmmxss" time as "hl". sendTimeSegment() gives the separate "&na=" time in seconds since
 * 2001-01-01 UTC.
 */
#include "ATiOSLib/ATHitBuilder.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "ATiOSLib/ATTools.h"
#include "ATiOSLib/ATVisitCounter.h"
#include "base/PercentEscape.h"

namespace ulvo {

namespace {

// Seconds between 1970-01-01 and 2001-01-01 (UTC).
constexpr double kReferenceDateOffset = 978'307'200;

// The tag's escaping (ATTools::addPercentEscapes) with "&" escaped too, so a
// value cannot start another parameter.
constexpr std::string_view kValueAllowed = "!$'()*+,-./:;=?@_~";

void appendParameter(std::string& out, std::string_view key, std::string_view value,
                     bool hashUserId) {
    out += '&';
    out += key;
    out += '=';
    // An "idclient" value is hashed as SHA-256 of "AT" plus the value, except the literal
    // "opt-out", which is sent as it is. Example: "42" is hashed as "AT42".
    if (key == "idclient" && value != "opt-out" && hashUserId) {
        appendPercentEscaped(ATTools::sha256Value("AT" + std::string(value)), kValueAllowed, out);
    } else {
        appendPercentEscaped(value, kValueAllowed, out);
    }
}

void appendTwoDigits(std::string& out, int value) {
    // Keeps only the last two decimal digits, with a leading zero. Example: 7 gives "07", 123
    // gives "23". Fields from tm are at most 60, so nothing is lost.
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

}  // namespace

ATHitBuilder::ATHitBuilder(std::shared_ptr<Clock> clock, std::string subDomain, std::string siteId,
                           std::string logDomain, const ATPhoneInformations::Parameters& phoneInfos)
    : clock_(std::move(clock)),
      subdomain_(std::move(subDomain)),
      logDomain_(std::move(logDomain)),
      siteId_(std::move(siteId)) {
    for (const auto& [key, value] : phoneInfos) {
        // Device values go through addPercentEscapes rather than kValueAllowed, and their keys are
        // not escaped.
        phoneInfoSegment_ += "&" + key + "=" + ATTools::addPercentEscapes(value);
    }
}

std::string ATHitBuilder::compose(std::string_view protocol, ATVisitCounter& visits,
                                  std::string_view parameters, std::string_view uniqueId) const {
    std::string url;
    // Only a size hint; a longer URL still grows.
    url.reserve(256 + parameters.size() + phoneInfoSegment_.size());
    url += protocol;
    url += "://";
    url += subdomain_;
    url += logDomain_;
    url += "/hit.xitif?s=";
    url += siteId_;
    url += "&vtag=";
    url += kVersion;
    visits.appendSegments(url);
    url += parameters;
    url += "&idclient=";
    url += uniqueId;
    url += phoneInfoSegment_;
    return url;
}

std::string ATHitBuilder::timeOfDay() const {
    // The medium time style of fr_FR (HH:mm:ss) with each ":" made an "x".
    const auto seconds = static_cast<std::time_t>(std::floor(clock_->now().secondsSince1970));
    std::tm local{};
    // localtime_r is the reentrant form, which matters since any thread may call this.
    localtime_r(&seconds, &local);
    std::string text;
    text.reserve(8);
    appendTwoDigits(text, local.tm_hour);
    text += 'x';
    appendTwoDigits(text, local.tm_min);
    text += 'x';
    appendTwoDigits(text, local.tm_sec);
    return text;
}

// The 4-character threshold drops a parameters text of 3 characters or fewer, such as "&p=", and
// keeps "&p=x".
std::string ATHitBuilder::parametersWithTime(std::string_view parameters,
                                             const Dictionary* otherParameters,
                                             bool hashUserId) const {
    // A bare "&p=" (no page) is left out; the page then travels in the
    // dictionary.
    std::string text(parameters.size() >= 4 ? parameters : std::string_view());
    const std::string hl = timeOfDay();
    // An empty static dictionary, so a null otherParameters still emits "hl".
    static const Dictionary kNone;
    appendUrlParams(text, otherParameters ? *otherParameters : kNone, hashUserId, &hl);
    return text;
}

std::string ATHitBuilder::sendTimeSegment() const {
    // Subtracting 978307200 turns Unix seconds into seconds since 2001-01-01 UTC. Example: Unix
    // 978307260 gives 60.
    return "&na=" + ATTools::formatSeconds(clock_->now().secondsSince1970 - kReferenceDateOffset);
}

void ATHitBuilder::appendUrlParams(std::string& out, const Dictionary& dictionary, bool hashUserId,
                                   const std::string* hl) {
    // The dictionary is ordered by key: "hl" goes where its key sorts.
    bool hlDone = hl == nullptr;
    for (const auto& [key, value] : dictionary) {
        // "hl" is emitted before the first key that sorts at or after "hl". Example: keys "a" and
        // "p" give a, hl, p. A dictionary entry named "hl" is skipped, so it is not sent twice.
        if (!hlDone && key >= "hl") {
            appendParameter(out, "hl", *hl, hashUserId);
            hlDone = true;
            if (key == "hl") continue;
        }
        const std::string* text = value.asString();
        // Non-text and empty values are skipped. The hl check above runs first, so even a skipped
        // key can place hl.
        if (!text || text->empty()) continue;
        appendParameter(out, key, *text, hashUserId);
    }
    // When every key sorts before "hl", or the dictionary is empty, hl goes last.
    if (!hlDone) appendParameter(out, "hl", *hl, hashUserId);
}

}  // namespace ulvo
