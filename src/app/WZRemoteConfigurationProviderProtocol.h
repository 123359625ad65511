// What the configuration store asks of a remote configuration provider.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/Error.h"
#include "base/Value.h"

namespace ulvo {

// (document or absent, error or absent); called exactly once per fetch,
// synchronously for a cache answer or later on a worker thread.
using WZConfigurationCompletion =
    std::function<void(const Value& document, const std::optional<Error>& error)>;

class WZRemoteConfigurationProviderProtocol {
  public:
    virtual ~WZRemoteConfigurationProviderProtocol() = default;
    virtual void fetchAsyncConfigurationWithCompletionBlock(WZConfigurationCompletion completion,
                                                            const std::string& url,
                                                            bool persistent) = 0;
};

}  // namespace ulvo
