// The ulvoctl command groups. Each takes the words after its name and
// returns the exit code; errors are thrown as UsageError or CommandError.
#pragma once

#include <string>
#include <vector>

namespace ulvo::tool {

struct CommandGroup {
    const char* name;
    const char* summary;
    const char* usage;  // shown by `ulvoctl NAME --help`
    int (*run)(const std::vector<std::string>& words);
};

int runConfig(const std::vector<std::string>& words);
int runDefaults(const std::vector<std::string>& words);
int runFeed(const std::vector<std::string>& words);
int runServe(const std::vector<std::string>& words);
int runFavorites(const std::vector<std::string>& words);
int runSpring(const std::vector<std::string>& words);
int runPolicy(const std::vector<std::string>& words);
int runAdtags(const std::vector<std::string>& words);
int runHits(const std::vector<std::string>& words);
int runXiti(const std::vector<std::string>& words);

// Every group, in the order `ulvoctl --help` lists them.
const std::vector<CommandGroup>& commandGroups();

}  // namespace ulvo::tool
