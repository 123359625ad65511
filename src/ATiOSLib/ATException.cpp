#include "ATiOSLib/ATException.h"

namespace ulvo {

// Keeps the name and reason apart and gives what() the joined text "name: reason".
ATException::ATException(std::string name, std::string reason)
    : std::runtime_error(name + ": " + reason),
      name_(std::move(name)),
      reason_(std::move(reason)) {}

}  // namespace ulvo
