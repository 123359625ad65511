/*
 * Reads the version string and the build number out of the bundle information by their keys.
 */
#include "app/Versioning.h"

namespace ulvo {

std::string Versioning::versionNumber(const BundleInfo& bundle) {
    return bundle.string(BundleInfo::kShortVersion);
}

std::string Versioning::buildVersion(const BundleInfo& bundle) {
    return bundle.string(BundleInfo::kBundleVersion);
}

}  // namespace ulvo
