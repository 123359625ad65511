// The application's version numbers, from the bundle information.
#pragma once

#include <string>

#include "platform/BundleInfo.h"

namespace ulvo {

class Versioning {
  public:
    // The user-visible version string ("CFBundleShortVersionString").
    static std::string versionNumber(const BundleInfo& bundle);
    // The build number ("CFBundleVersion").
    static std::string buildVersion(const BundleInfo& bundle);
};

}  // namespace ulvo
