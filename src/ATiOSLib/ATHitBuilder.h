// The text of a XITI hit: the collector's address and site, the visit
// segments, the page's parameters with the time of day, the client
// identifier and the device parameters, then the time of queuing.
//
// Immutable after construction, so any thread may use it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ATiOSLib/ATPhoneInformations.h"
#include "base/Value.h"
#include "platform/Clock.h"

namespace ulvo {

class ATVisitCounter;

class ATHitBuilder {
  public:
    static constexpr const char* kVersion = "1.8.001";

    ATHitBuilder(std::shared_ptr<Clock> clock, std::string subDomain, std::string siteId,
                 std::string logDomain, const ATPhoneInformations::Parameters& phoneInfos);

    const std::string& subdomain() const { return subdomain_; }
    const std::string& logDomain() const { return logDomain_; }
    const std::string& siteId() const { return siteId_; }

    // The hit up to (not including) the time of queuing.
    std::string compose(std::string_view protocol, ATVisitCounter& visits,
                        std::string_view parameters, std::string_view uniqueId) const;
    // `parameters` (left out when it is a bare "&p=") followed by the
    // dictionary's parameters with "hl", the local time of day.
    std::string parametersWithTime(std::string_view parameters, const Dictionary* otherParameters,
                                   bool hashUserId) const;
    // "&na=": the time of queuing.
    std::string sendTimeSegment() const;

    // "&key=value" for every non-empty text value of `dictionary`, escaped
    // (an "idclient" hashed when asked), in key order; `hl`, when given,
    // stands in for the dictionary's own "hl".
    static void appendUrlParams(std::string& out, const Dictionary& dictionary, bool hashUserId,
                                const std::string* hl = nullptr);

  private:
    // "HHxmmxss", local time.
    std::string timeOfDay() const;

    const std::shared_ptr<Clock> clock_;
    const std::string subdomain_;
    const std::string logDomain_;
    const std::string siteId_;
    std::string phoneInfoSegment_;  // the device parameters as they end every hit
};

}  // namespace ulvo
