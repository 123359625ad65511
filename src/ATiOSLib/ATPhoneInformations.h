// The device parameters every hit carries, read once from the platform.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ulvo {

class Platform;

class ATPhoneInformations {
  public:
    using Parameters = std::vector<std::pair<std::string, std::string>>;

    // "lng", "mfmd", "os", "cn", "apvr", "apid", "r", in that order; entries
    // without a value are left out.
    static Parameters iPhoneInformationDictionary(Platform& platform);
};

}  // namespace ulvo
