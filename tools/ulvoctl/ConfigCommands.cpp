// ulvoctl config show | lookup
#include <cstdio>

#include "CommandLine.h"
#include "Commands.h"
#include "app/WZConfigurations.h"
#include "base/Json.h"

namespace ulvo::tool {

namespace {

// Creates the configuration as the app does at launch and waits for the
// network answer, so the printed tree holds the remote document too.
std::shared_ptr<WZConfiguration> launchConfiguration(ToolPlatform& tool,
                                                     const std::optional<std::string>& env) {
    // With --env, the configuration for that environment; otherwise the one the app would choose
    // at launch.
    auto configuration = env ? WZConfigurations::configurationForEnvironment(*env, tool.platform())
                             : WZConfigurations::currentConfig(tool.platform());
    tool.waitForNetwork();
    return configuration;
}

int show(const Arguments& arguments) {
    arguments.allowOnly({"--env"});
    // Positional word 0 is "show" itself, so any second word is extra.
    if (arguments.positional().size() > 1) throw UsageError("config show takes no words");
    // The platform is built only after the words are checked, so a usage error never reads the
    // bundle or home.
    ToolPlatform tool(arguments);
    const auto env = arguments.option("--env");
    const auto configuration = launchConfiguration(tool, env);
    const Value out = Value::dict({
        {"environment", env ? *env : WZConfiguration::configurationEnvironment(tool.platform())},
        {"switches", Value::dict({
                         {"XITI", configuration->isXITIEnabled()},
                         {"TNS", configuration->isTNSEnabled()},
                         {"GLIMR", configuration->isGLIMREnabled()},
                         {"Answers", configuration->isAnswerEnabled()},
                     })},
        {"configuration", configuration->currentConfiguration()},
    });
    std::printf("%s\n", json::encode(out, {.pretty = true}).c_str());
    return kSuccess;
}

int lookup(const Arguments& arguments) {
    arguments.allowOnly({});
    // The key path is the word after "lookup".
    const std::string& keyPath = arguments.require(1, "KEYPATH");
    ToolPlatform tool(arguments);
    const auto configuration = launchConfiguration(tool, std::nullopt);
    const Value value = configuration->valueForConfigurationKeyPath(keyPath);
    // A missing value is a command failure (exit 1), not a usage error.
    if (value.isAbsent()) throw CommandError("no value at key path " + keyPath);
    std::printf("%s\n", json::encode(value, {.pretty = true}).c_str());
    return kSuccess;
}

}  // namespace

int runConfig(const std::vector<std::string>& words) {
    // --env is parsed for every config verb, but lookup's allowOnly({}) rejects it.
    const Arguments arguments(words, {"--home", "--info-plist", "--env"});
    const std::string& verb = arguments.require(0, "a config command (show, lookup)");
    if (verb == "show") return show(arguments);
    if (verb == "lookup") return lookup(arguments);
    throw UsageError("unknown config command " + verb);
}

}  // namespace ulvo::tool
