// The device parameters every hit carries, read once from the device, the
// network and the bundle information.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ulvo {

struct ATServices;

class ATPhoneInformations {
  public:
    using Parameters = std::vector<std::pair<std::string, std::string>>;

    // "lng", "mfmd", "os", "cn", "apvr", "apid", "r", in that order; entries
    // without a value are left out.
    static Parameters iPhoneInformationDictionary(const ATServices& services);
};

}  // namespace ulvo
